// The grid's popup menu and header moves: MenuData (items "text^level^number^enabled"
// separated by ","), TrackPopupMenu with OnCommand for the chosen item, the top-level places
// a header element may move to, and the move itself (insert before, or exchange), after
// which the G and X cells span their columns again.
#include <algorithm>

#include "common/split.h"
#include "grid/core/grid_events.h"
#include "grid/core/lugrid_control.h"
#include "platform/com/bstr.h"
#include "platform/win/menu.h"
#include "platform/win/window.h"
#include "support/ascii.h"

namespace {

using plat::CComVariant;

constexpr DISPID kDispMenuData = 38;
constexpr DISPID kDispHeadMoveMode = 473;
constexpr WCHAR kCarriageReturn = u'\r';
// The item text read back for OnCommand and for a submenu's item.
constexpr int kCommandTextChars = 128;
constexpr int kSubmenuTextChars = 256;

struct MenuRecord {
  std::u16string text;
  LONG number = 0;
  LONG level = 0;
  bool enabled = true;
};

// A decimal integer after optional blanks and sign, up to the first other character.
LONG LeadingInt(const WCHAR* text) {
  if (!text) return 0;
  while (*text == u' ' || *text == u'\t') ++text;
  bool negative = false;
  if (*text == u'+' || *text == u'-') negative = *text++ == u'-';
  long long value = 0;
  for (; *text >= u'0' && *text <= u'9'; ++text) {
    value = std::min<long long>(value * 10 + (*text - u'0'), 0x7FFFFFFFLL);
  }
  return static_cast<LONG>(negative ? -value : value);
}

std::vector<MenuRecord> ReadMenuData(const std::u16string& data) {
  std::vector<MenuRecord> records;
  CStrArray items;
  SplitStringExW(data.c_str(), items, u",", kCarriageReturn, true, true, true);
  for (int i = 0; i < items.GetCount(); ++i) {
    CStrArray fields;
    if (items[i]) SplitStringExW(items[i], fields, u"^", kCarriageReturn, true, true, true);
    if (fields.GetCount() < 2) continue;
    MenuRecord r;
    r.text = fields[0] ? fields[0] : u"";
    r.level = LeadingInt(fields[1]);
    if (fields.GetCount() >= 3) r.number = LeadingInt(fields[2]);
    if (fields.GetCount() >= 4 && fields[3]) {
      const std::u16string_view e = fields[3];
      r.enabled = !(support::EqualNoCaseAscii(e, u"f") || support::EqualNoCaseAscii(e, u"false") ||
                    e == u"0");
    }
    records.push_back(std::move(r));
  }
  return records;
}

// Items of one level from records[*pos] on; a deeper record opens a submenu on the item
// before it. A submenu with no item to hang on is destroyed, not left behind.
HMENU BuildPopupMenu(const std::vector<MenuRecord>& records, size_t* pos, LONG level) {
  HMENU menu = CreatePopupMenu();
  int n = 0;
  while (*pos < records.size()) {
    const MenuRecord& r = records[*pos];
    if (r.level == level) {
      if (support::EqualNoCaseAscii(r.text, u"SPT")) {
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      } else {
        AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(r.number), r.text.c_str());
        if (!r.enabled) {
          EnableMenuItem(menu, static_cast<UINT>(r.number), MF_BYCOMMAND | MF_GRAYED | MF_DISABLED);
        }
      }
      ++n;
      ++*pos;
    } else if (r.level < level) {
      break;
    } else {
      HMENU sub = BuildPopupMenu(records, pos, r.level);
      if (n == 0) {
        DestroyMenu(sub);
        continue;
      }
      WCHAR text[kSubmenuTextChars] = {};
      GetMenuStringW(menu, static_cast<UINT>(n - 1), text, kSubmenuTextChars, MF_BYPOSITION);
      ModifyMenuW(menu, static_cast<UINT>(n - 1), MF_BYPOSITION | MF_POPUP,
                  reinterpret_cast<UINT_PTR>(sub), text);
    }
  }
  return menu;
}

}  // namespace

HRESULT CLuGridU::get_MenuData(BSTR* value) {
  if (!value) return E_POINTER;
  *value = plat::AllocBstr(StoredText(kDispMenuData));
  return S_OK;
}

HRESULT CLuGridU::put_MenuData(BSTR value) {
  return PutStoredProperty(kDispMenuData, CComVariant(plat::BstrView(value)));
}

HRESULT CLuGridU::TrackPopupMenu(LONG x, LONG y) {
  HWND window = view_ ? view_->ViewWindow() : Window();
  POINT at{x, y};
  if (window) ClientToScreen(window, &at);
  const std::vector<MenuRecord> records = ReadMenuData(StoredText(kDispMenuData));
  if (records.empty()) return S_OK;
  size_t pos = 0;
  HMENU menu = BuildPopupMenu(records, &pos, records[0].level);
  const UINT_PTR chosen = static_cast<UINT_PTR>(
      ::TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RETURNCMD, at.x, at.y, 0, window, nullptr));
  if (chosen > 0) {
    // Of two items with one number, the first one's text.
    WCHAR text[kCommandTextChars] = {};
    GetMenuStringW(menu, static_cast<UINT>(chosen), text, kCommandTextChars, MF_BYCOMMAND);
    events_.Fire(GRIDEVENT_OnCommand,
                 {CComVariant(static_cast<LONG>(chosen)), CComVariant(std::u16string_view(text))});
  }
  DestroyMenu(menu);
  return S_OK;
}

// ---- Header moves ----

int CLuGridU::BuildMoveTargetList(int mode, int col) {
  const CComVariant mode_value = StoredProperty(kDispHeadMoveMode);
  const bool skip_next = mode_value.vt == VT_I4 && mode_value.lVal == 1;
  return model_.BuildMoveTargets(m_pDataSet.get(), mode, col, skip_next, HeadMoveMode() == 1);
}

namespace {

// An entry "t,k:name" read back: blanks outside quotes dropped. False when it has more
// parts than allowed.
bool ReadMoveEntry(std::u16string_view entry, size_t max_colon_parts, LONG* t, char16_t* k) {
  if (entry.empty()) return false;
  const std::u16string text(entry);
  CStrArray parts;
  SplitStringExW(text.c_str(), parts, u":", u' ', true, true, true);
  if (parts.GetCount() < 1 || static_cast<size_t>(parts.GetCount()) > max_colon_parts) {
    return false;
  }
  CStrArray fields;
  if (parts[0]) SplitStringExW(parts[0], fields, u",", u' ', true, true, true);
  if (fields.GetCount() < 1 || fields.GetCount() > 2) return false;
  *t = LeadingInt(fields[0]);
  *k = 0;
  if (fields.GetCount() == 2 && fields[1] && fields[1][0]) {
    char16_t c = fields[1][0];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    *k = c;
  }
  return true;
}

}  // namespace

// The moved element's block by the band the press hit.
bool CLuGridU::MovedBlock(int* first, int* last) const {
  const int i = m_headMoveIndex;
  if (m_headMoveBand == 1) {
    if (i < 0 || i >= static_cast<int>(m_columns.size())) return false;
    *first = *last = i;
    return true;
  }
  return model_.TargetBlock(i, m_headMoveBand == 2 ? u'g' : u'x', first, last);
}

int CLuGridU::MoveHeaderElementBefore(std::u16string_view entry) {
  LONG t = 0;
  char16_t k = 0;
  if (!ReadMoveEntry(entry, 2, &t, &k)) return 1;
  int first = 0, last = 0, before = 0, ignored = 0;
  const bool move = MovedBlock(&first, &last);
  if (move && m_headMoveBand == 1) {
    const CGridColumn& c = m_columns[first];
    // A column under a cell moves among columns whatever the kind says.
    if (c.m_gCell >= 0 || c.m_xCell >= 0) k = u'c';
  }
  if (move && model_.TargetBlock(t, k, &before, &ignored)) {
    model_.MoveBlockBefore(first, last, before);
  }
  model_.ReSpanHeaderCells();
  RefreshAfterMove();
  return 0;
}

int CLuGridU::ExchangeHeaderElements(std::u16string_view entry) {
  LONG t = 0;
  char16_t k = 0;
  // Only the part before the first ":" is read.
  if (!ReadMoveEntry(entry, static_cast<size_t>(-1), &t, &k)) return 1;
  int a0 = 0, a1 = 0, b0 = 0, b1 = 0;
  const bool move = MovedBlock(&a0, &a1);
  if (move && m_headMoveBand == 1) {
    const CGridColumn& c = m_columns[a0];
    if (c.m_gCell >= 0 || c.m_xCell >= 0) k = u'c';
  }
  if (move && model_.TargetBlock(t, k, &b0, &b1)) model_.ExchangeBlocks(a0, a1, b0, b1);
  model_.ReSpanHeaderCells();
  RefreshAfterMove();
  return 0;
}

void CLuGridU::ChooseHeadMoveTarget(std::u16string_view entry) {
  const LONG mode = HeadMoveMode();
  if (mode == 1) {
    MoveHeaderElementBefore(entry);
  } else if (mode == 2) {
    ExchangeHeaderElements(entry);
  }
  m_headMovePending = 0;
}

void CLuGridU::RefreshAfterMove() {
  const BOOL changed = RecalcLayout();
  m_leftCol = model_.m_minLeftCol;
  m_curCol = model_.m_minCurCol;
  if (changed) {
    UpdateScrollBars();
  } else {
    if (m_vScrollShown) UpdateVScrollBar(TRUE);
    if (m_hScrollShown) UpdateHScrollBar(TRUE);
  }
  RedrawNow(TRUE, FALSE, 0, m_rowsOnScreen);
}
