// The dataset's server error list.
#include "dataset/io/server_errors.h"

#include <algorithm>

#include "dataset/io/reply_frames.h"
#include "platform/com/bstr.h"

int CDataSetServerErrors::Store(const std::vector<std::u16string>& lines) {
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::u16string> f = ResultLineFields(lines[i]);
    if (f.empty()) return kFrameDecoderFailed;
    if (f.size() < 3) return kFrameFewFields;
    // An entry with an empty type, code or message cannot be stored.
    if (f[0].empty() || f[1].empty() || f[2].empty()) return kFrameServerErrorRefused;
    entries_.push_back({f[0], f[1], f[2]});
  }
  return kFrameResultLines;
}

LONG CDataSetServerErrors::Count(std::u16string_view type) const {
  return static_cast<LONG>(
      std::count_if(entries_.begin(), entries_.end(),
                    [&](const CDataSetServerError& e) { return e.type == type; }));
}

const CDataSetServerError* CDataSetServerErrors::Find(std::u16string_view type, LONG idx) const {
  LONG n = 0;
  for (const CDataSetServerError& e : entries_) {
    if (e.type != type) continue;
    if (n++ == idx) return &e;
  }
  return nullptr;
}

void CDataSetServerErrors::CodeValue(const CDataSetServerError& entry, VARIANT* value) {
  const std::u16string& code = entry.code;
  const bool digits =
      !code.empty() && code.size() <= 9 &&
      std::all_of(code.begin(), code.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
  VariantClear(value);
  if (digits) {
    LONG n = 0;
    for (char16_t c : code) n = n * 10 + (c - u'0');
    value->vt = VT_I4;
    value->lVal = n;
  } else {
    value->vt = VT_BSTR;
    value->bstrVal = plat::AllocBstr(code);
  }
}
