// The calls a page's script makes when it loads, without a script engine: a host that shows
// a page runs the top-level statements of the form
//
//   [var] [NAME =] OBJECT.MEMBER(ARGUMENTS);
//
// whose arguments are literals (texts in single or double quotes with the usual escapes,
// numbers, true, false, null). Every other statement (declarations, blocks, function
// definitions, handlers, expressions) is skipped whole and counted: page script is not run.
// What a call does is up to the host.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/variant.h"

namespace plat::script {

// Bounds on what one script text may hold.
constexpr size_t kMaxPageCalls = 1000;     // calls kept; later ones are counted as skipped
constexpr size_t kMaxPageCallArgs = 32;    // a call with more is skipped
constexpr size_t kMaxPageCallText = 4096;  // one literal text, in UTF-16 units

struct PageCall {
  int line = 0;                   // 1-based line where the statement starts
  std::u16string result;          // the name the call's result is assigned to, empty for none
  std::u16string object;          // OBJECT
  std::u16string member;          // MEMBER
  std::vector<CComVariant> args;  // VT_BSTR, VT_I4, VT_R8, VT_BOOL or VT_NULL
};

struct PageCalls {
  std::vector<PageCall> calls;
  size_t skipped = 0;  // statements that are not such calls
};

// Reads the top-level statements of one script text. A bracket or comment left open takes
// the rest of the text with it.
PageCalls ReadPageCalls(std::u16string_view text);

}  // namespace plat::script
