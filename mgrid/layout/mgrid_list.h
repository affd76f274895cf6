// CMGridList: the multi-row grid's doubly linked list whose nodes are allocated in blocks of
// ten. Elements are held by value and copied in; a node is handed out from a free chain, a
// new block is allocated only when the chain is empty, and blocks are freed all at once when
// the list is emptied.
#pragma once

#include <atomic>
#include <cstddef>
#include <new>
#include <utility>

// Blocks allocated by every CMGridList of the process (for tests of the block rule).
long MGridListBlocksAllocated();
void CountMGridListBlock();

template <class T>
class CMGridList {
 public:
  struct Node {
    Node* next;
    Node* prev;
    T* value() { return std::launder(reinterpret_cast<T*>(storage)); }
    const T* value() const { return std::launder(reinterpret_cast<const T*>(storage)); }
    alignas(T) unsigned char storage[sizeof(T)];
  };
  static constexpr int kBlockSize = 10;

  CMGridList() = default;
  ~CMGridList() { RemoveAll(); }
  CMGridList(const CMGridList& other) {
    for (const Node* n = other.head_; n; n = n->next) AddTail(*n->value());
  }
  CMGridList& operator=(const CMGridList& other) {
    if (this != &other) {
      RemoveAll();
      for (const Node* n = other.head_; n; n = n->next) AddTail(*n->value());
    }
    return *this;
  }

  size_t GetCount() const { return count_; }
  bool IsEmpty() const { return count_ == 0; }
  Node* GetHead() const { return head_; }
  Node* GetTail() const { return tail_; }

  Node* AddTail(const T& value) { return InsertAfter(tail_, value); }
  Node* AddHead(const T& value) { return InsertBefore(head_, value); }

  // A null node means the head (before) or the tail (after).
  Node* InsertBefore(Node* at, const T& value) {
    Node* n = NewNode(value);
    if (!at) at = head_;
    n->next = at;
    n->prev = at ? at->prev : tail_;
    Link(n);
    return n;
  }
  Node* InsertAfter(Node* at, const T& value) {
    Node* n = NewNode(value);
    if (!at) at = tail_;
    n->prev = at;
    n->next = at ? at->next : nullptr;
    Link(n);
    return n;
  }

  T RemoveHead() {
    T value = *head_->value();
    Remove(head_);
    return value;
  }
  T RemoveTail() {
    T value = *tail_->value();
    Remove(tail_);
    return value;
  }

  void Remove(Node* n) {
    (n->prev ? n->prev->next : head_) = n->next;
    (n->next ? n->next->prev : tail_) = n->prev;
    n->value()->~T();
    n->next = free_;
    free_ = n;
    if (--count_ == 0) FreeBlocks();
  }

  void RemoveAll() {
    for (Node* n = head_; n; n = n->next) n->value()->~T();
    head_ = tail_ = nullptr;
    count_ = 0;
    FreeBlocks();
  }

  // The first node after `after` (from the head when null) whose element satisfies f.
  template <class F>
  Node* FindIf(F&& f, Node* after = nullptr) const {
    for (Node* n = after ? after->next : head_; n; n = n->next)
      if (f(*n->value())) return n;
    return nullptr;
  }

 private:
  struct Block {
    Block* previous;
    Node nodes[kBlockSize];
  };

  Node* NewNode(const T& value) {
    if (!free_) {
      void* memory = ::operator new(sizeof(Block));
      Block* block = static_cast<Block*>(memory);
      block->previous = blocks_;
      blocks_ = block;
      CountMGridListBlock();
      // Chained so that the block's first node is handed out first.
      for (int i = kBlockSize - 1; i >= 0; --i) {
        block->nodes[i].next = free_;
        free_ = &block->nodes[i];
      }
    }
    Node* n = free_;
    new (n->storage) T(value);
    free_ = n->next;
    return n;
  }

  void Link(Node* n) {
    (n->prev ? n->prev->next : head_) = n;
    (n->next ? n->next->prev : tail_) = n;
    ++count_;
  }

  void FreeBlocks() {
    while (blocks_) {
      Block* previous = blocks_->previous;
      ::operator delete(blocks_);
      blocks_ = previous;
    }
    free_ = nullptr;
  }

  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  size_t count_ = 0;
  Node* free_ = nullptr;
  Block* blocks_ = nullptr;
};
