// A grid engine without a control for the export tests: the landed dataset (CODE, NAME, QTY
// and a row level the test may give), a layout text applied as ColumnInfo, and helpers that
// read back documents and files.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "dataset/control/dataset_control.h"
#include "dataset/table/data_table.h"
#include "mgrid/engine/mgrid_engine.h"
#include "platform/com/bstr.h"
#include "platform/gdi/surface.h"
#include "platform/sys/utf8.h"

namespace exporttest {

using plat::CComBSTR;

class LevelDataSet : public CLuDataSetU {
 public:
  std::vector<LONG> levels;
  // Called (on the page thread) when the row's level is read: lets a test act mid-export.
  std::function<void(LONG)> on_row;
  HRESULT get_RowLevel(LONG row, LONG* value) override {
    if (on_row) on_row(row);
    *value = row >= 1 && row <= static_cast<LONG>(levels.size()) ? levels[row - 1] : 0;
    return S_OK;
  }
};

class TestEngine : public CMGridEngine {
 public:
  HWND EngineWindow() const override { return nullptr; }
  plat::web::ClientSite* EngineSite() const override { return nullptr; }
  void Bind(IDataSetU* d) { dataset_ = d; }
  void Layout(std::u16string text) {
    props_.column_info = std::move(text);
    ApplyLayout();
  }
  void SetIndicator(int width) { indicator_.width = width; }
  std::vector<long> errors;
  void FireError(long code) override { errors.push_back(code); }
};

class ExportTest : public ::testing::Test {
 protected:
  // Windows (the progress dialogs) draw on the recording backend: no fonts are loaded.
  plat::gdi::Recording recording_;
  // Rows as "code,name,qty" lines.
  void Fill(std::initializer_list<const char16_t*> rows) {
    ds_ = plat::MakeComObject<LevelDataSet>();
    auto& t = ds_->Table();
    t.AddColumn(CComBSTR(u"CODE"), CDataTable::kTypeString, CDataTable::kKindNormal, 8, 0);
    t.AddColumn(CComBSTR(u"NAME"), CDataTable::kTypeString, CDataTable::kKindNormal, 40, 0);
    t.AddColumn(CComBSTR(u"QTY"), CDataTable::kTypeInt, CDataTable::kKindNormal, 8, 0);
    for (const char16_t* line : rows) t.AppendRow(line, CDataTable::kRowNormal, 0);
    engine_.Bind(ds_.get());
  }
  void TearDown() override { engine_.Bind(nullptr); }
  plat::CComPtr<LevelDataSet> ds_;
  TestEngine engine_;
};

inline std::string Utf8(std::u16string_view text) { return plat::utf8::FromUtf16(text); }

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A cell of the documents as "<TD ...>" with its attributes only (the opening tag).
inline std::vector<std::string> OpeningTags(std::string_view text, std::string_view tag) {
  std::vector<std::string> out;
  for (size_t at = text.find(tag); at != std::string_view::npos; at = text.find(tag, at + 1))
    out.emplace_back(text.substr(at, text.find('>', at) - at + 1));
  return out;
}

}  // namespace exporttest
