// Key combinations ("LCONTROL+F5"), the key-state table that remembers which keys went down
// in which order, and the key-map list that binds a combination to a script function. The
// runtime's key routing feeds the table on every key message and looks the held keys up in
// the key maps of the control and of its frames.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/com/dispatch.h"
#include "runtime/base/item_list.h"

// Keys in one combination, and the bytes a combination takes (zero-padded).
constexpr int kKeyComboMaxKeys = 5;
constexpr int kKeyComboBytes = 6;
// A key name reaching this many characters fails the parse.
constexpr int kKeyNameMax = 12;

struct KeyNameRow {
  std::u16string_view name;
  uint8_t code;
};
// The 139 key names, in table order.
extern const std::array<KeyNameRow, 139> KeyNameTable;

// Parses the text into up to five virtual-key codes (zero bytes after them). Blanks, tabs and
// line breaks are skipped anywhere. 1 on success with *count set; 0 for an empty or unknown
// name, a name of 12 or more characters, or a sixth key.
int ParseKeyCombination(std::u16string_view text, uint8_t codes[kKeyComboBytes], int* count);

// The keys held down, oldest first.
class CKeyStateTable {
 public:
  CKeyStateTable();
  // 1 when the held-keys list changed. The general shift, control and alt codes become the
  // left or right key by GetKeyState of the left one; input-method codes are ignored.
  int SetKey(UINT code, int down);
  // Drops keys that GetKeyState no longer reports down, then gives the codes of the keys
  // held, oldest first, zero-terminated.
  const uint8_t* GetPressedKeys();
  int Count() const { return count_; }

 private:
  void Unlink(uint8_t code);

  struct Entry {
    int16_t next;  // -1: none
    int16_t prev;
    bool down;
  };
  std::array<Entry, 256> keys_{};
  int16_t first_ = -1;
  int16_t last_ = -1;
  int count_ = 0;
  std::array<uint8_t, 257> pressed_{};
};

// One key map: the combination, its continue flag and the script function (the list holds
// no reference on the function; its owner does).
struct KeyMapEntry {
  uint8_t codes[kKeyComboBytes];
  int32_t count;
  int32_t continue_flag;
  IDispatch* function;
};

class CKeyMapList {
 public:
  CKeyMapList() : list_(sizeof(KeyMapEntry)) {}
  // 1 added at the end; 0 when the text does not parse or the combination exists already.
  int Add(std::u16string_view text, int continue_flag, IDispatch* function);
  // The first entry with this key count and these six code bytes; null when none.
  const KeyMapEntry* Find(const uint8_t* pressed, int count) const;
  int IndexOf(const uint8_t* codes, int count) const;
  // 1 removed (its function, which the owner releases, goes to *function when asked);
  // 0 when the text does not parse or no entry has it.
  int Remove(std::u16string_view text, IDispatch** function = nullptr);
  void RemoveAll() { list_.RemoveAll(); }
  int Count() const { return list_.Count(); }
  // Entries in list order, for owners that release the functions.
  const KeyMapEntry* At(int index) const;

 private:
  CItemNode* NodeOf(const uint8_t* codes, int count) const;
  CItemList list_;
};
