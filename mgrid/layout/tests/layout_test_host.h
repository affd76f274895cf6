// A recording layout host for the layout tests: compiles '@' values with a real compiler
// against a table context, counts pictures and errors, and records the engine steps asked.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "mgrid/expr/expr_compiler.h"
#include "mgrid/expr/tests/expr_test_context.h"
#include "mgrid/layout/layout_host.h"
#include "platform/gdi/objects.h"

namespace mgrid_test {

class RecordingHost : public CMGridLayoutHost, public CMGridExprErrorSink {
 public:
  TableContext context;
  CMGridExprHost expr_host;
  CMGridExprCompiler compiler;
  std::vector<std::unique_ptr<CMGridExpr>> expressions;
  std::vector<long> errors;
  std::vector<std::u16string> downloads;
  std::vector<int> borders;
  std::vector<std::string> steps;
  std::vector<HBITMAP> pictures;
  bool download_fails = false;

  RecordingHost() {
    expr_host.context = &context;
    expr_host.errors = this;
    compiler.SetContext(&context);
  }
  ~RecordingHost() override {
    for (HBITMAP b : pictures) DeleteObject(b);
  }
  void Columns(std::vector<std::u16string> ids) {
    context.columns = std::move(ids);
    context.Register(&compiler);
  }

  CMGridExpr* CompileExpression(std::u16string_view text) override {
    auto e = std::make_unique<CMGridExpr>(&expr_host);
    XExprParserException error;
    if (!compiler.Compile(text, e.get(), &error)) {
      FireError(kErrorExpression);
      return nullptr;
    }
    expressions.push_back(std::move(e));
    return expressions.back().get();
  }
  bool FindDataSet(std::u16string_view, IDataSetU** out) override {
    *out = nullptr;
    return false;
  }
  HBITMAP DownloadImage(std::u16string_view path) override {
    downloads.emplace_back(path);
    if (download_fails) return nullptr;
    return CreateBitmap(4, 4, 1, 32, nullptr);
  }
  void FireError(long code) override { errors.push_back(code); }
  void ApplyWindowBorder(int style) override { borders.push_back(style); }
  HBITMAP GetPicture(int id) override {
    while (pictures.size() < 4) pictures.push_back(CreateBitmap(14, 14, 1, 32, nullptr));
    switch (id) {
      case kPictureUnchecked:
        return pictures[0];
      case kPictureChecked:
        return pictures[1];
      case kPictureRadioOff:
        return pictures[2];
      default:
        return pictures[3];
    }
  }
  void OnExpressionError(CMGridExpr*) override { FireError(kErrorExpression); }

  void ApplyBackgroundMode() override { steps.push_back("ApplyBackgroundMode"); }
  void BindSuppressColumns() override { steps.push_back("BindSuppressColumns"); }
  void LoadImageColumns() override { steps.push_back("LoadImageColumns"); }
  void OffsetColumns(int px) override { steps.push_back("OffsetColumns " + std::to_string(px)); }
  void BuildRows() override { steps.push_back("BuildRows"); }
  void UpdateScrollBars(int) override { steps.push_back("UpdateScrollBars"); }
  void RebuildRowList() override { steps.push_back("RebuildRowList"); }
  void ScrollLeftStop() override { steps.push_back("ScrollLeftStop"); }
  void ScrollRightStop() override { steps.push_back("ScrollRightStop"); }
  void UpdateFixedColumns() override { steps.push_back("UpdateFixedColumns"); }
  void ScrollColumnIntoView() override { steps.push_back("ScrollColumnIntoView"); }
  void Redraw(const RECT*) override { steps.push_back("Redraw"); }
};

}  // namespace mgrid_test
