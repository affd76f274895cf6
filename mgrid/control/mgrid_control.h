// The multi-row grid control ("LuMGridU.MGridU.1"): the object behind the page's lumgrid
// OBJECT element. It carries the grid engine, binds the dataset and image set of its page by
// element id through two links (cookie 1 and 2), follows their notices, keeps the dataset's
// row marks and current row in step with its selection, and talks to page script through
// IMGridU and _IMGridUEvents. Its window (class "MGridU") is made on in-place activation.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "common/dataset_link.h"
#include "mgrid/engine/mgrid_engine.h"
#include "mgrid/engine/mgrid_events.h"
#include "mgrid/export/export_run.h"
#include "mgrid/layout/layout_info.h"
#include "platform/com/connection_point.h"
#include "platform/com/control_base.h"
#include "platform/com/dispatch.h"
#include "platform/web/page.h"

// The grid's dual interface; script reaches its members through CLuMGridU::DispMembers.
struct IMGridU : IDispatch {};
PLAT_INTERFACE_IID(IMGridU, IDispatch, "9C2B6E41-3F7D-4A18-8E5C-D40B7A6F2E93");

// The class id the converter's mapping table writes for lumgrid components.
constexpr CLSID CLSID_LuMGridU = plat::GuidFromLiteral("B1405FE9-DEF8-4679-A3BC-C05F1330CDDD");
constexpr std::u16string_view kLuMGridUProgID = u"LuMGridU.MGridU.1";
constexpr std::u16string_view kLuMGridUModule = u"LuMGridU.dll";
constexpr char16_t kMGridWindowClass[] = u"MGridU";
// OLEMISC: recompose on resize, can't link inside, inside out, activate when visible, set
// client site first.
constexpr DWORD kMGridMiscStatus = 131473;

// The link's component id and cookies.
constexpr ULONG kMGridDataSetComId = 1;
constexpr LONG kMGridDataSetCookie = 1;
constexpr LONG kMGridImageSetCookie = 2;
// The cookie of the grid's own re-synchronisation through OnRowPosChanged.
constexpr LONG kMGridOwnCookie = -1;

// The standard enabled property the property-notify sinks hear about.
constexpr DISPID DISPID_MGRID_ENABLED = -514;

HRESULT RegisterLuMGridU();

class CLuMGridU : public plat::ComObject<plat::DispatchImpl<CLuMGridU, IMGridU>,
                                         IConnectionPointContainer, plat::ControlBase>,
                  public CMGridEngine,
                  public IImageSetLinkHandler {
 public:
  CLuMGridU();
  ~CLuMGridU() override;
  static std::span<const plat::DispMember<CLuMGridU>> DispMembers();

  // ---- IMGridU properties ----
  HRESULT get_DataID(BSTR* v);
  HRESULT put_DataID(BSTR v);
  HRESULT get_Draw(LONG* v);
  HRESULT put_Draw(LONG v);
  HRESULT get_ColumnInfo(BSTR* v);
  HRESULT put_ColumnInfo(BSTR v);
  HRESULT get_IndicatorInfo(BSTR* v);
  HRESULT put_IndicatorInfo(BSTR v);
  HRESULT get_BackgroundInfo(BSTR* v);
  HRESULT put_BackgroundInfo(BSTR v);
  HRESULT get_ViewSummary(LONG* v);
  HRESULT put_ViewSummary(LONG v);
  HRESULT get_SelectedColor(BSTR* v);
  HRESULT put_SelectedColor(BSTR v);
  HRESULT get_SelectedColorRate(LONG* v);
  HRESULT put_SelectedColorRate(LONG v);
  HRESULT get_ExtProp(BSTR name, VARIANT* v);
  HRESULT put_ExtProp(BSTR name, VARIANT v);
  HRESULT Do(BSTR name, VARIANT parameter);
  HRESULT get_IME(LONG* v);
  HRESULT put_IME(LONG v);
  HRESULT get_ImageDataID(BSTR* v);
  HRESULT put_ImageDataID(BSTR v);
  HRESULT get_MenuInfo(BSTR* v);
  HRESULT put_MenuInfo(BSTR v);
  HRESULT get_LayoutInfo(BSTR info_type, BSTR item, VARIANT* v);
  HRESULT put_LayoutInfo(BSTR info_type, BSTR item, VARIANT v);
  HRESULT get_Version(BSTR* v);
  HRESULT get_Enable(LONG* v);
  HRESULT put_Enable(LONG v);
  HRESULT GetText(BSTR colid, LONG index, LONG type, VARIANT* v);
  HRESULT GetEditText(BSTR* v);
  HRESULT get_RowPosition(LONG* v);
  HRESULT put_RowPosition(LONG v);
  HRESULT get_ColumnPosition(BSTR* v);
  HRESULT put_ColumnPosition(BSTR v);
  HRESULT get_Temp(VARIANT* v);
  HRESULT put_Temp(VARIANT v);
  HRESULT get_Sort(LONG* v);
  HRESULT put_Sort(LONG v);
  HRESULT get_DragDrop(LONG* v);
  HRESULT put_DragDrop(LONG v);
  HRESULT get_Resize(LONG* v);
  HRESULT put_Resize(LONG v);
  HRESULT GetRefColumnID(BSTR colid, VARIANT* v);
  HRESULT GetColumnID(LONG index, VARIANT* v);
  HRESULT GetColumnID2(LONG n, VARIANT* v);
  HRESULT get_CountColumn(LONG type, LONG* v);
  HRESULT get_BlockSelect(BSTR sub, VARIANT* v);
  HRESULT put_BlockSelect(BSTR sub, VARIANT v);
  HRESULT get_SelectedRows(BSTR* v);
  HRESULT get_FixVScroll(LONG* v);
  HRESULT put_FixVScroll(LONG v);
  HRESULT get_FixHScroll(LONG* v);
  HRESULT put_FixHScroll(LONG v);
  HRESULT get_FocusRect(LONG* v);
  HRESULT put_FocusRect(LONG v);
  HRESULT get_ViewHeader(LONG* v);
  HRESULT put_ViewHeader(LONG v);
  HRESULT get_EnableDblClkAtNotEditable(LONG* v);
  HRESULT put_EnableDblClkAtNotEditable(LONG v);
  HRESULT get_UseNPKCrypt(LONG* v);
  HRESULT put_UseNPKCrypt(LONG v);

  // ---- IMGridU methods ----
  HRESULT Focus();
  HRESULT TrackPopupMenu(LONG x, LONG y);
  HRESULT ActivateEdit();
  HRESULT FitArrange();
  HRESULT Expand(LONG row);
  HRESULT ExpandAll();
  HRESULT Collapse(LONG row);
  HRESULT CollapseAll();
  HRESULT Insert(LONG index, LONG option, BSTR value);
  HRESULT Delete(LONG index);
  HRESULT Move(LONG source, LONG target, LONG option);
  HRESULT ExportTitle(LONG option, BSTR value);
  HRESULT GridToExcel(BSTR sheet, BSTR path, LONG option);
  HRESULT ExportFooter(LONG option, BSTR value);
  HRESULT GridToHtml(BSTR path, LONG option);
  HRESULT UpdateImageSet(BSTR ref_colid, LONG start_row, LONG end_row);
  HRESULT GetGTESaveFileName(BSTR* v);
  HRESULT SetScrolling(LONG row, LONG col);

  // ---- IOleInPlaceActiveObject: the grid's keyboard filter first ----
  HRESULT TranslateAccelerator(MSG* msg) override;

  // ---- IConnectionPointContainer ----
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

  // ---- Site, activation, teardown ----
  HRESULT SetClientSite(IOleClientSite* site) override;
  HRESULT GetClientSite(IOleClientSite** site) override;
  HRESULT Close(DWORD save_option) override;
  HRESULT QuickActivate(QACONTAINER* container, QACONTROL* control) override;
  HRESULT GetMiscStatus(DWORD aspect, DWORD* status) override;

  // ---- ControlBase configuration ----
  std::span<const plat::ControlProperty> PropertyMap() override;
  IDispatch* PropertyDispatch() override { return static_cast<IMGridU*>(this); }
  const CLSID& ControlClsid() override { return CLSID_LuMGridU; }
  IID DefaultEventsIid() override { return DIID__IMGridUEvents; }
  HWND CreateControlWindow(HWND parent, LPCRECT position) override;
  void MoveControlWindow(const RECTL& position) override;
  void DestroyControlWindow() override;
  HRESULT OnDraw(HDC dc, const RECTL& bounds) override;

  // ---- The engine's view of the control ----
  HWND EngineWindow() const override { return hwnd_; }
  plat::web::ClientSite* EngineSite() const override { return site_; }

  // ---- IDataSetLinkHandler and IImageSetLinkHandler: cookie 1 dataset, 2 image set ----
  HRESULT OnLoadStarted(LONG cookie) override;
  HRESULT OnLayoutChanged(LONG cookie, LONG columncount) override;
  HRESULT OnLoadProcess(LONG cookie, LONG rowcount) override;
  HRESULT OnLoadCompleted(LONG cookie, LONG rowcount) override;
  HRESULT CanRowPosChange(LONG cookie, LONG row, BOOL* change) override;
  HRESULT OnRowPosChanged(LONG cookie, LONG row) override;
  HRESULT OnRowsetChanged(LONG cookie) override;
  HRESULT OnRowStatChanged(LONG cookie, LONG row) override;
  HRESULT OnRowInserted(LONG cookie, LONG row) override;
  HRESULT OnRowDeleted(LONG cookie, LONG row) override;
  HRESULT OnColumnChanged(LONG cookie, LONG row, LONG col) override;
  HRESULT OnImageSetLoadError(LONG cookie) override;
  plat::web::ClientSite* LinkClientSite() override { return site_; }

  // The window's messages (the window procedure hands every message here first).
  void AttachControlWindow(HWND hwnd) { hwnd_ = hwnd; }
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled);
  IImageSetU* ImageSet() const { return image_set_.get(); }
  // GetText of the dragged column, row and kind.
  std::u16string DragText(std::u16string_view colid, long row, long kind) override;

 private:
  void OnCreate();
  // Moves the selection to the row (RowPosition put's work after its checks).
  void MoveToRow(long row);
  // Brings the node on screen as a dataset row move does.
  void BringRowOnScreen(CMGridRowNode* node);
  // The flat row tree after an outside insert or delete, or a rebuilt tree.
  void AfterRowInserted(long row);
  void AfterRowDeleted(long row);
  std::u16string CurrentColumnId() const;
  CMGridLayoutRecords LayoutRecords();
  // The window's paint: OnDraw's work through a back buffer kept from paint to paint.
  void PaintWindow(HDC dc, const RECT& client);

  // The window's back buffer, kept while the window keeps its size: a paint then neither
  // allocates nor clears a bitmap of the whole window.
  class BackBuffer {
   public:
    BackBuffer() = default;
    BackBuffer(const BackBuffer&) = delete;
    BackBuffer& operator=(const BackBuffer&) = delete;
    ~BackBuffer() { Reset(); }
    // A bitmap of w x h compatible with dc, made anew when the size changes.
    HBITMAP Get(HDC dc, int w, int h);
    void Reset();

   private:
    HBITMAP bitmap_ = nullptr;
    int width_ = 0;
    int height_ = 0;
  };

  plat::ConnectionPointList points_;
  CProxy_IMGridUEvents events_;
  plat::web::ClientSite* site_ = nullptr;
  CDataSetLink* link_ = nullptr;  // one reference from construction until teardown
  CImageSetLink* image_link_ = nullptr;
  HWND hwnd_ = nullptr;
  bool torn_down_ = false;
  plat::CComVariant temp_;
  BackBuffer back_buffer_;
  // Destroyed first: a running export is cancelled and joined while the engine still stands.
  CMGridExporter exporter_{*this};

 public:
  CMGridExporter& Exporter() { return exporter_; }
};
