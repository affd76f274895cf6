// The narrow array's comparing operations.
#include "common/text/str_array_a.h"

#include "common/text/text_utils.h"

int CStrArrayA::Find(LPCSTR text) const {
  for (int i = 0; i < GetCount(); ++i)
    if (StrCmpA(GetAt(i), text) == 0) return i;
  return -1;
}

int CStrArrayA::AddUnique(LPCSTR text) {
  const int i = Find(text);
  return i >= 0 ? i : Add(text);
}

int CStrArrayA::Remove(LPCSTR text) {
  const int i = Find(text);
  if (i >= 0) RemoveAt(i);
  return i;
}

int CStrArrayA::AddSorted(LPCSTR text) {
  for (int i = 0; i < GetCount(); ++i) {
    const int order = StrCmpA(GetAt(i), text);
    if (order == 0) return i;
    if (order > 0) return InsertAt(i, text);
  }
  return Add(text);
}
