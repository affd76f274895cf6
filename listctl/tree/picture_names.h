// Inside the tree control: the positions in the picture list by picture name, the names
// compared with A-Z folded, in an open-addressed table of the names' numbers, so that a load
// of many rows looks a name up without copying or folding it into a key first. A name's number
// stays until the table is cleared, so a load may remember each row's number and check it
// again by comparing the name alone.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/types.h"
#include "support/ascii.h"

namespace treecells {

class PictureNames {
 public:
  static constexpr int32_t kNone = -1;

  void Clear() {
    keys_.clear();
    hashes_.clear();
    positions_.clear();
    std::fill(slots_.begin(), slots_.end(), 0);
  }
  // The name's number, kNone when the table does not hold it.
  int32_t Find(std::u16string_view name) const {
    if (slots_.empty()) return kNone;
    const uint32_t hash = Hash(name);
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask; slots_[i] != 0; i = (i + 1) & mask) {
      if (static_cast<uint32_t>(slots_[i] >> 32) != hash) continue;
      const auto number = static_cast<int32_t>(static_cast<uint32_t>(slots_[i]) - 1);
      if (Matches(number, name)) return number;
    }
    return kNone;
  }
  // Adds a name the table does not hold with its position; its number.
  int32_t Add(std::u16string_view name, LONG position) {
    if ((keys_.size() + 1) * 2 > slots_.size()) Grow();
    const uint32_t hash = Hash(name);
    const auto number = static_cast<uint32_t>(keys_.size());
    std::u16string& key = keys_.emplace_back(name);
    for (char16_t& c : key) c = support::Fold(c);
    hashes_.push_back(hash);
    positions_.push_back(position);
    Place(number, hash);
    return static_cast<int32_t>(number);
  }
  // Whether the name is the one of that number (A-Z folded).
  bool Matches(int32_t number, std::u16string_view name) const {
    if (number < 0 || static_cast<size_t>(number) >= keys_.size()) return false;
    const std::u16string& key = keys_[static_cast<size_t>(number)];
    if (key.size() != name.size()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
      if (key[i] != support::Fold(name[i])) return false;
    }
    return true;
  }
  // Matches for a zero-ended name, measured while compared: the check of a row's number from
  // the last reading, which a reload of the same rows passes for nearly every row.
  bool MatchesTerminated(int32_t number, const char16_t* name) const {
    if (number < 0 || static_cast<size_t>(number) >= keys_.size()) return false;
    const std::u16string& key = keys_[static_cast<size_t>(number)];
    const char16_t* k = key.data();
    const size_t n = key.size();
    for (size_t i = 0; i < n; ++i) {
      // The key is folded: a character equal to its own needs no folding.
      const char16_t c = name[i];
      if (c == 0 || (c != k[i] && support::Fold(c) != k[i])) return false;
    }
    return name[n] == 0;
  }
  LONG Position(int32_t number) const { return positions_[static_cast<size_t>(number)]; }

 private:
  // A hash that names equal with A-Z folded share: each character with bit 0x20 set (which
  // folds A-Z and may join a few others, which Matches tells apart), four characters a step.
  static uint32_t Hash(std::u16string_view name) {
    constexpr uint64_t kFold = 0x0020002000200020u;
    constexpr uint64_t kMix = 0x9E3779B97F4A7C15u;
    uint64_t h = name.size() * kMix;
    size_t i = 0;
    for (; i + 4 <= name.size(); i += 4) {
      uint64_t word;
      std::memcpy(&word, name.data() + i, sizeof word);
      h = (h ^ (word | kFold)) * kMix;
      h ^= h >> 29;
    }
    for (; i < name.size(); ++i) {
      h = (h ^ (static_cast<uint64_t>(name[i]) | 0x20u)) * kMix;
      h ^= h >> 29;
    }
    return static_cast<uint32_t>(h ^ (h >> 32));
  }
  void Place(uint32_t number, uint32_t hash) {
    const size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = (uint64_t{hash} << 32) | (number + 1);
  }
  void Grow() {
    slots_.assign(std::max<size_t>(64, slots_.size() * 2), 0);
    for (uint32_t n = 0; n < keys_.size(); ++n) Place(n, hashes_[n]);
  }

  std::vector<std::u16string> keys_;  // folded, by number
  std::vector<uint32_t> hashes_;
  std::vector<LONG> positions_;
  // A power of two of them, at most half full: the name's hash in the high half, its number + 1
  // in the low one; 0 empty.
  std::vector<uint64_t> slots_;
};

}  // namespace treecells
