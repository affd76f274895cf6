// The client datasets of a transaction: finding them among the page's elements, reading the
// input datasets' buffer images into the entries (or, in the legacy layout, into parts), the
// dataset block of the request, and after the reply resetting the inputs, delivering the
// outputs and moving a dataset to the row the server named.
//
// The dataset block has the layout of the E envelope (decimal numbers as ten ASCII digits):
//   offset  size    content
//   0       1       "E"
//   1       10      L: 10 plus the length of the message text
//   11      1       0xFF
//   12      10      result code
//   22      L - 10  message text
//   12 + L  1       0xFF
//   13 + L  10      N: number of buffer images that follow
//   23 + L          N buffer images back to back (each with its 13-byte prefix)
// A request has L = 10, code 0 and no message, so its images begin at offset 33.
#include <algorithm>
#include <cstdio>

#include "common/text/disp_error.h"
#include "platform/text/code_page.h"
#include "platform/web/container.h"
#include "platform/web/page.h"
#include "support/ascii.h"
#include "transaction/tr_control.h"

using plat::CComPtr;
using plat::CComVariant;

namespace {

constexpr std::u16string_view kNotFoundDataSet = u"Not Found DataSet!\nKeyValue=";
// Datasets of an older version than this cannot send their data header alone.
constexpr long kDataHeaderVersion = 90;
// The envelope's ten-digit numbers.
constexpr int kEnvelopeHeadLength = 33;

void AppendNumber(std::vector<uint8_t>* out, long value) {
  char text[16];
  std::snprintf(text, sizeof text, "%010ld", value);
  out->insert(out->end(), text, text + 10);
}

CComPtr<IDispatch> DispatchOf(IUnknown* object) {
  CComPtr<IDispatch> dispatch;
  if (object) object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
  return dispatch;
}

CComPtr<IDataSetUBuf> BufOf(IUnknown* object) {
  CComPtr<IDataSetUBuf> buf;
  if (object) object->QueryInterface(IID_IDataSetUBuf, reinterpret_cast<void**>(&buf));
  return buf;
}

bool IsPlainInput(const plat::web::Element& element) {
  return support::EqualNoCaseAscii(element.TagName(), u"input") ||
         support::EqualNoCaseAscii(element.TagName(), u"textarea");
}

// The version number of a dataset's Version text: the digits after its last ",".
long VersionNumber(std::u16string_view version) {
  const size_t comma = version.rfind(u',');
  if (comma != std::u16string_view::npos) version.remove_prefix(comma + 1);
  long number = 0;
  for (char16_t c : version) {
    if (support::IsDigit(c) && number < 100000000) number = number * 10 + (c - u'0');
  }
  return number;
}

}  // namespace

bool CTrControl::EntryBinds(const CTrDataSetEntry& entry, std::u16string_view element_id) const {
  return support::EqualNoCaseAscii(plat::text::ToUtf16(entry.client_data_id, ::GetACP()),
                                   element_id);
}

HRESULT CTrControl::CallDataSet(IUnknown* dataset, std::u16string_view name, WORD flags,
                                std::initializer_list<CComVariant> args, VARIANT* result) {
  CComPtr<IDispatch> dispatch = DispatchOf(dataset);
  const HRESULT hr = dispatch ? plat::DispatchCallByName(dispatch.get(), name, flags, args, result)
                              : E_NOINTERFACE;
  if (FAILED(hr)) ReportError(kTrDispatchFailed, DispErrorMessage(hr));
  return hr;
}

// ---- Reading the inputs ----

HRESULT CTrControl::ReadSyncData(IUnknown* dataset) {
  CComVariant sync;
  if (SUCCEEDED(CallDataSet(dataset, u"SyncData", DISPATCH_PROPERTYGET, {}, &sync)) &&
      SUCCEEDED(VariantChangeType(&sync, &sync, 0, VT_BOOL)) && sync.boolVal == 0) {
    // The dataset refuses to give its data now (an edit it cannot leave).
    status_ = kTrStatusFailed;
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CTrControl::GetInputBuffer(IUnknown* dataset, size_t entry_index) {
  CTrDataSetEntry& entry = entries_[entry_index];
  const bool header_only = send_data_header_ && entry.io_flag == CTrDataSetEntry::kOutput;
  if (FAILED(ReadSyncData(dataset))) return E_FAIL;
  if (header_only) {
    CComVariant version;
    if (FAILED(CallDataSet(dataset, u"Version", DISPATCH_PROPERTYGET, {}, &version)) ||
        version.vt != VT_BSTR ||
        VersionNumber(plat::BstrView(version.bstrVal)) < kDataHeaderVersion) {
      return S_OK;  // an older dataset sends nothing
    }
    CallDataSet(dataset, u"SetSendDataHeader", DISPATCH_METHOD, {CComVariant(true)}, nullptr);
    CallDataSet(dataset, u"ClearData", DISPATCH_METHOD, {}, nullptr);
  }
  CComPtr<IDataSetUBuf> buf = BufOf(dataset);
  if (!buf) return S_OK;
  LONG size = 0, rows = 0;
  LPSTR bytes = nullptr;
  const HRESULT hr = buf->GetBuffer2(&size, &bytes, &rows);
  if (FAILED(hr)) {
    CoTaskMemFree(bytes);
    ReportError(hr == E_OUTOFMEMORY            ? kTrOutOfMemory
                : hr == kTrEncryptFailedResult ? kTrEncryptFailed
                                               : kTrGetBufferFailed);
    return E_FAIL;
  }
  if (header_only) {
    CComPtr<IDispatch> dispatch = DispatchOf(dataset);
    if (!dispatch ||
        FAILED(plat::DispatchCallByName(dispatch.get(), u"SetSendDataHeader", DISPATCH_METHOD,
                                        {CComVariant(false)}, nullptr))) {
      ReportError(kTrGetBufferFailed);
    }
  }
  const int stored = entry.Store(reinterpret_cast<const uint8_t*>(bytes), bytes ? size : 0,
                                 static_cast<int>(rows));
  CoTaskMemFree(bytes);
  if (!stored) {
    ReportError(kTrOutOfMemory);
    return E_FAIL;
  }
  if (rows != 0) changed_ = true;
  return S_OK;
}

HRESULT CTrControl::ReadInputs() {
  plat::web::Document* document = PageSite() ? PageSite()->GetDocument() : nullptr;
  bool matched = false;
  for (size_t e = 0; document && e < document->ElementCount(); ++e) {
    plat::web::Element* element = document->Item(e);
    if (!element || element->Id().empty()) continue;
    const std::u16string id = element->Id();
    for (size_t i = 0; i < entries_.size(); ++i) {
      CTrDataSetEntry& entry = entries_[i];
      if (!EntryBinds(entry, id)) continue;
      matched = true;
      if (entry.io_flag == CTrDataSetEntry::kOutput && !send_data_header_) continue;
      if (FindEntryState(CTrDataSetEntry::kRead, entry.client_data_id)) {
        entry.status = CTrDataSetEntry::kRead;  // its image travels once
        continue;
      }
      if (FAILED(GetInputBuffer(element->Object(), i))) return E_FAIL;
    }
  }
  if (!matched) {
    ReportError(kTrBadMapping, std::u16string(kNotFoundDataSet) + key_value_text_);
    return E_FAIL;
  }
  return S_OK;
}

bool CTrControl::SendsImage(const CTrDataSetEntry& entry) const {
  const bool counted =
      send_data_header_ || (entry.io_flag == CTrDataSetEntry::kInput && !entry.IsNullBinding());
  return counted && entry.GetLength() > 0;
}

std::vector<uint8_t> CTrControl::BuildDataSetBlock() const {
  long count = 0;
  size_t total = kEnvelopeHeadLength;
  for (const CTrDataSetEntry& entry : entries_) {
    if (!SendsImage(entry)) continue;
    ++count;
    total += entry.data.size();
  }
  std::vector<uint8_t> block;
  block.reserve(total);
  block.push_back('E');
  AppendNumber(&block, 10);
  block.push_back(0xFF);
  AppendNumber(&block, 0);
  block.push_back(0xFF);
  AppendNumber(&block, count);
  for (const CTrDataSetEntry& entry : entries_) {
    if (SendsImage(entry)) block.insert(block.end(), entry.data.begin(), entry.data.end());
  }
  return block;
}

// ---- After the reply ----

HRESULT CTrControl::ResetDataSetStatus(IUnknown* dataset) {
  switch (status_reset_type_) {
    case 0:
      return CallDataSet(dataset, u"ResetStatus", DISPATCH_METHOD, {}, nullptr);
    case 1:
      return CallDataSet(dataset, u"Reset", DISPATCH_METHOD, {}, nullptr);
    default:
      return S_OK;
  }
}

HRESULT CTrControl::SetDataSetBuffer(IUnknown* dataset, const CTrDataSetEntry* entry) {
  CComPtr<IDataSetUBuf> buf = BufOf(dataset);
  if (!buf) return S_OK;
  // The dataset takes its own copy; ours stays with the entry.
  std::vector<uint8_t> copy(entry->data);
  LPSTR bytes = reinterpret_cast<LPSTR>(copy.data());
  const LONG length = static_cast<LONG>(copy.size());
  HRESULT hr;
  switch (receive_kind_) {
    case kTrReplyBlocks:
    case kTrReplyEnvelopedBlocks:
      hr = buf->SetBuffer2(length, bytes);
      break;
    case kTrReplyFrames:
      hr = buf->SetBufferMP(length, bytes, entry->position, entry->kind, transfer_code_page_);
      break;
    default:
      return kTrNoBufferResult;
  }
  if (hr == E_OUTOFMEMORY) ReportError(kTrOutOfMemory);
  return FAILED(hr) ? kTrBufferRefusedResult : S_OK;
}

HRESULT CTrControl::DeliverOutputs(bool only_outputs) {
  plat::web::Document* document = PageSite() ? PageSite()->GetDocument() : nullptr;
  if (!new_syntax_) {
    if (!only_outputs) ResetLegacyDatasets();
    return S_OK;
  }
  for (size_t e = 0; document && e < document->ElementCount(); ++e) {
    plat::web::Element* element = document->Item(e);
    if (!element || element->Id().empty()) continue;
    const std::u16string id = element->Id();
    for (CTrDataSetEntry& entry : entries_) {
      if (!EntryBinds(entry, id)) continue;
      const bool done = FindEntryState(CTrDataSetEntry::kDone, entry.client_data_id);
      if (entry.io_flag == CTrDataSetEntry::kInput) {
        if (only_outputs || done) continue;
        if (FAILED(ResetDataSetStatus(element->Object()))) continue;  // reported as 50044
        for (CTrDataSetEntry& other : entries_) {
          if (&other == &entry ||
              (other.status == CTrDataSetEntry::kNone &&
               support::EqualNoCaseAscii(std::string_view(other.client_data_id),
                                         std::string_view(entry.client_data_id)))) {
            other.status = CTrDataSetEntry::kDone;
          }
        }
        continue;
      }
      if (done || entry.status != CTrDataSetEntry::kRead) continue;
      const HRESULT hr = SetDataSetBuffer(element->Object(), &entry);
      if (FAILED(hr)) return hr;
      entry.status = CTrDataSetEntry::kDone;
    }
  }
  return S_OK;
}

// ---- Error rows ----

CComPtr<IUnknown> CTrControl::FindDataSetObject(std::u16string_view id) {
  plat::web::Document* document = PageSite() ? PageSite()->GetDocument() : nullptr;
  if (document) {
    for (size_t e = 0; e < document->ElementCount(); ++e) {
      plat::web::Element* element = document->Item(e);
      if (element && element->Object() && support::EqualNoCaseAscii(element->Id(), id))
        return CComPtr<IUnknown>(element->Object());
    }
    return {};
  }
  plat::web::ObjectContainer* objects = PageSite() ? PageSite()->GetObjectContainer() : nullptr;
  CComPtr<IUnknown> found;
  if (objects && objects->IsItemContainer()) objects->GetObject(id, &found);
  return found;
}

void CTrControl::MoveToErrorRow(std::u16string_view client_id, LONG row) {
  CComPtr<IUnknown> found = FindDataSetObject(client_id);
  IUnknown* dataset = found.get();
  if (!dataset) return;
  CComVariant error_row;
  if (FAILED(CallDataSet(dataset, u"ErrorRow", DISPATCH_PROPERTYGET, {CComVariant(row)},
                         &error_row)) ||
      error_row.vt != VT_I4 || error_row.lVal < 1) {
    return;
  }
  CallDataSet(dataset, u"RowPosition", DISPATCH_PROPERTYPUT, {CComVariant(error_row.lVal)},
              nullptr);
}

void CTrControl::MoveServiceToErrorRow(std::u16string_view service, LONG row) {
  const std::string name = plat::text::FromUtf16(service, code_page_);
  for (int i = 0; i + 1 < legacy_names_.GetCount(); i += 2) {
    if (support::EqualNoCaseAscii(std::string_view(legacy_names_.GetAt(i)), name)) {
      MoveToErrorRow(plat::text::ToUtf16(legacy_names_.GetAt(i + 1), code_page_), row);
      return;
    }
  }
}

// ---- The legacy layout ----

HRESULT CTrControl::ReadLegacyInputs(std::vector<TrRequestPart>* parts) {
  plat::web::Document* document = PageSite() ? PageSite()->GetDocument() : nullptr;
  for (size_t e = 0; document && e < document->ElementCount(); ++e) {
    plat::web::Element* element = document->Item(e);
    if (!element || element->Id().empty()) continue;
    const std::string id = plat::text::FromUtf16(element->Id(), code_page_);
    for (int i = 0; i + 1 < legacy_names_.GetCount(); i += 2) {
      if (!support::EqualNoCaseAscii(std::string_view(legacy_names_.GetAt(i + 1)), id)) continue;
      TrRequestPart part{legacy_names_.GetAt(i), {}};
      if (IUnknown* dataset = element->Object()) {
        if (FAILED(ReadSyncData(dataset))) return E_FAIL;
        if (CComPtr<IDataSetUBuf> buf = BufOf(dataset)) {
          LONG size = 0;
          LPSTR bytes = nullptr;
          const HRESULT hr = buf->GetBuffer(&size, &bytes);
          if (FAILED(hr) || size < 0) {
            CoTaskMemFree(bytes);
            ReportError(hr == E_OUTOFMEMORY ? kTrOutOfMemory : kTrGetBufferFailed);
            return E_FAIL;
          }
          if (bytes && size > 0) {
            const std::string_view text(bytes, static_cast<size_t>(size));
            const size_t line_feeds = std::count(text.begin(), text.end(), '\n');
            // A buffer of fewer than two lines holds a header and no rows.
            if (line_feeds >= 2 || send_null_data_) {
              part.value.assign(text.begin(), text.end());
              changed_ = true;
            }
          }
          CoTaskMemFree(bytes);
        }
      } else if (IsPlainInput(*element)) {
        const std::string value =
            plat::text::FromUtf16(element->GetAttribute(u"value"), code_page_);
        if (value.empty()) continue;
        part.value.assign(value.begin(), value.end());
      } else {
        continue;
      }
      parts->push_back(std::move(part));
    }
  }
  return S_OK;
}

void CTrControl::ResetLegacyDatasets() {
  plat::web::Document* document = PageSite() ? PageSite()->GetDocument() : nullptr;
  for (size_t e = 0; document && e < document->ElementCount(); ++e) {
    plat::web::Element* element = document->Item(e);
    if (!element || !element->Object() || element->Id().empty()) continue;
    const std::string id = plat::text::FromUtf16(element->Id(), code_page_);
    for (int i = 1; i < legacy_names_.GetCount(); i += 2) {
      if (support::EqualNoCaseAscii(std::string_view(legacy_names_.GetAt(i)), id)) {
        ResetDataSetStatus(element->Object());
        break;
      }
    }
  }
}
