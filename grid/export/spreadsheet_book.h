// The spreadsheet book of the GridToOffice export: one workbook file written through the
// book interface of platform/office (.xls, .xlsx, .ods; .nxl and .cell as .xls content under
// their own names), with a cache of cell styles, title lines, merged and typed cells, then
// saved and shown to the user (the desktop's opener, a spreadsheet application by automation,
// or the office suite's desktop by a file URL).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/com/types.h"
#include "platform/office/spreadsheet_book.h"

namespace gridexport {

// Target types, as GridToOffice chooses them.
constexpr int kTargetXls = 1;
constexpr int kTargetXlsx = 2;
constexpr int kTargetOds = 3;
constexpr int kTargetNxl = 4;
constexpr int kTargetCell = 5;

// The progress message of the export dialog (stage in wParam; 6 done).
constexpr UINT kExportProgressMessage = 0x46E;
constexpr WPARAM kExportStageDone = 6;

// The number format names of a cell style.
inline constexpr char16_t kNumberFormatGeneral[] = u"general";
inline constexpr char16_t kNumberFormatText[] = u"text";
inline constexpr char16_t kNumberFormatNumber[] = u"number";
inline constexpr char16_t kNumberFormatCurrency[] = u"currency";
inline constexpr char16_t kNumberFormatPercent[] = u"percent";
inline constexpr char16_t kNumberFormatDate[] = u"date";

// The cell style record the caller fills. Records are compared by value: the font name and
// the number format name as texts (a font name in another buffer is the same style).
struct SheetCellStyle {
  int32_t hAlign = 0;      // 1 left, 3 right, else centre
  int32_t vAlign = 0;      // 1 top, 3 bottom, else centre
  uint32_t backColor = 0;  // COLORREF of a solid fill; 0 none
  uint32_t fontColor = 0;  // COLORREF of the text; 0 the font's default
  const char16_t* fontName = nullptr;
  int32_t fontSize = 0;  // points; 0 or less the default
  int32_t bold = 0, italic = 0, underline = 0;
  int32_t noWrap = 0;    // 0 wraps the text
  int32_t topAlign = 0;  // non-zero forces top alignment
  int32_t columnType = 0;
  int32_t decimals = 0;
  const char16_t* numberFormat = nullptr;  // one of the names above, or anything else
  int32_t formatVariant = 0;
};

class CSpreadsheetBook {
 public:
  CSpreadsheetBook();
  virtual ~CSpreadsheetBook();
  CSpreadsheetBook(const CSpreadsheetBook&) = delete;
  CSpreadsheetBook& operator=(const CSpreadsheetBook&) = delete;

  void SetProgressWindow(HWND window) { progressWindow = window; }
  // An empty path becomes "Sheet1" with the type's extension; a path without a folder is
  // placed in the private temporary folder.
  void SetTarget(std::u16string_view path, int type);
  // mode 0: a new book with one sheet; mode 2: the file at the target is read and the sheet
  // added to it (a file that cannot be read is an error, left as it is; a missing one starts
  // a new book); other modes add no sheet. E_FAIL when the sheet or the file cannot be had
  // (ErrorText tells why).
  HRESULT CreateBook(int mode, std::u16string_view sheetName);
  // A further sheet; a name the book refuses is tried with " - 1" to " - 255".
  HRESULT AddSheet(std::u16string_view name);
  HRESULT WriteTitleLine(std::u16string_view text, uint32_t row, uint32_t rowLast, uint32_t colLast,
                         double height);
  HRESULT ApplyLineStyle(std::u16string_view name, std::u16string_view value);
  HRESULT WriteMergedText(std::u16string_view text, uint32_t row, uint32_t rowLast, uint32_t col,
                          uint32_t colLast, double width);
  HRESULT SelectCellStyle(const SheetCellStyle& style);
  // kind VT_I4 (3): the text's integer; VT_R8 (5): the text's number, both read with "," left
  // out; text that holds no number, and any other kind, is written as text.
  HRESULT WriteCell(std::u16string_view text, uint32_t row, uint32_t rowLast, uint32_t col,
                    int kind, bool merge);
  // A number written as it is.
  HRESULT WriteNumber(double value, uint32_t row, uint32_t rowLast, uint32_t col, bool merge);
  HRESULT SaveAndOpen(bool saveOnly, int openType);
  void ReleaseBook();

  bool HasBook() const { return book_ != nullptr; }
  // Whether the last SaveAndOpen wrote the file.
  bool Saved() const { return saved_; }
  bool HasSheet() const { return sheet_ != nullptr; }
  const std::u16string& FileName() const { return fileName; }
  int TargetType() const { return targetType; }
  uint32_t MaxRows() const;
  uint32_t MaxColumns() const;
  // Cell styles made so far.
  int StyleCount() const { return styleCount; }
  // Why the last step failed.
  const std::u16string& ErrorText() const { return error_; }
  plat::office::Book* book() { return book_.get(); }
  plat::office::Format* CurrentFormat();

  // The file URL the office suite is given: "file://" and the absolute path with every byte
  // but letters, digits, "/", "-", ".", "_" and "~" percent-encoded.
  static std::u16string FileUrl(std::u16string_view path);

 private:
  // A style record kept with copies of its texts (the caller's may go).
  struct RecentStyle {
    struct Record {
      SheetCellStyle fields;
      std::u16string font_name, number_format;
    } style;
    int index = -1;
  };
  static constexpr size_t kRecentStyles = 16;
  static bool SameStyle(const RecentStyle::Record& a, const SheetCellStyle& b);
  void Remember(const SheetCellStyle& style, int index);
  HRESULT AddSheetWithSuffix(std::u16string_view name);
  void ProgressDone();
  void ErrorBox(std::u16string_view text);
  bool Merge(uint32_t row, uint32_t rowLast, uint32_t col, uint32_t colLast);
  HRESULT OpenInApplication(int openType);
  HRESULT OpenInOfficeSuite();
  HRESULT OpenWithProgId(const char16_t* progId);
  HRESULT InvokeByName(IDispatch* object, const char16_t* name, WORD flags,
                       std::initializer_list<VARIANT> args, VARIANT* result);
  void NumberFormat(plat::office::Format& format, const SheetCellStyle& style);

  std::u16string fileName;
  std::unique_ptr<plat::office::Book> book_;
  plat::office::Sheet* sheet_ = nullptr;
  plat::office::Font* lineFont = nullptr;
  plat::office::Format* lineFormat = nullptr;
  // The cached styles by value, and each style's format (null for the all-zero record).
  std::map<std::u16string, int> styleIndex_;
  std::vector<RecentStyle> recent_;
  std::vector<plat::office::Format*> cellFormats;
  int currentStyle = -1;
  int styleCount = 0;
  IDispatch* application = nullptr;
  IDispatch* workbooks = nullptr;
  int targetType = 0;
  HWND progressWindow = nullptr;
  std::u16string error_;
  bool saved_ = false;
};

// The target type a path's last four characters choose (lower-cased): "xlsx" 2, ".ods" 3,
// ".nxl" 4, "cell" 5, anything else 1.
int TargetTypeOfPath(std::u16string_view path);

}  // namespace gridexport
