// Small helpers of the multi-row grid's containers: the integer sort, the two text
// comparisons, the text list and the picture cache.
#pragma once

#include <string>
#include <string_view>

#include "mgrid/layout/mgrid_list.h"
#include "platform/gdi/types.h"

// Sorts the integers ascending in place.
void SortIntegers(int* values, size_t count);

// 0 when equal, else the difference of the first differing characters (A to Z folded to
// lower case for the first); a null text counts as empty.
int CompareNoCase(const char16_t* a, const char16_t* b);
int CompareExact(const char16_t* a, const char16_t* b);

// A list of texts, inserted at the head, found exactly.
class CMGridTextList {
 public:
  void Add(std::u16string_view text) { list_.AddHead(std::u16string(text)); }
  // The first node after `after` (from the head when null) whose text equals exactly.
  CMGridList<std::u16string>::Node* Find(std::u16string_view text,
                                         CMGridList<std::u16string>::Node* after = nullptr) const {
    return list_.FindIf([&](const std::u16string& s) { return s == text; }, after);
  }
  size_t GetCount() const { return list_.GetCount(); }
  void RemoveAll() { list_.RemoveAll(); }

 private:
  CMGridList<std::u16string> list_;
};

// Pictures by key text; the cache owns them and deletes them when emptied.
class CMGridPictureCache {
 public:
  ~CMGridPictureCache() { RemoveAll(); }
  void Add(std::u16string_view key, HBITMAP picture);
  HBITMAP Find(std::u16string_view key) const;
  bool Contains(std::u16string_view key) const;
  size_t GetCount() const { return list_.GetCount(); }
  void RemoveAll();

 private:
  struct Entry {
    std::u16string key;
    HBITMAP picture;
  };
  CMGridList<Entry> list_;
};
