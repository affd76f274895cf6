// Test helper: the tree's node pool against the plain form of its records (each node a record
// of its own made new) under a script of makes, frees and clears read from bytes, for a test
// and the pool's fuzz target alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "listctl/tree/tree_control.h"

namespace treetest {

inline bool SameNode(const CTreeNodeData& a, const CTreeNodeData& b) {
  // A block of empty texts is as good as none.
  auto no_more = [](const CTreeNodeData& n) {
    if (!n.more.Made()) return true;
    const CTreeNodeTexts& m = n.more.Read();
    return m.font_face.empty() && m.cursor_name.empty() && m.tool_tip.empty();
  };
  const bool more_same = no_more(a) || no_more(b)
                             ? no_more(a) && no_more(b)
                             : a.more.Read().font_face == b.more.Read().font_face &&
                                   a.more.Read().cursor_name == b.more.Read().cursor_name &&
                                   a.more.Read().tool_tip == b.more.Read().tool_tip;
  return more_same && a.text == b.text && a.type == b.type && a.level == b.level &&
         a.row == b.row && a.text_colour == b.text_colour && a.back_colour == b.back_colour &&
         a.bold == b.bold && a.italic == b.italic && a.enabled == b.enabled &&
         a.default_picture == b.default_picture && a.closed_picture == b.closed_picture &&
         a.open_picture == b.open_picture;
}

// Writes fields chosen by `seed` into a node: texts short and long (past a text's room kept
// in place), and the out-of-line texts for some.
inline void Fill(CTreeNodeData& n, uint32_t seed) {
  n.text.assign(seed % 40, static_cast<char16_t>(u'a' + seed % 26));
  n.type = static_cast<SHORT>(seed % 7);
  n.level = static_cast<SHORT>(seed % 5);
  n.row = static_cast<LONG>(seed);
  n.text_colour = seed * 2654435761u;
  n.back_colour = seed ^ 0xABCDEF;
  n.bold = seed & 1;
  n.italic = (seed >> 1) & 1;
  n.enabled = (seed >> 2) & 1;
  n.default_picture = static_cast<LONG>(seed % 13);
  n.closed_picture = static_cast<LONG>(seed % 11);
  n.open_picture = static_cast<LONG>(seed % 17);
  if (seed % 3 == 0) {
    CTreeNodeTexts& m = n.more.Write();
    m.font_face.assign(seed % 23, u'f');
    m.cursor_name.assign(seed % 5, u'c');
    m.tool_tip.assign(seed % 31, u't');
  }
}

// Runs the script: each byte an operation (low three bits) and its amount (the rest): 0-3
// make a node, 4-5 free one, 6 make a run of nodes (19 a unit: two steps may cross a block of
// 1024), 7 free a run or, one time in four, free all. Every record made must equal a new one
// and no record in use; every record in use must keep what was written into it, as its twin
// made new keeps it. False at the first difference.
inline bool PoolMatchesPlainRecords(std::span<const uint8_t> script) {
  struct Live {
    CTreeNodeData* node;
    std::unique_ptr<CTreeNodeData> twin;
  };
  CTreeNodePool pool;
  std::vector<Live> live;
  std::unordered_set<const CTreeNodeData*> in_use;
  const CTreeNodeData fresh;
  uint32_t seed = 1;
  auto make = [&] {
    CTreeNodeData* node = pool.Make();
    if (!node || in_use.count(node) || !SameNode(*node, fresh)) return false;
    auto twin = std::make_unique<CTreeNodeData>();
    seed = seed * 1103515245u + 12345u;
    Fill(*node, seed >> 8);
    Fill(*twin, seed >> 8);
    in_use.insert(node);
    live.push_back({node, std::move(twin)});
    return true;
  };
  auto free_one = [&](size_t at) {
    if (live.empty()) return;
    at %= live.size();
    pool.Free(live[at].node);
    in_use.erase(live[at].node);
    live[at] = std::move(live.back());
    live.pop_back();
  };
  auto all_same = [&] {
    for (const Live& l : live) {
      if (!SameNode(*l.node, *l.twin)) return false;
    }
    return true;
  };
  for (uint8_t op : script) {
    const size_t amount = op >> 3;
    switch (op & 7) {
      case 0:
      case 1:
      case 2:
      case 3:
        if (!make()) return false;
        break;
      case 4:
      case 5:
        free_one(amount * 7919);
        break;
      case 6:
        for (size_t i = 0; i < amount * 19; ++i) {
          if (!make()) return false;
        }
        break;
      case 7:
        if (!all_same()) return false;
        if (amount % 4 == 0) {
          pool.FreeAll();
          live.clear();
          in_use.clear();
        } else {
          for (size_t i = 0; i < amount * 11 && !live.empty(); ++i) free_one(i * 31);
        }
        break;
    }
  }
  return all_same();
}

}  // namespace treetest
