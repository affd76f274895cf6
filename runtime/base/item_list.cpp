// The fixed-record list: one task-allocator node and one payload block per record.
#include "runtime/base/item_list.h"

#include <cstring>

#include "platform/com/bstr.h"

CItemList::CItemList(size_t payload_size) : payload_size_(payload_size) {}

CItemList::~CItemList() { RemoveAll(); }

CItemNode* CItemList::Insert(const void* payload, CItemNode* position, int mode) {
  auto* node = static_cast<CItemNode*>(CoTaskMemAlloc(sizeof(CItemNode)));
  if (!node) return nullptr;
  node->payload = CoTaskMemAlloc(payload_size_);
  if (!node->payload) {
    CoTaskMemFree(node);
    return nullptr;
  }
  if (payload) {
    std::memcpy(node->payload, payload, payload_size_);
  } else {
    std::memset(node->payload, 0, payload_size_);
  }
  if (!position) {
    position = last_;
    mode = 0;
  }
  if (!position) {
    node->prev = node->next = nullptr;
    first_ = last_ = node;
  } else if (mode == kInsertBefore) {
    node->prev = position->prev;
    node->next = position;
    if (position->prev) {
      position->prev->next = node;
    } else {
      first_ = node;
    }
    position->prev = node;
  } else {
    node->prev = position;
    node->next = position->next;
    if (position->next) {
      position->next->prev = node;
    } else {
      last_ = node;
    }
    position->next = node;
  }
  ++count_;
  return node;
}

int CItemList::Remove(CItemNode* node) {
  if (!node) node = last_;
  if (!node) return 1;
  if (node->prev) {
    node->prev->next = node->next;
  } else {
    first_ = node->next;
  }
  if (node->next) {
    node->next->prev = node->prev;
  } else {
    last_ = node->prev;
  }
  CoTaskMemFree(node->payload);
  CoTaskMemFree(node);
  --count_;
  return 1;
}

int CItemList::RemoveAt(int position) {
  if (position < 0 || position >= count_) return 0;
  CItemNode* node = first_;
  for (int i = 0; i < position; ++i) node = node->next;
  return Remove(node);
}

void CItemList::RemoveAll() {
  CItemNode* node = first_;
  while (node) {
    CItemNode* next = node->next;
    CoTaskMemFree(node->payload);
    CoTaskMemFree(node);
    node = next;
  }
  first_ = last_ = nullptr;
  count_ = 0;
}
