// A small array of fixed-size records in one task-allocator block, grown by a fixed step.
// The frameset keeps its frame entries in one.
#pragma once

#include <cstddef>

class CRecordArray {
 public:
  CRecordArray() = default;
  ~CRecordArray();
  CRecordArray(const CRecordArray&) = delete;
  CRecordArray& operator=(const CRecordArray&) = delete;

  // 1 when the block of capacity x record size bytes was allocated, else 0.
  int Init(int record_size, int initial_capacity, int growth_step);
  // Copies the record behind the last one. The capacity grows by the growth step when
  // count + 1 reaches it; a step of 0 or less, or a failed allocation, gives 0 and adds
  // nothing.
  int Add(const void* record);
  int GetCount() const { return count_; }
  // The record's address for 0 <= index < count, else null.
  void* GetAt(int index) const;

 private:
  int record_size_ = 0;
  int capacity_ = 0;
  int growth_step_ = 0;
  int count_ = 0;
  unsigned char* data_ = nullptr;
};
