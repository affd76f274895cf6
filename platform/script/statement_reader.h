// Project-manager files without a script engine: the reader takes the call statements such
// files are made of (a method name with literal arguments, comments, line continuations and
// ":" separators, in the platform's Basic syntax) and refuses everything else, naming the
// line. What a call does is up to the host that runs the statements.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/variant.h"

namespace plat::script {

struct Statement {
  int line = 0;           // 1-based line where the statement starts
  std::u16string object;  // the qualifier of Object.Name, empty when there is none
  std::u16string name;
  std::vector<CComVariant> args;  // VT_BSTR, VT_I4, VT_R8 or VT_BOOL
};

struct ScriptError {
  int line = 0;
  std::u16string message;
  // "line N: message"
  std::u16string Text() const;
};

// Reads every statement of the text. False, with the first error, when any statement is not
// a call with literal arguments; `out` then holds nothing.
bool ReadStatements(std::u16string_view text, std::vector<Statement>* out, ScriptError* error);

// What a host lets files call: a name (compared without regard to case) and the number of
// arguments it takes.
struct CallSignature {
  std::u16string_view name;
  int min_args;
  int max_args;
};

// Checks every statement against the host's table and the one object name that files may
// write as a qualifier. False with the first error.
bool CheckStatements(std::span<const Statement> statements, std::span<const CallSignature> table,
                     std::u16string_view object_name, ScriptError* error);

}  // namespace plat::script
