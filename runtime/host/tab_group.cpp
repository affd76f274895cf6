// Tab groups and their rings of members.
#include "runtime/host/tab_group.h"

#include <cstring>

#include "platform/com/bstr.h"
#include "platform/win/input.h"
#include "runtime/base/path_tree.h"

namespace {

bool EqualNoCase(const WCHAR* a, const WCHAR* b) {
  auto fold = [](WCHAR c) { return c >= u'A' && c <= u'Z' ? static_cast<WCHAR>(c + 32) : c; };
  for (;; ++a, ++b) {
    if (fold(*a) != fold(*b)) return false;
    if (*a == 0) return true;
  }
}

WCHAR* CopyName(const WCHAR* name) {
  size_t n = std::char_traits<WCHAR>::length(name);
  auto* copy = static_cast<WCHAR*>(CoTaskMemAlloc((n + 1) * sizeof(WCHAR)));
  if (copy) std::memcpy(copy, name, (n + 1) * sizeof(WCHAR));
  return copy;
}

}  // namespace

// ---- CRingList ------------------------------------------------------------------------------

CRingList::Node* CRingList::Insert(const TabMember& record, Node* position, int mode) {
  Node* node = new (std::nothrow) Node{nullptr, nullptr, record};
  if (!node) return nullptr;
  if (!first_) {
    node->prev = node->next = node;
    first_ = node;
  } else {
    bool before = !position || mode == kInsertBefore;
    Node* at = position ? position : first_;
    if (before) {
      node->next = at;
      node->prev = at->prev;
      at->prev->next = node;
      at->prev = node;
      if (position && position == first_) first_ = node;
    } else {
      node->prev = at;
      node->next = at->next;
      at->next->prev = node;
      at->next = node;
    }
  }
  ++count_;
  return node;
}

CRingList::Node* CRingList::InsertAt(int position, const TabMember& record, int mode) {
  if (position < 0 || position >= count_) return Insert(record, nullptr, mode);
  Node* at = first_;
  for (int i = 0; i < position; ++i) at = at->next;
  return Insert(record, at, mode);
}

int CRingList::Remove(Node* member) {
  if (!first_) return 0;
  if (!member) member = first_->prev;
  if (count_ == 1) {
    first_ = nullptr;
  } else {
    member->prev->next = member->next;
    member->next->prev = member->prev;
    if (member == first_) first_ = member->next;
  }
  delete member;
  --count_;
  return 1;
}

void CRingList::RemoveAll() {
  while (first_) Remove(first_);
}

CRingList::Node* CRingList::FindWindow(HWND window) const {
  Node* n = first_;
  for (int i = 0; i < count_; ++i, n = n->next) {
    if (n->record.window == window) return n;
  }
  return nullptr;
}

// ---- CTabGroupStore -------------------------------------------------------------------------

CItemNode* CTabGroupStore::FindGroup(const WCHAR* name, int* position) const {
  if (position) *position = -1;
  if (!name || !*name) return nullptr;
  uint64_t hash = PathHash(name);
  int i = 0;
  for (CItemNode* n = groups_.First(); n; n = n->next, ++i) {
    const Group* g = GroupOf(n);
    if (g->name_hash == hash && EqualNoCase(g->name, name)) {
      if (position) *position = i;
      return n;
    }
  }
  return nullptr;
}

int CTabGroupStore::AddGroup(const WCHAR* name, uintptr_t owner) {
  if (!name || !*name || FindGroup(name, nullptr)) return 0;
  Group g{CopyName(name), owner, PathHash(name), nullptr, new (std::nothrow) CRingList};
  if (!g.name || !g.members || !groups_.Insert(&g)) {
    CoTaskMemFree(g.name);
    delete g.members;
    return 0;
  }
  if (owner) ++bound_count_;
  return 1;
}

void CTabGroupStore::FreeGroup(CItemNode* node) {
  Group* g = GroupOf(node);
  if (g->owner && bound_count_ > 0) --bound_count_;
  if (current_ == node) current_ = nullptr;
  delete g->members;
  CoTaskMemFree(g->name);
  groups_.Remove(node);
}

int CTabGroupStore::RemoveGroup(const WCHAR* name) {
  CItemNode* n = FindGroup(name, nullptr);
  if (!n) return 0;
  FreeGroup(n);
  return 1;
}

void CTabGroupStore::RemoveAll() {
  while (groups_.First()) FreeGroup(groups_.First());
  current_ = nullptr;
  bound_count_ = 0;
}

int CTabGroupStore::SelectGroupByName(const WCHAR* name) {
  CItemNode* n = FindGroup(name, nullptr);
  if (!n) return 0;
  current_ = n;
  return 1;
}

const WCHAR* CTabGroupStore::GetCurrentGroupName() const {
  return current_ ? GroupOf(current_)->name : nullptr;
}

int CTabGroupStore::SelectGroup(uintptr_t owner) {
  if (!owner) return 0;
  for (CItemNode* n = groups_.First(); n; n = n->next) {
    if (GroupOf(n)->owner == owner) {
      current_ = n;
      return 1;
    }
  }
  return 0;
}

int CTabGroupStore::InsertMember(const WCHAR* group, HWND window, int tab_index) {
  CItemNode* n = FindGroup(group, nullptr);
  if (!n) return 0;
  Group* g = GroupOf(n);
  if (CRingList::Node* old = g->members->FindWindow(window)) {
    if (g->current == old) g->current = nullptr;
    g->members->Remove(old);
  }
  // Before the first member whose index is not smaller: a new member goes before existing
  // members of the same tab index.
  CRingList::Node* at = g->members->First();
  for (int i = 0; i < g->members->Count(); ++i, at = at->next) {
    if (at->record.tab_index >= tab_index) {
      return g->members->Insert({window, tab_index}, at, CRingList::kInsertBefore) ? 1 : 0;
    }
  }
  return g->members->Insert({window, tab_index}) ? 1 : 0;
}

int CTabGroupStore::RemoveMember(const WCHAR* group, HWND window) {
  CItemNode* n = FindGroup(group, nullptr);
  if (!n) return 0;
  Group* g = GroupOf(n);
  CRingList::Node* m = g->members->FindWindow(window);
  if (!m) return 0;
  if (g->current == m) g->current = nullptr;
  return g->members->Remove(m);
}

int CTabGroupStore::SetCurrentMember(HWND window) {
  if (!current_) return 0;
  Group* g = GroupOf(current_);
  CRingList::Node* m = g->members->FindWindow(window);
  if (!m) return 0;
  g->current = m;
  return 1;
}

HWND CTabGroupStore::Step(int direction) {
  if (!current_) return nullptr;
  Group* g = GroupOf(current_);
  if (!g->current) g->current = g->members->First();
  if (!g->current) return nullptr;
  g->current = direction == 1 ? g->current->next : g->current->prev;
  return g->current->record.window;
}

int CTabGroupStore::DefineTabKey(std::u16string_view text, int direction) {
  Combination c;
  if (!ParseKeyCombination(text, c.codes, &c.count)) return 0;
  (direction == 1 ? forward_ : backward_) = c;
  return 1;
}

int CTabGroupStore::AllDown(const Combination& combination) {
  if (combination.count == 0) return 0;
  for (int i = 0; i < combination.count; ++i) {
    if (!(GetKeyState(combination.codes[i]) & 0x80)) return 0;
  }
  return 1;
}

const CRingList* CTabGroupStore::Members(const WCHAR* group) const {
  CItemNode* n = FindGroup(group, nullptr);
  return n ? GroupOf(n)->members : nullptr;
}
