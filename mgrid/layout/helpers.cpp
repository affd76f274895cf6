// Container helpers.
#include "mgrid/layout/helpers.h"

#include <algorithm>

#include "platform/gdi/objects.h"
#include "support/ascii.h"

void SortIntegers(int* values, size_t count) { std::sort(values, values + count); }

namespace {
template <bool kFold>
int Compare(const char16_t* a, const char16_t* b) {
  static const char16_t kEmpty[] = u"";
  if (!a) a = kEmpty;
  if (!b) b = kEmpty;
  for (;; ++a, ++b) {
    int x = kFold ? support::Fold(*a) : *a;
    int y = kFold ? support::Fold(*b) : *b;
    if (x != y || x == 0) return x - y;
  }
}
}  // namespace

int CompareNoCase(const char16_t* a, const char16_t* b) { return Compare<true>(a, b); }
int CompareExact(const char16_t* a, const char16_t* b) { return Compare<false>(a, b); }

void CMGridPictureCache::Add(std::u16string_view key, HBITMAP picture) {
  list_.AddTail(Entry{std::u16string(key), picture});
}

HBITMAP CMGridPictureCache::Find(std::u16string_view key) const {
  auto* n = list_.FindIf([&](const Entry& e) { return e.key == key; });
  return n ? n->value()->picture : nullptr;
}

bool CMGridPictureCache::Contains(std::u16string_view key) const {
  return list_.FindIf([&](const Entry& e) { return e.key == key; }) != nullptr;
}

void CMGridPictureCache::RemoveAll() {
  for (auto* n = list_.GetHead(); n; n = n->next)
    if (n->value()->picture) DeleteObject(n->value()->picture);
  list_.RemoveAll();
}
