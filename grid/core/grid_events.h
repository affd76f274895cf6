// The grid's outgoing events (_IGridUEvents): the 45 events with their dispatch ids, the
// way each event's answer becomes the value the grid acts on, and the marshalling that lets
// an export worker fire OnUserColor: each sink is then called on the page thread, which the
// worker waits for.
#pragma once

#include <atomic>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/com/connection_point.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

namespace plat {
class MessageLoop;
}

constexpr IID DIID__IGridUEvents = plat::GuidFromLiteral("0842CCA2-78B9-48E7-AB3E-1939DE98DB59");

// Dispatch ids of _IGridUEvents.
enum GridEvent : DISPID {
  GRIDEVENT_OnClick = 1,
  GRIDEVENT_OnDblClick = 2,
  GRIDEVENT_OnReturn = 3,
  GRIDEVENT_OnEnter = 4,
  GRIDEVENT_OnExit = 5,
  GRIDEVENT_OnPopup = 6,
  GRIDEVENT_OnRButtonDown = 7,
  GRIDEVENT_OnError = 11,
  GRIDEVENT_OnUserColor = 21,
  GRIDEVENT_OnLastDown = 31,
  GRIDEVENT_OnKillFocus = 41,
  GRIDEVENT_OnKeyPress = 51,
  GRIDEVENT_CanColumnPosChange = 61,
  GRIDEVENT_OnColumnPosChanged = 62,
  GRIDEVENT_OnDropDown = 71,
  GRIDEVENT_OnCloseUp = 72,
  GRIDEVENT_OnCommand = 73,
  GRIDEVENT_OnFirstUp = 74,
  GRIDEVENT_OnSetFocus = 75,
  GRIDEVENT_OnScrolling = 76,
  GRIDEVENT_OnColIndexChanged = 77,
  GRIDEVENT_OnColSizing = 78,
  GRIDEVENT_OnLButtonDown = 79,
  GRIDEVENT_OnLButtonUp = 80,
  GRIDEVENT_OnRButtonUp = 81,
  GRIDEVENT_OnLButtonDblClk = 82,
  GRIDEVENT_OnRButtonDblClk = 83,
  GRIDEVENT_OnToolTip = 84,
  GRIDEVENT_OnHeadCheckClick = 85,
  GRIDEVENT_OnCheckClick = 86,
  GRIDEVENT_OnScrolling2 = 87,
  GRIDEVENT_OnDataDragBefore = 88,
  GRIDEVENT_OnDataDragging = 89,
  GRIDEVENT_OnDataDropAfter = 90,
  GRIDEVENT_OnAllColSizing = 91,
  GRIDEVENT_OnPaste = 92,
  GRIDEVENT_OnCopy = 93,
  GRIDEVENT_OnValidateCheck = 95,
  GRIDEVENT_OnSort = 96,
  GRIDEVENT_OnToolTipText = 97,
  GRIDEVENT_OnGridToExcelSuccess = 98,
  GRIDEVENT_OnKeyUp = 99,
  GRIDEVENT_OnListSelect = 100,
  GRIDEVENT_OnExportFileSuccess = 101,
  GRIDEVENT_OnMouseMove = 102,
};

// How an event's answer becomes the grid's value.
enum class GridAnswer {
  kNone,       // no result is asked for
  kText,       // VT_BSTR answer, else the empty text
  kKillFocus,  // a VT_BOOL answer, else TRUE
  kCanMove,    // TRUE unless an answer converts to 0
  kBool,       // TRUE without an answer, else the answer as a truth value
  kDrag,       // -2 without an answer, else the answer as a number
  kHResult,    // the answer as a number; the callers ignore it
};

struct GridEventInfo {
  std::u16string_view name;
  DISPID dispid;
  GridAnswer answer;
};

// The 45 events in type-library order.
std::span<const GridEventInfo> GridEventTable();
const GridEventInfo* FindGridEvent(DISPID id);

// The connection point of _IGridUEvents and its firing.
class CProxy_IGridUEvents {
 public:
  explicit CProxy_IGridUEvents(plat::ConnectionPoint<IDispatch>* point) : point_(point) {}
  CProxy_IGridUEvents(const CProxy_IGridUEvents&) = delete;
  CProxy_IGridUEvents& operator=(const CProxy_IGridUEvents&) = delete;

  // Fires event id to every sink with args in natural order and answers the converted value
  // (VT_EMPTY for events without a result; VT_BSTR for text events; VT_I4 otherwise).
  plat::CComVariant Fire(DISPID id, std::initializer_list<plat::CComVariant> args);
  plat::CComVariant Fire(DISPID id, std::span<const VARIANT> args);

  void Fire_OnError() { Fire(GRIDEVENT_OnError, {}); }
  std::u16string Fire_OnUserColor(LONG row, std::u16string_view name);
  bool Fire_CanColumnPosChange(LONG row, std::u16string_view colid);
  void Fire_OnColumnPosChanged(LONG row, std::u16string_view colid);

  // Page thread, before an export's dialog opens: one proxy per sink that calls the sink on
  // this thread's message loop. Needs a message loop on the calling thread.
  void MarshalSinks();
  // The worker, first thing: from now on events it fires go through the proxies.
  void UnmarshalSinks();
  // Page thread, after the dialog closed.
  void FreeMarshalledSinks();
  bool HasMarshalledSinks() const { return marshalled_; }

 private:
  plat::CComVariant Convert(GridAnswer kind, const plat::CComVariant& answer, bool answered);
  void CallSinks(const std::vector<plat::CComPtr<IDispatch>>& sinks, DISPID id,
                 std::span<const VARIANT> args, bool want, plat::CComVariant* answer,
                 bool* answered);

  plat::ConnectionPoint<IDispatch>* point_;
  bool marshalled_ = false;
  plat::MessageLoop* page_loop_ = nullptr;
  std::vector<plat::CComPtr<IDispatch>> marshalled_sinks_;
  // The worker that unmarshalled the sinks; written by it, read by every firing thread.
  std::atomic<std::thread::id> worker_{};
};
