// The report control's design-time property page ("Report.LuReportUPropPage.1"): options,
// paper and margins with their up-downs, band settings, the Format text, the master and
// detail datasets, and the editors of BandSelection, SuppressColumns and Background. A
// report designer of the same process may exchange the Format text with the page by window
// messages once it connected. It meets the report only through IReportU.
#pragma once

#include <string>
#include <vector>

#include "platform/win/property_page_base.h"
#include "report/proppage/report_page_texts.h"

// Dialog 112 and its controls.
namespace report_page {
constexpr int kBandColumn = 1000, kBandList = 1002, kBandId = 1003, kValue1 = 1004, kValue2 = 1005;
constexpr int kBandAdd = 1006, kBandModify = 1007, kBandDelete = 1008;
constexpr int kMarginX = 1009, kMarginY = 1010, kWidth = 1012, kLength = 1013;
constexpr int kSrc = 1015, kFontName = 1016, kBandRect = 1019, kFormat = 1020, kZoom = 1021;
constexpr int kImagSync = 1022, kPageSkip = 1023, kIndexSpin = 1024, kFontSize = 1027;
constexpr int kSwatch = 1028, kColour = 1029, kSuppressList = 1039, kIndex = 1040, kColumnId = 1042;
constexpr int kSuppressAdd = 1043, kSuppressModify = 1044, kSuppressDelete = 1045;
constexpr int kPrintSetup = 1047, kNullRecord = 1048, kLandscape = 1050, kPaperSize = 1051;
constexpr int kMasterDataId = 1052, kMarginYSpin = 1053, kLengthSpin = 1054, kMarginXSpin = 1055;
constexpr int kDisablePrint = 1056, kWidthSpin = 1057, kDetailDataId = 1058;
constexpr int kPosition = 211, kBandSelectionText = 212, kSuppressText = 213, kBackgroundText = 214;
constexpr int kImage = 215, kText = 216, kDesigner = 218;
}  // namespace report_page

// The messages between the page and a report designer.
constexpr UINT WM_DESIGNER_CONNECT = 1124;
constexpr UINT WM_DESIGNER_CONNECTED = 1125;
constexpr UINT WM_DESIGNER_GETFORMAT = 1126;

// The designer's location: HKEY_CURRENT_USER\Software\<kDesignerKey>, value "Location".
constexpr const char16_t* kDesignerKey = u"Software\\Plexo\\Webwright Studio\\Reportwright Studio";

// A text picked in a design tool for the report page: the picked text among a list.
struct ReportPick : plat::win::DesignToolRecord {
  std::vector<std::u16string> texts;
  LONG picked = -1;  // -1: nothing was picked
};

// Registers the page under its CLSID and ProgIDs.
HRESULT RegisterLuReportUPropPage();

class CLuReportUPropPage : public plat::win::PropertyPageBase {
 public:
  // What LoadProperties reads: one dispid, or -1 for all.
  void LoadProperties(DISPID id);
  COLORREF SwatchColour() const { return swatch_colour_; }

 protected:
  const plat::win::DialogTemplate& Template() const override;
  std::u16string_view Title() const override { return u"Report Property"; }
  std::u16string_view DocString() const override { return u"Report Property Page"; }
  std::u16string_view HelpFile() const override { return u"Help File Name"; }
  void OnInitDialog() override;
  void OnCommand(int id, WORD code) override;
  void OnNotify(const NMHDR& header) override;
  HBRUSH OnCtlColorStatic(HDC dc, HWND control) override;
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  HRESULT ApplyToObjects() override;
  void OnObjectChanged(DISPID id) override;
  HRESULT OnRecord(const plat::win::DesignToolRecord& record) override;

 private:
  struct DataSetRef {
    std::u16string id;
    std::u16string data_id;
  };
  void PaperStep(const std::u16string* loaded_name = nullptr);
  void SetSpin(int spin, int low, int high, int pos);
  void StartDesigner();
  // The three editors.
  void BandCommand(int id);
  void ShowBands();
  void SuppressCommand(int id);
  void ShowSuppressRows();
  void ShowBackground(const CBackgroundSpec& parts);
  void RebuildBackground();
  void ChooseSwatchColour();

  std::vector<DataSetRef> datasets_;
  LONG looked_up_width_ = -1, looked_up_length_ = -1;
  SHORT kept_width_ = -1, kept_length_ = -1;
  std::u16string paper_name_read_;  // the PaperSize read in the current LoadProperties pass
  bool paper_name_known_ = false;
  std::vector<CBandSelRow> bands_;
  int band_selected_ = -1;
  std::vector<SuppressRow> suppress_rows_;
  int suppress_selected_ = -1;
  std::u16string suppress_index_;
  COLORREF swatch_colour_ = 0;
  HWND designer_ = nullptr;  // the designer window that connected
  int pick_field_ = 0;       // 1042 or 1015 when it sent the last command
};
