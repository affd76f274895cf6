// The multi-row grid's outgoing events (_IMGridUEvents): the 32 events with their dispatch
// ids and answer kinds, and the firing proxy that calls every advised sink in advise order
// and reads the last sink's answer. Only an explicit VT_BOOL false vetoes; OnExit answers
// its VT_I4, else 2; a sink whose Invoke fails does not stop the others.
#pragma once

#include <initializer_list>
#include <span>
#include <string_view>

#include "platform/com/connection_point.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

constexpr IID DIID__IMGridUEvents = plat::GuidFromLiteral("5E0F3C27-9B41-4D8A-B6E2-7A1C04D93F58");

enum MGridEvent : DISPID {
  MGEVENT_OnLButtonDown = 1,
  MGEVENT_OnLButtonUp = 2,
  MGEVENT_OnLButtonDblClk = 3,
  MGEVENT_OnRButtonDown = 4,
  MGEVENT_OnRButtonUp = 5,
  MGEVENT_OnRButtonDblClk = 6,
  MGEVENT_OnMenuSelected = 7,
  MGEVENT_OnChar = 8,
  MGEVENT_OnSelChange = 9,
  MGEVENT_OnSelChanged = 10,
  MGEVENT_OnSetFocus = 11,
  MGEVENT_OnKillFocus = 12,
  MGEVENT_OnPopup = 13,
  MGEVENT_OnEnter = 14,
  MGEVENT_OnExit = 15,
  MGEVENT_OnCloseUp = 16,
  MGEVENT_OnDropDown = 17,
  MGEVENT_OnFirstUp = 18,
  MGEVENT_OnLastDown = 19,
  MGEVENT_OnKeyDown = 20,
  MGEVENT_OnError = 21,
  MGEVENT_OnExpanding = 22,
  MGEVENT_OnExpanded = 23,
  MGEVENT_OnCollapsing = 24,
  MGEVENT_OnCollapsed = 25,
  MGEVENT_OnDrag = 26,
  MGEVENT_OnDragging = 27,
  MGEVENT_OnDrop = 28,
  MGEVENT_OnPaste = 29,
  MGEVENT_OnCopy = 30,
  MGEVENT_OnHeadCheckClick = 31,
  MGEVENT_OnScrolling = 32,
};

// How the last sink's result becomes the grid's answer.
enum class MGridAnswer {
  kNone,  // no answer is read
  kVeto,  // a VT_BOOL result, else true (only an explicit false vetoes)
  kExit,  // a VT_I4 result, else 2
};

// The answer of OnExit when no handler gives a VT_I4.
constexpr long kExitAnswerDefault = 2;

struct MGridEventInfo {
  std::u16string_view name;
  DISPID dispid;
  MGridAnswer answer;
};

// The 32 events in dispatch-id order.
std::span<const MGridEventInfo> MGridEventTable();
const MGridEventInfo* FindMGridEvent(DISPID id);

// The fixed English text of an OnError code (0-14); empty for other codes.
std::u16string_view MGridErrorText(long code);

class CProxy_IMGridUEvents {
 public:
  explicit CProxy_IMGridUEvents(plat::ConnectionPoint<IDispatch>* point) : point_(point) {}
  CProxy_IMGridUEvents(const CProxy_IMGridUEvents&) = delete;
  CProxy_IMGridUEvents& operator=(const CProxy_IMGridUEvents&) = delete;

  // Fires the event with args in natural order; answers the last sink's result as Invoke
  // left it (VT_EMPTY without sinks).
  plat::CComVariant Fire(DISPID id, std::span<const VARIANT> args);
  plat::CComVariant Fire(DISPID id, std::initializer_list<plat::CComVariant> args);

  // The answer rules.
  static bool Allows(const VARIANT& answer);
  static long ExitDecision(const VARIANT& answer);

  void Fire_OnError(long code);
  bool Fire_OnSelChange(std::u16string_view colid, long row);
  void Fire_OnSelChanged(std::u16string_view colid, long row);
  long Fire_OnExit(std::u16string_view colid, long row, std::u16string_view old_data);
  bool Fire_OnExpanding(long row);
  bool Fire_OnCollapsing(long row);
  void Fire_OnExpanded(long row);
  void Fire_OnCollapsed(long row);
  bool Fire_OnDrag(std::u16string_view colid, long row);
  bool Fire_OnDragging(std::u16string_view colid, long row);
  void Fire_OnCopy(bool cell_selected, bool block_selected);
  void Fire_OnDrop(std::u16string_view colid, long row, const VARIANT& data);
  void Fire_Mouse(DISPID id, long type, long row, std::u16string_view colid, long x, long y);
  void Fire_OnScrolling(long row, long col, long from_set_scrolling);

 private:
  plat::ConnectionPoint<IDispatch>* point_;
};
