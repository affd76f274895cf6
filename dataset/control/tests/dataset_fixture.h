// Test helpers for the dataset control: a fake bound control and a recording script sink
// that write into one log ("S OnRowPosChanged(2)" for a sink, "E OnRowPosChanged(2)" for
// script), columns and rows set up through the control's table, and buffer images.
#pragma once

#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "dataset/control/dataset_control.h"
#include "testing/script_sink.h"

namespace dstest {

using plat::CComBSTR;
using plat::CComPtr;
using plat::CComVariant;
using Log = std::vector<std::string>;

inline std::string Narrow(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

// A bound control: records each notification, answers CanRowPosChange with `allow`, and
// runs an optional hook after recording.
class FakeBoundControl
    : public plat::ComObject<plat::DispatchImpl<FakeBoundControl, IDataSetUNotify>> {
 public:
  FakeBoundControl(Log* log, std::string tag = "S") : log_(log), tag_(std::move(tag)) {}
  static std::span<const plat::DispMember<FakeBoundControl>> DispMembers() { return {}; }

  bool allow = true;
  std::function<void(const std::string&)> hook;

  HRESULT OnLoadStarted() override { return Note("OnLoadStarted"); }
  HRESULT OnLayoutChanged(LONG n) override { return Note("OnLayoutChanged", n); }
  HRESULT OnLoadProcess(LONG n) override { return Note("OnLoadProcess", n); }
  HRESULT OnLoadCompleted(LONG n) override { return Note("OnLoadCompleted", n); }
  HRESULT CanRowPosChange(LONG row, BOOL* change) override {
    Note("CanRowPosChange", row);
    if (!allow) *change = FALSE;
    return S_OK;
  }
  HRESULT OnRowPosChanged(LONG n) override { return Note("OnRowPosChanged", n); }
  HRESULT OnRowsetChanged() override { return Note("OnRowsetChanged"); }
  HRESULT OnRowStatChanged(LONG n) override { return Note("OnRowStatChanged", n); }
  HRESULT OnRowInserted(LONG n) override { return Note("OnRowInserted", n); }
  HRESULT OnRowDeleted(LONG n) override { return Note("OnRowDeleted", n); }
  HRESULT OnColumnChanged(LONG row, LONG col) override {
    return Note("OnColumnChanged", row, std::to_string(col));
  }

 private:
  HRESULT Note(const char* name, LONG a = INT32_MIN, std::string b = {}) {
    std::string line = tag_ + " " + name;
    if (a != INT32_MIN) {
      line += "(" + std::to_string(a);
      if (!b.empty()) line += "," + b;
      line += ")";
    }
    if (log_) log_->push_back(line);
    if (hook) hook(line);
    return S_OK;
  }
  Log* log_;
  std::string tag_;
};

inline const char* EventName(DISPID id) {
  static const std::map<DISPID, const char*> names = {
      {DISPID_DataSetEvent_OnLoadStarted, "OnLoadStarted"},
      {DISPID_DataSetEvent_OnLayoutChanged, "OnLayoutChanged"},
      {DISPID_DataSetEvent_OnLoadProcess, "OnLoadProcess"},
      {DISPID_DataSetEvent_OnLoadCompleted, "OnLoadCompleted"},
      {DISPID_DataSetEvent_OnLoadError, "OnLoadError"},
      {DISPID_DataSetEvent_OnDataError, "OnDataError"},
      {DISPID_DataSetEvent_CanRowPosChange, "CanRowPosChange"},
      {DISPID_DataSetEvent_OnRowPosChanged, "OnRowPosChanged"},
      {DISPID_DataSetEvent_OnRowsetChanged, "OnRowsetChanged"},
      {DISPID_DataSetEvent_OnRowInserted, "OnRowInserted"},
      {DISPID_DataSetEvent_OnRowDeleted, "OnRowDeleted"},
      {DISPID_DataSetEvent_OnColumnChanged, "OnColumnChanged"},
      {DISPID_DataSetEvent_OnFilter, "OnFilter"},
      {DISPID_DataSetEvent_OnLoadExcelSuccess, "OnLoadExcelSuccess"},
  };
  auto it = names.find(id);
  return it == names.end() ? "?" : it->second;
}

inline std::string ArgText(const VARIANT& v) {
  if (v.vt == VT_BSTR) return Narrow(plat::BstrView(v.bstrVal));
  CComVariant n;
  if (SUCCEEDED(VariantChangeType(&n, &v, 0, VT_I4))) return std::to_string(n.lVal);
  return "?";
}

// A script sink advised on the control, logging as "E Name(args)".
inline CComPtr<testkit::RecordingScriptSink> AdviseScript(CLuDataSetU* ds, Log* log,
                                                          std::string tag = "E") {
  auto sink = plat::MakeComObject<testkit::RecordingScriptSink>(DIID__IDataSetUEvents);
  sink->SetObserver([log, tag](const testkit::RecordingScriptSink::Call& call) {
    std::string line = tag + " " + EventName(call.id);
    if (!call.args.empty()) {
      line += "(";
      for (size_t i = 0; i < call.args.size(); ++i) {
        if (i) line += ",";
        line += ArgText(call.args[i]);
      }
      line += ")";
    }
    log->push_back(line);
  });
  CComPtr<IConnectionPoint> point;
  ds->FindConnectionPoint(DIID__IDataSetUEvents, &point);
  DWORD cookie = 0;
  point->Advise(sink.get(), &cookie);
  return sink;
}

// Columns "ID" (string, key), "NAME" (string), "QTY" (int), and rows of (id, name, qty).
inline void AddColumns(CLuDataSetU* ds) {
  auto& t = ds->Table();
  CComBSTR id(u"ID"), name(u"NAME"), qty(u"QTY");
  t.AddColumn(id, CDataTable::kTypeString, CDataTable::kKindKeyValue, 10, 0);
  t.AddColumn(name, CDataTable::kTypeString, CDataTable::kKindNormal, 20, 0);
  t.AddColumn(qty, CDataTable::kTypeInt, CDataTable::kKindNormal, 10, 0);
  CComBSTR key(u"ID");
  t.AddKey(key, 1);
}

inline void AddRows(CLuDataSetU* ds, std::initializer_list<const char16_t*> lines) {
  for (const char16_t* line : lines) ds->Table().AppendRow(line, CDataTable::kRowNormal, 0);
}

inline std::u16string Cell(CLuDataSetU* ds, LONG row, LONG col) {
  CComBSTR s;
  ds->get_ColumnString(row, col, &s);
  return std::u16string(s.view());
}

// The buffer image of a dataset with the given rows, built by a second control.
inline std::string ImageOf(std::initializer_list<const char16_t*> lines) {
  auto source = plat::MakeComObject<CLuDataSetU>();
  AddColumns(source.get());
  AddRows(source.get(), lines);
  source->put_UseChangeInfo(FALSE);
  LONG size = 0, rows = 0;
  LPSTR data = nullptr;
  source->GetBuffer2(&size, &data, &rows);
  std::string image(data ? data : "", data ? static_cast<size_t>(size) : 0);
  CoTaskMemFree(data);
  return image;
}

// The image (its body from `body`: 0, or the prefix's size) with the first offset word of row
// `row` (1-based) pointing past its row: only that row's own check finds it.
inline std::string DamagedRow(std::string image, size_t row, size_t body = 0) {
  const auto be32 = [&](size_t at) {
    at += body;
    return static_cast<size_t>(static_cast<uint8_t>(image[at])) << 24 |
           static_cast<size_t>(static_cast<uint8_t>(image[at + 1])) << 16 |
           static_cast<size_t>(static_cast<uint8_t>(image[at + 2])) << 8 |
           static_cast<uint8_t>(image[at + 3]);
  };
  const size_t index = CDataBuffer::kHeaderSize + CDataBuffer::kColumnRecordSize * be32(72);
  const size_t area = index + CDataBuffer::kIndexEntrySize * be32(64);
  image.replace(body + area + be32(index + CDataBuffer::kIndexEntrySize * (row - 1)) + 4, 4,
                "\x7F\xFF\xFF\xFF");
  return image;
}

inline HRESULT Load(CLuDataSetU* ds, std::string image, char kind = 'G') {
  if (image.size() > 1) image[1] = kind;
  return ds->SetBuffer2(static_cast<LONG>(image.size()), image.data());
}

}  // namespace dstest
