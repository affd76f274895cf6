// The report control's answers about an output: the printable size on the default printer
// and the widths of texts in a font (one text, or the widest value of a column or field
// expression over the detail rows). Widths are extents on the 96-dpi screen times 3.779528
// (its pixels per millimetre), truncated, as script has always received them.
#include <algorithm>
#include <cmath>

#include "common/msg_resource.h"
#include "common/wide_string.h"
#include "platform/com/bstr.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font_enum.h"
#include "report/output/report_control.h"

namespace {

constexpr double kWidthFactor = 3.779528;
constexpr int kFaceFound = 940302;

int FaceFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM) { return kFaceFound; }

// The measuring font selected on the screen DC for the measurer's life.
class Measurer {
 public:
  Measurer(std::u16string_view face, LONG size, UINT code_page) {
    LOGFONTW lf{};
    lf.lfHeight = size;
    const size_t n = std::min<size_t>(face.size(), LF_FACESIZE - 1);
    std::copy_n(face.begin(), n, lf.lfFaceName);
    lf.lfFaceName[n] = 0;
    lf.lfCharSet = CMsgResource::CodePageToCharset(code_page);
    dc_ = GetDC(nullptr);
    // No font of that face in that character set: any character set.
    if (EnumFontFamiliesExW(dc_, &lf, FaceFound, 0, 0) != kFaceFound)
      lf.lfCharSet = DEFAULT_CHARSET;
    font_ = CreateFontIndirectW(&lf);
    previous_ = SelectObject(dc_, font_);
  }
  ~Measurer() {
    SelectObject(dc_, previous_);
    DeleteObject(font_);
    ReleaseDC(nullptr, dc_);
  }
  Measurer(const Measurer&) = delete;
  Measurer& operator=(const Measurer&) = delete;

  LONG Width(std::u16string_view text) const {
    if (text.empty()) return 0;
    SIZE size{};
    GetTextExtentPoint32W(dc_, text.data(), static_cast<int>(text.size()), &size);
    return static_cast<LONG>(std::trunc(size.cx * kWidthFactor));
  }

 private:
  HDC dc_ = nullptr;
  HFONT font_ = nullptr;
  HGDIOBJ previous_ = nullptr;
};

}  // namespace

HRESULT CLuReportU::get_RealPrintWidth(SHORT* value) { return RealPrintSize(true, value); }
HRESULT CLuReportU::get_RealPrintHeight(SHORT* value) { return RealPrintSize(false, value); }

HRESULT CLuReportU::RealPrintSize(bool width, SHORT* value) {
  if (!value) return E_POINTER;
  const CRepInfo& main = definition_.m_Main;
  HDC dc = CreateDefaultReportPrinterDC(main, false);
  if (!dc) return E_FAIL;
  const int dpi = GetDeviceCaps(dc, width ? LOGPIXELSX : LOGPIXELSY);
  const int physical = GetDeviceCaps(dc, width ? PHYSICALWIDTH : PHYSICALHEIGHT);
  const int printable = GetDeviceCaps(dc, width ? HORZRES : VERTRES);
  DeleteDC(dc);
  // The printer's whole unprintable width (or height) in 0.1 mm.
  const LONG unprintable = dpi > 0 ? (physical - printable) * 254 / dpi : 0;
  LONG paper_width = 0, paper_height = 0;
  main.GetPaperSize(&paper_width, &paper_height);
  const LONG paper = std::abs(width ? paper_width : paper_height);
  const LONG margin = width ? main.m_MargineX : main.m_MargineY;
  *value = static_cast<SHORT>(margin > unprintable ? paper - 2 * margin : paper - 2 * unprintable);
  return S_OK;
}

HRESULT CLuReportU::CalcStringLength(BSTR text, BSTR font_name, LONG font_size, LONG* length) {
  if (!length) return E_POINTER;
  const Measurer measurer(plat::BstrView(font_name), font_size, page_code_page_);
  *length = measurer.Width(plat::BstrView(text));
  return S_OK;
}

HRESULT CLuReportU::GetColumnStrMaxWidth(BSTR column_id, BSTR font_name, LONG font_size,
                                         LONG* width) {
  if (!width) return E_POINTER;
  CRepInfo& main = definition_.m_Main;
  if (!main.m_pDetailData && !main.DetailDataID.empty()) main.BindDataSets();
  IDataSetU* detail = main.m_pDetailData.get();
  if (!detail) return E_FAIL;
  std::u16string id(plat::BstrView(column_id));
  id.push_back(0);
  TrimOrUnquoteW(id.data(), false);
  id.resize(std::char_traits<char16_t>::length(id.c_str()));
  const bool expression = !id.empty() && id[0] == u'{';
  LONG rows = -1;
  if (FAILED(detail->get_CountRow(&rows)) || rows < 0) return E_FAIL;
  LONG column = 0, type = 0, decimals = 0;
  if (expression) {
    // A real result takes the decimals of a column whose id is the expression's text.
    LONG index = 0;
    if (SUCCEEDED(detail->get_ColumnIndex(plat::CComBSTR(id), &index)) && index > 0)
      detail->get_ColumnDec(index, &decimals);
  } else {
    if (FAILED(detail->get_ColumnIndex(plat::CComBSTR(id), &column)) || column < 1) return E_FAIL;
    if (FAILED(detail->get_ColumnType(column, &type))) return E_FAIL;
    if (type == 3 && FAILED(detail->get_ColumnDec(column, &decimals))) return E_FAIL;
  }
  const Measurer measurer(plat::BstrView(font_name), font_size, page_code_page_);
  const CRepExpr expr(id);
  LONG widest = 0;
  for (LONG i = 0; i < rows; ++i) {
    std::u16string text;
    if (expression) {
      CRepVariant value;
      expr.Evaluate(detail, main.m_pMasterData.get(), i, 0, &value);
      if (value.vt == VT_I2 || value.vt == VT_I4)
        text = CQuarnRep::FormatNumber(value.vt == VT_I2 ? value.iVal : value.lVal, 0);
      else if (value.vt == VT_I8)
        text = CQuarnRep::FormatInt64(value.llVal);
      else if (value.vt == VT_R4 || value.vt == VT_R8)
        text = CQuarnRep::FormatNumber(value.vt == VT_R4 ? value.fltVal : value.dblVal, decimals);
      else
        RepToText(value, &text);
    } else {
      // A read that fails ends the measuring: no width is taken from an older row's text.
      plat::CComVariant value;
      if (type == 2 || type == 9 || type == 3) {
        if (FAILED(detail->get_ColumnValue(i + 1, column, &value))) return E_FAIL;
      }
      if (type == 2) {
        plat::CComVariant v = value;
        if (SUCCEEDED(VariantChangeType(&v, &v, 0, VT_I4)))
          text = CQuarnRep::FormatNumber(v.lVal, 0);
      } else if (type == 9) {
        if (value.vt == VT_I8) text = CQuarnRep::FormatInt64(value.llVal);
      } else if (type == 3) {
        plat::CComVariant v = value;
        text = SUCCEEDED(VariantChangeType(&v, &v, 0, VT_R8))
                   ? CQuarnRep::FormatNumber(v.dblVal, decimals)
                   : u"XXXX";
      } else {
        plat::CComBSTR cell;
        if (FAILED(detail->get_ColumnString(i + 1, column, &cell))) return E_FAIL;
        text = cell.view();
      }
    }
    widest = std::max(widest, measurer.Width(text));
  }
  *width = widest;
  return S_OK;
}
