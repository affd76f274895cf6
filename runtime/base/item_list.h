// The runtime's doubly linked list of fixed-size records (frame lists, key maps, tab groups,
// the expression evaluator's stack). Each record is copied into its own task-allocator
// block; owners walk from First() along next and read the payload in place.
#pragma once

#include <cstddef>

#include "platform/com/types.h"

struct CItemNode {
  CItemNode* prev;
  CItemNode* next;
  void* payload;
};

class CItemList {
 public:
  static constexpr size_t kDefaultPayloadSize = 24;
  static constexpr int kInsertBefore = 1;  // Insert mode; any other mode inserts after

  explicit CItemList(size_t payload_size = kDefaultPayloadSize);
  ~CItemList();
  CItemList(const CItemList&) = delete;
  CItemList& operator=(const CItemList&) = delete;

  // Copies the payload (zeroes when null) into a new node: at the end without a position
  // node, else before it (mode kInsertBefore) or after it. Null when out of memory.
  CItemNode* Insert(const void* payload, CItemNode* position = nullptr, int mode = 0);
  // Unlinks and frees the node (null: the last node). Always 1.
  int Remove(CItemNode* node = nullptr);
  // 0 when the position (from 0) is not below the count; else removes that node, 1.
  int RemoveAt(int position);
  void RemoveAll();

  CItemNode* First() const { return first_; }
  CItemNode* Last() const { return last_; }
  int Count() const { return count_; }
  size_t PayloadSize() const { return payload_size_; }

 private:
  size_t payload_size_;
  CItemNode* first_ = nullptr;
  CItemNode* last_ = nullptr;
  int count_ = 0;
};
