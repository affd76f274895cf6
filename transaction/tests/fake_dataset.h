// A dataset double for the transaction control's tests: it answers the calls by name that the
// control makes (SyncData, Version, Reset, ResetStatus, ErrorRow, RowPosition,
// SetSendDataHeader, ClearData) and IDataSetUBuf, gives a fixed buffer image and records every
// call in order.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "interfaces/dataset.h"
#include "platform/com/dispatch_adapter.h"

namespace trtest {

// A buffer image as the dataset writes it: 0xFF, kind, ten digits of the rest's length, 0xFF,
// then the 40-byte NUL-padded dataset name and a payload.
inline std::vector<uint8_t> MakeImage(std::string_view name, std::string_view payload,
                                      char kind = 'G') {
  std::string body(40, '\0');
  body.replace(0, name.size(), name);
  body += payload;
  char length[16];
  std::snprintf(length, sizeof length, "%10zu", body.size());
  std::string image = "\xFF" + std::string(1, kind) + length + "\xFF" + body;
  for (size_t i = 2; i < 12; ++i)
    if (image[i] == ' ') image[i] = '0';
  return std::vector<uint8_t>(image.begin(), image.end());
}

class FakeDataSet
    : public plat::ComObject<plat::DispatchImpl<FakeDataSet, IDispatch>, IDataSetUBuf> {
 public:
  std::vector<uint8_t> image;  // what GetBuffer2 gives
  std::string text;            // what GetBuffer gives (the legacy change text)
  LONG rows = 1;
  BOOL sync = TRUE;
  std::u16string version = u"2,0,1,91";
  HRESULT buffer_result = S_OK;
  HRESULT set_result = S_OK;
  LONG error_row = 0;
  std::vector<std::string> calls;

  static std::span<const plat::DispMember<FakeDataSet>> DispMembers() {
    using plat::disp::Get;
    using plat::disp::Method;
    using plat::disp::Prop;
    static const plat::DispMember<FakeDataSet> kMembers[] = {
        {u"SyncData", 1, plat::disp::kGet, Get<&FakeDataSet::get_SyncData>},
        {u"Version", 2, plat::disp::kGet, Get<&FakeDataSet::get_Version>},
        {u"Reset", 3, plat::disp::kMethod, Method<&FakeDataSet::Reset>},
        {u"ResetStatus", 4, plat::disp::kMethod, Method<&FakeDataSet::ResetStatus>},
        {u"ErrorRow", 5, plat::disp::kGet, Get<&FakeDataSet::get_ErrorRow>},
        {u"RowPosition", 6, plat::disp::kProp,
         Prop<&FakeDataSet::get_RowPosition, &FakeDataSet::put_RowPosition>},
        {u"SetSendDataHeader", 7, plat::disp::kMethod, Method<&FakeDataSet::SetSendDataHeader>},
        {u"ClearData", 8, plat::disp::kMethod, Method<&FakeDataSet::ClearData>},
    };
    return kMembers;
  }

  HRESULT get_SyncData(LONG* value) {
    calls.push_back("SyncData");
    *value = sync;
    return S_OK;
  }
  HRESULT get_Version(BSTR* value) {
    *value = SysAllocStringLen(version.data(), static_cast<UINT>(version.size()));
    return S_OK;
  }
  HRESULT Reset() { return Note("Reset"); }
  HRESULT ResetStatus() { return Note("ResetStatus"); }
  HRESULT get_ErrorRow(LONG n, LONG* value) {
    calls.push_back("ErrorRow(" + std::to_string(n) + ")");
    *value = error_row;
    return S_OK;
  }
  HRESULT get_RowPosition(LONG* value) {
    *value = 0;
    return S_OK;
  }
  HRESULT put_RowPosition(LONG value) { return Note("RowPosition=" + std::to_string(value)); }
  HRESULT SetSendDataHeader(LONG value) {
    return Note("SetSendDataHeader(" + std::to_string(value != 0) + ")");
  }
  HRESULT ClearData() { return Note("ClearData"); }

  HRESULT GetBuffer(LONG* size, LPSTR* value) override {
    calls.push_back("GetBuffer");
    *size = 0;
    *value = nullptr;
    if (FAILED(buffer_result)) return buffer_result;
    if (!text.empty()) *value = Copy(text.data(), text.size(), size);
    return S_OK;
  }
  HRESULT GetBuffer2(LONG* size, LPSTR* value, LONG* row_size) override {
    calls.push_back("GetBuffer2");
    *size = 0;
    *value = nullptr;
    *row_size = 0;
    if (FAILED(buffer_result)) return buffer_result;
    if (!image.empty()) {
      *value = Copy(reinterpret_cast<const char*>(image.data()), image.size(), size);
      *row_size = rows;
    }
    return S_OK;
  }
  HRESULT SetBuffer2(LONG size, LPSTR) override {
    return Note("SetBuffer2(" + std::to_string(size) + ")", set_result);
  }
  HRESULT SetBufferMP(LONG size, LPSTR, INT c_flag, INT p_type, LONG utf_flag) override {
    return Note("SetBufferMP(" + std::to_string(size) + "," + std::to_string(c_flag) + "," +
                    std::to_string(p_type) + "," + std::to_string(utf_flag) + ")",
                set_result);
  }

 private:
  HRESULT Note(std::string call, HRESULT result = S_OK) {
    calls.push_back(std::move(call));
    return result;
  }
  static LPSTR Copy(const char* bytes, size_t n, LONG* size) {
    auto* out = static_cast<char*>(CoTaskMemAlloc(n));
    std::copy(bytes, bytes + n, out);
    *size = static_cast<LONG>(n);
    return out;
  }
};

}  // namespace trtest
