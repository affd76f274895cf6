// The grid's selection: the colours of selected cells by use type (SelectionColor and its
// single-pair forms), the block of cells, the rows marked as selected with their anchor, and
// the state of the drags that make them. Every grid owns one (CLuGridU::Selection); the
// grid's script members, its mouse and keys and its painter read and change it here.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/defs.h"

// The ten selection colour pairs, one per use type (FocusEditCol ... SelRow).
constexpr int kSelectionUseTypes = 10;
struct SelectionPair {
  COLORREF back = 0x1000000;  // not set
  COLORREF text = 0x1000000;
};

class CGridSelection {
 public:
  // ---- Colours ----
  // Pair index times 2, -1 for a name that is no use type.
  static int FindUseType(std::u16string_view name);
  // Type picks the pair (only_pair when not negative); BgColor and TextColor fill it (a text
  // that is no colour leaves it unset). With block set, the block colours follow.
  void ReadColors(std::u16string_view text, int only_pair, bool block);
  // Every pair and the block colours unset.
  void ResetColors();
  void ResetPair(int pair) { m_selColors[pair] = SelectionPair{}; }
  const SelectionPair& Pair(int pair) const { return m_selColors[pair]; }
  // A pair as SingleSelectionColor reads it: "BgColor='#rrggbb', TextColor='#rrggbb'".
  std::u16string PairText(int pair) const;
  // One colour of a pair by name (BgColor, TextColor), empty when unset or no such name.
  std::u16string PairColorText(int pair, std::u16string_view property) const;
  // Sets one colour of a pair by name from its text: false for a name that is no colour.
  bool SetPairColor(int pair, std::u16string_view property, std::u16string_view text);

  // ---- The block ----
  // Whether a cell lies in a block of more than one cell that the painter shows;
  // block_mode tells whether the grid's block selection of cells is on.
  bool InBlock(LONG row, int col, bool block_mode) const;
  bool SingleCellBlock() const {
    return m_blockStartRow == m_blockEndRow && m_blockStartCol == m_blockEndCol;
  }
  void ClearBlock();

  // ---- Marked rows ----
  // Lists rows first .. end - 1 not listed yet; with end negative, appends first even when
  // it is listed already.
  void AddSelectedRows(LONG first, LONG end);

  // The block (0-based rows, column indexes; start and end in any order) and its colours.
  LONG m_blockStartRow = 0, m_blockEndRow = 0;
  int m_blockStartCol = 0, m_blockEndCol = 0;
  COLORREF m_blockBackColor = 0x1000000, m_blockTextColor = 0x1000000;
  // The drag flags the mouse sets and clears.
  int m_blockDragging = 0, m_indicatorDragging = 0, m_rowBlockDrag = 0, m_rowDragSelecting = 0;
  int m_blockCrossedFixed = 0, m_autoScroll = 0;
  LONG m_dragSelAnchor = 0, m_dragSelEnd = 0, m_dragSelPrevFirst = 0, m_dragSelPrevLast = 0;
  int m_indicatorBlockSelectMode = 0, m_blockSelectRowUnitMode = 0, m_multiRowSelectMDragMode = 0;
  // The rows marked as selected, and the row a shift-extension starts from.
  LONG m_selAnchor = -1;
  std::vector<LONG> m_selectedRows;

 private:
  std::array<SelectionPair, kSelectionUseTypes> m_selColors{};
};
