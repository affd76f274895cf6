// The report page: its dialog, LoadProperties, the paper step, the three text editors, the
// designer link and Apply.
#include "report/proppage/report_prop_page.h"

#include <sys/stat.h>

#include <array>

#include "common/colour.h"
#include "interfaces/dataset.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/gdi/objects.h"
#include "platform/sys/process.h"
#include "platform/sys/registry.h"
#include "platform/text/code_page.h"
#include "platform/web/page.h"
#include "platform/win/common_dialogs.h"
#include "platform/win/controls.h"
#include "platform/win/list_view.h"
#include "platform/win/message_queue.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "report/engine/rep_info.h"
#include "report/output/report_control.h"
#include "support/ascii.h"

using namespace report_page;
using plat::CComBSTR;
using plat::CComPtr;
using plat::ComQuery;
using plat::win::DialogItem;
using plat::win::DialogTemplate;

namespace {

constexpr DWORD kVisible = WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kEdit = kVisible | WS_BORDER | ES_AUTOHSCROLL;
constexpr DWORD kCheck = kVisible | BS_AUTOCHECKBOX;
constexpr DWORD kButton = kVisible | BS_PUSHBUTTON;
constexpr DWORD kSpin =
    WS_VISIBLE | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_ALIGNRIGHT | UDS_NOTHOUSANDS;
constexpr DWORD kList = kVisible | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS;
constexpr DWORD kListStyles =
    LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP | LVS_EX_SUBITEMIMAGES;

struct Zoom {
  std::u16string_view text;
  LONG value;
};
constexpr Zoom kZooms[] = {{u"25%", 25},   {u"50%", 50},   {u"70%", 70},       {u"80%", 80},
                           {u"90%", 90},   {u"100%", 100}, {u"120%", 120},     {u"150%", 150},
                           {u"200%", 200}, {u"400%", 400}, {u"0(Fit Size)", 0}};
// What Apply writes for PreviewZoom when no entry is selected.
constexpr LONG kDefaultZoom = 100;
constexpr std::u16string_view kPositions[] = {u"TopLeft",    u"Top",    u"TopRight",
                                              u"Left",       u"Center", u"Right",
                                              u"BottomLeft", u"Bottom", u"BottomRight"};

// The check boxes with their properties.
struct Flag {
  int id;
  DISPID dispid;
  HRESULT (IReportU::*get)(VARIANT_BOOL*);
};
const Flag kFlags[] = {
    {kImagSync, 19, &IReportU::get_ImagSyncFlag},
    {kPrintSetup, 20, &IReportU::get_PrintSetupDlgFlag},
    {kNullRecord, 9, &IReportU::get_NullRecordFlag},
    {kDisablePrint, 25, &IReportU::get_DisablePrintBtn},
    {kLandscape, 6, &IReportU::get_Landscape},
    {kBandRect, 5, &IReportU::get_BandRectDispFlag},
};

// A signed decimal number as a 16-bit value; 0 for a text that is none.
SHORT ReadShort(const std::u16string& text) {
  size_t i = 0;
  bool negative = !text.empty() && text[0] == u'-';
  if (negative || (!text.empty() && text[0] == u'+')) i = 1;
  long value = 0;
  if (i == text.size()) return 0;
  for (; i < text.size(); ++i) {
    if (text[i] < u'0' || text[i] > u'9') return 0;
    value = value * 10 + (text[i] - u'0');
    if (value > 0xFFFFF) break;
  }
  return static_cast<SHORT>(negative ? -value : value);
}

std::array<COLORREF, 16>& CustomColours() {
  static std::array<COLORREF, 16> colours{};
  return colours;
}

}  // namespace

HRESULT RegisterLuReportUPropPage() {
  return plat::RegisterComClassOf<CLuReportUPropPage>(
      CLSID_LuReportUPropPage, u"Report.LuReportUPropPage.1", u"Report.LuReportUPropPage",
      u"LuReportUPropPage Class");
}

const DialogTemplate& CLuReportUPropPage::Template() const {
  static const DialogTemplate page = [] {
    DialogTemplate t;
    t.cx = 374;
    t.cy = 430;
    t.font_face = u"굴림";
    auto edit = [](int id, short x, short y, short cx, DWORD extra = 0) {
      return DialogItem{u"Edit", u"", id, kEdit | extra, 0, x, y, cx, 12, {}};
    };
    auto spin = [](int id, short x, short y) {
      return DialogItem{UPDOWN_CLASSW, u"", id, kSpin, 0, x, y, 10, 12, {}};
    };
    auto check = [](int id, std::u16string_view text, short x, short y) {
      return DialogItem{u"Button", std::u16string(text), id, kCheck, 0, x, y, 80, 10, {}};
    };
    auto button = [](int id, std::u16string_view text, short x, short y) {
      return DialogItem{u"Button", std::u16string(text), id, kButton, 0, x, y, 34, 13, {}};
    };
    auto hidden = [](int id) {
      return DialogItem{u"Edit", u"", id, WS_BORDER | ES_AUTOHSCROLL, 0, 0, 0, 6, 12, {}};
    };
    t.items = {
        {u"Button", u"Option", -1, WS_VISIBLE | BS_GROUPBOX, 0, 5, 2, 180, 62, {}},
        check(kImagSync, u"ImagSyncFlag", 10, 12),
        check(kPrintSetup, u"PrintSetupDlgFlag", 95, 12),
        check(kNullRecord, u"NullRecordFlag", 10, 25),
        check(kDisablePrint, u"DisablePrintBtn", 95, 25),
        {u"ComboBox", u"", kZoom, kVisible | CBS_DROPDOWN | WS_VSCROLL, 0, 70, 40, 80, 80, {}},
        {u"Button", u"Paper", -1, WS_VISIBLE | BS_GROUPBOX, 0, 190, 2, 180, 62, {}},
        {u"ComboBox",
         u"",
         kPaperSize,
         kVisible | CBS_DROPDOWN | WS_VSCROLL,
         0,
         240,
         12,
         80,
         80,
         {}},
        check(kLandscape, u"LandScape", 325, 12),
        edit(kLength, 240, 28, 40, ES_NUMBER),
        spin(kLengthSpin, 280, 28),
        edit(kWidth, 240, 44, 40, ES_NUMBER),
        spin(kWidthSpin, 280, 44),
        {u"Button", u"Margin", -1, WS_VISIBLE | BS_GROUPBOX, 0, 5, 66, 180, 34, {}},
        edit(kMarginX, 50, 78, 30, ES_NUMBER),
        spin(kMarginXSpin, 80, 78),
        edit(kMarginY, 135, 78, 30, ES_NUMBER),
        spin(kMarginYSpin, 165, 78),
        {u"Button", u"Band", -1, WS_VISIBLE | BS_GROUPBOX, 0, 5, 102, 365, 90, {}},
        edit(kBandColumn, 60, 112, 80),
        check(kBandRect, u"BandRectDispFlag", 150, 112),
        {WC_LISTVIEWW, u"", kBandList, kList, 0, 10, 128, 230, 60, {}},
        edit(kBandId, 300, 128, 65),
        edit(kValue1, 300, 142, 65),
        edit(kValue2, 300, 156, 65),
        button(kBandAdd, u"Add", 250, 172),
        button(kBandModify, u"Modify", 290, 172),
        button(kBandDelete, u"Delete", 330, 172),
        {u"Button", u"Format", -1, WS_VISIBLE | BS_GROUPBOX, 0, 5, 194, 365, 60, {}},
        {u"Edit",
         u"",
         kFormat,
         kVisible | WS_BORDER | ES_MULTILINE | ES_WANTRETURN | WS_VSCROLL | WS_HSCROLL,
         0,
         10,
         204,
         310,
         46,
         {}},
        button(kDesigner, u"RLD...", 330, 204),
        {u"Button", u"Data", -1, WS_VISIBLE | BS_GROUPBOX, 0, 5, 256, 365, 30, {}},
        {u"ComboBox",
         u"",
         kMasterDataId,
         kVisible | CBS_DROPDOWN | CBS_SORT | WS_VSCROLL,
         0,
         70,
         266,
         100,
         80,
         {}},
        {u"ComboBox",
         u"",
         kDetailDataId,
         kVisible | CBS_DROPDOWN | CBS_SORT | WS_VSCROLL,
         0,
         250,
         266,
         100,
         80,
         {}},
        {u"Button", u"SuppressColumns", -1, WS_VISIBLE | BS_GROUPBOX, 0, 5, 288, 365, 70, {}},
        {WC_LISTVIEWW, u"", kSuppressList, kList, 0, 10, 298, 230, 56, {}},
        edit(kIndex, 300, 298, 55, ES_NUMBER),
        spin(kIndexSpin, 355, 298),
        check(kPageSkip, u"PageSkip", 250, 312),
        edit(kColumnId, 300, 326, 65),
        button(kSuppressAdd, u"Add", 250, 341),
        button(kSuppressModify, u"Modify", 290, 341),
        button(kSuppressDelete, u"Delete", 330, 341),
        {u"Button", u"Background", -1, WS_VISIBLE | BS_GROUPBOX, 0, 5, 360, 365, 66, {}},
        {u"Button",
         u"Image",
         kImage,
         kVisible | WS_GROUP | BS_AUTORADIOBUTTON,
         0,
         10,
         370,
         40,
         10,
         {}},
        {u"Button", u"Text", kText, kVisible | BS_AUTORADIOBUTTON, 0, 55, 370, 40, 10, {}},
        {u"ComboBox",
         u"",
         kPosition,
         kVisible | CBS_DROPDOWNLIST | WS_VSCROLL,
         0,
         130,
         370,
         80,
         80,
         {}},
        edit(kSrc, 250, 370, 115),
        edit(kFontName, 40, 388, 80, ES_READONLY),
        edit(kFontSize, 160, 388, 30, ES_NUMBER | ES_READONLY),
        edit(kColour, 230, 388, 50, ES_READONLY),
        {u"Static", u"", kSwatch, WS_VISIBLE | SS_NOTIFY | WS_BORDER, 0, 285, 388, 12, 12, {}},
        hidden(kBandSelectionText),
        hidden(kSuppressText),
        hidden(report_page::kBackgroundText),
    };
    return t;
  }();
  return page;
}

void CLuReportUPropPage::SetSpin(int spin, int low, int high, int pos) {
  HWND control = Item(spin);
  SendMessageW(control, UDM_SETRANGE32, static_cast<WPARAM>(low), static_cast<LPARAM>(high));
  SendMessageW(control, UDM_SETPOS32, 0, static_cast<LPARAM>(pos));
}

void CLuReportUPropPage::OnInitDialog() {
  const std::pair<int, int> buddies[] = {{kLengthSpin, kLength},
                                         {kWidthSpin, kWidth},
                                         {kMarginXSpin, kMarginX},
                                         {kMarginYSpin, kMarginY},
                                         {kIndexSpin, kIndex}};
  for (auto [spin, field] : buddies) {
    SendMessageW(Item(spin), UDM_SETBUDDY, reinterpret_cast<WPARAM>(Item(field)), 0);
  }
  for (int id : {kBandSelectionText, kSuppressText, report_page::kBackgroundText, kFormat}) {
    SendMessageW(Item(id), EM_LIMITTEXT, 0, 0);
  }
  HWND bands = Item(kBandList);
  SendMessageW(bands, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, kListStyles);
  plat::win::ListViewAddColumn(bands, u"Band ID", 100);
  plat::win::ListViewAddColumn(bands, u"Value1", 65);
  plat::win::ListViewAddColumn(bands, u"Value2", 65);
  HWND suppress = Item(kSuppressList);
  SendMessageW(suppress, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, kListStyles);
  plat::win::ListViewAddColumn(suppress, u"Index", 50);
  plat::win::ListViewAddColumn(suppress, u"Page Skip", 70);
  plat::win::ListViewAddColumn(suppress, u"Column ID", 100);

  ClearCombo(kZoom);
  for (const Zoom& zoom : kZooms) AddComboItem(kZoom, zoom.text);
  SelectCombo(kZoom, 0);
  ClearCombo(kPaperSize);
  for (size_t i = 0; i < PaperTable().size(); ++i)
    AddComboItem(kPaperSize, GetPaperSizeName(static_cast<int>(i)));
  SelectCombo(kPaperSize, 0);
  PaperStep();
  FillCombo(kPosition, kPositions);

  // The datasets of the page being designed.
  CComPtr<IOleClientSite> site;
  for (auto& object : Objects()) {
    if (CComPtr<IOleClientSite> s = ClientSiteOf(object)) site = s;
  }
  plat::web::ClientSite* page_site = plat::web::ClientSite::FromSite(site);
  if (plat::web::Document* document = page_site ? page_site->GetDocument() : nullptr) {
    datasets_.clear();
    for (size_t i = 0; i < document->ElementCount(); ++i) {
      plat::web::Element* element = document->Item(i);
      CComPtr<IDataSetU> dataset = element ? ComQuery<IDataSetU>(element->Object()) : nullptr;
      if (!dataset || element->Id().empty()) continue;
      CComBSTR data_id;
      dataset->get_DataID(&data_id);
      datasets_.push_back({element->Id(), std::u16string(data_id.view())});
    }
  }
  ClearCombo(kMasterDataId);
  ClearCombo(kDetailDataId);
  for (const DataSetRef& ref : datasets_) {
    AddComboItem(kMasterDataId, ref.id);
    AddComboItem(kDetailDataId, ref.id);
  }

  LoadProperties(-1);
  CheckRadioButton(Dialog(), kImage, kText, kImage);
  band_selected_ = suppress_selected_ = -1;
  if (std::u16string text = Text(kBandSelectionText); !text.empty())
    bands_ = ParseBandSelectionText(text);
  ShowBands();
  if (std::u16string text = Text(kSuppressText); !text.empty()) {
    suppress_rows_ = SuppressRows(ParseSuppressColumnsText(text));
  }
  ShowSuppressRows();
  if (std::u16string text = Text(report_page::kBackgroundText); !text.empty())
    ShowBackground(ParseBackgroundText(text));
}

void CLuReportUPropPage::LoadProperties(DISPID id) {
  if (Objects().empty() || !Dialog()) return;
  CComPtr<IReportU> report = ComQuery<IReportU>(Objects()[0]);
  if (!report) return;
  auto text = [&](DISPID want, HRESULT (IReportU::*get)(BSTR*), int control) {
    if (id != -1 && id != want) return;
    CComBSTR value;
    (report.get()->*get)(&value);
    SetText(control, value.view());
  };
  auto flag = [&](DISPID want) {
    for (const Flag& f : kFlags) {
      if (f.dispid != want || (id != -1 && id != want)) continue;
      VARIANT_BOOL value = VARIANT_FALSE;
      (report.get()->*f.get)(&value);
      SetChecked(f.id, value != VARIANT_FALSE);
    }
  };
  paper_name_known_ = false;
  text(1, &IReportU::get_Format, kFormat);
  text(3, &IReportU::get_DetailDataID, kDetailDataId);
  text(4, &IReportU::get_MasterDataID, kMasterDataId);
  flag(5);
  flag(6);
  if (id == -1 || id == 7) {
    CComBSTR value;
    report->get_PaperSize(&value);
    paper_name_read_ = std::u16string(value.view());
    paper_name_known_ = true;
    SetText(kPaperSize, paper_name_read_);
    PaperStep(&paper_name_read_);
  }
  text(8, &IReportU::get_SuppressColumns, kSuppressText);
  flag(9);
  if (id == -1 || id == 12) {
    SHORT value = 0;
    report->get_MargineX(&value);
    SetSpin(kMarginXSpin, 0, 999, value);
  }
  if (id == -1 || id == 13) {
    SHORT value = 0;
    report->get_MargineY(&value);
    SetSpin(kMarginYSpin, 0, 9999, value);
  }
  const bool user = paper_name_known_ && support::EqualNoCaseAscii(paper_name_read_, u"User");
  if (id == -1 || id == 14) {
    report->get_PaperWidth(&kept_width_);
    SetSpin(kWidthSpin, 0, looked_up_width_ < 0 ? 0 : looked_up_width_,
            !user && kept_width_ == 0 ? looked_up_width_ : kept_width_);
  }
  if (id == -1 || id == 15) {
    report->get_PaperLength(&kept_length_);
    SetSpin(kLengthSpin, 0, looked_up_length_ < 0 ? 0 : looked_up_length_,
            !user && kept_length_ == 0 ? looked_up_length_ : kept_length_);
  }
  text(17, &IReportU::get_BandColumn, kBandColumn);
  text(18, &IReportU::get_BandSelection, kBandSelectionText);
  flag(19);
  flag(20);
  if (id == -1 || id == 21) {
    LONG zoom = 0;
    report->get_PreviewZoom(&zoom);
    int entry = -1;
    for (size_t i = 0; i < std::size(kZooms); ++i) {
      if (kZooms[i].value == zoom) entry = static_cast<int>(i);
    }
    SelectCombo(kZoom, entry);
  }
  text(22, &IReportU::get_Background, report_page::kBackgroundText);
  flag(25);
}

void CLuReportUPropPage::OnObjectChanged(DISPID id) {
  LoadProperties(id);
  SetDirty(false);
}

void CLuReportUPropPage::PaperStep(const std::u16string* loaded_name) {
  // The selected entry's name; with none (a typed or loaded name), the box's text.
  const int index = ComboSelection(kPaperSize);
  std::u16string name = loaded_name  ? *loaded_name
                        : index >= 0 ? GetPaperSizeName(index)
                                     : Text(kPaperSize);
  LONG width = 0, length = 0;
  LookupPaperSize(name, &width, &length);
  looked_up_width_ = width;
  looked_up_length_ = length;
  const int max_width = width < 0 ? 0 : static_cast<int>(width);
  const int max_length = length < 0 ? 0 : static_cast<int>(length);
  const bool user = support::EqualNoCaseAscii(name, u"User");
  int width_pos = kept_width_, length_pos = kept_length_;
  if (user) {
    width_pos = length_pos = 9999;
  } else if (kept_width_ <= 0 && kept_length_ <= 0) {
    width_pos = max_width;
    length_pos = max_length;
  }
  SetSpin(kWidthSpin, 0, max_width, width_pos);
  SetSpin(kMarginXSpin, 0, max_width,
          static_cast<int>(SendMessageW(Item(kMarginXSpin), UDM_GETPOS32, 0, 0)));
  SetSpin(kLengthSpin, 0, max_length, length_pos);
  SetSpin(kMarginYSpin, 0, max_length,
          static_cast<int>(SendMessageW(Item(kMarginYSpin), UDM_GETPOS32, 0, 0)));
  SetDirty(true);
}

void CLuReportUPropPage::OnCommand(int id, WORD code) {
  if (id != kColumnId && id != kSrc && !(code == EN_CHANGE || code == EN_UPDATE)) pick_field_ = 0;
  if (id == kColumnId || id == kSrc) pick_field_ = id;
  switch (id) {
    case kImagSync:
    case kPrintSetup:
    case kNullRecord:
    case kDisablePrint:
    case kLandscape:
    case kBandRect:
      if (code == BN_CLICKED) SetDirty(true);
      return;
    case kZoom:
    case kMasterDataId:
    case kDetailDataId:
      if (code == CBN_SELCHANGE || code == CBN_EDITCHANGE) SetDirty(true);
      return;
    case kPaperSize:
      if (code == CBN_SELCHANGE || code == CBN_EDITCHANGE) PaperStep();
      return;
    case kLength:
    case kWidth:
    case kMarginX:
    case kMarginY:
    case kBandColumn:
    case kFormat:
    case kBandSelectionText:
    case kSuppressText:
    case report_page::kBackgroundText:
      if (code == EN_CHANGE) SetDirty(true);
      return;
    case kBandAdd:
    case kBandModify:
    case kBandDelete:
      if (code == BN_CLICKED) BandCommand(id);
      return;
    case kSuppressAdd:
    case kSuppressModify:
    case kSuppressDelete:
      if (code == BN_CLICKED) SuppressCommand(id);
      return;
    case kImage:
    case kText:
      if (code == BN_CLICKED) RebuildBackground();
      return;
    case kPosition:
      if (code == CBN_SELCHANGE || code == CBN_EDITCHANGE) RebuildBackground();
      return;
    case kSrc:
    case kFontName:
    case kFontSize:
    case kColour:
      if (code == EN_CHANGE) RebuildBackground();
      return;
    case kSwatch:
      if (code == STN_CLICKED) ChooseSwatchColour();
      return;
    case kDesigner:
      if (code == BN_CLICKED) StartDesigner();
      return;
    default:
      return;
  }
}

void CLuReportUPropPage::OnNotify(const NMHDR& header) {
  if (header.code != NM_CLICK) return;
  const int row = reinterpret_cast<const NMITEMACTIVATE&>(header).iItem;
  if (row < 0) {
    band_selected_ = suppress_selected_ = -1;  // a click beside the rows clears both
    return;
  }
  if (header.idFrom == static_cast<UINT_PTR>(kBandList) &&
      static_cast<size_t>(row) < bands_.size()) {
    band_selected_ = row;
    SetText(kBandId, bands_[static_cast<size_t>(row)].band_id);
    SetText(kValue1, bands_[static_cast<size_t>(row)].value1);
    SetText(kValue2, bands_[static_cast<size_t>(row)].value2);
  } else if (header.idFrom == static_cast<UINT_PTR>(kSuppressList) &&
             static_cast<size_t>(row) < suppress_rows_.size()) {
    suppress_selected_ = row;
    int head = row;
    while (head > 0 && !IsHeadRow(suppress_rows_[static_cast<size_t>(head)])) --head;
    suppress_index_ = suppress_rows_[static_cast<size_t>(head)].index;
    SetText(kIndex, suppress_index_);
    SetChecked(kPageSkip, support::EqualNoCaseAscii(
                              suppress_rows_[static_cast<size_t>(row)].page_skip, u"TRUE"));
    SetText(kColumnId, suppress_rows_[static_cast<size_t>(row)].column);
  }
}

// ---- Band selection ----

void CLuReportUPropPage::ShowBands() {
  HWND list = Item(kBandList);
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  for (const CBandSelRow& row : bands_) {
    const std::u16string cells[] = {row.band_id, row.value1, row.value2};
    plat::win::ListViewInsertRow(list, -1, cells);
  }
}

void CLuReportUPropPage::BandCommand(int id) {
  CBandSelRow fields{Text(kBandId), Text(kValue1), Text(kValue2)};
  const bool have_row = band_selected_ >= 0 && static_cast<size_t>(band_selected_) < bands_.size();
  if (id == kBandAdd) {
    if (fields.band_id.empty() || fields.value1.empty()) return;
    bands_.push_back(std::move(fields));
  } else if (id == kBandModify) {
    if (!have_row) return;
    bands_[static_cast<size_t>(band_selected_)] = std::move(fields);
  } else {
    if (!have_row) return;
    bands_.erase(bands_.begin() + band_selected_);
  }
  ShowBands();
  SetText(kBandSelectionText, BuildBandSelectionText(bands_));
  band_selected_ = -1;
  SetDirty(true);
}

// ---- Suppress columns ----

void CLuReportUPropPage::ShowSuppressRows() {
  HWND list = Item(kSuppressList);
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  for (const SuppressRow& row : suppress_rows_) {
    const std::u16string cells[] = {row.index, row.page_skip, row.column};
    plat::win::ListViewInsertRow(list, -1, cells);
  }
}

void CLuReportUPropPage::SuppressCommand(int id) {
  const std::u16string index = Text(kIndex), column = Text(kColumnId);
  const bool have_row =
      suppress_selected_ >= 0 && static_cast<size_t>(suppress_selected_) < suppress_rows_.size();
  if (id == kSuppressAdd) {
    if (index.empty() || column.empty()) return;
    // The records as the rows hold them.
    std::vector<CSuppressRecord> records;
    for (const SuppressRow& row : suppress_rows_) {
      if (IsHeadRow(row) || records.empty()) {
        records.push_back({row.index, support::EqualNoCaseAscii(row.page_skip, u"TRUE"), {}});
      }
      records.back().columns.push_back(row.column);
    }
    bool found = false;
    for (CSuppressRecord& record : records) {
      if (support::EqualNoCaseAscii(record.index, index)) {
        record.columns.push_back(column);
        found = true;
        break;
      }
    }
    if (!found) records.push_back({index, Checked(kPageSkip), {column}});
    suppress_rows_ = SuppressRows(records);
  } else if (id == kSuppressModify) {
    if (!have_row || index.empty()) return;
    if (support::EqualNoCaseAscii(index, suppress_index_)) {
      if (column.empty()) return;
      suppress_rows_[static_cast<size_t>(suppress_selected_)].column = column;
      ShowSuppressRows();
      SetText(kSuppressText, BuildSuppressColumnsText(suppress_rows_));
    }
    suppress_selected_ = -1;
    return SetDirty(true);
  } else {
    if (!have_row) return;
    const size_t at = static_cast<size_t>(suppress_selected_);
    const bool head = IsHeadRow(suppress_rows_[at]);
    if (head && at + 1 < suppress_rows_.size() && !IsHeadRow(suppress_rows_[at + 1])) {
      // The record keeps its other columns, and its page skip mark with its index.
      suppress_rows_[at + 1].index = suppress_index_;
      suppress_rows_[at + 1].page_skip = suppress_rows_[at].page_skip;
    }
    suppress_rows_.erase(suppress_rows_.begin() + static_cast<ptrdiff_t>(at));
  }
  ShowSuppressRows();
  SetText(kSuppressText, BuildSuppressColumnsText(suppress_rows_));
  suppress_selected_ = -1;
  SetDirty(true);
}

// ---- Background ----

void CLuReportUPropPage::ShowBackground(const CBackgroundSpec& parts) {
  // With no type in the text the page keeps Image, as activation set it.
  const bool image = parts.image.value_or(true);
  CheckRadioButton(Dialog(), kImage, kText, image ? kImage : kText);
  int entry = -1;
  for (size_t i = 0; i < std::size(kPositions); ++i) {
    if (support::EqualNoCaseAscii(kPositions[i], parts.pos)) entry = static_cast<int>(i);
  }
  SelectCombo(kPosition, entry);
  SetText(kSrc, parts.src);
  SetText(kFontName, parts.font_name);
  SetText(kFontSize, parts.font_size);
  SetText(kColour, parts.color);
  swatch_colour_ = static_cast<COLORREF>(ParseColor(parts.color.c_str(), TRUE));
  InvalidateRect(Item(kSwatch), nullptr, TRUE);
  RebuildBackground();
}

void CLuReportUPropPage::RebuildBackground() {
  const bool image = Checked(kImage);
  SendMessageW(Item(kFontName), EM_SETREADONLY, image, 0);
  SendMessageW(Item(kFontSize), EM_SETREADONLY, image, 0);
  CBackgroundSpec parts;
  parts.image = image;
  const int pos = ComboSelection(kPosition);
  parts.pos = pos >= 0 ? ComboItem(kPosition, pos) : std::u16string();
  parts.src = Text(kSrc);
  parts.font_name = Text(kFontName);
  parts.font_size = Text(kFontSize);
  parts.color = Text(kColour);
  if (std::optional<std::u16string> text = BuildBackgroundText(parts))
    SetText(report_page::kBackgroundText, *text);
}

void CLuReportUPropPage::ChooseSwatchColour() {
  CHOOSECOLORW choose;
  choose.hwndOwner = Dialog();
  choose.rgbResult = 0;
  choose.lpCustColors = CustomColours().data();
  choose.Flags = CC_FULLOPEN | CC_RGBINIT;
  if (!ChooseColorW(&choose)) return;
  swatch_colour_ = choose.rgbResult;
  SetText(kColour, ReportColourText(choose.rgbResult));  // rebuilds the background text
  InvalidateRect(Item(kSwatch), nullptr, TRUE);
}

HBRUSH CLuReportUPropPage::OnCtlColorStatic(HDC, HWND control) {
  if (GetDlgCtrlID(control) != kSwatch || swatch_colour_ == static_cast<COLORREF>(-1))
    return nullptr;
  return SwatchBrush(swatch_colour_);
}

// ---- The designer ----

void CLuReportUPropPage::StartDesigner() {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kDesignerKey, 0, nullptr, 0, KEY_READ, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    return;
  }
  // The location is read whole, whatever its length.
  DWORD type = 0, size = 0;
  std::u16string location;
  if (RegQueryValueExW(key, u"Location", nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      type == REG_SZ && size >= sizeof(char16_t)) {
    location.resize(size / sizeof(char16_t));
    if (RegQueryValueExW(key, u"Location", nullptr, &type, reinterpret_cast<BYTE*>(location.data()),
                         &size) != ERROR_SUCCESS) {
      location.clear();
    }
    while (!location.empty() && location.back() == 0) location.pop_back();
  }
  RegCloseKey(key);
  if (location.empty()) return;
  const std::string path = plat::text::FromUtf16(location, CP_UTF8);
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return;
  const std::string window = std::to_string(reinterpret_cast<uintptr_t>(Dialog()));
  pid_t pid = 0;
  std::string error;
  plat::StartProgram(path, {window}, &pid, &error);  // the start is not followed further
}

bool CLuReportUPropPage::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT*) {
  switch (message) {
    case WM_DESIGNER_CONNECT:
      designer_ = reinterpret_cast<HWND>(wParam);
      if (designer_) SendMessageW(designer_, WM_DESIGNER_CONNECTED, 0, 0);
      return true;
    case WM_DESIGNER_GETFORMAT: {
      // Only the designer that connected is answered.
      HWND target = reinterpret_cast<HWND>(wParam);
      if (!target || target != designer_) return true;
      std::u16string format = Text(kFormat);
      COPYDATASTRUCT data;
      data.cbData = static_cast<DWORD>((format.size() + 1) * sizeof(char16_t));
      data.lpData = format.data();
      SendMessageW(target, WM_COPYDATA, reinterpret_cast<WPARAM>(Dialog()),
                   reinterpret_cast<LPARAM>(&data));
      return true;
    }
    case WM_COPYDATA: {
      auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      if (!designer_ || reinterpret_cast<HWND>(wParam) != designer_ || !data || !data->lpData)
        return true;
      // The text ends at its NUL or at the end of the data, whichever comes first.
      const auto* text = static_cast<const char16_t*>(data->lpData);
      const size_t units = data->cbData / sizeof(char16_t);
      size_t length = 0;
      while (length < units && text[length]) ++length;
      SetText(kFormat, std::u16string_view(text, length));
      return true;
    }
    default:
      return false;
  }
}

HRESULT CLuReportUPropPage::OnRecord(const plat::win::DesignToolRecord& record) {
  auto* pick = dynamic_cast<const ReportPick*>(&record);
  if (!pick) return S_FALSE;
  if (pick_field_ == 0) return S_OK;
  const bool picked = pick->picked >= 0 && static_cast<size_t>(pick->picked) < pick->texts.size();
  const std::u16string text = picked ? pick->texts[static_cast<size_t>(pick->picked)] : u"";
  const int field = pick_field_;
  SetText(field, text);
  const int box = field == kColumnId ? kDetailDataId : kMasterDataId;
  if (text.empty()) return S_OK;
  for (const DataSetRef& ref : datasets_) {
    // Compared without case: the first dataset whose DataID holds the text.
    std::u16string lower_data_id = ref.data_id, lower_text = text;
    for (auto& c : lower_data_id) c = support::Fold(c);
    for (auto& c : lower_text) c = support::Fold(c);
    if (lower_data_id.find(lower_text) == std::u16string::npos) continue;
    for (int i = 0; i < ComboCount(box); ++i) {
      if (ComboItem(box, i) == ref.id) SelectCombo(box, i);
    }
    SetDirty(true);
    break;
  }
  return S_OK;
}

// ---- Apply ----

HRESULT CLuReportUPropPage::ApplyToObjects() {
  const int zoom = ComboSelection(kZoom);
  const LONG zoom_value = zoom >= 0 && static_cast<size_t>(zoom) < std::size(kZooms)
                              ? kZooms[zoom].value
                              : kDefaultZoom;
  for (auto& object : Objects()) {
    CComPtr<IReportU> report = ComQuery<IReportU>(object);
    if (!report) {
      ReportPutFailure(E_NOINTERFACE);
      return E_FAIL;
    }
    auto flag = [&](int id) { return Checked(id) ? VARIANT_TRUE : VARIANT_FALSE; };
    auto text = [&](int id) { return CComBSTR(Text(id).c_str()); };
    HRESULT hr = S_OK;
    hr = report->put_ImagSyncFlag(flag(kImagSync));
    if (SUCCEEDED(hr)) hr = report->put_PrintSetupDlgFlag(flag(kPrintSetup));
    if (SUCCEEDED(hr)) hr = report->put_NullRecordFlag(flag(kNullRecord));
    if (SUCCEEDED(hr)) hr = report->put_DisablePrintBtn(flag(kDisablePrint));
    if (SUCCEEDED(hr)) hr = report->put_PreviewZoom(zoom_value);
    if (SUCCEEDED(hr)) hr = report->put_PaperSize(text(kPaperSize));
    if (SUCCEEDED(hr)) hr = report->put_Landscape(flag(kLandscape));
    if (SUCCEEDED(hr)) hr = report->put_PaperLength(ReadShort(Text(kLength)));
    if (SUCCEEDED(hr)) hr = report->put_PaperWidth(ReadShort(Text(kWidth)));
    if (SUCCEEDED(hr)) hr = report->put_MargineX(ReadShort(Text(kMarginX)));
    if (SUCCEEDED(hr)) hr = report->put_MargineY(ReadShort(Text(kMarginY)));
    if (SUCCEEDED(hr)) hr = report->put_BandColumn(text(kBandColumn));
    if (SUCCEEDED(hr)) hr = report->put_BandRectDispFlag(flag(kBandRect));
    if (SUCCEEDED(hr)) hr = report->put_BandSelection(text(kBandSelectionText));
    // The datasets first, so that the new definition is read against them.
    if (SUCCEEDED(hr)) hr = report->put_MasterDataID(text(kMasterDataId));
    if (SUCCEEDED(hr)) hr = report->put_DetailDataID(text(kDetailDataId));
    if (SUCCEEDED(hr)) hr = report->put_Format(text(kFormat));
    if (SUCCEEDED(hr)) hr = report->put_SuppressColumns(text(kSuppressText));
    if (SUCCEEDED(hr)) hr = report->put_Background(text(report_page::kBackgroundText));
    if (FAILED(hr)) {
      ReportPutFailure(hr);
      return E_FAIL;
    }
  }
  return S_OK;
}
