// dBASE tables from a worksheet: the bytes of a small table against the layout, and the
// same table as python3-dbfread reads it (field types, widths, decimals, records).
#include "platform/office/dbf_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "platform/com/class_registry.h"
#include "platform/office/excel_automation.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace {

using plat::CComPtr;
using plat::CComVariant;
using plat::office::SheetModel;

// Calls a member by name with its arguments in natural order.
HRESULT Call(IDispatch* object, std::u16string_view name, WORD kind, VARIANT* result,
             std::vector<CComVariant> args = {}) {
  DISPID id;
  HRESULT hr = plat::GetDispId(object, name, &id);
  if (FAILED(hr)) return hr;
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params{reversed.data(), kind == DISPATCH_PROPERTYPUT ? &put : nullptr,
                    static_cast<UINT>(reversed.size()), kind == DISPATCH_PROPERTYPUT ? 1u : 0u};
  return object->Invoke(id, IID_NULL, 0, kind, &params, result, nullptr, nullptr);
}

IDispatch* Object(const CComVariant& v) { return v.vt == VT_DISPATCH ? v.pdispVal : nullptr; }

SheetModel Sheet(std::initializer_list<std::initializer_list<const char16_t*>> rows) {
  SheetModel sheet;
  uint32_t r = 1;  // the table starts wherever the used cells start
  for (const auto& row : rows) {
    uint32_t c = 2;
    for (const char16_t* v : row) {
      if (*v) sheet.cells[{r, c}].value = v;
      ++c;
    }
    ++r;
  }
  return sheet;
}

TEST(DbfFile, BytesOfASmallTable) {
  const SheetModel sheet = Sheet({{u"CODE", u"AMT"}, {u"'007", u"12.5"}, {u"b", u"-3"}});
  std::string bytes, error;
  ASSERT_TRUE(plat::office::BuildDbfTable(sheet, plat::office::kFileFormatDbf3, 949, 2026, 12, 15,
                                          &bytes, &error))
      << error;
  std::string want(
      "\x03\x7E\x0C\x0F"
      "\x02\x00\x00\x00"
      "\x61\x00"
      "\x08\x00",
      12);
  want.append(20, '\0');
  // CODE: C(3); AMT: N(4,1): the sign counts in the width
  std::string code("CODE", 4);
  code.append(7, '\0');
  code += 'C';
  code.append(4, '\0');
  code += '\x03';
  code += '\0';
  code.append(14, '\0');
  std::string amt("AMT", 3);
  amt.append(8, '\0');
  amt += 'N';
  amt.append(4, '\0');
  amt += '\x04';
  amt += '\x01';
  amt.append(14, '\0');
  want += code + amt + "\x0D";
  want += " 00712.5";
  want += " b  -3.0";
  want += "\x1A";
  EXPECT_EQ(bytes, want);
  // dBASE II is refused with its reason, as is an empty sheet.
  EXPECT_FALSE(plat::office::BuildDbfTable(sheet, plat::office::kFileFormatDbf2, 949, 2026, 1, 1,
                                           &bytes, &error));
  EXPECT_EQ(error, "dBASE II tables are not written");
  EXPECT_FALSE(plat::office::BuildDbfTable(SheetModel{}, plat::office::kFileFormatDbf4, 949, 2026,
                                           1, 1, &bytes, &error));
}

TEST(DbfFile, ReadBackByDbfread) {
  testkit::TempDir dir;
  const SheetModel sheet = Sheet({{u"CODE", u"NAME", u"QTY", u"AMOUNT"},
                                  {u"'0012", u"한일상사", u"3", u"1250.5"},
                                  {u"A-2", u"Seoul", u"", u"98000"},
                                  {u"A-3", u"", u"12", u"4320.75"}});
  const std::string path = dir / "rows.dbf";
  std::string error;
  ASSERT_TRUE(plat::office::WriteDbfFile(sheet, path, plat::office::kFileFormatDbf4, 949, &error))
      << error;
  const testkit::Outcome o =
      testkit::RunProgram("/usr/bin/python3",
                          "-c 'import sys, dbfread\n"
                          "t = dbfread.DBF(sys.argv[1], encoding=\"cp949\")\n"
                          "print([(f.name, f.type, f.length, f.decimal_count) for f in t.fields])\n"
                          "for r in t: print(list(r.values()))' '" +
                              path + "'",
                          dir);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out,
            "[('CODE', 'C', 4, 0), ('NAME', 'C', 8, 0), ('QTY', 'N', 2, 0), "
            "('AMOUNT', 'N', 8, 2)]\n"
            "['0012', '한일상사', 3, 1250.5]\n"
            "['A-2', 'Seoul', None, 98000.0]\n"
            "['A-3', '', 12, 4320.75]\n");
}

TEST(DbfFile, TheApplicationSavesASheetAsATable) {
  testkit::TempDir dir;
  ASSERT_EQ(plat::office::RegisterExcelAutomation(), S_OK);
  CComPtr<IDispatch> app;
  ASSERT_EQ(plat::CreateInstanceByProgID(u"Excel.Application", IID_IDispatch,
                                         reinterpret_cast<void**>(&app.p)),
            S_OK);
  CComVariant books, book, sheet;
  ASSERT_EQ(Call(app, u"Workbooks", DISPATCH_PROPERTYGET, &books), S_OK);
  ASSERT_EQ(Call(Object(books), u"Add", DISPATCH_METHOD, &book), S_OK);
  ASSERT_EQ(Call(app, u"ActiveSheet", DISPATCH_PROPERTYGET, &sheet), S_OK);
  struct Cell {
    const char16_t* at;
    const char16_t* value;
  };
  for (const Cell& c :
       {Cell{u"A1", u"CODE"}, Cell{u"B1", u"QTY"}, Cell{u"A2", u"'0012"}, Cell{u"B2", u"7"}}) {
    CComVariant range;
    ASSERT_EQ(Call(Object(sheet), u"Range", DISPATCH_PROPERTYGET, &range, {CComVariant(c.at)}),
              S_OK);
    ASSERT_EQ(Call(Object(range), u"Value", DISPATCH_PROPERTYPUT, nullptr, {CComVariant(c.value)}),
              S_OK);
  }
  const std::string path = dir / "sheet.dbf";
  const std::u16string wide(path.begin(), path.end());
  ASSERT_EQ(Call(Object(sheet), u"SaveAs", DISPATCH_METHOD, nullptr,
                 {CComVariant(wide), CComVariant(u"8")}),
            S_OK);
  const testkit::Outcome o =
      testkit::RunProgram("/usr/bin/python3",
                          "-c 'import sys, dbfread\n"
                          "for r in dbfread.DBF(sys.argv[1]): print(dict(r))' '" +
                              path + "'",
                          dir);
  EXPECT_EQ(o.out, "{'CODE': '0012', 'QTY': 7}\n") << o.err;
  // dBASE II fails with its reason and leaves no file.
  const std::string old_format = dir / "two.dbf";
  EXPECT_EQ(
      Call(Object(sheet), u"SaveAs", DISPATCH_METHOD, nullptr,
           {CComVariant(std::u16string(old_format.begin(), old_format.end())), CComVariant(u"7")}),
      DISP_E_EXCEPTION);
  EXPECT_FALSE(std::filesystem::exists(old_format));
}

}  // namespace
