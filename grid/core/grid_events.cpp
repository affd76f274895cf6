// Firing the grid's events: every advised sink in connection order, arguments as VT_I4 or
// VT_BSTR in natural order, one answer kept across the sinks so that the last sink that
// answers decides. Answers are converted with ChangeVariantType, never by cutting bits.
#include "grid/core/grid_events.h"

#include <array>

#include "common/variant_type.h"
#include "platform/com/bstr.h"
#include "platform/sys/message_loop.h"

namespace {

using plat::CComVariant;

// What the drag events answer when no handler answered.
constexpr LONG kDragNoAnswer = -2;

constexpr std::array<GridEventInfo, 45> kEvents = {{
    {u"OnClick", GRIDEVENT_OnClick, GridAnswer::kNone},
    {u"OnDblClick", GRIDEVENT_OnDblClick, GridAnswer::kNone},
    {u"OnReturn", GRIDEVENT_OnReturn, GridAnswer::kNone},
    {u"OnEnter", GRIDEVENT_OnEnter, GridAnswer::kNone},
    {u"OnExit", GRIDEVENT_OnExit, GridAnswer::kNone},
    {u"OnPopup", GRIDEVENT_OnPopup, GridAnswer::kNone},
    {u"OnRButtonDown", GRIDEVENT_OnRButtonDown, GridAnswer::kNone},
    {u"OnError", GRIDEVENT_OnError, GridAnswer::kNone},
    {u"OnUserColor", GRIDEVENT_OnUserColor, GridAnswer::kText},
    {u"OnLastDown", GRIDEVENT_OnLastDown, GridAnswer::kNone},
    {u"OnKillFocus", GRIDEVENT_OnKillFocus, GridAnswer::kKillFocus},
    {u"OnKeyPress", GRIDEVENT_OnKeyPress, GridAnswer::kNone},
    {u"CanColumnPosChange", GRIDEVENT_CanColumnPosChange, GridAnswer::kCanMove},
    {u"OnColumnPosChanged", GRIDEVENT_OnColumnPosChanged, GridAnswer::kNone},
    {u"OnDropDown", GRIDEVENT_OnDropDown, GridAnswer::kNone},
    {u"OnCloseUp", GRIDEVENT_OnCloseUp, GridAnswer::kNone},
    {u"OnCommand", GRIDEVENT_OnCommand, GridAnswer::kHResult},
    {u"OnFirstUp", GRIDEVENT_OnFirstUp, GridAnswer::kNone},
    {u"OnSetFocus", GRIDEVENT_OnSetFocus, GridAnswer::kHResult},
    {u"OnScrolling", GRIDEVENT_OnScrolling, GridAnswer::kHResult},
    {u"OnColIndexChanged", GRIDEVENT_OnColIndexChanged, GridAnswer::kNone},
    {u"OnColSizing", GRIDEVENT_OnColSizing, GridAnswer::kHResult},
    {u"OnLButtonDown", GRIDEVENT_OnLButtonDown, GridAnswer::kHResult},
    {u"OnLButtonUp", GRIDEVENT_OnLButtonUp, GridAnswer::kHResult},
    {u"OnRButtonUp", GRIDEVENT_OnRButtonUp, GridAnswer::kHResult},
    {u"OnLButtonDblClk", GRIDEVENT_OnLButtonDblClk, GridAnswer::kHResult},
    {u"OnRButtonDblClk", GRIDEVENT_OnRButtonDblClk, GridAnswer::kHResult},
    {u"OnToolTip", GRIDEVENT_OnToolTip, GridAnswer::kText},
    {u"OnHeadCheckClick", GRIDEVENT_OnHeadCheckClick, GridAnswer::kNone},
    {u"OnCheckClick", GRIDEVENT_OnCheckClick, GridAnswer::kNone},
    {u"OnScrolling2", GRIDEVENT_OnScrolling2, GridAnswer::kHResult},
    {u"OnDataDragBefore", GRIDEVENT_OnDataDragBefore, GridAnswer::kDrag},
    {u"OnDataDragging", GRIDEVENT_OnDataDragging, GridAnswer::kDrag},
    {u"OnDataDropAfter", GRIDEVENT_OnDataDropAfter, GridAnswer::kNone},
    {u"OnAllColSizing", GRIDEVENT_OnAllColSizing, GridAnswer::kNone},
    {u"OnPaste", GRIDEVENT_OnPaste, GridAnswer::kNone},
    {u"OnCopy", GRIDEVENT_OnCopy, GridAnswer::kNone},
    {u"OnValidateCheck", GRIDEVENT_OnValidateCheck, GridAnswer::kBool},
    {u"OnSort", GRIDEVENT_OnSort, GridAnswer::kBool},
    {u"OnToolTipText", GRIDEVENT_OnToolTipText, GridAnswer::kText},
    {u"OnGridToExcelSuccess", GRIDEVENT_OnGridToExcelSuccess, GridAnswer::kHResult},
    {u"OnKeyUp", GRIDEVENT_OnKeyUp, GridAnswer::kNone},
    {u"OnListSelect", GRIDEVENT_OnListSelect, GridAnswer::kNone},
    {u"OnExportFileSuccess", GRIDEVENT_OnExportFileSuccess, GridAnswer::kHResult},
    {u"OnMouseMove", GRIDEVENT_OnMouseMove, GridAnswer::kHResult},
}};

// The answer as a number, through the controls' conversion; false when it has none.
bool AnswerAsLong(const CComVariant& answer, LONG* out) {
  CComVariant v(answer);
  if (v.vt == VT_BOOL) {
    *out = v.boolVal;
    return true;
  }
  if (FAILED(ChangeVariantType(&v, VT_I4))) return false;
  *out = v.lVal;
  return true;
}

CComVariant Long(LONG value) { return CComVariant(value); }

}  // namespace

std::span<const GridEventInfo> GridEventTable() { return kEvents; }

const GridEventInfo* FindGridEvent(DISPID id) {
  for (const auto& e : kEvents) {
    if (e.dispid == id) return &e;
  }
  return nullptr;
}

CComVariant CProxy_IGridUEvents::Fire(DISPID id, std::initializer_list<CComVariant> args) {
  std::vector<VARIANT> plain(args.begin(), args.end());
  return Fire(id, std::span<const VARIANT>(plain));
}

void CProxy_IGridUEvents::CallSinks(const std::vector<plat::CComPtr<IDispatch>>& sinks, DISPID id,
                                    std::span<const VARIANT> args, bool want, CComVariant* answer,
                                    bool* answered) {
  const bool through_page = marshalled_ && page_loop_ &&
                            worker_.load() == std::this_thread::get_id() &&
                            !page_loop_->IsLoopThread();
  for (const auto& sink : sinks) {
    if (!sink) continue;  // a place left empty
    CComVariant got;
    auto call = [&] { DispatchCall(sink.get(), id, DISPATCH_METHOD, args, want ? &got : nullptr); };
    if (through_page) {
      if (!page_loop_->Invoke(call)) continue;
    } else {
      call();
    }
    // One result across the sinks: a sink that answers nothing leaves the previous answer.
    if (want && got.vt != VT_EMPTY) {
      *answer = got;
      *answered = true;
    }
  }
}

CComVariant CProxy_IGridUEvents::Fire(DISPID id, std::span<const VARIANT> args) {
  const GridEventInfo* info = FindGridEvent(id);
  const GridAnswer kind = info ? info->answer : GridAnswer::kNone;
  const bool want = kind != GridAnswer::kNone;
  std::vector<plat::CComPtr<IDispatch>> sinks;
  const bool worker = marshalled_ && worker_.load() == std::this_thread::get_id();
  if (worker) {
    sinks = marshalled_sinks_;
  } else if (point_) {
    point_->sinks().Fire([&](IDispatch* sink) { sinks.emplace_back(sink); });
  }
  CComVariant answer;
  bool answered = false;
  CallSinks(sinks, id, args, want, &answer, &answered);
  return Convert(kind, answer, answered);
}

CComVariant CProxy_IGridUEvents::Convert(GridAnswer kind, const CComVariant& answer,
                                         bool answered) {
  LONG n = 0;
  switch (kind) {
    case GridAnswer::kNone:
      return CComVariant();
    case GridAnswer::kText:
      return answer.vt == VT_BSTR ? answer : CComVariant(std::u16string_view{});
    case GridAnswer::kKillFocus:
      return Long(answer.vt == VT_BOOL ? answer.boolVal : VARIANT_TRUE);
    case GridAnswer::kCanMove:
      // An answer that is no number (a text such as "yes") allows the move, as no answer does.
      return Long(!answered || !AnswerAsLong(answer, &n) || n != 0 ? VARIANT_TRUE : VARIANT_FALSE);
    case GridAnswer::kBool:
      if (!answered || !AnswerAsLong(answer, &n)) return Long(VARIANT_TRUE);
      return Long(n);
    case GridAnswer::kDrag:
      if (!answered || !AnswerAsLong(answer, &n)) return Long(kDragNoAnswer);
      return Long(n);
    case GridAnswer::kHResult:
      if (!answered || !AnswerAsLong(answer, &n)) return Long(0);
      return Long(n);
  }
  return CComVariant();
}

std::u16string CProxy_IGridUEvents::Fire_OnUserColor(LONG row, std::u16string_view name) {
  CComVariant v = Fire(GRIDEVENT_OnUserColor, {CComVariant(row), CComVariant(name)});
  return std::u16string(plat::BstrView(v.vt == VT_BSTR ? v.bstrVal : nullptr));
}

bool CProxy_IGridUEvents::Fire_CanColumnPosChange(LONG row, std::u16string_view colid) {
  CComVariant v = Fire(GRIDEVENT_CanColumnPosChange, {CComVariant(row), CComVariant(colid)});
  return v.vt == VT_I4 && v.lVal != 0;
}

void CProxy_IGridUEvents::Fire_OnColumnPosChanged(LONG row, std::u16string_view colid) {
  Fire(GRIDEVENT_OnColumnPosChanged, {CComVariant(row), CComVariant(colid)});
}

void CProxy_IGridUEvents::MarshalSinks() {
  marshalled_sinks_.clear();
  if (point_) point_->sinks().Fire([&](IDispatch* sink) { marshalled_sinks_.emplace_back(sink); });
  page_loop_ = plat::MessageLoop::Current();
  worker_.store(std::thread::id{});
  marshalled_ = true;
}

void CProxy_IGridUEvents::UnmarshalSinks() {
  if (marshalled_) worker_.store(std::this_thread::get_id());
}

void CProxy_IGridUEvents::FreeMarshalledSinks() {
  marshalled_ = false;
  worker_.store(std::thread::id{});
  marshalled_sinks_.clear();
  page_loop_ = nullptr;
}
