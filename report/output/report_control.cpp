// The report control: registration, its properties with their put rules, errors and
// events, persistence, the page site, dataset binding and the start of every output.
#include "report/output/report_control.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <optional>

#include "common/control_version.h"
#include "common/msg_resource.h"
#include "common/wide_string.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/com/property_bag.h"
#include "platform/gdi/image_decode.h"
#include "platform/sys/message_loop.h"
#include "platform/sys/module_version.h"
#include "platform/sys/utf8.h"
#include "platform/web/container.h"
#include "platform/web/url.h"
#include "platform/win/input.h"

using plat::CComVariant;

namespace {

// The control's size on a page at design time, in pixels.
constexpr LONG kDesignSizePixels = 28;
constexpr SHORT kDefaultMargine = 50;

// Changed flags of the properties whose put marks them, in the order Save writes them.
enum Flag {
  kFormat,
  kDetailDataID,
  kMasterDataID,
  kBandRectDispFlag,
  kLandscape,
  kPaperSize,
  kSuppressColumns,
  kNullRecordFlag,
  kMargineX,
  kMargineY,
  kPaperWidth,
  kPaperLength,
  kBandColumn,
  kBandSelection,
  kImagSyncFlag,
  kPrintSetupDlgFlag,
  kPreviewZoom,
  kBackground,
  kAllowBandOversize,
  kDisablePrintBtn,
};

std::u16string_view View(BSTR value) { return plat::BstrView(value); }

HRESULT OutText(const std::u16string& text, BSTR* value) {
  if (!value) return E_POINTER;
  *value = plat::AllocBstr(text);
  return S_OK;
}
// A copy, or the out value left untouched for an empty text.
HRESULT OutTextOrUntouched(const std::u16string& text, BSTR* value) {
  if (!value) return E_POINTER;
  if (!text.empty()) *value = plat::AllocBstr(text);
  return S_OK;
}
HRESULT OutOptional(const std::optional<std::u16string>& text, BSTR* value) {
  if (!value) return E_POINTER;
  *value = text ? plat::AllocBstr(*text) : nullptr;
  return S_OK;
}
template <class T>
HRESULT Out(T stored, T* value) {
  if (!value) return E_POINTER;
  *value = stored;
  return S_OK;
}
HRESULT OutBool(LONG stored, VARIANT_BOOL* value) {
  if (!value) return E_POINTER;
  *value = stored ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

}  // namespace

HRESULT RegisterLuReportU() {
  plat::RegisterModule(kLuReportUModule);
  return plat::RegisterComClassOf<CLuReportU>(CLSID_LuReportU, kLuReportUProgID,
                                              u"Report.LuReportU", u"LuReportU Class");
}

std::span<const plat::ControlProperty> CLuReportU::PropertyMap() {
  using Kind = plat::ControlProperty::Kind;
  static const plat::ControlProperty kMap[] = {
      {u"_cx", 0, VT_UI4, Kind::kExtentX},
      {u"_cy", 0, VT_UI4, Kind::kExtentY},
      {u"Format", DISPID_Report_Format, VT_BSTR},
      {u"DetailDataID", DISPID_Report_DetailDataID, VT_BSTR},
      {u"MasterDataID", DISPID_Report_MasterDataID, VT_BSTR},
      {u"BandRectDispFlag", DISPID_Report_BandRectDispFlag, VT_BOOL},
      {u"Landscape", DISPID_Report_Landscape, VT_BOOL},
      {u"PaperSize", DISPID_Report_PaperSize, VT_BSTR},
      {u"SuppressColumns", DISPID_Report_SuppressColumns, VT_BSTR},
      {u"NullRecordFlag", DISPID_Report_NullRecordFlag, VT_BOOL},
      {u"MargineX", DISPID_Report_MargineX, VT_I2},
      {u"MargineY", DISPID_Report_MargineY, VT_I2},
      {u"PaperWidth", DISPID_Report_PaperWidth, VT_I2},
      {u"PaperLength", DISPID_Report_PaperLength, VT_I2},
      {u"BandColumn", DISPID_Report_BandColumn, VT_BSTR},
      {u"BandSelection", DISPID_Report_BandSelection, VT_BSTR},
      {u"ImagSyncFlag", DISPID_Report_ImagSyncFlag, VT_BOOL},
      {u"PrintSetupDlgFlag", DISPID_Report_PrintSetupDlgFlag, VT_BOOL},
      {u"PreviewZoom", DISPID_Report_PreviewZoom, VT_I4},
      {u"Background", DISPID_Report_Background, VT_BSTR},
      {u"AllowBandOversize", DISPID_Report_AllowBandOversize, VT_BOOL},
      {u"DisablePrintBtn", DISPID_Report_DisablePrintBtn, VT_BOOL},
      {u"EnglishUI", DISPID_Report_EnglishUI, VT_BOOL},
      {u"RecCount", DISPID_Report_RecCount, VT_I4},
      {u"PreviewOption", DISPID_Report_PreviewOption, VT_I4},
      {u"PrinterName", DISPID_Report_PrinterName, VT_BSTR},
      {u"FixPaperSize", DISPID_Report_FixPaperSize, VT_BOOL},
      {u"PreviewCaption", DISPID_Report_PreviewCaption, VT_BSTR},
      {u"Transparent", DISPID_Report_Transparent, VT_BOOL},
      {u"SaveToFileENV", DISPID_Report_SaveToFileENV, VT_BSTR},
      {u"SaveToFileShowButton", DISPID_Report_SaveToFileShowButton, VT_BOOL},
      {u"NumberOfCopy", DISPID_Report_NumberOfCopy, VT_I4},
      {u"EnableFontFace", DISPID_Report_EnableFontFace, VT_BOOL},
      {u"BandSizeCheckingMode", DISPID_Report_BandSizeCheckingMode, VT_BOOL},
      {u"UserPaperSPrint", DISPID_Report_UserPaperSPrint, VT_BOOL},
  };
  return kMap;
}

CLuReportU::CLuReportU() : event_point_(points_.Add<IDispatch>(DIID__IReportUEvents, this)) {
  SetExtentPixels(kDesignSizePixels, kDesignSizePixels);
  definition_.m_Main.m_MargineX = kDefaultMargine;
  definition_.m_Main.m_MargineY = kDefaultMargine;
}

CLuReportU::~CLuReportU() {
  progress_.Close();
  // Running downloads tell this control nothing more.
  for (auto& download : downloads_) {
    if (!download) continue;
    download->Detach();
    download->Abort();
  }
  downloads_.clear();
  renderer_.reset();
  definition_.ClearFormat();
  event_point_->sinks().UnadviseAll();
}

// ---- Errors ----

void CLuReportU::ReportError(LONG id, std::optional<std::u16string_view> detail) {
  error_code_ = id;
  LONG code_page = 1252;
  GetMessageCodePage(site_, &code_page);
  static const CMsgResource messages;
  std::u16string text = ControlErrorText(messages, "REPT", id, static_cast<UINT>(code_page));
  if (detail) {
    text += u'\n';
    text += *detail;
  }
  // The whole message stays within the error buffer of the controls: the detail is cut to
  // the room the prefix and the message left.
  if (text.size() > static_cast<size_t>(kErrorTextLimit - 1)) text.resize(kErrorTextLimit - 1);
  error_msg_ = std::move(text);
  plat::FireDispatchEvent(event_point_->sinks(), DISPID_ReportEvent_OnError, {});
}

bool CLuReportU::RefuseWhileBusy() {
  if (!Busy()) return false;
  ReportError(kErrReportBusy, std::nullopt);
  return true;
}

HRESULT CLuReportU::get_ErrorCode(LONG* value) { return Out(error_code_, value); }

HRESULT CLuReportU::get_ErrorMsg(BSTR* value) { return OutOptional(error_msg_, value); }

// ---- The definition and its datasets ----

HRESULT CLuReportU::get_Format(BSTR* value) { return OutText(format_, value); }

HRESULT CLuReportU::put_Format(BSTR value) {
  if (RefuseWhileBusy()) return S_OK;
  format_ = View(value);
  if (!format_.empty()) Changed(kFormat);
  if (!loading_) ParseFormat();
  return S_OK;
}

HRESULT CLuReportU::PutDataId(BSTR value, std::u16string* stored, int flag) {
  if (RefuseWhileBusy()) return S_OK;
  const std::u16string id(View(value));
  if (!id.empty()) Changed(flag);
  if (StrICmpW(id.c_str(), stored->c_str()) == 0) return S_OK;
  *stored = id;
  definition_.BindDataSets();  // the result is not the put's concern
  return S_OK;
}

HRESULT CLuReportU::get_DetailDataID(BSTR* value) {
  return OutTextOrUntouched(definition_.m_Main.DetailDataID, value);
}
HRESULT CLuReportU::put_DetailDataID(BSTR value) {
  return PutDataId(value, &definition_.m_Main.DetailDataID, kDetailDataID);
}
HRESULT CLuReportU::get_MasterDataID(BSTR* value) {
  return OutTextOrUntouched(definition_.m_Main.MasterDataID, value);
}
HRESULT CLuReportU::put_MasterDataID(BSTR value) {
  return PutDataId(value, &definition_.m_Main.MasterDataID, kMasterDataID);
}

HRESULT CLuReportU::get_SuppressColumns(BSTR* value) {
  return OutText(definition_.m_Main.m_SuppressColumns, value);
}
HRESULT CLuReportU::put_SuppressColumns(BSTR value) {
  definition_.m_Main.m_SuppressColumns = View(value);
  if (!definition_.m_Main.m_SuppressColumns.empty()) Changed(kSuppressColumns);
  definition_.m_Main.ParseSuppressColumns();
  return S_OK;
}

HRESULT CLuReportU::get_BandColumn(BSTR* value) {
  return OutText(definition_.m_Main.m_BandColumn, value);
}
HRESULT CLuReportU::put_BandColumn(BSTR value) {
  definition_.m_Main.m_BandColumn = View(value);
  if (definition_.m_Main.m_BandColumn != u"band") Changed(kBandColumn);
  return S_OK;
}

HRESULT CLuReportU::get_BandSelection(BSTR* value) {
  return OutText(definition_.m_Main.m_BandSelection, value);
}
HRESULT CLuReportU::put_BandSelection(BSTR value) {
  definition_.m_Main.m_BandSelection = View(value);
  if (!definition_.m_Main.m_BandSelection.empty()) Changed(kBandSelection);
  definition_.m_Main.ParseBandSelection();
  return S_OK;
}

HRESULT CLuReportU::get_NullRecordFlag(VARIANT_BOOL* value) {
  return OutBool(definition_.m_Main.m_NullRecFlag, value);
}
HRESULT CLuReportU::put_NullRecordFlag(VARIANT_BOOL value) {
  if (value) Changed(kNullRecordFlag);
  definition_.m_Main.m_NullRecFlag = value ? 1 : 0;
  return S_OK;
}

// ---- Paper and margins ----

HRESULT CLuReportU::get_Landscape(VARIANT_BOOL* value) { return Out(landscape_, value); }
HRESULT CLuReportU::put_Landscape(VARIANT_BOOL value) {
  if (value != VARIANT_TRUE) Changed(kLandscape);
  landscape_ = value ? VARIANT_TRUE : VARIANT_FALSE;
  definition_.m_Main.SetLandscape(value != 0);
  return S_OK;
}

HRESULT CLuReportU::get_PaperSize(BSTR* value) { return OutTextOrUntouched(paper_size_, value); }
HRESULT CLuReportU::put_PaperSize(BSTR value) {
  paper_size_ = View(value);
  if (!paper_size_.empty()) Changed(kPaperSize);
  definition_.m_Main.SetPaperSizeName(paper_size_);
  return S_OK;
}

HRESULT CLuReportU::get_MargineX(SHORT* value) {
  return Out(static_cast<SHORT>(definition_.m_Main.m_MargineX), value);
}
HRESULT CLuReportU::put_MargineX(SHORT value) {
  if (value != kDefaultMargine) Changed(kMargineX);
  definition_.m_Main.m_MargineX = value;
  return S_OK;
}
HRESULT CLuReportU::get_MargineY(SHORT* value) {
  return Out(static_cast<SHORT>(definition_.m_Main.m_MargineY), value);
}
HRESULT CLuReportU::put_MargineY(SHORT value) {
  if (value != kDefaultMargine) Changed(kMargineY);
  definition_.m_Main.m_MargineY = value;
  return S_OK;
}

HRESULT CLuReportU::get_PaperWidth(SHORT* value) {
  return Out(static_cast<SHORT>(definition_.m_Main.GetPaperWidth()), value);
}
HRESULT CLuReportU::put_PaperWidth(SHORT value) {
  Changed(kPaperWidth);
  definition_.m_Main.SetPaperWidth(value);
  return S_OK;
}
HRESULT CLuReportU::get_PaperLength(SHORT* value) {
  return Out(static_cast<SHORT>(definition_.m_Main.GetPaperLength()), value);
}
HRESULT CLuReportU::put_PaperLength(SHORT value) {
  Changed(kPaperLength);
  definition_.m_Main.SetPaperLength(value);
  return S_OK;
}

// ---- Output settings ----

HRESULT CLuReportU::get_BandRectDispFlag(VARIANT_BOOL* value) {
  return OutBool(band_rect_disp_flag_, value);
}
HRESULT CLuReportU::put_BandRectDispFlag(VARIANT_BOOL value) {
  if (value) Changed(kBandRectDispFlag);
  band_rect_disp_flag_ = value ? 1 : 0;
  return S_OK;
}
HRESULT CLuReportU::get_ImagSyncFlag(VARIANT_BOOL* value) { return Out(image_sync_flag_, value); }
HRESULT CLuReportU::put_ImagSyncFlag(VARIANT_BOOL value) {
  if (value) Changed(kImagSyncFlag);
  image_sync_flag_ = value;
  return S_OK;
}
HRESULT CLuReportU::get_PrintSetupDlgFlag(VARIANT_BOOL* value) {
  return OutBool(print_setup_dlg_flag_ == 1, value);
}
HRESULT CLuReportU::put_PrintSetupDlgFlag(VARIANT_BOOL value) {
  if (value) Changed(kPrintSetupDlgFlag);
  print_setup_dlg_flag_ = value == VARIANT_TRUE ? 1 : 0;
  return S_OK;
}
HRESULT CLuReportU::get_PreviewZoom(LONG* value) { return Out(preview_zoom_, value); }
HRESULT CLuReportU::put_PreviewZoom(LONG value) {
  Changed(kPreviewZoom);
  preview_zoom_ = value;
  return S_OK;
}
HRESULT CLuReportU::get_Background(BSTR* value) { return OutText(background_, value); }
HRESULT CLuReportU::put_Background(BSTR value) {
  background_ = View(value);
  background_settings_.Parse(background_);
  if (!background_.empty()) Changed(kBackground);
  return S_OK;
}
HRESULT CLuReportU::get_Version(BSTR* value) {
  if (!value) return E_POINTER;
  // Without version information the out value stays as the caller gave it.
  BSTR version = nullptr;
  if (SUCCEEDED(GetControlVersion(kLuReportUModule, &version)) && version) *value = version;
  return S_OK;
}
HRESULT CLuReportU::get_AllowBandOversize(VARIANT_BOOL* value) {
  return Out(allow_band_oversize_, value);
}
HRESULT CLuReportU::put_AllowBandOversize(VARIANT_BOOL value) {
  if (value) Changed(kAllowBandOversize);
  allow_band_oversize_ = value;
  return S_OK;
}
HRESULT CLuReportU::get_DisablePrintBtn(VARIANT_BOOL* value) {
  return Out(disable_print_btn_, value);
}
HRESULT CLuReportU::put_DisablePrintBtn(VARIANT_BOOL value) {
  if (value) Changed(kDisablePrintBtn);
  disable_print_btn_ = value;
  return S_OK;
}
HRESULT CLuReportU::get_EnglishUI(VARIANT_BOOL* value) { return Out(english_ui_, value); }
HRESULT CLuReportU::put_EnglishUI(VARIANT_BOOL value) {
  english_ui_ = value;
  return S_OK;
}
HRESULT CLuReportU::get_RecCount(LONG* value) { return Out(rec_count_, value); }
HRESULT CLuReportU::put_RecCount(LONG value) {
  if (value >= 1) rec_count_ = value;
  return S_OK;
}
HRESULT CLuReportU::get_PreviewOption(LONG* value) { return Out(preview_option_, value); }
HRESULT CLuReportU::put_PreviewOption(LONG value) {
  if (value >= 1) preview_option_ = value;
  return S_OK;
}
HRESULT CLuReportU::get_PrinterName(BSTR* value) { return OutOptional(printer_name_, value); }
HRESULT CLuReportU::put_PrinterName(BSTR value) {
  printer_name_ = value ? std::optional<std::u16string>(View(value)) : std::nullopt;
  return S_OK;
}
HRESULT CLuReportU::get_FixPaperSize(VARIANT_BOOL* value) { return Out(fix_paper_size_, value); }
HRESULT CLuReportU::put_FixPaperSize(VARIANT_BOOL value) {
  fix_paper_size_ = value;
  return S_OK;
}
HRESULT CLuReportU::get_PrintMargine(VARIANT_BOOL* value) { return OutBool(print_margine_, value); }
HRESULT CLuReportU::put_PrintMargine(VARIANT_BOOL value) {
  print_margine_ = value == VARIANT_TRUE ? 1 : 0;
  return S_OK;
}
HRESULT CLuReportU::get_PreviewCaption(BSTR* value) { return OutOptional(preview_caption_, value); }
HRESULT CLuReportU::put_PreviewCaption(BSTR value) {
  preview_caption_ = value ? std::optional<std::u16string>(View(value)) : std::nullopt;
  return S_OK;
}
HRESULT CLuReportU::get_Transparent(VARIANT_BOOL* value) { return Out(transparent_, value); }
HRESULT CLuReportU::put_Transparent(VARIANT_BOOL value) {
  transparent_ = value;
  return S_OK;
}
HRESULT CLuReportU::get_SaveToFileENV(BSTR* value) { return OutOptional(save_to_file_env_, value); }
HRESULT CLuReportU::put_SaveToFileENV(BSTR value) {
  save_to_file_env_ = value ? std::optional<std::u16string>(View(value)) : std::nullopt;
  return S_OK;
}
HRESULT CLuReportU::get_SaveToFileShowButton(VARIANT_BOOL* value) {
  return Out(save_to_file_show_button_, value);
}
HRESULT CLuReportU::put_SaveToFileShowButton(VARIANT_BOOL value) {
  save_to_file_show_button_ = value;
  return S_OK;
}
HRESULT CLuReportU::get_NumberOfCopy(LONG* value) { return Out(number_of_copy_, value); }
HRESULT CLuReportU::put_NumberOfCopy(LONG value) {
  number_of_copy_ = std::max<LONG>(value, 1);
  return S_OK;
}
HRESULT CLuReportU::get_EnableFontFace(VARIANT_BOOL* value) {
  return Out(enable_font_face_, value);
}
HRESULT CLuReportU::put_EnableFontFace(VARIANT_BOOL value) {
  enable_font_face_ = value;
  return S_OK;
}
HRESULT CLuReportU::get_BandSizeCheckingMode(VARIANT_BOOL* value) {
  return OutBool(band_size_checking_mode_, value);
}
HRESULT CLuReportU::put_BandSizeCheckingMode(VARIANT_BOOL value) {
  band_size_checking_mode_ = value == VARIANT_TRUE ? 1 : 0;
  return S_OK;
}
HRESULT CLuReportU::get_UserPaperSPrint(VARIANT_BOOL* value) {
  return Out(user_paper_s_print_, value);
}
HRESULT CLuReportU::put_UserPaperSPrint(VARIANT_BOOL value) {
  user_paper_s_print_ = value;
  return S_OK;
}

// ---- Outputs ----

bool CLuReportU::ReadyForOutput(bool consult_usable) {
  if (RefuseWhileBusy()) return false;
  // A definition whose datasets or layout failed is bound and parsed once more: its
  // datasets may have come onto the page since. A second failure reports its error.
  if (consult_usable && !Usable() && !ParseFormat()) return false;
  if (definition_.m_Items.GetCount() == 0) {
    ReportError(kErrNoItems, std::nullopt);
    return false;
  }
  return true;
}

CRepOutputOptions CLuReportU::OutputOptions() const {
  CRepOutputOptions o;
  o.rec_count = rec_count_;
  o.fix_paper_size = fix_paper_size_ != VARIANT_FALSE;
  o.print_margine = print_margine_ != 0;
  o.print_setup_dlg = print_setup_dlg_flag_;
  o.oversize = allow_band_oversize_ == VARIANT_TRUE;
  o.transparent = transparent_ != VARIANT_FALSE;
  o.user_paper_print = user_paper_s_print_ != VARIANT_FALSE;
  o.enable_font_face = enable_font_face_ != VARIANT_FALSE;
  o.printer_name = printer_name_.value_or(u"");
  o.background = &background_settings_;
  return o;
}

int CLuReportU::StartOutput(Output kind, LONG* pages) {
  renderer_.reset();
  pending_ = kind;
  images_.RemoveAll();
  renderer_ =
      std::make_unique<CQuarnRep>(definition_.m_Main, definition_.m_Items, definition_.m_Bands,
                                  definition_.m_RepInfoArray, &images_, OutputOptions());
  renderer_->SetLayoutFlag(band_size_checking_mode_);
  if (!renderer_->PrepareData(band_rect_disp_flag_)) return 0;
  renderer_->copies = number_of_copy_;
  LONG count = 0;
  const int ok = renderer_->Paginate(&count);
  if (pages) *pages = ok ? count : 0;
  // Printing and saving go on once the pictures are here (RequestImages); the other outputs
  // end once their pages are counted until their writers exist.
  if (!ok || kind == Output::kNone) pending_ = Output::kNone;
  return ok;
}

namespace {

// How long the RTF export waits for its pictures (each download has its own time-out too).
constexpr auto kRtfPictureWait = std::chrono::minutes(10);

// Bind flags of the picture downloads beside BINDF_DIRECT_READ: from the cache when the
// network fails, as a file (ImagSyncFlag off).
constexpr DWORD kBindCacheIfNetFails = 0x00080000 | 0x00000040;

bool StartsWith(std::u16string_view text, std::u16string_view head) {
  return text.size() >= head.size() &&
         StrNICmpW(std::u16string(text.substr(0, head.size())).c_str(),
                   std::u16string(head).c_str(), static_cast<int>(head.size())) == 0;
}

}  // namespace

int CLuReportU::RequestImages() {
  image_failures_.clear();
  const int count = images_.GetCount();
  if (count == 0) {
    OnImagesReady();
    return 1;
  }
  // Sources all on the web go the worker way; one of any other kind (a file, a relative
  // path, a page object) sends them all the per-picture way.
  bool web_only = true;
  for (int i = 0; i < count && web_only; ++i)
    web_only = StartsWith(images_.GetAt(i), u"http") || StartsWith(images_.GetAt(i), u"ftp");
  if (web_only) {
    FetchImagesOnWorker();
    return 1;
  }
  plat::web::Document* document = site_ ? site_->GetDocument() : nullptr;
  const std::u16string page = document ? document->Url() : std::u16string();
  // A page that is not itself local reads no local file into a report; a page without a URL
  // is the user's own.
  const bool local_page = page.empty() || StartsWith(page, u"file:");
  // The RTF export binds synchronously: its pictures are there before the pages are recorded.
  DWORD flags = BINDF_DIRECT_READ;
  if (pending_ != Output::kRtf) flags |= BINDF_ASYNCHRONOUS | BINDF_ASYNCSTORAGE;
  flags |= image_sync_flag_ ? (BINDF_PRAGMA_NO_CACHE | BINDF_NOWRITECACHE | BINDF_GETNEWESTVERSION)
                            : kBindCacheIfNetFails;
  downloads_.assign(static_cast<size_t>(count), {});
  download_urls_.assign(static_cast<size_t>(count), {});
  pending_images_ = 0;
  ++busy_;  // until the output has gone on
  int expected = 0;
  for (int i = 0; i < count; ++i)
    if (!images_.GetAt(i).empty() && images_.GetAt(i)[0] != u'@') ++expected;
  LONG code_page = 0;
  GetMessageCodePage(site_, &code_page);
  progress_.Show(GetActiveWindow(), static_cast<UINT>(code_page), [this] { CancelImages(); });
  starting_downloads_ = true;
  // A relative source resolves against the page, as the page's own relative URLs do; a page
  // without a URL (the user's own) takes the current folder.
  std::u16string base = page;
  if (base.empty()) {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) base = plat::utf8::ToUtf16(plat::web::FileUrl(cwd)) + u"/";
  }
  for (int i = 0; i < count; ++i) {
    const std::u16string source = images_.GetAt(i);
    if (source.empty() || source[0] == u'@') continue;
    std::u16string url = source;
    const bool drive = source.size() > 1 && source[1] == u':';
    if (source[0] == u'/') {
      url = u"file://" + source;
    } else if (!drive && !plat::web::HasScheme(source)) {
      url = plat::web::CombineUrl(base, source);
    }
    const bool local = StartsWith(url, u"file:") || drive;
    download_urls_[static_cast<size_t>(i)] = url;
    ++pending_images_;
    if (local && !local_page) {
      // Refused unread: the entry ends without bytes.
      images_.Complete(i);
      --pending_images_;
      image_failures_.push_back({source, url, u"a page from the web reads no local file"});
      ReportError(kErrImageMissing, u"REPORT::FILEDOWN");
      continue;
    }
    auto download = plat::MakeComObject<CImageBindCallback>(
        [this](CImageBindCallback* d, const uint8_t* bytes, size_t n, bool end,
               const std::u16string& failure) { OnImageData(d, bytes, n, end, failure); });
    downloads_[static_cast<size_t>(i)] = download;
    plat::web::BindRequest request;
    request.url = url;
    request.bind_flags = flags;
    if (document) request.cookies = document->Cookies();
    request.max_bytes = plat::gdi::kMaxImageBytes;
    download->Start(request);
  }
  starting_downloads_ = false;
  progress_.Update(pending_images_);
  if (pending_images_ == 0) OnImagesReady();
  return 1;
}

void CLuReportU::FetchImagesOnWorker() {
  plat::CComPtr<CLuReportU> hold(this);  // the page may drop the control while the dialog runs
  // The worker reads its own copy of the sources and writes only its own results; the list
  // takes them once the worker has ended.
  std::vector<std::u16string> sources;
  for (int i = 0; i < images_.GetCount(); ++i) sources.push_back(images_.GetAt(i));
  std::vector<std::optional<std::vector<uint8_t>>> results(sources.size());
  plat::web::Document* document = site_ ? site_->GetDocument() : nullptr;
  std::shared_ptr<plat::web::CookieJar> cookies = document ? document->Cookies() : nullptr;
  ++busy_;  // until the output has gone on
  pending_images_ = 0;
  LONG code_page = 0;
  GetMessageCodePage(site_, &code_page);
  progress_.RunWorker(GetActiveWindow(), static_cast<UINT>(code_page),
                      [&sources, &results, cookies](const std::atomic<bool>& cancel,
                                                    const std::function<void(int)>& remaining) {
                        plat::MessageLoop loop;  // the worker's downloads tell their callbacks here
                        int left = static_cast<int>(sources.size());
                        for (size_t i = 0; i < sources.size(); ++i) {
                          remaining(left--);
                          if (cancel) break;
                          if (sources[i].empty() || sources[i][0] == u'@') continue;
                          plat::web::BindRequest request;
                          request.url = sources[i];
                          request.bind_flags = BINDF_DIRECT_READ;
                          request.headers = {"Accept: */*"};
                          request.cookies = cookies;
                          request.max_bytes = plat::gdi::kMaxImageBytes;
                          results[i] = FetchPicture(request);
                        }
                      });
  // A picture that came whole is stored at once; an empty one is an entry without bytes.
  for (size_t i = 0; i < results.size(); ++i) {
    if (!results[i]) continue;
    const int index = static_cast<int>(i);
    if (results[i]->empty()) {
      images_.Complete(index);
      image_failures_.push_back({sources[i], sources[i], u"it is empty"});
      ReportError(kErrImageMissing, u"REPORT::FILEDOWN");
    } else {
      images_.Append(index, results[i]->data(), results[i]->size());
    }
  }
  OnImagesReady();
}

bool CLuReportU::DownloadsStopped() const {
  for (const auto& download : cancelled_)
    if (!download->Stopped()) return false;
  return true;
}

void CLuReportU::CancelImages() {
  std::erase_if(cancelled_, [](const auto& d) { return d->Stopped(); });
  for (auto& download : downloads_) {
    if (!download) continue;
    download->Detach();
    download->Abort();
    cancelled_.push_back(download);
  }
  downloads_.clear();
  pending_images_ = 0;
  OnImagesReady();
}

void CLuReportU::OnImageData(CImageBindCallback* download, const uint8_t* bytes, size_t n, bool end,
                             const std::u16string& failure) {
  int index = -1;
  for (size_t i = 0; i < downloads_.size() && index < 0; ++i)
    if (downloads_[i].get() == download) index = static_cast<int>(i);
  if (index < 0) return;
  if (!failure.empty()) ReportError(kErrImageRead, failure);
  if (n > 0) images_.Append(index, bytes, n);
  if (!end) return;
  images_.Complete(index);
  const std::vector<uint8_t>* data = images_.GetData(index);
  if (!data || data->empty()) {
    const std::u16string& cause = download->Cause();
    image_failures_.push_back({images_.GetAt(index), download_urls_[static_cast<size_t>(index)],
                               cause.empty() ? u"it is empty" : cause});
    ReportError(kErrImageMissing, u"REPORT::FILEDOWN");
  }
  downloads_[static_cast<size_t>(index)].Release();
  --pending_images_;
  if (!starting_downloads_) progress_.Update(pending_images_);
  if (pending_images_ == 0 && !starting_downloads_) OnImagesReady();
}

void CLuReportU::OnImagesReady() {
  progress_.Close();
  const bool downloaded = pending_images_ != -1;
  downloads_.clear();
  pending_images_ = -1;
  if (downloaded && busy_ > 0) --busy_;
  const Output pending = pending_;
  pending_ = Output::kNone;
  if (pending == Output::kPrint && renderer_) {
    int printed = 0;
    {
      // The job's abort procedure dispatches messages: the control is busy meanwhile.
      BusyScope busy(this);
      printed = renderer_->Print();
    }
    if (printed)
      plat::FireDispatchEvent(event_point_->sinks(), DISPID_ReportEvent_OnPrintCompleted, {});
  } else if (pending == Output::kPreview && renderer_) {
    RunPreview();
  } else if (pending == Output::kSave && renderer_) {
    // The dialog's loop dispatches messages: the control is busy meanwhile.
    BusyScope busy(this);
    save_dlg_.Run(GetActiveWindow(), renderer_.get(), save_immediate_,
                  save_to_file_env_.value_or(u""), transparent_ != VARIANT_FALSE);
  }
  if (pending == Output::kSave) renderer_.reset();
  if (pending == Output::kPreview) {
    renderer_.reset();
    plat::FireDispatchEvent(event_point_->sinks(), DISPID_ReportEvent_OnPreviewDlgClosed, {});
    plat::FireDispatchEvent(event_point_->sinks(), DISPID_ReportEvent_OnPreviewDlgClosed2,
                            {CComVariant(LONG{print_count_})});
  }
}

void CLuReportU::RunPreview() {
  // The dialog's loop dispatches messages: the control is busy while it is up.
  BusyScope busy(this);
  CPreviewOptions options;
  options.zoom = preview_zoom_;
  options.print_disabled = disable_print_btn_ != VARIANT_FALSE;
  options.show_save = save_to_file_show_button_ != VARIANT_FALSE;
  options.preview_option = preview_option_;
  options.transparent = transparent_ != VARIANT_FALSE;
  options.caption = preview_caption_.value_or(u"");
  LONG code_page = 0;
  if (!english_ui_) GetMessageCodePage(site_, &code_page);
  options.code_page = static_cast<UINT>(code_page);
  CQuarnRep* renderer = renderer_.get();
  options.print = [this, renderer] {
    if (!renderer->Print()) return false;
    ++print_count_;
    plat::FireDispatchEvent(event_point_->sinks(), DISPID_ReportEvent_OnPrintCompleted, {});
    return true;
  };
  options.save = [this, renderer](HWND owner) {
    // A fresh dialog with the defaults for every click, over the preview.
    CSaveToFileDlg dialog;
    dialog.Run(owner, renderer, false, save_to_file_env_.value_or(u""),
               transparent_ != VARIANT_FALSE);
  };
  preview_.Run(GetActiveWindow(), renderer, std::move(options));
}

bool CLuReportU::StartPrintJob(std::atomic<bool>* abort) {
  return cancel_dlg_.Create(GetActiveWindow(), page_code_page_, abort);
}

void CLuReportU::EndPrintJob() { cancel_dlg_.End(); }

HRESULT CLuReportU::Preview() {
  // The dialog shows once the pages' pictures are here.
  if (ReadyForOutput(true) && StartOutput(Output::kPreview, nullptr)) RequestImages();
  return S_OK;
}

HRESULT CLuReportU::Print() {
  if (ReadyForOutput(true) && StartOutput(Output::kPrint, nullptr)) RequestImages();
  return S_OK;
}

HRESULT CLuReportU::SaveToFile(VARIANT_BOOL immediate) {
  if (!ReadyForOutput(true)) return S_OK;
  save_immediate_ = immediate != VARIANT_FALSE;
  const HCURSOR previous = SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_WAIT)));
  // The dialog shows once the pages' pictures are here.
  if (StartOutput(Output::kSave, nullptr)) RequestImages();
  SetCursor(previous);
  return S_OK;
}

HRESULT CLuReportU::get_TotalPage(LONG* value) {
  if (!value) return E_POINTER;
  *value = 0;
  // The pictures are fetched as for every output; the renderer stays until the next one.
  if (ReadyForOutput(true) && StartOutput(Output::kNone, value) && images_.GetCount() > 0)
    RequestImages();
  return S_OK;
}

HRESULT CLuReportU::GetBuffer(LONG* size, LPSTR* value) {
  if (!size || !value) return E_POINTER;
  // The usable flag is not consulted here.
  if (!ReadyForOutput(false)) return S_OK;
  HRESULT hr = E_FAIL;
  if (StartOutput(Output::kRtf, nullptr)) {
    if (images_.GetCount() > 0) {
      // The pictures arrive before the pages are recorded: the downloads are waited for
      // here, on this thread's loop.
      RequestImages();
      if (plat::MessageLoop* loop = plat::MessageLoop::Current())
        loop->PumpUntil([this] { return pending_images_ == -1; }, kRtfPictureWait);
    }
    rtf_.SetRenderer(renderer_.get());
    if (rtf_.Build()) {
      *value = rtf_.GetText(size);
      hr = S_OK;
    }
    rtf_.SetRenderer(nullptr);
  }
  renderer_.reset();  // this call's renderer only
  pending_ = Output::kNone;
  return hr;
}

HRESULT CLuReportU::GetBuffer2(LONG* size, LPSTR* value, LONG* row_size) {
  if (size) *size = 0;
  if (value) *value = nullptr;
  if (row_size) *row_size = 0;
  return S_OK;
}

// ---- Connection points, site, persistence ----

HRESULT CLuReportU::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  if (SUCCEEDED(FindControlConnectionPoint(iid, point))) return S_OK;
  return points_.Find(iid, point);
}

HRESULT CLuReportU::SetClientSite(IOleClientSite* client_site) {
  HRESULT hr = plat::ControlBase::SetClientSite(client_site);
  site_ = plat::web::ClientSite::FromSite(client_site);
  page_code_page_ = 0;
  if (site_) {
    CComVariant ambient;
    if (SUCCEEDED(site_->GetAmbientProperty(DISPID_AMBIENT_CODEPAGE, &ambient)) &&
        ambient.vt == VT_UI4) {
      page_code_page_ = ContainerCodePage(ambient.ulVal);
    }
  }
  return hr;
}

HRESULT CLuReportU::GetClientSite(IOleClientSite** site) {
  return plat::ControlBase::GetClientSite(site);
}

HRESULT CLuReportU::GetMiscStatus(DWORD aspect, DWORD* status) {
  if (!status) return E_POINTER;
  *status = aspect == DVASPECT_CONTENT ? kReportMiscStatus : 0;
  return S_OK;
}

HRESULT CLuReportU::Load(IPropertyBag* bag, IErrorLog* log) {
  loading_ = true;
  HRESULT hr = plat::ControlBase::Load(bag, log);
  in_html_document_ = IsInHtmlDocument() != 0;
  ParseFormat();
  loading_ = false;
  return hr;
}

HRESULT CLuReportU::Save(IPropertyBag* bag, BOOL, BOOL) {
  if (!bag) return E_POINTER;
  auto write = [&](const char16_t* name, CComVariant value) { bag->Write(name, &value); };
  auto text = [](const std::u16string& s) { return CComVariant(std::u16string_view(s)); };
  auto boolean = [](LONG v) { return CComVariant(v != 0); };
  const CRepInfo& main = definition_.m_Main;
  if (IsChanged(kFormat)) write(u"Format", text(format_));
  if (IsChanged(kDetailDataID)) write(u"DetailDataID", text(main.DetailDataID));
  if (IsChanged(kMasterDataID)) write(u"MasterDataID", text(main.MasterDataID));
  if (IsChanged(kBandRectDispFlag)) write(u"BandRectDispFlag", boolean(band_rect_disp_flag_));
  if (IsChanged(kLandscape)) write(u"Landscape", boolean(landscape_));
  if (IsChanged(kPaperSize)) write(u"PaperSize", text(paper_size_));
  if (IsChanged(kSuppressColumns)) write(u"SuppressColumns", text(main.m_SuppressColumns));
  if (IsChanged(kNullRecordFlag)) write(u"NullRecordFlag", boolean(main.m_NullRecFlag));
  if (IsChanged(kMargineX)) write(u"MargineX", CComVariant(SHORT(main.m_MargineX)));
  if (IsChanged(kMargineY)) write(u"MargineY", CComVariant(SHORT(main.m_MargineY)));
  if (IsChanged(kPaperWidth)) write(u"PaperWidth", CComVariant(SHORT(main.GetPaperWidth())));
  if (IsChanged(kPaperLength)) write(u"PaperLength", CComVariant(SHORT(main.GetPaperLength())));
  if (IsChanged(kBandColumn)) write(u"BandColumn", text(main.m_BandColumn));
  if (IsChanged(kBandSelection)) write(u"BandSelection", text(main.m_BandSelection));
  if (IsChanged(kImagSyncFlag)) write(u"ImagSyncFlag", boolean(image_sync_flag_));
  if (IsChanged(kPrintSetupDlgFlag)) write(u"PrintSetupDlgFlag", boolean(print_setup_dlg_flag_));
  if (IsChanged(kPreviewZoom)) write(u"PreviewZoom", CComVariant(LONG{preview_zoom_}));
  if (IsChanged(kBackground)) write(u"Background", text(background_));
  if (IsChanged(kAllowBandOversize)) write(u"AllowBandOversize", boolean(allow_band_oversize_));
  if (IsChanged(kDisablePrintBtn)) write(u"DisablePrintBtn", boolean(disable_print_btn_));
  // The properties loaded from the page but without a changed flag are saved whenever they
  // differ from their defaults, so that a page saved by a design tool keeps them.
  if (english_ui_) write(u"EnglishUI", boolean(english_ui_));
  if (rec_count_ != -1) write(u"RecCount", CComVariant(LONG{rec_count_}));
  if (preview_option_ != 0) write(u"PreviewOption", CComVariant(LONG{preview_option_}));
  if (printer_name_) write(u"PrinterName", text(*printer_name_));
  if (fix_paper_size_) write(u"FixPaperSize", boolean(fix_paper_size_));
  if (preview_caption_) write(u"PreviewCaption", text(*preview_caption_));
  if (transparent_) write(u"Transparent", boolean(transparent_));
  if (save_to_file_env_) write(u"SaveToFileENV", text(*save_to_file_env_));
  if (save_to_file_show_button_) write(u"SaveToFileShowButton", boolean(save_to_file_show_button_));
  if (number_of_copy_ != 1) write(u"NumberOfCopy", CComVariant(LONG{number_of_copy_}));
  if (enable_font_face_) write(u"EnableFontFace", boolean(enable_font_face_));
  if (band_size_checking_mode_) write(u"BandSizeCheckingMode", boolean(band_size_checking_mode_));
  if (user_paper_s_print_) write(u"UserPaperSPrint", boolean(user_paper_s_print_));
  return S_OK;
}

// ---- Page lookups ----

int CLuReportU::IsInHtmlDocument() const {
  if (!site_) return 1;
  if (site_->GetDocument()) return 1;
  return site_->GetObjectContainer() ? 0 : 1;
}

plat::CComPtr<IDispatch> CLuReportU::FindPageObject(std::u16string_view id) {
  if (!site_) return {};
  const std::u16string wanted(id);
  if (in_html_document_) {
    plat::web::Document* document = site_->GetDocument();
    if (!document) return {};
    for (size_t i = 0; i < document->ElementCount(); ++i) {
      plat::web::Element* element = document->Item(i);
      if (!element) continue;
      const std::u16string element_id = element->Id();
      if (element_id.empty() || element_id.size() != wanted.size()) continue;
      if (StrNICmpW(element_id.c_str(), wanted.c_str(), static_cast<int>(wanted.size())) != 0)
        continue;
      // Only an OBJECT element is a page object; another element with the id is passed by.
      if (!support::EqualNoCaseAscii(element->TagName(), u"OBJECT") || !element->Object()) continue;
      return plat::ComQuery<IDispatch>(element->Object());
    }
    return {};
  }
  plat::web::ObjectContainer* container = site_->GetObjectContainer();
  if (!container || !container->IsItemContainer()) return {};
  plat::CComPtr<IUnknown> object;
  if (FAILED(container->GetObject(id, &object)) || !object) return {};
  return plat::ComQuery<IDispatch>(object);
}
