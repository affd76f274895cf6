// The PlexMap reader: each special byte is dispatched first to the handler of the innermost
// open construct (pending name, group, quotation, comment) and then, when that one lets it
// pass, to the handler of the byte's own class. The answer decides what becomes of the byte.
#include "runtime/convert/map_reader.h"
#include "platform/sys/diagnostics.h"

#include <cstdio>
#include <new>

namespace {

bool IsBlank(unsigned char b) { return b == ' ' || b == '\t'; }

}  // namespace

std::unique_ptr<CPlexMapReader> CPlexMapReader::Create(const PlexMapClassEntry* classes,
                                                       PlexMapEventCallback callback, void* user) {
  std::unique_ptr<CPlexMapReader> reader(new (std::nothrow) CPlexMapReader());
  if (!reader) return nullptr;
  for (const PlexMapClassEntry* e = classes; e && e->byte != 0; ++e) {
    reader->classes_[e->byte] = {true, e->cls, e->arg};
  }
  const PlexMapClassEntry defaults[] = {
      {'\n', kMapClassLineEnd, 0}, {' ', kMapClassSeparator, 0}, {'\t', kMapClassSeparator, 0}};
  for (const auto& d : defaults) {
    if (!reader->classes_[d.byte].registered) reader->classes_[d.byte] = {true, d.cls, d.arg};
  }
  reader->callback_ = callback;
  reader->user_ = user;
  reader->stack_.reserve(kMapTokenStackDepth);
  return reader;
}

int CPlexMapReader::Feed(const char* data, size_t length, bool final) {
  if (stopped_ != 0) return stopped_;
  if (carry_failed_) return kMapCarryError;
  for (size_t i = 0; i < length; ++i) {
    const auto b = static_cast<unsigned char>(data[i]);
    if (deferred_blank_ >= 0) {
      const auto blank = static_cast<unsigned char>(deferred_blank_);
      deferred_blank_ = -1;
      if (int r = ProcessByte(blank, b); r != kMapGoOn) return r;
    }
    if (b == '\n') {
      ++line_;
      column_ = 1;
    } else {
      ++column_;
    }
    const int next = i + 1 < length ? static_cast<unsigned char>(data[i + 1]) : -1;
    // A blank decides by the byte after it; at the end of a chunk that byte is still to come.
    if (next < 0 && !final && IsBlank(b) && IsSpecial(b) && ClassOf(b) <= kMapClassSeparator) {
      deferred_blank_ = b;
      continue;
    }
    if (int r = ProcessByte(b, next); r != kMapGoOn) return r;
  }
  if (final) return Finish();
  if (token_.size() > kMapCarryMaximum) {
    plat::diag::Write("grow buffer error\r\n");
    carry_failed_ = true;
    return kMapCarryError;
  }
  return kMapGoOn;
}

int CPlexMapReader::Finish() {
  if (stopped_ == 0 && deferred_blank_ >= 0) {
    const auto blank = static_cast<unsigned char>(deferred_blank_);
    deferred_blank_ = -1;
    ProcessByte(blank, -1);
  }
  if (stopped_ == 0 && !token_.empty() && (stack_.empty() || stack_.back().kind != kOpenComment)) {
    const std::string word = token_;
    ResetToken();
    Raise(0, kMapEventItem, 0, word, {});
  }
  if (!stack_.empty() && stack_.back().kind == kOpenQuote) {
    plat::diag::Write("Error : close quotation not exist \r\n");
  }
  if (!stack_.empty()) plat::diag::Write("ERROR \r\n");
  return 1;
}

int CPlexMapReader::ProcessByte(unsigned char b, int next) {
  if (!IsSpecial(b)) {
    AppendToken(static_cast<char>(b));
    return kMapGoOn;
  }
  const int r = Dispatch(b, next);
  switch (r) {
    case kKeep:
      AppendToken(static_cast<char>(b));
      break;
    case kDrop:
      // The visible word ends at a dropped byte; an empty one simply starts after it.
      if (!token_.empty()) token_cut_ = true;
      break;
    case kMapStop6:
    case kMapStop7:
      stopped_ = r;
      if (callback_) callback_(this, b, kMapEventError, 0, {}, {}, user_);
      return r;
    default:
      ResetToken();
      break;
  }
  return kMapGoOn;
}

void CPlexMapReader::AppendToken(char c) {
  // Comment text is never raised, so it is not kept either.
  if (token_cut_ || (!stack_.empty() && stack_.back().kind == kOpenComment)) return;
  token_.push_back(c);
}

void CPlexMapReader::ResetToken() {
  token_.clear();
  token_cut_ = false;
}

int CPlexMapReader::Dispatch(unsigned char b, int next) {
  const uint32_t cls = ClassOf(b);
  if (cls == kMapClassDrop) return kDrop;
  if (cls == kMapClassKeep) return kKeep;
  if (!stack_.empty()) {
    const int r = TopHandler(stack_.back(), b, next);
    if (r != kDefer) return r;
  }
  return OwnHandler(b, next);
}

int CPlexMapReader::TopHandler(const StackEntry& top, unsigned char b, int /*next*/) {
  const uint32_t cls = ClassOf(b);
  switch (top.kind) {
    case kPendingName:
      return HandleAssignTop(b);
    case kOpenQuote:
      if (cls == kMapClassQuote) {
        stack_.pop_back();
        return kDrop;
      }
      return kKeep;
    case kOpenComment:
      if (cls == kMapClassEnd || cls == kMapClassLineEnd) {
        stack_.pop_back();
        return kNewToken;
      }
      return kDrop;
    default:
      return kDefer;
  }
}

int CPlexMapReader::OwnHandler(unsigned char b, int next) {
  switch (ClassOf(b)) {
    case kMapClassSeparator0:
    case kMapClassSeparator:
      return HandleSeparator(b, next);
    case kMapClassAssign:
      if (token_.empty()) return kKeep;
      if (!Push(kPendingName, token_)) return kMapStop7;
      last_assign_ = b;
      return kNewToken;
    case kMapClassOpen: {
      if (int r = Raise(b, kMapEventOpen, 0, token_, {}); r != kMapGoOn) return r;
      if (!Push(kOpenGroup, {})) return kMapStop7;
      return kNewToken;
    }
    case kMapClassClose:
      return HandleClose(b);
    case kMapClassQuote:
      if (!Push(kOpenQuote, {})) return kMapStop7;
      return kNewToken;
    case kMapClassEnd:
      return HandleStatementEnd(b);
    case kMapClassComment:
      if (!Push(kOpenComment, {})) return kMapStop7;
      return kNewToken;
    case kMapClassFlush:
      if (int r = Raise(b, kMapEventItem, 0, token_, {}); r != kMapGoOn) return r;
      return kNewToken;
    default:  // line end outside a comment, and classes this reader does not know
      return kKeep;
  }
}

int CPlexMapReader::HandleSeparator(unsigned char b, int next) {
  if (IsBlank(b)) {
    if (token_.empty() || !IsOrdinary(next)) return kDrop;
  }
  if (int r = Raise(b, kMapEventItem, 0, token_, {}); r != kMapGoOn) return r;
  return kNewToken;
}

int CPlexMapReader::HandleAssignTop(unsigned char b) {
  const uint32_t cls = ClassOf(b);
  if (IsBlank(b) && cls <= kMapClassSeparator && token_.empty()) return kDrop;
  if (cls == kMapClassOpen) {
    if (int r = Raise(b, kMapEventAssign, 1, stack_.back().text, token_); r != kMapGoOn) return r;
    return kDefer;
  }
  if (cls == kMapClassQuote) return kDefer;
  if (cls == kMapClassAssign) return kKeep;
  const std::string name = std::move(stack_.back().text);
  stack_.pop_back();
  const std::string value = token_;
  ResetToken();
  if (int r = Raise(b, kMapEventAssign, 0, name, value); r != kMapGoOn) return r;
  if (cls == kMapClassEnd) {
    if (int r = Raise(b, kMapEventStatementEnd, 0, {}, {}); r != kMapGoOn) return r;
  }
  if (cls == kMapClassClose) return kDefer;  // the close is handled with the value already taken
  return kNewToken;
}

int CPlexMapReader::HandleClose(unsigned char b) {
  if (!stack_.empty() && stack_.back().kind == kOpenGroup) stack_.pop_back();
  int r;
  if (!stack_.empty() && stack_.back().kind == kPendingName) {
    const std::string name = std::move(stack_.back().text);
    stack_.pop_back();
    r = Raise(b, kMapEventClose, 2, token_, name);
  } else {
    r = Raise(b, kMapEventClose, 0, token_, {});
  }
  if (r != kMapGoOn) return r;
  return kNewToken;
}

int CPlexMapReader::HandleStatementEnd(unsigned char b) {
  if (!token_.empty()) {
    std::string word = token_;
    if (word.back() == static_cast<char>(b)) word.pop_back();
    if (int r = Raise(b, kMapEventItem, 0, word, {}); r != kMapGoOn) return r;
  }
  if (int r = Raise(b, kMapEventStatementEnd, 0, {}, {}); r != kMapGoOn) return r;
  return kNewToken;
}

bool CPlexMapReader::Push(int kind, std::string_view text) {
  // Deeper nesting than the stack holds would pair the wrong entries later: refuse and stop.
  if (stack_.size() >= kMapTokenStackDepth) {
    error_text_ = "Nesting Too Deep.";
    return false;
  }
  stack_.push_back({std::string(text), kind, line_});
  return true;
}

bool CPlexMapReader::Unclosed(std::string* what, int* line) const {
  for (size_t i = 0; i < stack_.size(); ++i) {
    const StackEntry& e = stack_[i];
    if (e.kind == kOpenGroup) {
      // The name that opened it is the pending name just below it.
      const bool named = i > 0 && stack_[i - 1].kind == kPendingName;
      *what = named ? "the group \"" + stack_[i - 1].text + "\"" : std::string("a group");
      *line = named ? stack_[i - 1].line : e.line;
      return true;
    }
  }
  for (const StackEntry& e : stack_) {
    if (e.kind == kOpenQuote || e.kind == kOpenComment) {
      *what = e.kind == kOpenQuote ? "a quotation" : "a comment";
      *line = e.line;
      return true;
    }
  }
  return false;
}

int CPlexMapReader::Raise(unsigned char b, int kind, int sub_kind, std::string_view t1,
                          std::string_view t2) {
  if (!callback_) return kMapGoOn;
  const int r = callback_(this, b, kind, sub_kind, t1, t2, user_);
  return (r == kMapStop6 || r == kMapStop7) ? r : kMapGoOn;
}
