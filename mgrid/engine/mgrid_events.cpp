// Firing the multi-row grid's events: each advised sink in turn gets Invoke with the
// arguments in reverse order; the result of the last sink called is the answer.
#include "mgrid/engine/mgrid_events.h"

#include <array>
#include <vector>

using plat::CComVariant;

namespace {

constexpr std::array<MGridEventInfo, 32> kEvents = {{
    {u"OnLButtonDown", MGEVENT_OnLButtonDown, MGridAnswer::kNone},
    {u"OnLButtonUp", MGEVENT_OnLButtonUp, MGridAnswer::kNone},
    {u"OnLButtonDblClk", MGEVENT_OnLButtonDblClk, MGridAnswer::kNone},
    {u"OnRButtonDown", MGEVENT_OnRButtonDown, MGridAnswer::kNone},
    {u"OnRButtonUp", MGEVENT_OnRButtonUp, MGridAnswer::kNone},
    {u"OnRButtonDblClk", MGEVENT_OnRButtonDblClk, MGridAnswer::kNone},
    {u"OnMenuSelected", MGEVENT_OnMenuSelected, MGridAnswer::kNone},
    {u"OnChar", MGEVENT_OnChar, MGridAnswer::kNone},
    {u"OnSelChange", MGEVENT_OnSelChange, MGridAnswer::kVeto},
    {u"OnSelChanged", MGEVENT_OnSelChanged, MGridAnswer::kNone},
    {u"OnSetFocus", MGEVENT_OnSetFocus, MGridAnswer::kNone},
    {u"OnKillFocus", MGEVENT_OnKillFocus, MGridAnswer::kNone},
    {u"OnPopup", MGEVENT_OnPopup, MGridAnswer::kNone},
    {u"OnEnter", MGEVENT_OnEnter, MGridAnswer::kNone},
    {u"OnExit", MGEVENT_OnExit, MGridAnswer::kExit},
    {u"OnCloseUp", MGEVENT_OnCloseUp, MGridAnswer::kNone},
    {u"OnDropDown", MGEVENT_OnDropDown, MGridAnswer::kNone},
    {u"OnFirstUp", MGEVENT_OnFirstUp, MGridAnswer::kNone},
    {u"OnLastDown", MGEVENT_OnLastDown, MGridAnswer::kNone},
    {u"OnKeyDown", MGEVENT_OnKeyDown, MGridAnswer::kNone},
    {u"OnError", MGEVENT_OnError, MGridAnswer::kNone},
    {u"OnExpanding", MGEVENT_OnExpanding, MGridAnswer::kVeto},
    {u"OnExpanded", MGEVENT_OnExpanded, MGridAnswer::kNone},
    {u"OnCollapsing", MGEVENT_OnCollapsing, MGridAnswer::kVeto},
    {u"OnCollapsed", MGEVENT_OnCollapsed, MGridAnswer::kNone},
    {u"OnDrag", MGEVENT_OnDrag, MGridAnswer::kVeto},
    {u"OnDragging", MGEVENT_OnDragging, MGridAnswer::kVeto},
    {u"OnDrop", MGEVENT_OnDrop, MGridAnswer::kNone},
    {u"OnPaste", MGEVENT_OnPaste, MGridAnswer::kNone},
    {u"OnCopy", MGEVENT_OnCopy, MGridAnswer::kNone},
    {u"OnHeadCheckClick", MGEVENT_OnHeadCheckClick, MGridAnswer::kNone},
    {u"OnScrolling", MGEVENT_OnScrolling, MGridAnswer::kNone},
}};

constexpr std::array<std::u16string_view, 15> kErrorTexts = {
    u"Parsing Error, ColumnInfo",
    u"Parsing Error, BackgroundInfo",
    u"Parsing Error, IndicatorInfo",
    u"Parsing Error, MenuInfo",
    u"Expression Error",
    u"Too Many Tree Columns",
    u"Tree Column is not Exist",
    u"Tree Level Column Type is not INT",
    u"Tree Level Column is not Exist",
    u"Tree Level Value is not Proper",
    u"SubsumExpr Property of the Dataset is not Proper",
    u"Can not create Excel",
    u"Excel, Invoke failed",
    u"Excel, Internal error",
    u"NPK_ERROR=Drivers can not run.",
};

CComVariant Long(long v) { return CComVariant(static_cast<LONG>(v)); }
CComVariant Text(std::u16string_view v) { return CComVariant(v); }
CComVariant Short(bool v) {
  CComVariant r;
  r.vt = VT_I2;
  r.iVal = v ? 1 : 0;
  return r;
}

}  // namespace

std::span<const MGridEventInfo> MGridEventTable() { return kEvents; }

const MGridEventInfo* FindMGridEvent(DISPID id) {
  return id >= 1 && id <= static_cast<DISPID>(kEvents.size()) ? &kEvents[id - 1] : nullptr;
}

std::u16string_view MGridErrorText(long code) {
  return code >= 0 && code < static_cast<long>(kErrorTexts.size()) ? kErrorTexts[code]
                                                                   : std::u16string_view{};
}

CComVariant CProxy_IMGridUEvents::Fire(DISPID id, std::span<const VARIANT> args) {
  std::vector<plat::CComPtr<IDispatch>> sinks;
  if (point_) point_->sinks().Fire([&](IDispatch* sink) { sinks.emplace_back(sink); });
  CComVariant answer;
  for (const auto& sink : sinks) {
    if (!sink) continue;
    CComVariant got;
    // A failing sink is not reported and does not stop the others; its result is kept as
    // Invoke left it, since the last sink called decides.
    plat::DispatchCall(sink.get(), id, DISPATCH_METHOD, args, &got);
    answer = got;
  }
  return answer;
}

CComVariant CProxy_IMGridUEvents::Fire(DISPID id, std::initializer_list<CComVariant> args) {
  std::vector<VARIANT> plain(args.begin(), args.end());
  return Fire(id, std::span<const VARIANT>(plain));
}

bool CProxy_IMGridUEvents::Allows(const VARIANT& answer) {
  return answer.vt != VT_BOOL || answer.boolVal != VARIANT_FALSE;
}

long CProxy_IMGridUEvents::ExitDecision(const VARIANT& answer) {
  return answer.vt == VT_I4 ? answer.lVal : kExitAnswerDefault;
}

void CProxy_IMGridUEvents::Fire_OnError(long code) {
  Fire(MGEVENT_OnError, {Long(code), Text(MGridErrorText(code))});
}

bool CProxy_IMGridUEvents::Fire_OnSelChange(std::u16string_view colid, long row) {
  return Allows(Fire(MGEVENT_OnSelChange, {Text(colid), Long(row)}));
}

void CProxy_IMGridUEvents::Fire_OnSelChanged(std::u16string_view colid, long row) {
  Fire(MGEVENT_OnSelChanged, {Text(colid), Long(row)});
}

long CProxy_IMGridUEvents::Fire_OnExit(std::u16string_view colid, long row,
                                       std::u16string_view old_data) {
  return ExitDecision(Fire(MGEVENT_OnExit, {Text(colid), Long(row), Text(old_data)}));
}

bool CProxy_IMGridUEvents::Fire_OnExpanding(long row) {
  return Allows(Fire(MGEVENT_OnExpanding, {Long(row)}));
}

bool CProxy_IMGridUEvents::Fire_OnCollapsing(long row) {
  return Allows(Fire(MGEVENT_OnCollapsing, {Long(row)}));
}

void CProxy_IMGridUEvents::Fire_OnExpanded(long row) { Fire(MGEVENT_OnExpanded, {Long(row)}); }

void CProxy_IMGridUEvents::Fire_OnCollapsed(long row) { Fire(MGEVENT_OnCollapsed, {Long(row)}); }

bool CProxy_IMGridUEvents::Fire_OnDrag(std::u16string_view colid, long row) {
  return Allows(Fire(MGEVENT_OnDrag, {Text(colid), Long(row)}));
}

bool CProxy_IMGridUEvents::Fire_OnDragging(std::u16string_view colid, long row) {
  return Allows(Fire(MGEVENT_OnDragging, {Text(colid), Long(row)}));
}

void CProxy_IMGridUEvents::Fire_OnCopy(bool cell_selected, bool block_selected) {
  Fire(MGEVENT_OnCopy, {Short(cell_selected), Short(block_selected)});
}

void CProxy_IMGridUEvents::Fire_OnDrop(std::u16string_view colid, long row, const VARIANT& data) {
  CComVariant copy;
  VariantCopy(&copy, &data);
  Fire(MGEVENT_OnDrop, {Text(colid), Long(row), copy});
}

void CProxy_IMGridUEvents::Fire_Mouse(DISPID id, long type, long row, std::u16string_view colid,
                                      long x, long y) {
  Fire(id, {Long(type), Long(row), Text(colid), Long(x), Long(y)});
}

void CProxy_IMGridUEvents::Fire_OnScrolling(long row, long col, long from_set_scrolling) {
  Fire(MGEVENT_OnScrolling, {Long(row), Long(col), Long(from_set_scrolling)});
}
