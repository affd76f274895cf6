// The "control" part of a request: what the service reads first, as text in the transfer code
// page P that the request announces in x-Encoding. Up to three segments, nothing after them:
//   1. the normalised KeyValue text, in the ANSI code page;
//   2. when Parameters is not empty: CR LF and the parameter bytes;
//   3. the security segment: the algorithm and the session key, of the security control's
//      provider (provider mode) or of the built-in cipher (UseEncrypt).
// UTF-16 is always written little-endian, also after an FE FF mark: servers read it so.
#include <algorithm>
#include <cstring>

#include "common/msg_resource.h"
#include "common/split.h"
#include "common/text/split_ex.h"
#include "common/wide_string.h"
#include "platform/text/code_page.h"
#include "transaction/tr_control.h"

namespace {

using Bytes = std::vector<uint8_t>;

bool IsUnicodePage(LONG page) { return page >= 0 && IsUnicodeCodePage(static_cast<UINT>(page)); }

void Put(Bytes* out, std::string_view bytes) {
  out->insert(out->end(), bytes.begin(), bytes.end());
}

void PutUtf16(Bytes* out, std::u16string_view text) {
  for (char16_t c : text) {
    out->push_back(static_cast<uint8_t>(c & 0xFF));
    out->push_back(static_cast<uint8_t>(c >> 8));
  }
}

enum class Enc { kAnsi, kUtf8, kUtf16, kControl };

void PutText(Bytes* out, std::u16string_view text, Enc enc, UINT control_page) {
  switch (enc) {
    case Enc::kAnsi:
      Put(out, plat::text::FromUtf16(text, ::GetACP()));
      break;
    case Enc::kUtf8:
      Put(out, plat::text::FromUtf16(text, CP_UTF8));
      break;
    case Enc::kUtf16:
      PutUtf16(out, text);
      break;
    case Enc::kControl:
      Put(out, plat::text::FromUtf16(text, control_page));
      break;
  }
}

constexpr std::string_view kLittleEndianMark = "\xFF\xFE";
constexpr std::string_view kBigEndianMark = "\xFE\xFF";

// The parameter bytes by transfer code page: UTF-8 for 65001, UTF-16 after a mark for 1200
// and 1201, nothing for 65000, else the given narrow encoding.
void PutParameters(Bytes* out, LONG page, std::u16string_view parameters, Enc narrow,
                   UINT control_page) {
  if (page == CP_UTF8) {
    PutText(out, parameters, Enc::kUtf8, control_page);
  } else if (page == CP_UTF16LE || page == CP_UTF16BE) {
    Put(out, page == CP_UTF16LE ? kLittleEndianMark : kBigEndianMark);
    PutUtf16(out, parameters);
  } else if (page != CP_UTF7) {
    PutText(out, parameters, narrow, control_page);
  }
}

// A security segment without parameters before it: CR LF, the mark of 1200 or 1201, and the
// label in UTF-8 for 65001, UTF-16 for 1200 and 1201, else ANSI.
void PutSegmentHead(Bytes* out, LONG page, std::u16string_view label, UINT control_page) {
  Put(out, "\r\n");
  if (page == CP_UTF16LE) Put(out, kLittleEndianMark);
  if (page == CP_UTF16BE) Put(out, kBigEndianMark);
  const Enc head = page == CP_UTF8                              ? Enc::kUtf8
                   : (page == CP_UTF16LE || page == CP_UTF16BE) ? Enc::kUtf16
                                                                : Enc::kAnsi;
  PutText(out, label, head, control_page);
}

// Splits at sep; a backslash makes the next character literal. A last empty piece after a
// trailing separator does not count; any other empty piece does.
std::vector<std::u16string> SplitEscaped(std::u16string_view text, char16_t sep) {
  std::vector<std::u16string> pieces(1);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\\' && i + 1 < text.size()) {
      pieces.back() += text[++i];
    } else if (text[i] == sep) {
      pieces.emplace_back();
    } else {
      pieces.back() += text[i];
    }
  }
  if (pieces.size() > 1 && pieces.back().empty()) pieces.pop_back();
  return pieces;
}

std::u16string Unquoted(std::u16string text) {
  text.push_back(0);
  TrimOrUnquoteW(text.data(), true);
  return std::u16string(text.c_str());
}

// The built-in mode's form of Parameters: "name = value, name = value". False for an empty
// item or one with more than one "=".
bool NormaliseParameters(std::u16string_view parameters, std::u16string* out) {
  out->clear();
  for (const std::u16string& item : SplitEscaped(parameters, u',')) {
    if (item.empty()) return false;
    const std::vector<std::u16string> fields = SplitEscaped(item, u'=');
    if (fields.size() > 2) return false;
    if (!out->empty()) *out += u", ";
    *out += Unquoted(fields[0]) + u" = " + (fields.size() > 1 ? Unquoted(fields[1]) : u"");
  }
  return true;
}

// Quote-aware pieces for the parameter encoding: quotes group text and are removed, a
// backslash inside them takes the next character.
template <class Array>
std::vector<std::string> NarrowPieces(const std::string& text, char sep, Array& array) {
  const char delims[2] = {sep, 0};
  SplitStringNA(text.c_str(), static_cast<int>(text.size()), array, delims, '\\', true, true, true);
  std::vector<std::string> out;
  for (int i = 0; i < array.GetCount(); ++i) out.emplace_back(array[i] ? array[i] : "");
  return out;
}

std::vector<std::u16string> WidePieces(const std::u16string& text, char16_t sep) {
  const WCHAR delims[2] = {sep, 0};
  CStrArray array;
  SplitStringNW(text.c_str(), static_cast<int>(text.size()), array, delims, u'\\', true, true,
                true);
  std::vector<std::u16string> out;
  for (int i = 0; i < array.GetCount(); ++i) out.emplace_back(array[i] ? array[i] : u"");
  return out;
}

}  // namespace

bool CTrControl::EncodeParametersA(std::u16string_view parameters, std::u16string* out) {
  const std::string text = plat::text::FromUtf16(parameters, code_page_);
  CStrArrayA items;
  const std::vector<std::string> list = NarrowPieces(text, ',', items);
  if (list.empty() || !security_) return false;
  std::string result;
  for (size_t i = 0; i < list.size(); ++i) {
    CStrArrayA fields_array;
    const std::vector<std::string> fields = NarrowPieces(list[i], '=', fields_array);
    if (fields.empty() || fields.size() > 2) return false;
    result += fields[0] + "=";
    if (fields.size() == 2 && !fields[1].empty()) {
      std::string value = fields[1];
      LPSTR sealed = nullptr;
      LONG size = 0;
      // The provider is given the value with its NUL.
      const HRESULT hr = security_->Encrypt(value.data(), static_cast<LONG>(value.size() + 1),
                                            &sealed, &size, kSecurityCryptType);
      if (FAILED(hr) || !sealed || size < 0) {
        CoTaskMemFree(sealed);
        return false;
      }
      result += std::string(sealed, strnlen(sealed, static_cast<size_t>(size)));
      CoTaskMemFree(sealed);
    }
    if (i + 1 < list.size()) result += ", ";
  }
  *out = plat::text::ToUtf16(result, code_page_);
  return true;
}

bool CTrControl::EncodeParametersW(std::u16string_view parameters, std::u16string* out) {
  const std::vector<std::u16string> list = WidePieces(std::u16string(parameters), u',');
  if (list.empty() || !security_) return false;
  out->clear();
  for (size_t i = 0; i < list.size(); ++i) {
    const std::vector<std::u16string> fields = WidePieces(list[i], u'=');
    if (fields.empty() || fields.size() > 2) return false;
    *out += fields[0] + u"=";
    if (fields.size() == 2 && !fields[1].empty()) {
      plat::CComBSTR value(fields[1]);
      BSTR sealed = nullptr;
      LONG size = 0;
      const HRESULT hr = security_->EncryptW(value, static_cast<LONG>(fields[1].size() + 1),
                                             &sealed, &size, kSecurityCryptType);
      if (FAILED(hr) || !sealed || size < 0) {
        SysFreeString(sealed);
        return false;
      }
      std::u16string_view text = plat::BstrView(sealed);
      text = text.substr(0, std::min<size_t>(text.size(), static_cast<size_t>(size)));
      if (const size_t nul = text.find(u'\0'); nul != std::u16string_view::npos) {
        text = text.substr(0, nul);
      }
      *out += text;
      SysFreeString(sealed);
    }
    if (i + 1 < list.size()) *out += u", ";
  }
  return true;
}

bool CTrControl::BuildControlText(std::vector<uint8_t>* text) {
  const LONG p = transfer_code_page_;
  const bool unicode = IsUnicodePage(p);
  text->clear();
  PutText(text, key_value_text_, Enc::kAnsi, code_page_);

  if (security_ready_ && security_) {
    // Provider mode.
    const bool encode = param_encode_ == VARIANT_TRUE;
    plat::CComBSTR algorithm, session_key;
    security_->GetEncSymmAlgo(&algorithm);
    bool segment = true;
    const HRESULT key_hr = make_session_key_ == VARIANT_TRUE
                               ? security_->GenerateEncSessionKey(&session_key)
                               : security_->GetSessionKey(&session_key);
    if (key_hr == E_NOTIMPL && make_session_key_ != VARIANT_TRUE) {
      segment = false;
    } else if (FAILED(key_hr)) {
      ReportError(kTrSessionKeyFailed);
      return false;
    }
    if (!parameters_.view().empty() && encode) {
      std::u16string encoded;
      if (!(unicode ? EncodeParametersW(parameters_.view(), &encoded)
                    : EncodeParametersA(parameters_.view(), &encoded))) {
        ReportError(kTrParametersFailed);
        return false;
      }
      parameters_ = plat::CComBSTR(encoded);
    }
    const std::u16string_view parameters = parameters_.view();
    if (!parameters.empty()) {
      Put(text, "\r\n");
      if (unicode && encode) {
        Put(text, kLittleEndianMark);
        PutUtf16(text, parameters);
      } else {
        PutParameters(text, p, parameters, Enc::kAnsi, code_page_);
      }
    }
    if (!segment) return true;
    const Enc value_enc = p == CP_UTF8 && !encode ? Enc::kUtf8 : unicode ? Enc::kUtf16 : Enc::kAnsi;
    if (!parameters.empty()) {
      PutText(text, u", Algorithm=", value_enc, code_page_);
    } else {
      PutSegmentHead(text, p, u"Algorithm=", code_page_);
    }
    PutText(text, algorithm.view(), value_enc, code_page_);
    PutText(text, u", SessionKey=", value_enc, code_page_);
    PutText(text, session_key.view(), value_enc, code_page_);
    return true;
  }

  // Built-in mode.
  const bool encrypt = use_encrypt_ == VARIANT_TRUE;
  if (!parameters_.view().empty() && encrypt) {
    std::u16string normalised;
    if (!NormaliseParameters(parameters_.view(), &normalised)) {
      ReportError(kTrParametersFailed);
      return false;
    }
    parameters_ = plat::CComBSTR(normalised);
  }
  const std::u16string_view parameters = parameters_.view();
  if (!parameters.empty()) {
    Put(text, "\r\n");
    PutParameters(text, p, parameters, Enc::kControl, code_page_);
  }
  if (!encrypt) return true;
  param_encode_ = 0;
  const Enc narrow = unicode ? Enc::kUtf8 : Enc::kAnsi;
  if (!parameters.empty()) {
    PutText(text, u", Algorithm = ", narrow, code_page_);
  } else {
    PutSegmentHead(text, p, u"Algorithm = ", code_page_);
  }
  PutText(text, encrypt_method_.view(), narrow, code_page_);
  PutText(text, u", SessionKey = ", narrow, code_page_);
  Put(text, wrapped_session_key_);
  return true;
}
