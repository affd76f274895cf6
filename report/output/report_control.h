// The report control ("Report.LuReportU.1"): keeps a report definition (Format) with its
// parsed item, band and region lists and the main report's settings, binds the datasets of
// its page by element id, and turns them into pages on request (Preview, Print, SaveToFile,
// TotalPage, IDataSetUBuf::GetBuffer). Errors set ErrorCode and ErrorMsg and fire OnError;
// every method answers S_OK. It is invisible at run time.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "interfaces/dataset.h"
#include "platform/com/connection_point.h"
#include "platform/com/control_base.h"
#include "platform/com/dispatch.h"
#include "platform/web/page.h"
#include "report/engine/quarn_rep.h"
#include "report/engine/report_definition.h"
#include "report/engine/report_owner.h"
#include "report/output/image_download.h"
#include "report/output/image_progress_dialog.h"
#include "report/output/preview_dialog.h"
#include "report/output/print_cancel_dialog.h"
#include "report/output/rtf_builder.h"
#include "report/output/save_to_file_dialog.h"

struct IReportU : IDispatch {
  virtual HRESULT get_Format(BSTR* value) = 0;
  virtual HRESULT put_Format(BSTR value) = 0;
  virtual HRESULT Print() = 0;
  virtual HRESULT get_DetailDataID(BSTR* value) = 0;
  virtual HRESULT put_DetailDataID(BSTR value) = 0;
  virtual HRESULT get_MasterDataID(BSTR* value) = 0;
  virtual HRESULT put_MasterDataID(BSTR value) = 0;
  virtual HRESULT get_BandRectDispFlag(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_BandRectDispFlag(VARIANT_BOOL value) = 0;
  virtual HRESULT get_Landscape(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_Landscape(VARIANT_BOOL value) = 0;
  virtual HRESULT get_PaperSize(BSTR* value) = 0;
  virtual HRESULT put_PaperSize(BSTR value) = 0;
  virtual HRESULT get_SuppressColumns(BSTR* value) = 0;
  virtual HRESULT put_SuppressColumns(BSTR value) = 0;
  virtual HRESULT get_NullRecordFlag(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_NullRecordFlag(VARIANT_BOOL value) = 0;
  virtual HRESULT get_ErrorCode(LONG* value) = 0;
  virtual HRESULT get_ErrorMsg(BSTR* value) = 0;
  virtual HRESULT get_MargineX(SHORT* value) = 0;
  virtual HRESULT put_MargineX(SHORT value) = 0;
  virtual HRESULT get_MargineY(SHORT* value) = 0;
  virtual HRESULT put_MargineY(SHORT value) = 0;
  virtual HRESULT get_PaperWidth(SHORT* value) = 0;
  virtual HRESULT put_PaperWidth(SHORT value) = 0;
  virtual HRESULT get_PaperLength(SHORT* value) = 0;
  virtual HRESULT put_PaperLength(SHORT value) = 0;
  virtual HRESULT Preview() = 0;
  virtual HRESULT get_BandColumn(BSTR* value) = 0;
  virtual HRESULT put_BandColumn(BSTR value) = 0;
  virtual HRESULT get_BandSelection(BSTR* value) = 0;
  virtual HRESULT put_BandSelection(BSTR value) = 0;
  virtual HRESULT get_ImagSyncFlag(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_ImagSyncFlag(VARIANT_BOOL value) = 0;
  virtual HRESULT get_PrintSetupDlgFlag(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_PrintSetupDlgFlag(VARIANT_BOOL value) = 0;
  virtual HRESULT get_PreviewZoom(LONG* value) = 0;
  virtual HRESULT put_PreviewZoom(LONG value) = 0;
  virtual HRESULT get_Background(BSTR* value) = 0;
  virtual HRESULT put_Background(BSTR value) = 0;
  virtual HRESULT get_Version(BSTR* value) = 0;
  virtual HRESULT get_AllowBandOversize(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_AllowBandOversize(VARIANT_BOOL value) = 0;
  virtual HRESULT get_DisablePrintBtn(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_DisablePrintBtn(VARIANT_BOOL value) = 0;
  virtual HRESULT get_EnglishUI(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_EnglishUI(VARIANT_BOOL value) = 0;
  virtual HRESULT get_RecCount(LONG* value) = 0;
  virtual HRESULT put_RecCount(LONG value) = 0;
  virtual HRESULT get_PreviewOption(LONG* value) = 0;
  virtual HRESULT put_PreviewOption(LONG value) = 0;
  virtual HRESULT get_PrinterName(BSTR* value) = 0;
  virtual HRESULT put_PrinterName(BSTR value) = 0;
  virtual HRESULT get_FixPaperSize(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_FixPaperSize(VARIANT_BOOL value) = 0;
  virtual HRESULT get_PrintMargine(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_PrintMargine(VARIANT_BOOL value) = 0;
  virtual HRESULT get_PreviewCaption(BSTR* value) = 0;
  virtual HRESULT put_PreviewCaption(BSTR value) = 0;
  virtual HRESULT get_Transparent(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_Transparent(VARIANT_BOOL value) = 0;
  virtual HRESULT SaveToFile(VARIANT_BOOL immediate) = 0;
  virtual HRESULT get_SaveToFileENV(BSTR* value) = 0;
  virtual HRESULT put_SaveToFileENV(BSTR value) = 0;
  virtual HRESULT get_SaveToFileShowButton(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_SaveToFileShowButton(VARIANT_BOOL value) = 0;
  virtual HRESULT get_NumberOfCopy(LONG* value) = 0;
  virtual HRESULT put_NumberOfCopy(LONG value) = 0;
  virtual HRESULT get_EnableFontFace(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_EnableFontFace(VARIANT_BOOL value) = 0;
  virtual HRESULT get_TotalPage(LONG* value) = 0;
  virtual HRESULT get_RealPrintWidth(SHORT* value) = 0;
  virtual HRESULT get_RealPrintHeight(SHORT* value) = 0;
  virtual HRESULT GetColumnStrMaxWidth(BSTR column_id, BSTR font_name, LONG font_size,
                                       LONG* width) = 0;
  virtual HRESULT CalcStringLength(BSTR text, BSTR font_name, LONG font_size, LONG* length) = 0;
  virtual HRESULT get_BandSizeCheckingMode(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_BandSizeCheckingMode(VARIANT_BOOL value) = 0;
  virtual HRESULT get_UserPaperSPrint(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_UserPaperSPrint(VARIANT_BOOL value) = 0;
};
PLAT_INTERFACE_IID(IReportU, IDispatch, "2768BAC6-D692-4D3B-8FF8-1A3FE2FF7BB8");

// Dispatch ids of IReportU, in interface order.
enum ReportDispId : DISPID {
  DISPID_Report_Format = 1,
  DISPID_Report_Print,
  DISPID_Report_DetailDataID,
  DISPID_Report_MasterDataID,
  DISPID_Report_BandRectDispFlag,
  DISPID_Report_Landscape,
  DISPID_Report_PaperSize,
  DISPID_Report_SuppressColumns,
  DISPID_Report_NullRecordFlag,
  DISPID_Report_ErrorCode,
  DISPID_Report_ErrorMsg,
  DISPID_Report_MargineX,
  DISPID_Report_MargineY,
  DISPID_Report_PaperWidth,
  DISPID_Report_PaperLength,
  DISPID_Report_Preview,
  DISPID_Report_BandColumn,
  DISPID_Report_BandSelection,
  DISPID_Report_ImagSyncFlag,
  DISPID_Report_PrintSetupDlgFlag,
  DISPID_Report_PreviewZoom,
  DISPID_Report_Background,
  DISPID_Report_Version,
  DISPID_Report_AllowBandOversize,
  DISPID_Report_DisablePrintBtn,
  DISPID_Report_EnglishUI,
  DISPID_Report_RecCount,
  DISPID_Report_PreviewOption,
  DISPID_Report_PrinterName,
  DISPID_Report_FixPaperSize,
  DISPID_Report_PrintMargine,
  DISPID_Report_PreviewCaption,
  DISPID_Report_Transparent,
  DISPID_Report_SaveToFile,
  DISPID_Report_SaveToFileENV,
  DISPID_Report_SaveToFileShowButton,
  DISPID_Report_NumberOfCopy,
  DISPID_Report_EnableFontFace,
  DISPID_Report_TotalPage,
  DISPID_Report_RealPrintWidth,
  DISPID_Report_RealPrintHeight,
  DISPID_Report_GetColumnStrMaxWidth,
  DISPID_Report_CalcStringLength,
  DISPID_Report_BandSizeCheckingMode,
  DISPID_Report_UserPaperSPrint,
};

// The script events (_IReportUEvents).
constexpr DISPID DISPID_ReportEvent_OnError = 1;
constexpr DISPID DISPID_ReportEvent_OnPrintCompleted = 2;
constexpr DISPID DISPID_ReportEvent_OnPreviewDlgClosed = 3;
constexpr DISPID DISPID_ReportEvent_OnPreviewDlgClosed2 = 4;

constexpr CLSID CLSID_LuReportU = plat::GuidFromLiteral("9683681E-FAD6-45F1-86B3-FD60C7101BC9");
constexpr CLSID CLSID_LuReportUPropPage =
    plat::GuidFromLiteral("D2395B90-D2B6-4A65-B40B-35F02198A76B");
constexpr IID DIID__IReportUEvents = plat::GuidFromLiteral("73C1C0C7-FCB6-440B-B269-9C08C2C37D74");
constexpr std::u16string_view kLuReportUProgID = u"Report.LuReportU.1";
constexpr std::u16string_view kLuReportUModule = u"LuReportU.dll";

// Error ids the control raises itself.
constexpr LONG kErrNoItems = 50064;
constexpr LONG kErrImageRead = 50017;
constexpr LONG kErrImageMissing = 50070;
// An output is running: the definition, its datasets and a new output must wait.
constexpr LONG kErrReportBusy = 50090;
// OLEMISC bits of the control: invisible at run time, activated when visible, set client
// site first, inside-out, cannot link inside, recomposed on resize.
constexpr DWORD kReportMiscStatus = 132497;

// Registers the class under its CLSID and ProgIDs, and its module for the version.
HRESULT RegisterLuReportU();

class CLuReportU : public plat::ComObject<plat::DispatchImpl<CLuReportU, IReportU>, IDataSetUBuf,
                                          IConnectionPointContainer, plat::ControlBase>,
                   public IReportOwner {
 public:
  // What a running output request does once its images are ready.
  enum class Output { kNone = 0, kPreview = 1, kPrint = 2, kRtf = 3, kSave = 4 };

  CLuReportU();
  ~CLuReportU() override;
  static std::span<const plat::DispMember<CLuReportU>> DispMembers();

  // ---- IReportU ----
  HRESULT get_Format(BSTR* value) override;
  HRESULT put_Format(BSTR value) override;
  HRESULT Print() override;
  HRESULT get_DetailDataID(BSTR* value) override;
  HRESULT put_DetailDataID(BSTR value) override;
  HRESULT get_MasterDataID(BSTR* value) override;
  HRESULT put_MasterDataID(BSTR value) override;
  HRESULT get_BandRectDispFlag(VARIANT_BOOL* value) override;
  HRESULT put_BandRectDispFlag(VARIANT_BOOL value) override;
  HRESULT get_Landscape(VARIANT_BOOL* value) override;
  HRESULT put_Landscape(VARIANT_BOOL value) override;
  HRESULT get_PaperSize(BSTR* value) override;
  HRESULT put_PaperSize(BSTR value) override;
  HRESULT get_SuppressColumns(BSTR* value) override;
  HRESULT put_SuppressColumns(BSTR value) override;
  HRESULT get_NullRecordFlag(VARIANT_BOOL* value) override;
  HRESULT put_NullRecordFlag(VARIANT_BOOL value) override;
  HRESULT get_ErrorCode(LONG* value) override;
  HRESULT get_ErrorMsg(BSTR* value) override;
  HRESULT get_MargineX(SHORT* value) override;
  HRESULT put_MargineX(SHORT value) override;
  HRESULT get_MargineY(SHORT* value) override;
  HRESULT put_MargineY(SHORT value) override;
  HRESULT get_PaperWidth(SHORT* value) override;
  HRESULT put_PaperWidth(SHORT value) override;
  HRESULT get_PaperLength(SHORT* value) override;
  HRESULT put_PaperLength(SHORT value) override;
  HRESULT Preview() override;
  HRESULT get_BandColumn(BSTR* value) override;
  HRESULT put_BandColumn(BSTR value) override;
  HRESULT get_BandSelection(BSTR* value) override;
  HRESULT put_BandSelection(BSTR value) override;
  HRESULT get_ImagSyncFlag(VARIANT_BOOL* value) override;
  HRESULT put_ImagSyncFlag(VARIANT_BOOL value) override;
  HRESULT get_PrintSetupDlgFlag(VARIANT_BOOL* value) override;
  HRESULT put_PrintSetupDlgFlag(VARIANT_BOOL value) override;
  HRESULT get_PreviewZoom(LONG* value) override;
  HRESULT put_PreviewZoom(LONG value) override;
  HRESULT get_Background(BSTR* value) override;
  HRESULT put_Background(BSTR value) override;
  HRESULT get_Version(BSTR* value) override;
  HRESULT get_AllowBandOversize(VARIANT_BOOL* value) override;
  HRESULT put_AllowBandOversize(VARIANT_BOOL value) override;
  HRESULT get_DisablePrintBtn(VARIANT_BOOL* value) override;
  HRESULT put_DisablePrintBtn(VARIANT_BOOL value) override;
  HRESULT get_EnglishUI(VARIANT_BOOL* value) override;
  HRESULT put_EnglishUI(VARIANT_BOOL value) override;
  HRESULT get_RecCount(LONG* value) override;
  HRESULT put_RecCount(LONG value) override;
  HRESULT get_PreviewOption(LONG* value) override;
  HRESULT put_PreviewOption(LONG value) override;
  HRESULT get_PrinterName(BSTR* value) override;
  HRESULT put_PrinterName(BSTR value) override;
  HRESULT get_FixPaperSize(VARIANT_BOOL* value) override;
  HRESULT put_FixPaperSize(VARIANT_BOOL value) override;
  HRESULT get_PrintMargine(VARIANT_BOOL* value) override;
  HRESULT put_PrintMargine(VARIANT_BOOL value) override;
  HRESULT get_PreviewCaption(BSTR* value) override;
  HRESULT put_PreviewCaption(BSTR value) override;
  HRESULT get_Transparent(VARIANT_BOOL* value) override;
  HRESULT put_Transparent(VARIANT_BOOL value) override;
  HRESULT SaveToFile(VARIANT_BOOL immediate) override;
  HRESULT get_SaveToFileENV(BSTR* value) override;
  HRESULT put_SaveToFileENV(BSTR value) override;
  HRESULT get_SaveToFileShowButton(VARIANT_BOOL* value) override;
  HRESULT put_SaveToFileShowButton(VARIANT_BOOL value) override;
  HRESULT get_NumberOfCopy(LONG* value) override;
  HRESULT put_NumberOfCopy(LONG value) override;
  HRESULT get_EnableFontFace(VARIANT_BOOL* value) override;
  HRESULT put_EnableFontFace(VARIANT_BOOL value) override;
  HRESULT get_TotalPage(LONG* value) override;
  HRESULT get_RealPrintWidth(SHORT* value) override;
  HRESULT get_RealPrintHeight(SHORT* value) override;
  HRESULT GetColumnStrMaxWidth(BSTR column_id, BSTR font_name, LONG font_size,
                               LONG* width) override;
  HRESULT CalcStringLength(BSTR text, BSTR font_name, LONG font_size, LONG* length) override;
  HRESULT get_BandSizeCheckingMode(VARIANT_BOOL* value) override;
  HRESULT put_BandSizeCheckingMode(VARIANT_BOOL value) override;
  HRESULT get_UserPaperSPrint(VARIANT_BOOL* value) override;
  HRESULT put_UserPaperSPrint(VARIANT_BOOL value) override;

  // ---- IDataSetUBuf: the report as a source of RTF text ----
  HRESULT GetBuffer(LONG* size, LPSTR* value) override;
  HRESULT GetBuffer2(LONG* size, LPSTR* value, LONG* row_size) override;
  HRESULT SetBuffer2(LONG, LPSTR) override { return S_OK; }
  HRESULT SetBufferMP(LONG, LPSTR, INT, INT, LONG) override { return S_OK; }

  // ---- IConnectionPointContainer: _IReportUEvents and the property-notify point ----
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

  // ---- The page's site, persistence ----
  // Keeps the page site and reads the container's ambient code page.
  HRESULT SetClientSite(IOleClientSite* site) override;
  HRESULT GetClientSite(IOleClientSite** site) override;
  HRESULT GetMiscStatus(DWORD aspect, DWORD* status) override;
  // Applies the PARAMs with the loading flag set (Format is only stored), then parses once.
  HRESULT Load(IPropertyBag* bag, IErrorLog* log) override;
  // Writes the properties the page or script changed, and every other persisted property
  // whose value differs from its default.
  HRESULT Save(IPropertyBag* bag, BOOL clear_dirty, BOOL save_all) override;
  using plat::ControlBase::Load;
  using plat::ControlBase::Save;

  // ---- ControlBase configuration ----
  std::span<const plat::ControlProperty> PropertyMap() override;
  IDispatch* PropertyDispatch() override { return static_cast<IReportU*>(this); }
  const CLSID& ControlClsid() override { return CLSID_LuReportU; }
  IID DefaultEventsIid() override { return DIID__IReportUEvents; }
  std::vector<CLSID> PropertyPageClsids() override { return {CLSID_LuReportUPropPage}; }
  bool SupportsErrorInfo(REFIID iid) override { return iid == plat::iid_of<IReportU>(); }

  // ---- IReportOwner ----
  void ReportError(LONG id, std::optional<std::u16string_view> detail) override;
  plat::web::ClientSite* OwnerSite() override { return site_; }
  UINT PageCodePage() override { return page_code_page_; }
  plat::CComPtr<IDispatch> FindPageObject(std::u16string_view id) override;
  bool StartPrintJob(std::atomic<bool>* abort) override;
  // Fetches the pictures the pagination listed, then continues the pending output
  // (OnImagesReady): at once when there are none. 1, or 0 when a download cannot be made.
  int RequestImages();
  void OnImagesReady();
  // Whether every picture download cancelled earlier has heard its binding stop.
  bool DownloadsStopped() const;
  // The progress window of the running picture downloads; null when none is up.
  HWND ImageProgressWindow() const { return progress_.Window(); }
  void EndPrintJob() override;
  // The preview dialog; its window exists while a preview runs.
  const CPreviewDlg& PreviewDialog() const { return preview_; }
  LONG PrintCount() const { return print_count_; }
  // The Save to File dialog with the settings it keeps between saves.
  const CSaveToFileDlg& SaveDialog() const { return save_dlg_; }
  // The cancel window of the running print job; null when none is up.
  HWND PrintCancelWindow() const { return cancel_dlg_.Window(); }

  // ---- Inside the control ----
  // The renderer reads the lists: it goes before they are parsed again.
  int ParseFormat() {
    renderer_.reset();
    return definition_.ParseFormat(format_);
  }
  int IsInHtmlDocument() const;
  const CReportDefinition& Definition() const { return definition_; }
  CReportDefinition& Definition() { return definition_; }
  bool Usable() const { return definition_.Usable(); }
  Output PendingOutput() const { return pending_; }
  // The renderer of the last output request; null before one.
  CQuarnRep* Renderer() const { return renderer_.get(); }
  const CRepImageList& Images() const { return images_; }
  CRepImageList& Images() { return images_; }
  // A picture of the last output that brought no bytes (error 50070): its source as the
  // definition names it, the URL it was fetched from, and why it brought nothing.
  struct ImageFailure {
    std::u16string source;
    std::u16string url;
    std::u16string cause;
  };
  const std::vector<ImageFailure>& ImageFailures() const { return image_failures_; }
  const CRepBackground& BackgroundSettings() const { return background_settings_; }

  // An output whose loop dispatches messages holds the control busy for its length.
  class BusyScope {
   public:
    explicit BusyScope(CLuReportU* report) : report_(report) { ++report_->busy_; }
    ~BusyScope() { --report_->busy_; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

   private:
    CLuReportU* report_;
  };
  bool Busy() const { return busy_ > 0; }

 private:
  // RealPrintWidth (width) or RealPrintHeight in 0.1 mm on the default printer.
  HRESULT RealPrintSize(bool width, SHORT* value);
  // Reports kErrReportBusy and answers true while an output runs.
  bool RefuseWhileBusy();
  // The checks every output makes first: busy, the usable flag (with one more bind and
  // parse after a failed one) when consulted, and an empty item list. True to go on.
  bool ReadyForOutput(bool consult_usable);
  // Starts an output request: a fresh renderer over the lists, its data prepared and its
  // pages counted. 0 when the request ends there (a failure was reported).
  int StartOutput(Output kind, LONG* pages);
  CRepOutputOptions OutputOptions() const;
  HRESULT PutDataId(BSTR value, std::u16string* stored, int flag);
  void Changed(int flag) { changed_ |= 1u << flag; }
  bool IsChanged(int flag) const { return (changed_ >> flag) & 1u; }

  plat::ConnectionPointList points_;
  plat::ConnectionPoint<IDispatch>* event_point_;
  plat::web::ClientSite* site_ = nullptr;
  CReportDefinition definition_{this};
  std::u16string format_;
  std::u16string paper_size_ = u"A4";
  std::u16string background_;
  CRepBackground background_settings_;
  std::optional<std::u16string> printer_name_;
  std::optional<std::u16string> preview_caption_;
  std::optional<std::u16string> save_to_file_env_;
  LONG error_code_ = 0;
  std::optional<std::u16string> error_msg_;
  UINT page_code_page_ = 0;
  bool loading_ = false;
  bool in_html_document_ = true;
  int busy_ = 0;
  Output pending_ = Output::kNone;
  std::unique_ptr<CQuarnRep> renderer_;
  CRepImageList images_;
  CPrintCancelDlg cancel_dlg_;
  CSaveToFileDlg save_dlg_;
  CPreviewDlg preview_;
  void RunPreview();
  CRtfBuilder rtf_;
  bool save_immediate_ = false;
  // The running picture downloads by image list entry, and how many have not ended (-1: none
  // pending).
  void OnImageData(CImageBindCallback* download, const uint8_t* bytes, size_t n, bool end,
                   const std::u16string& failure);
  // Cancel in the progress window: the running downloads stop, the output goes on.
  void CancelImages();
  // The worker way: dialog 103 is modal while a thread of its own fetches the pictures one
  // after another; the output goes on when it has ended.
  void FetchImagesOnWorker();
  std::vector<plat::CComPtr<CImageBindCallback>> downloads_;
  // Cancelled downloads until their bindings stop.
  std::vector<plat::CComPtr<CImageBindCallback>> cancelled_;
  CImageDownloadDlg progress_;
  int pending_images_ = -1;
  bool starting_downloads_ = false;
  // The URL each running download fetches, by image list entry.
  std::vector<std::u16string> download_urls_;
  std::vector<ImageFailure> image_failures_;
  uint32_t changed_ = 0;

  LONG band_rect_disp_flag_ = 0;
  VARIANT_BOOL landscape_ = VARIANT_TRUE;
  VARIANT_BOOL image_sync_flag_ = VARIANT_FALSE;
  LONG print_setup_dlg_flag_ = 0;
  LONG preview_zoom_ = 100;
  VARIANT_BOOL allow_band_oversize_ = VARIANT_FALSE;
  VARIANT_BOOL disable_print_btn_ = VARIANT_FALSE;
  VARIANT_BOOL english_ui_ = VARIANT_FALSE;
  LONG rec_count_ = -1;
  LONG preview_option_ = 0;
  VARIANT_BOOL fix_paper_size_ = VARIANT_FALSE;
  LONG print_margine_ = 1;
  VARIANT_BOOL transparent_ = VARIANT_FALSE;
  VARIANT_BOOL save_to_file_show_button_ = VARIANT_FALSE;
  LONG number_of_copy_ = 1;
  VARIANT_BOOL enable_font_face_ = VARIANT_FALSE;
  LONG band_size_checking_mode_ = 0;
  VARIANT_BOOL user_paper_s_print_ = VARIANT_FALSE;
  LONG print_count_ = 0;
};
