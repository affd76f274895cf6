// Tab groups: named rings of frame windows ordered by tab index. A key combination steps
// through the current group's ring forward or backward; a group bound to an owner window
// becomes current when the frame manager activates that window.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/com/types.h"
#include "runtime/base/item_list.h"
#include "runtime/host/key_map.h"

struct TabMember {
  HWND window;
  int32_t tab_index;
};

// A circular doubly linked list of members.
class CRingList {
 public:
  struct Node {
    Node* prev;
    Node* next;
    TabMember record;
  };
  static constexpr int kInsertBefore = 1;

  CRingList() = default;
  ~CRingList() { RemoveAll(); }
  CRingList(const CRingList&) = delete;
  CRingList& operator=(const CRingList&) = delete;

  // Into an empty ring as its only member; without a position at the end (before the first
  // member); mode kInsertBefore before the position (becoming first when it was first);
  // otherwise after it.
  Node* Insert(const TabMember& record, Node* position = nullptr, int mode = 0);
  // Insert at the member with that number from the first, or at the end when out of range.
  Node* InsertAt(int position, const TabMember& record, int mode);
  // 1, or 0 for an empty ring. Null removes the last member.
  int Remove(Node* member = nullptr);
  void RemoveAll();

  Node* First() const { return first_; }
  int Count() const { return count_; }
  Node* FindWindow(HWND window) const;

 private:
  Node* first_ = nullptr;
  int count_ = 0;
};

class CTabGroupStore {
 public:
  struct Group {
    WCHAR* name;  // own task-allocator copy
    uintptr_t owner;
    uint64_t name_hash;
    CRingList::Node* current;
    CRingList* members;
  };

  CTabGroupStore() : groups_(sizeof(Group)) {}
  ~CTabGroupStore() { RemoveAll(); }
  CTabGroupStore(const CTabGroupStore&) = delete;
  CTabGroupStore& operator=(const CTabGroupStore&) = delete;

  int AddGroup(const WCHAR* name, uintptr_t owner);
  int RemoveGroup(const WCHAR* name);
  int SelectGroupByName(const WCHAR* name);
  const WCHAR* GetCurrentGroupName() const;
  int SelectGroup(uintptr_t owner);
  int InsertMember(const WCHAR* group, HWND window, int tab_index);
  int RemoveMember(const WCHAR* group, HWND window);
  int SetCurrentMember(HWND window);
  HWND Step(int direction);
  CItemNode* FindGroup(const WCHAR* name, int* position) const;
  int DefineTabKey(std::u16string_view text, int direction);
  int IsForwardKeyDown() const { return AllDown(forward_); }
  int IsBackwardKeyDown() const { return AllDown(backward_); }
  void RemoveAll();

  int BoundGroupCount() const { return bound_count_; }
  int GroupCount() const { return groups_.Count(); }
  // The group's members from the first, for callers that show or check the ring.
  const CRingList* Members(const WCHAR* group) const;

 private:
  struct Combination {
    int count = 0;
    uint8_t codes[kKeyComboBytes] = {};
  };
  static int AllDown(const Combination& combination);
  static Group* GroupOf(CItemNode* node) { return static_cast<Group*>(node->payload); }
  void FreeGroup(CItemNode* node);

  CItemList groups_;
  CItemNode* current_ = nullptr;
  int bound_count_ = 0;
  Combination forward_;
  Combination backward_;
};
