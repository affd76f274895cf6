// The dataset's buffer interface and the rest of IDataSetU: change text and buffer images
// out, buffer images in (whole or in parts), sink registration, server errors, the
// extension properties and commands, the request keys and the result lines of replies.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "common/max_length.h"
#include "common/split.h"
#include "common/wide_string.h"
#include "dataset/control/dataset_control.h"
#include "dataset/control/dataset_load.h"
#include "dataset/table/image_row_stage.h"
#include "formats/base64.h"
#include "formats/buffer_image.h"
#include "formats/packet_cipher.h"
#include "platform/com/class_registry.h"
#include "platform/text/code_page.h"

using plat::CComBSTR;
using plat::CComVariant;

namespace {

constexpr HRESULT kEncryptFailedResult = MakeHresult(0x80009002);
constexpr int kSrvErrTypeLimit = 256;
constexpr int kDoNameLimit = 64;
constexpr int kExcelPathLimit = 2048;
constexpr int kExcelSheetLimit = 31;

std::u16string AmbientName(plat::web::ClientSite* site) {
  if (!site) return {};
  CComVariant name;
  if (FAILED(site->GetAmbientProperty(DISPID_AMBIENT_DISPLAYNAME, &name)) || name.vt != VT_BSTR) {
    return {};
  }
  return std::u16string(plat::BstrView(name.bstrVal));
}

bool IsTrueText(BSTR value) { return value && StrICmpW(value, u"TRUE") == 0; }

std::u16string Decimal(long long n) {
  std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

}  // namespace

// A decimal number at the start of text (after blanks), or -1 when there is none.
long ParseNumber(LPCWSTR text) {
  if (!text) return -1;
  while (*text == u' ') ++text;
  if (*text < u'0' || *text > u'9') return -1;
  long n = 0;
  for (; *text >= u'0' && *text <= u'9'; ++text) {
    n = n * 10 + (*text - u'0');
    if (n > 1000000000) return -1;
  }
  return n;
}

// ---- Change text and buffer images out ----

HRESULT CLuDataSetU::GetBuffer(LONG* size, LPSTR* value) {
  if (!size || !value) return E_POINTER;
  *size = 0;
  *value = nullptr;
  if (!LeaveRowCheck(LeaveCaller::kBuffer)) return E_FAIL;
  CTextBlockA block;
  auto drop = [&] {
    CoTaskMemFree(block.data);
    block = {};
  };
  const int header = table_.WriteChangeHeaderA(page_code_page_, &block);
  if (header < 0) {
    drop();
    return E_OUTOFMEMORY;
  }
  if (header == 0 || block.used == 0) {
    drop();
    return S_OK;
  }
  const std::u16string name = AmbientName(site_);
  const int lines =
      use_change_info_
          ? table_.WriteChangeTextA(name.c_str(), this, page_code_page_, &block, use_update_)
          : table_.WriteAllRowsTextA(name.c_str(), this, page_code_page_, &block);
  if (lines < 0) {
    drop();
    return lines == CDataTable::kTextOutOfMemory ? E_OUTOFMEMORY : E_FAIL;
  }
  *size = block.used;
  *value = block.data;
  return S_OK;
}

HRESULT CLuDataSetU::GetBuffer2(LONG* size, LPSTR* value, LONG* row_size) {
  if (!size || !value || !row_size) return E_POINTER;
  *size = 0;
  *value = nullptr;
  *row_size = 0;
  if (!LeaveRowCheck(LeaveCaller::kBuffer)) return E_FAIL;
  CDataBuffer buffer(DataSettings());
  buffer.BeginBuild();
  const std::u16string name = AmbientName(site_);
  const int columns = table_.WriteColumnRecords(name.c_str(), page_code_page_, &buffer);
  if (columns == 0) return S_OK;
  if (columns < 0) return E_OUTOFMEMORY;
  const int rows =
      use_change_info_
          ? table_.WriteChangeImage(name.c_str(), this, page_code_page_, &buffer, use_update_)
          : table_.WriteAllRowsImage(name.c_str(), this, page_code_page_, &buffer);
  if (rows < 0) {
    if (rows == CDataTableImage::kImageOutOfMemory) return E_OUTOFMEMORY;
    if (rows == CDataTableImage::kImageEncryptFailed) {
      ReportError(kErrEncryptFailed);
      FireDataError(row_pos_ + 1, FirstKeyId());
      return kEncryptFailedResult;
    }
    return E_FAIL;
  }
  BYTE* image = nullptr;
  int32_t total = 0;
  if (buffer.BuildAndClear(&image, &total) < 0 || (total > 0 && !image)) return E_OUTOFMEMORY;
  if (total == 0) {
    CoTaskMemFree(image);
    return S_OK;
  }
  *size = total;
  *value = reinterpret_cast<LPSTR>(image);
  *row_size = rows;
  return S_OK;
}

int CLuDataSetU::ReadControlBuffer(std::u16string_view id, std::vector<BYTE>* content) {
  if (!site_ || !content) return kNotFound;
  const std::u16string wanted(id);
  plat::CComPtr<IUnknown> object;
  if (plat::web::Document* document = site_->GetDocument()) {
    for (size_t i = 0; i < document->ElementCount(); ++i) {
      plat::web::Element* element = document->Item(i);
      if (element && StrICmpW(element->Id().c_str(), wanted.c_str()) == 0) {
        object = element->Object();
        break;
      }
    }
  } else if (plat::web::ObjectContainer* container = site_->GetObjectContainer()) {
    if (container->IsItemContainer()) container->GetObject(wanted, &object);
  }
  plat::CComPtr<IDataSetUBuf> buffer = plat::ComQuery<IDataSetUBuf>(object);
  if (!buffer) return kNotFound;
  LONG size = 0, rows = 0;
  LPSTR data = nullptr;
  HRESULT hr = buffer->GetBuffer2(&size, &data, &rows);
  if (FAILED(hr)) {
    CoTaskMemFree(data);
    data = nullptr;
    size = 0;
    hr = buffer->GetBuffer(&size, &data);
  }
  if (FAILED(hr)) {
    CoTaskMemFree(data);
    return hr == E_OUTOFMEMORY ? kOutOfMemory : kFailed;
  }
  content->assign(reinterpret_cast<BYTE*>(data), reinterpret_cast<BYTE*>(data) + (data ? size : 0));
  CoTaskMemFree(data);
  return kRead;
}

// ---- Buffer images in ----

HRESULT CLuDataSetU::LoadPartImage(const BYTE* data, LONG size, ImageLoadMode mode) {
  CDataBuffer buffer(DataSettings());
  CImageRowStage stage(table_);
  bool staged = false;
  if (!ParseHandedImage(buffer, stage, data, size, false, mode, &staged)) {
    status_ = kDataSetStatusFailed;
    load_state_.Fail();
    ReportError(kErrBadData);
    return E_FAIL;
  }
  return LoadParsedImage(&buffer, mode, staged ? &stage : nullptr);
}

bool CLuDataSetU::ParseHandedImage(CDataBuffer& buffer, CImageRowStage& stage, const BYTE* bytes,
                                   LONG size, bool prefixed, ImageLoadMode mode, bool* staged) {
  *staged = false;
  buffer.BeginBuild();
  if (!bytes) return false;
  if (!table_.Huge()) {
    switch (stage.ReadWhole(buffer, bytes, size, prefixed, page_code_page_,
                            mode == ImageLoadMode::kReplace)) {
      case CImageRowStage::Whole::kStaged:
        *staged = true;
        return true;
      case CImageRowStage::Whole::kBroken:
        return false;
      case CImageRowStage::Whole::kDeclined:
        break;
    }
  }
  return (prefixed ? buffer.ParsePrefixedInPlace(bytes, size)
                   : buffer.ParseBodyMPInPlace(bytes, size)) >= 0;
}

HRESULT CLuDataSetU::LoadParsedImage(CDataBuffer* buffer, ImageLoadMode mode,
                                     CImageRowStage* stage) {
  if (mode == ImageLoadMode::kReplace) table_.ClearAll();
  const int32_t part =
      mode == ImageLoadMode::kAppend ? CDataTableImage::kNextPart : CDataTableImage::kFirstPart;
  load_state_.ClearTableFailed();
  if (!table_.LoadFromImage(buffer, page_code_page_, part, part, stage)) {
    // A size check of the table has already reported its own error and ended the load.
    if (load_state_.TableFailed()) return E_FAIL;
    status_ = kDataSetStatusFailed;
    load_state_.Fail();
    const int32_t last = table_.LastReadCode();
    ReportError(last == CDataBuffer::kReadDecryptFailed ? kErrDecryptFailed
                : last == CDataBuffer::kReadNotReady    ? kErrProviderNotReady
                                                        : kErrBadData);
    events_.OnLoadError();
    return E_FAIL;
  }
  return S_OK;
}

// A refused buffer: the load ends as failed with the load-completion notice to the sinks and
// the load error to script, once each.
HRESULT CLuDataSetU::BufferLoadFail() {
  status_ = kDataSetStatusFailed;
  ReportError(kErrBadData);
  table_.ClearAllMark();
  if (table_.CountRow() > 0 && row_pos_ < 0) {
    row_pos_ = 0;
    table_.SetRowMark(0, 1);
  }
  load_state_.Fail();
  const LONG rows = table_.CountRow();
  if (load_state_.TakeSinksNotice()) {
    sinks_.Broadcast([&](IDataSetUNotify* s) { return s->OnLoadCompleted(rows); });
  }
  if (load_state_.TakeScriptNotice()) {
    events_.OnLoadError();
  }
  return E_FAIL;
}

void CLuDataSetU::BufferLoadComplete(bool completed) {
  LONG before = row_pos_;
  if (load_state_.TakeSinksNotice()) {
    if (completed) {
      status_ = kDataSetStatusLoaded;
      const LONG rows = table_.CountRow();
      sinks_.Broadcast([&](IDataSetUNotify* s) { return s->OnLoadCompleted(rows); });
    }
  }
  if (row_pos_ == before && row_pos_ >= 0) {
    const LONG pos = row_pos_ + 1;
    sinks_.Broadcast([&](IDataSetUNotify* s) { return s->OnRowPosChanged(pos); });
  }
  before = row_pos_;
  if (load_state_.TakeScriptNotice()) {
    if (completed) events_.OnLoadCompleted(table_.CountRow());
  }
  if (row_pos_ == before && row_pos_ >= 0) events_.OnRowPosChanged(row_pos_ + 1);
}

HRESULT CLuDataSetU::SetBuffer2(LONG size, LPSTR value) {
  if (size == 0 || !value) return S_OK;
  const BYTE* bytes = reinterpret_cast<const BYTE*>(value);
  const char kind = size >= 2 && bytes[0] == 0xFF ? static_cast<char>(bytes[1]) : 0;
  const bool body = kind == 'G' || kind == 'S' || kind == 'F';
  // The image is read before anything is announced: one that cannot be read leaves the rows
  // and the current row as they are, and only the failure is told.
  CDataBuffer buffer(DataSettings());
  const ImageLoadMode mode = kind == 'F' ? ImageLoadMode::kAppend : ImageLoadMode::kReplace;
  CImageRowStage stage(table_);
  bool staged = false;
  if (body) {
    if (!ParseHandedImage(buffer, stage, bytes, size, true, mode, &staged)) {
      status_ = kDataSetStatusFailed;
      load_state_.Fail();
      ReportError(kErrBadData);
      events_.OnLoadError();
      return E_FAIL;
    }
  }
  load_state_.Begin();
  row_pos_ = -1;
  NotifyLoadStarted();
  error_msg_ = CComBSTR(u"");
  load_state_.ClearLoadedId();
  load_state_.SetReceiveKind(CReceiveKind::kImage);

  if (!body && kind != 'X') return BufferLoadFail();
  if (body && FAILED(LoadParsedImage(&buffer, mode, staged ? &stage : nullptr))) return E_FAIL;
  FinishBufferLoad(kind == 'S' || kind == 'F', kind == 'G' || kind == 'X');
  return S_OK;
}

void CLuDataSetU::FinishBufferLoad(bool progress, bool complete) {
  NotifyLayoutChanged(table_.CountColumn());
  if (progress) NotifyLoadProcess(table_.CountRow());
  AfterLoad();
  data_id_ = CComBSTR(u"");
  load_state_.ClearLoadedId();
  table_.ClearAllMark();
  row_pos_ = table_.CountRow() > 0 ? 0 : -1;
  if (row_pos_ == 0) table_.SetRowMark(0, 1);
  BufferLoadComplete(complete);
}

HRESULT CLuDataSetU::SetBufferMP(LONG size, LPSTR value, INT c_flag, INT p_type, LONG utf_flag) {
  data_code_page_ = utf_flag;
  wide_data_ = utf_flag == CP_UTF16LE || utf_flag == CP_UTF16BE || utf_flag == CP_UTF8 ? 1 : 0;
  if ((size == 0 || !value) && c_flag != kPhaseEnd) return S_OK;
  load_state_.Begin();
  row_pos_ = -1;
  if (c_flag == kPhaseFirst) NotifyLoadStarted();
  error_msg_ = CComBSTR(u"");
  load_state_.ClearLoadedId();
  load_state_.SetReceiveKind(CReceiveKind::kMultiPart);

  const BYTE* bytes = reinterpret_cast<const BYTE*>(value);
  const bool known_type = p_type == kPartSingle || p_type == kPartSeries;
  if (c_flag == kPhaseEnd && known_type) {
    // The end of a multi-part load carries no body.
  } else if (c_flag == kPhaseFirst && known_type) {
    if (FAILED(LoadPartImage(bytes, size, ImageLoadMode::kReplace))) return E_FAIL;
  } else if (c_flag == kPhaseNext && p_type == kPartSeries) {
    if (FAILED(LoadPartImage(bytes, size, ImageLoadMode::kAppend))) return E_FAIL;
  } else {
    return BufferLoadFail();
  }
  FinishBufferLoad(p_type == kPartSeries && (c_flag == kPhaseFirst || c_flag == kPhaseNext),
                   c_flag == kPhaseEnd);
  return S_OK;
}

// ---- Sinks and errors ----

HRESULT CLuDataSetU::AddDataSink(IUnknown* sink, ULONG com_id) { return sinks_.Add(sink, com_id); }

HRESULT CLuDataSetU::RemoveDataSink(IUnknown* sink) { return sinks_.Remove(sink); }

HRESULT CLuDataSetU::get_ErrorCode(LONG* value) {
  if (!value) return E_POINTER;
  *value = error_code_;
  return S_OK;
}

HRESULT CLuDataSetU::get_ErrorMsg(BSTR* value) {
  if (!value) return E_POINTER;
  *value = error_msg_.Copy();
  return S_OK;
}

// There is no version block to read in this build of the module: the out-parameter stays
// as it is, as when the block cannot be read.
HRESULT CLuDataSetU::get_Version(BSTR*) { return S_OK; }

HRESULT CLuDataSetU::get_SrvErrCode(BSTR type, LONG idx, VARIANT* value) {
  if (!value) return E_POINTER;
  const std::u16string_view wanted = plat::BstrView(type);
  if (const CDataSetServerError* e = server_errors_.Find(wanted, idx)) {
    CDataSetServerErrors::CodeValue(*e, value);
  }
  return S_OK;
}

HRESULT CLuDataSetU::get_SrvErrMsg(BSTR type, LONG idx, BSTR* value) {
  if (!value) return E_POINTER;
  const std::u16string_view wanted = plat::BstrView(type);
  if (const CDataSetServerError* e = server_errors_.Find(wanted, idx)) {
    *value = plat::AllocBstr(e->message);
  }
  return S_OK;
}

HRESULT CLuDataSetU::get_SrvErrCount(BSTR type, LONG* value) {
  if (!value) return E_POINTER;
  if (CheckMaxLength(type, kSrvErrTypeLimit, u"SrvErrCount")) return S_OK;
  *value = server_errors_.Count(plat::BstrView(type));
  return S_OK;
}

// ---- Extension properties and commands ----

HRESULT CLuDataSetU::get_ExtProp(BSTR name, BSTR parameter, BSTR* value) {
  if (!value) return E_POINTER;
  LPCWSTR n = name ? name : u"";
  if (StrICmpW(n, u"SaveData") == 0) {
    *value = plat::AllocBstr(save_data_ ? u"T" : u"F");
  } else if (StrICmpW(n, u"RowMarkList") == 0) {
    int wanted = -1;
    if (parameter && std::u16string_view(parameter) == u"Marked") wanted = 1;
    if (parameter && std::u16string_view(parameter) == u"NotMarked") wanted = 0;
    if (wanted < 0) return S_OK;
    std::u16string list;
    for (int r = 0; r < table_.CountRow(); ++r) {
      if ((table_.RowMark(r) == 1) != (wanted == 1)) continue;
      if (!list.empty()) list += u',';
      list += Decimal(r + 1);
    }
    if (!list.empty()) *value = plat::AllocBstr(list);
  } else if (StrICmpW(n, u"ExcelReadCount") == 0) {
    *value = plat::AllocBstr(Decimal(excel_read_count_));
  } else if (StrICmpW(n, u"FilteredRowCount") == 0) {
    *value = plat::AllocBstr(Decimal(table_.CountFiltered()));
  } else if (StrICmpW(n, u"FilteredColumnString") == 0) {
    CStrArray pieces;
    SplitStringExW(parameter ? parameter : u"", pieces, u",", u' ', true, true, true);
    const long index = ParseNumber(pieces.GetAt(0));
    const long column = ParseNumber(pieces.GetAt(1));
    if (index < 0 || column < 0) return S_OK;
    table_.GetStringFiltered(static_cast<int>(index), static_cast<int>(column), value);
  }
  return S_OK;
}

HRESULT CLuDataSetU::put_ExtProp(BSTR name, BSTR parameter, BSTR value) {
  if (!value) return S_FALSE;
  LPCWSTR n = name ? name : u"";
  if (StrICmpW(n, u"SaveData") == 0) {
    if (StrICmpW(value, u"T") == 0) save_data_ = true;
    if (StrICmpW(value, u"F") == 0) save_data_ = false;
  } else if (StrICmpW(n, u"IgnoreI8AtSum") == 0) {
    ignore_i8_at_sum_ = value[0] == u'T' || value[0] == u't';
  } else if (StrICmpW(n, u"IgnoreHugeFile") == 0) {
    ignore_huge_file_ = IsTrueText(value);
  } else if (HRESULT huge = S_OK; PutHugeExtProp(n, parameter, value, &huge)) {
    return huge;
  }
  (void)parameter;
  return S_OK;
}

HRESULT CLuDataSetU::Do(BSTR method, BSTR parameter) {
  LPCWSTR m = method ? method : u"";
  const std::u16string_view name(m);
  if (name.size() >= 10 && StrNICmpW(m, u"ImportData", 10) == 0) {
    if (CheckMaxLength(m, kDoNameLimit, u"ImportData")) return S_OK;
    const size_t open = name.find(u'(');
    if (open == std::u16string_view::npos) return S_OK;
    const size_t close = name.find(u')', open);
    if (close == std::u16string_view::npos) return S_OK;
    std::u16string inside(name.substr(open + 1));
    CStrArray numbers;
    SplitStringExW(inside.c_str(), numbers, u",", u' ', true, true, true);
    // ")" ends the list: numbers stop at the first piece that is not a number.
    long values[3] = {-1, -1, -1};
    for (int i = 0; i < 3 && i < numbers.GetCount(); ++i) {
      LPCWSTR piece = numbers.GetAt(i);
      if (!piece || *piece == u')') break;
      values[i] = ParseNumber(piece);
      if (values[i] < 1) return S_OK;  // a number below 1 cancels the call
    }
    if (values[0] < 1) return S_OK;
    import_start_ = static_cast<int>(values[0] - 1);
    import_count_ = values[1] < 1 ? -1 : static_cast<int>(values[1]);
    import_position_ =
        values[2] < 1 || values[2] > table_.CountRow() ? -1 : static_cast<int>(values[2] - 1);
    return ImportData(parameter);
  }
  if (name == u"SyncDataEvent") {
    sync_data_event_ = IsTrueText(parameter);
  } else if (name == u"FileUploadShareWrite") {
    file_upload_share_write_ = IsTrueText(parameter);
  } else if (name == u"LoadExcelData") {
    CStrArray fields;
    SplitStringExW(parameter ? parameter : u"", fields, u",", 0, true, true, true);
    if (CheckMaxLength(fields.GetAt(0), kExcelPathLimit, u"LoadExcelData-ExcelPath")) return S_OK;
    excel_path_ = fields.GetAt(0) ? fields.GetAt(0) : u"";
    if (fields.GetCount() > 1) {
      if (CheckMaxLength(fields.GetAt(1), kExcelSheetLimit, u"LoadExcelData-SheetName"))
        return S_OK;
      excel_sheet_ = fields.GetAt(1) ? fields.GetAt(1) : u"";
    }
    const long first_row = ParseNumber(fields.GetAt(2));
    const long first_column = ParseNumber(fields.GetAt(3));
    excel_first_row_ = first_row > 0 ? static_cast<int>(first_row) : 0;
    excel_first_column_ = first_column > 0 ? static_cast<int>(first_column) : 0;
    if (fields.GetCount() > 4) excel_options_ = static_cast<int>(std::max(0L, ParseNumber(fields.GetAt(4))));
    const long integer_flag = ParseNumber(fields.GetAt(5));
    const long narrow_flag = ParseNumber(fields.GetAt(6));
    LoadExcelData(integer_flag > 0 ? static_cast<int>(integer_flag) : 0,
                  narrow_flag > 0 ? static_cast<int>(narrow_flag) : 0);
  } else if (name == u"Excel.Application") {
    LoadExcelFile(plat::BstrView(parameter));
  } else if (name == u"Excel.Close") {
    CloseExcel();
  } else if (name == u"SyncUTFFlag") {
    if (IsTrueText(parameter)) {
      sync_utf_flag_ = true;
      if (IsUnicodeCodePage(page_code_page_)) {
        data_code_page_ = static_cast<LONG>(page_code_page_);
      }
    } else {
      sync_utf_flag_ = false;
      data_code_page_ = -1;
    }
  } else if (name == u"StartWriteBinary") {
    write_binary_target_ = std::u16string(plat::BstrView(parameter));
    write_binary_ = true;
    return Reset();
  } else if (name == u"StopWriteBinary") {
    write_binary_ = false;
  } else if (name == u"TopPositionSubSum") {
    group_rows_first_ = IsTrueText(parameter);
  } else if (name == u"RejectFindFilteredRow") {
    reject_find_filtered_ = IsTrueText(parameter);
  }
  return S_OK;
}

// ---- Request keys ----

std::string CLuDataSetU::NewSessionKey() { return formats::NewSessionKeyText(); }

std::string CLuDataSetU::EncryptSessionKey(const std::string& session_key) {
  if (session_key.empty()) return {};
  std::string pem;
  for (char16_t c : rsapk_.view()) pem += c < 0x80 ? static_cast<char>(c) : '?';
  return formats::WrapSessionKey(pem, session_key);
}

std::u16string CLuDataSetU::NewRequestKey() const {
  return formats::MakeUuidKeyText(uuid_key_type_);
}

