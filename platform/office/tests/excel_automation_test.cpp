// The automation objects over a written workbook, driven by name through IDispatch as a
// late-bound client drives them.
#include "platform/office/excel_automation.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "platform/com/class_registry.h"
#include "platform/office/workbook_file.h"

namespace {

const std::string kXls = std::string(PLEXO_SOURCE_DIR) + "/platform/office/tests/data/book_import.xls";

using plat::CComPtr;
using plat::CComVariant;

HRESULT Call(IDispatch* object, std::u16string_view name, WORD kind, VARIANT* result,
             CComVariant* arg = nullptr) {
  DISPID id;
  HRESULT hr = plat::GetDispId(object, name, &id);
  if (FAILED(hr)) return hr;
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params{arg, kind == DISPATCH_PROPERTYPUT ? &put : nullptr, arg ? 1u : 0u,
                    kind == DISPATCH_PROPERTYPUT ? 1u : 0u};
  return object->Invoke(id, IID_NULL, 0, kind, &params, result, nullptr, nullptr);
}

CComPtr<IDispatch> Object(const CComVariant& v) {
  return v.vt == VT_DISPATCH ? CComPtr<IDispatch>(v.pdispVal) : nullptr;
}

TEST(ExcelAutomation, OpensAWorkbookAndReadsCells) {
  // The .xls workbook and its .xlsx twin answer alike.
  for (const std::string& kBook : {kXls, kXls + "x"}) {
  SCOPED_TRACE(kBook);
  ASSERT_EQ(plat::office::RegisterExcelAutomation(), S_OK);
  plat::office::ClearAutomationJournal();
  CComPtr<IDispatch> app;
  ASSERT_EQ(plat::CreateInstanceByProgID(u"Excel.Application", IID_IDispatch,
                                         reinterpret_cast<void**>(&app.p)),
            S_OK);
  CComVariant books, book, sheet, range, value, text, format;
  ASSERT_EQ(Call(app, u"Workbooks", DISPATCH_PROPERTYGET, &books), S_OK);
  CComVariant path{std::u16string(kBook.begin(), kBook.end())};
  ASSERT_EQ(Call(Object(books), u"Open", DISPATCH_METHOD, &book, &path), S_OK);
  CComVariant name{u"data"};  // sheet names match without case, as the application's do
  ASSERT_EQ(Call(app, u"Worksheets", DISPATCH_PROPERTYGET, &sheet, &name), S_OK);
  CComVariant cell{u"D1:D1"};
  ASSERT_EQ(Call(Object(sheet), u"Range", DISPATCH_PROPERTYGET, &range, &cell), S_OK);
  ASSERT_EQ(Call(Object(range), u"Value", DISPATCH_PROPERTYGET, &value), S_OK);
  EXPECT_EQ(value.vt, VT_DATE);
  EXPECT_EQ(value.date, 45356.0);
  ASSERT_EQ(Call(Object(range), u"Text", DISPATCH_PROPERTYGET, &text), S_OK);
  EXPECT_EQ(plat::BstrView(text.bstrVal), u"2024-03-05");
  ASSERT_EQ(Call(Object(range), u"NumberFormat", DISPATCH_PROPERTYGET, &format), S_OK);
  EXPECT_EQ(plat::BstrView(format.bstrVal), u"yyyy-mm-dd");

  CComVariant missing{u"Nope"}, none;
  EXPECT_EQ(Call(app, u"Worksheets", DISPATCH_PROPERTYGET, &none, &missing), DISP_E_EXCEPTION);
  CComVariant bad_path{u"/no/such.xls"};
  EXPECT_EQ(Call(Object(books), u"Open", DISPATCH_METHOD, &none, &bad_path), DISP_E_EXCEPTION);
  EXPECT_EQ(Call(app, u"Quit", DISPATCH_METHOD, nullptr), S_OK);
  const auto journal = plat::office::AutomationJournal();
  ASSERT_FALSE(journal.empty());
  EXPECT_EQ(journal.front(), u"Workbooks.Open " + std::u16string(kBook.begin(), kBook.end()));
  EXPECT_EQ(journal.back(), u"Application.Quit");
  EXPECT_EQ(plat::office::AutomationCallCount(), journal.size());
  plat::office::ClearAutomationJournal();
  EXPECT_EQ(plat::office::AutomationCallCount(), 0u);
  }
}

TEST(ExcelAutomation, DisplayTextsAndDates) {
  using plat::office::CellData;
  struct Case {
    CellData::Kind kind;
    double number;
    std::u16string_view format;
    std::u16string_view text;
  };
  const Case kCases[] = {
      {CellData::Kind::kNumber, 42.0, u"General", u"42"},
      {CellData::Kind::kNumber, 1234.5, u"#,##0.00", u"1,234.50"},
      {CellData::Kind::kNumber, -1234567.0, u"#,##0", u"-1,234,567"},
      {CellData::Kind::kNumber, 0.125, u"0.0%", u"12.5%"},
      {CellData::Kind::kDate, 45356.75, u"yyyy-mm-dd h:mm", u"2024-03-05 18:00"},
      {CellData::Kind::kDate, 45356.0, u"d-mmm-yy", u"5-Mar-24"},
      {CellData::Kind::kDate, 45356.0, u"m/d/yyyy", u"3/5/2024"},
      {CellData::Kind::kBoolean, 1, u"General", u"TRUE"},
      // A number past the date type's years (a hostile or broken cell) is no date: no text.
      {CellData::Kind::kDate, 2958466.0, u"yyyy-mm-dd", u""},
      {CellData::Kind::kDate, -657435.0, u"yyyy-mm-dd", u""},
      {CellData::Kind::kDate, 1e300, u"yyyy-mm-dd", u""},
      {CellData::Kind::kDate, std::numeric_limits<double>::quiet_NaN(), u"yyyy-mm-dd", u""},
      {CellData::Kind::kDate, 2958465.0, u"yyyy-mm-dd", u"9999-12-31"},
      {CellData::Kind::kDate, -657434.0, u"yyyy-mm-dd", u"0100-01-01"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.format.begin(), c.format.end()));
    CellData cell;
    cell.kind = c.kind;
    cell.number = c.number;
    cell.format = c.format;
    EXPECT_EQ(plat::office::WorkbookFile::DisplayText(cell), c.text);
  }
  EXPECT_TRUE(plat::office::IsDateFormat(u"yyyy-mm-dd"));
  EXPECT_FALSE(plat::office::IsDateFormat(u"0.00\"d\""));
  EXPECT_EQ(plat::office::SerialToDate(60), 61.0);
  EXPECT_EQ(plat::office::SerialToDate(61), 61.0);
}

}  // namespace
