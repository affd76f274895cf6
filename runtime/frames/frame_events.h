// Frame events: the event types a frame reports, the texts of the runtime's result codes that
// OnError hands to script, the call of a script handler, and the name length check whose box
// the frame members show.
#pragma once

#include <span>
#include <string_view>

#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

// Event types (wParam of the frame event message).
constexpr LONG kFrameEventClose = 1;
constexpr LONG kFrameEventCreate = 2;
constexpr LONG kFrameEventError = 3;
constexpr LONG kFrameEventRegistered = 5;
constexpr LONG kFrameEventDocEnd = 6;
constexpr LONG kFrameEventDocBegin = 7;
constexpr LONG kFrameEventMinimize = 9;
constexpr LONG kFrameEventMaximize = 10;
constexpr LONG kFrameEventActivate = 11;
constexpr LONG kFrameEventDeactivate = 12;
constexpr LONG kFrameEventDocking = 13;
constexpr LONG kFrameEventRestore = 14;
constexpr LONG kFrameEventSize = 15;
constexpr LONG kFrameEventKeyboard = 16;
constexpr LONG kFrameEventNavigate = 17;

// Result codes that frame members report through OnError.
constexpr int kResultDuplicateFrameId = 22;
constexpr int kResultPublicDataExists = 23;
constexpr int kResultProviderCreate = 24;
constexpr int kResultNoInterface = 29;

// Handler arguments at most; more are refused as if there were no handler.
constexpr size_t kScriptHandlerMaxArgs = 19;

// The text of a result code (index 0 to 35); empty for any other index.
std::u16string_view FrameResultText(int index);

// Calls the script function (DISPID 0, a method) with the arguments in natural order. 29 for
// a null handler or too many arguments; else 0 whatever the function answered.
int CallScriptHandler(IDispatch* handler, std::span<const plat::CComVariant> args);

// 1 after the "%s SizeOver" box when the text has `limit` characters or more; a null text
// passes (0).
int CheckNameLength(const WCHAR* text, int limit, std::u16string_view name);
