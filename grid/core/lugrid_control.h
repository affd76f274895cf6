// The grid control ("Grid.LuGridU.1"): the object behind the page's lugrid OBJECT element.
// It holds its columns as built from Format (CGridColumns), reads every cell from the
// dataset named by DataID on demand (through IDataSetU with 1-based rows; the grid's own rows
// are 0-based), follows the dataset's notices, and talks to page script through IGridU and
// _IGridUEvents. Layout, painting, the window and its editor are the grid's view
// (CGridViewHooks, made with the grid); the export members and their state are the grid's
// exports (CGridExports, made with the grid).
#pragma once

#include <array>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/dataset_link.h"
#include "common/drop_target.h"
#include "common/url_loader.h"
#include "grid/core/grid_columns.h"
#include "grid/core/grid_events.h"
#include "grid/core/grid_selection.h"
#include "grid/core/kept_text.h"
#include "grid/core/tooltip_settings.h"
#include "grid/expr/grid_expr.h"
#include "grid/format/cell_format.h"
#include "grid/format/column_model.h"
#include "grid/format/column_prop.h"
#include "interfaces/dataset.h"
#include "platform/com/connection_point.h"
#include "platform/com/control_base.h"
#include "platform/com/dispatch.h"
#include "platform/web/page.h"
#include "platform/win/defs.h"

// The grid's dual interface. Script reaches every member through IDispatch by the member
// table of CLuGridU (CLuGridU::DispMembers), the one list of its members.
struct IGridU : IDispatch {};
PLAT_INTERFACE_IID(IGridU, IDispatch, "98493383-5686-4999-8984-E0C713BD6290");

constexpr CLSID CLSID_LuGridU = plat::GuidFromLiteral("71E7ACA0-EF63-4055-9894-229B056E9C31");
constexpr CLSID CLSID_LuGridUPropertyPg =
    plat::GuidFromLiteral("FD8489F2-A2CF-46D7-A1F3-A65503C604F4");
constexpr CLSID CLSID_LuGridUColumnPropPg =
    plat::GuidFromLiteral("9E0079B6-2C58-4EC4-B252-2C63E1E1C477");
constexpr GUID LIBID_LUGRIDULib = plat::GuidFromLiteral("CD86A2F7-8976-4258-9342-93A4C6A52436");
constexpr std::u16string_view kLuGridUProgID = u"Grid.LuGridU.1";
constexpr std::u16string_view kLuGridUModule = u"LuGridU.dll";

// Dispatch ids of the members the grid's own code names.
constexpr DISPID DISPID_IGridU_BorderStyle = -504;
constexpr DISPID DISPID_IGridU_Enable = -514;
constexpr DISPID DISPID_IGridU_DataID = 1;
constexpr DISPID DISPID_IGridU_Format = 2;
constexpr DISPID DISPID_IGridU_RowHeight = 3;

// Error codes the grid reports ("[GRID-%d] ").
constexpr LONG GRIDERR_EXPORT_FILE = 30006;
constexpr LONG GRIDERR_DATASET = 50051;
constexpr LONG GRIDERR_KEYCRYPT = 50083;
constexpr LONG GRIDERR_EXPORT_RUNNING = 40067;

// Registers the class under its CLSID and ProgIDs, and its module.
HRESULT RegisterLuGridU();

class CLuGridU;

// The picture slots of UrlImages, and the bounds of what they load.
constexpr int kGridPictureSlots = 15;
constexpr size_t kMaxUrlImageRecords = 25;        // holders one UrlImages text makes
constexpr size_t kMaxUrlPictureBytes = 4u << 20;  // a slot picture's download

// One slot's picture holder: the loader with the slot's settings (fit 0 AutoFit, 1 Fit,
// 2 Original; align 0 Left, 3 Center, 4 Right; flat 0 or 1, kept and reported only).
class CGridPictureLoader : public CUrlLoader {
 public:
  // One attribute of an image record (Url, Fit, Align, Flat; others change nothing).
  void ApplyAttribute(std::u16string_view key, std::u16string_view value);

  int m_slot = -1;
  std::u16string m_url;
  int m_fit = 0;
  int m_align = 0;
  int m_flat = 0;
};

// The grid's view: layout, painting, scroll bars, the grid window and its in-cell editor.
// Every grid owns one from its construction (MakeGridView); the grid's layout, paint and
// editor members call it.
class CGridViewHooks {
 public:
  virtual ~CGridViewHooks() = default;
  virtual HRESULT OnDraw(HDC dc, const RECTL& bounds) = 0;
  virtual BOOL RecalcLayout() = 0;
  virtual void RedrawNow(BOOL header, BOOL flag, LONG first, LONG count) = 0;
  virtual void RefreshLayout(BOOL keep_current_visible) = 0;
  virtual void UpdateScrollBars() = 0;
  virtual void UpdateVScrollBar(BOOL redraw) = 0;
  virtual void UpdateHScrollBar(BOOL redraw) = 0;
  virtual BOOL ScrollRows(LONG delta, BOOL by_script, BOOL force) = 0;
  virtual BOOL ScrollColumns(LONG delta, BOOL by_script, BOOL force) = 0;
  virtual void ClearImageCache() = 0;
  virtual void LoadImageColumnPictures(std::u16string_view colid) = 0;
  virtual void ReloadImageColumns() = 0;
  virtual int RefreshColumnImages(LONG row, LONG col) = 0;
  // A dataset notice that drops what the view computed from the rows (summary totals).
  virtual void OnDataChanged() = 0;
  // The grid window, made when the page activates the control in place.
  virtual HWND CreateControlWindow(HWND parent, LPCRECT position) = 0;
  virtual void MoveControlWindow(const RECTL& position) = 0;
  virtual void DestroyControlWindow() = 0;
  // The grid window as the view knows it (also while it is being created).
  virtual HWND ViewWindow() const = 0;
  virtual void HitTestCell(LONG x, LONG y, int* area, int* col) = 0;
  // The in-cell editor: opens on the current cell (0 shown, 1 not), writes its text back and
  // hides, and answers whether it shows and what it holds.
  virtual int ShowEditor(BOOL select_all, BOOL fire_enter) = 0;
  virtual void CommitEditor(BOOL editor_open, BOOL force, BOOL fire_exit) = 0;
  virtual void CreateEditor() = 0;
  virtual void DestroyEditor() = 0;
  // Hides the editor without writing its text back.
  virtual void HideEditor() = 0;
  virtual bool EditorVisible() const = 0;
  virtual std::u16string EditorText() const = 0;
  // A selection drag's pointer at a client point: true when the view runs the auto-scroll
  // timer itself (armed past the edges, idle inside).
  virtual bool TrackAutoScroll(LONG, LONG) { return false; }
  // The list of places a header element may move to, under the rectangle of its button.
  virtual void ShowHeaderMoveList(const RECT&) {}
  // The key filter the container's TranslateAccelerator runs first: true when it decided the
  // key (the result in *result), false to let the container's site translate it.
  virtual bool PreTranslateKey(MSG*, HRESULT*) { return false; }
  // Script members the view answers (keyboard, editor and list members): true when the view
  // knows the member (its result in *hr); false for a member it does not know, which the call
  // then reports as not found.
  virtual bool InvokeViewMember(DISPID, WORD, plat::DispArgs&, VARIANT*, HRESULT*) { return false; }
  // Sets the input-method conversion mode of the grid window for the current cell from the
  // column's language, else the grid's Language.
  virtual void ApplyInputMode() = 0;
  // Sets the grid window's border styles from BorderStyle.
  virtual void ApplyBorderStyle() = 0;
};
// The view of a new grid; the grid's view library (grid/view) makes it.
std::unique_ptr<CGridViewHooks> MakeGridView(CLuGridU& grid);

// The grid's exports: the export members (GridToNexcel, GridToExcel, ExportFile, ...) and what
// each grid keeps for them (title lists, the running export). Every grid owns one from its
// construction (MakeGridExports); the member table sends every export member to it.
class CGridExports {
 public:
  virtual ~CGridExports() = default;
  // Runs the export member of dispatch id `id`.
  virtual HRESULT InvokeExportMember(DISPID id, WORD kind, plat::DispArgs& args,
                                     VARIANT* result) = 0;
  // Page thread. While an export's worker reads the column model, the puts that rebuild it
  // (Format, DataID, ColumnProp, ImgDataID) fail with GRIDERR_EXPORT_RUNNING.
  void SetRunning(bool running) { running_ = running; }
  bool Running() const { return running_; }

 private:
  bool running_ = false;
};
// The exports of a new grid; the grid's export library (grid/export) makes them.
std::unique_ptr<CGridExports> MakeGridExports(CLuGridU& grid);

// The truth of a check cell's value, shared by painting, toggling and row filters: a text
// beginning with "T", or a non-zero number.
bool IsCheckValueTrue(const VARIANT& value);

class CLuGridU : public plat::ComObject<plat::DispatchImpl<CLuGridU, IGridU>,
                                        IConnectionPointContainer, plat::ControlBase>,
                 public IImageSetLinkHandler,
                 public IUrlLoaderOwner {
 public:
  CLuGridU();
  ~CLuGridU() override;
  static std::span<const plat::DispMember<CLuGridU>> DispMembers();

  // ---- IGridU: basic properties ----
  HRESULT get_BorderStyle(LONG* value);
  HRESULT put_BorderStyle(LONG value);
  HRESULT get_Enable(SHORT* value);
  HRESULT put_Enable(SHORT value);
  HRESULT get_DataID(BSTR* value);
  HRESULT put_DataID(BSTR value);
  HRESULT get_Format(BSTR* value);
  HRESULT put_Format(BSTR value);
  HRESULT get_RowHeight(LONG* value);
  HRESULT put_RowHeight(LONG value);
  HRESULT get_IndWidth(LONG* value);
  HRESULT put_IndWidth(LONG value);
  HRESULT get_HeadBorder(LONG* value);
  HRESULT put_HeadBorder(LONG value);
  HRESULT get_HeadLineColor(BSTR* value);
  HRESULT put_HeadLineColor(BSTR value);
  HRESULT get_LineColor(BSTR* value);
  HRESULT put_LineColor(BSTR value);
  HRESULT get_TitleHeight(LONG* value);
  HRESULT put_TitleHeight(LONG value);
  HRESULT get_ColSelect(SHORT* value);
  HRESULT put_ColSelect(SHORT value);
  HRESULT get_ColSizing(SHORT* value);
  HRESULT put_ColSizing(SHORT value);
  HRESULT get_FixSizing(SHORT* value);
  HRESULT put_FixSizing(SHORT value);
  HRESULT get_FillArea(SHORT* value);
  HRESULT put_FillArea(SHORT value);
  HRESULT get_ViewUnbind(SHORT* value);
  HRESULT put_ViewUnbind(SHORT value);
  HRESULT get_Editable(SHORT* value);
  HRESULT put_Editable(SHORT value);
  HRESULT get_AllShowEdit(SHORT* value);
  HRESULT put_AllShowEdit(SHORT value);
  HRESULT get_ViewHeader(SHORT* value);
  HRESULT put_ViewHeader(SHORT value);
  HRESULT get_ViewSummary(LONG* value);
  HRESULT put_ViewSummary(LONG value);
  HRESULT get_AutoInsert(SHORT* value);
  HRESULT put_AutoInsert(SHORT value);
  HRESULT get_MultiRowSelect(SHORT* value);
  HRESULT put_MultiRowSelect(SHORT value);
  HRESULT get_Redraw(SHORT* value);
  HRESULT put_Redraw(SHORT value);
  HRESULT get_HiddenHScroll(SHORT* value);
  HRESULT put_HiddenHScroll(SHORT value);
  HRESULT get_HiddenVScroll(SHORT* value);
  HRESULT put_HiddenVScroll(SHORT value);
  HRESULT get_FontName(BSTR* value);
  HRESULT put_FontName(BSTR value);
  HRESULT get_FontSize(DOUBLE* value);
  HRESULT put_FontSize(DOUBLE value);
  HRESULT get_ErrorCode(LONG* value);
  HRESULT get_ErrorMsg(BSTR* value);
  HRESULT get_Language(LONG* value);
  HRESULT put_Language(LONG value);
  HRESULT get_FocusState(LONG* value);
  HRESULT put_FocusState(LONG value);
  HRESULT Focus(SHORT select);
  HRESULT SetColumn(BSTR colid);
  HRESULT GetColumn(BSTR* colid);

  // ---- IGridU: column model members ----
  HRESULT GetHdrDispName(LONG row, BSTR colid, BSTR* name);
  HRESULT GetHdrDispNameByPos(LONG x, LONG y, BSTR* name);
  HRESULT GetColumnID(LONG index, BSTR* id);
  HRESULT GetColumnIndex(BSTR colid, LONG* index);
  HRESULT get_CountColumn(LONG* value);
  HRESULT get_ColIDAdjustMode(SHORT* value);
  HRESULT get_ColumnProp(BSTR colid, BSTR propid, VARIANT* value);
  HRESULT put_ColumnProp(BSTR colid, BSTR propid, VARIANT value);
  HRESULT put_ColIDAdjustMode(SHORT value);

  // ---- IConnectionPointContainer: _IGridUEvents and the property-notify point ----
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

  // ---- The page's site and teardown ----
  HRESULT SetClientSite(IOleClientSite* site) override;
  HRESULT OnDraw(HDC dc, const RECTL& bounds) override;
  HWND CreateControlWindow(HWND parent, LPCRECT position) override;
  void MoveControlWindow(const RECTL& position) override;
  void DestroyControlWindow() override;
  HRESULT GetClientSite(IOleClientSite** site) override;
  HRESULT Close(DWORD save_option) override;
  HRESULT OnAmbientPropertyChange(DISPID id) override;
  HRESULT TranslateAccelerator(MSG* msg) override;

  // ---- ControlBase configuration ----
  std::span<const plat::ControlProperty> PropertyMap() override;
  IDispatch* PropertyDispatch() override { return static_cast<IGridU*>(this); }
  const CLSID& ControlClsid() override { return CLSID_LuGridU; }
  IID DefaultEventsIid() override { return DIID__IGridUEvents; }
  std::vector<CLSID> PropertyPageClsids() override {
    return {CLSID_LuGridUPropertyPg, CLSID_LuGridUColumnPropPg};
  }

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

  // ---- Column model ----
  std::vector<CGridColumn>& Columns() { return m_columns; }
  std::vector<CGridHeaderCell>& GCells() { return m_gCells; }
  std::vector<CGridHeaderCell>& XCells() { return m_xCells; }
  const std::vector<std::unique_ptr<CGridExpr>>& Expressions() const { return m_exprList; }
  // 1 without a bound dataset (nothing changes), else 0 after binding every bound column.
  int BindColumnsToDataSet() { return model_.Bind(m_pDataSet.get()); }
  void FindDataSetByID(std::u16string_view id, plat::CComPtr<IDataSetU>* out);
  void GetColumnCellValue(LONG row, int kind, int index, std::u16string_view text,
                          VARIANT* out) const {
    model_.ElementValue(m_pDataSet.get(), row, kind, index, text, out);
  }
  void GetColumnGroupRange(int col, int* first, int* last) const {
    model_.GroupRange(col, first, last);
  }
  std::u16string HeaderElementText(int kind, int expr, std::u16string_view key,
                                   std::u16string_view text, LONG row) const {
    return model_.ElementText(m_pDataSet.get(), kind, expr, key, text, row);
  }
  // The header-move list of a press on band `mode` over column `col`, by HeadMoveMode.
  int BuildMoveTargetList(int mode, int col);
  std::u16string MoveTargetEntry(int index, int kind) const {
    return model_.MoveTargetEntry(m_pDataSet.get(), index, kind);
  }
  const std::vector<std::u16string>& MoveTargets() const { return model_.m_moveTargets; }

  // ---- The dataset with grid rows (0-based rows; col is a 1-based dataset column) ----
  IDataSetU* DataSet() const { return m_pDataSet.get(); }
  int GetRowLevel(LONG row) const;
  void GetColumnValue(LONG row, LONG col, VARIANT* out) const;
  void GetSum(LONG col, LONG first, LONG last, VARIANT* out) const;
  void GetMax(LONG col, LONG first, LONG last, VARIANT* out) const;
  void GetMin(LONG col, LONG first, LONG last, VARIANT* out) const;
  void GetAvg(LONG col, LONG first, LONG last, VARIANT* out) const;
  int GetRealCount(LONG first, LONG last) const;
  int GetRowCount() const;
  int GetRowPosition() const;
  HRESULT SetRowPosition(LONG row);
  int GetRowMark(LONG row) const;
  // Appends the rows below the row count that are marked 1, ascending, when the dataset lists
  // its marked rows; false when it does not (the caller reads each row's mark).
  bool AppendMarkedRows(std::vector<LONG>* rows) const;
  HRESULT SetRowMark(LONG row, LONG mark);
  HRESULT MarkRows(LONG first, LONG last);
  HRESULT ClearAllMarks();
  void UnmarkSelectedRows(LONG old_row);

  // ---- Events and errors ----
  CProxy_IGridUEvents& Events() { return events_; }
  void SetError(LONG code, const char16_t* detail);
  void SetErrorFromExport(LONG code, const char16_t* argument);
  // ErrorCode and ErrorMsg as SetError sets them, without OnError (refusals that the page
  // reads from the properties).
  void SetErrorNoEvent(LONG code, const char16_t* detail);
  // ErrorCode 0 and ErrorMsg empty, as an export starts.
  void ClearError() {
    m_errorCode = 0;
    m_errorMsg.clear();
  }
  // The container's code page as the grid keeps it (ambient -725; 50949 and 51949 as 949).
  UINT CodePage() const { return m_codePage; }
  void SetCodePageForExport(UINT code_page) { m_codePage = code_page; }
  // The site's run mode (ambient -709); false, or no answer, is design mode.
  bool UserMode() const;

  // ---- Cell services: values, decimals, display texts and colours (rows 0-based) ----
  void GetCellValue(int level, LONG row, int col, VARIANT* out) const;
  void GetCellCompareValue(LONG row, int col, int cur_col, const VARIANT& cur_value,
                           VARIANT* out) const;
  int32_t GetCellDecimals(LONG row, int col) const;
  NumberSeparators Separators() const { return {m_decimalSeparator, m_thousandSeparator}; }
  std::u16string FormatDouble(double value, int32_t code, int mode) const {
    return ::FormatDouble(value, code, mode, Separators());
  }
  std::u16string FormatInt64(int64_t value, int32_t code) const {
    return ::FormatInt64(value, code, Separators());
  }
  // False (and no text) for types it does not know.
  bool VariantToText(const VARIANT& value, std::u16string* out, int32_t code, int ds_dec,
                     bool format) const;
  std::u16string FormatCellValue(const VARIANT& value, int col, bool drop_grouping, LONG row) const;
  std::u16string ApplyDisplayMask(std::u16string_view text, std::u16string_view mask) const {
    return ::ApplyDisplayMask(text, mask, m_usePartMask != 0);
  }
  // False when the column's mask is an expression whose result is not a text.
  bool FormatMaskedText(std::u16string_view text, int col, LONG row, std::u16string* out) const;
  // 0 when it produced the text, 1 when the column needs no translation or nothing matched.
  int GetCellDisplayText(const VARIANT& value, LONG visible_row, int col, bool translate, int level,
                         std::u16string* out);
  COLORREF ResolveCellColor(int source, LONG value, COLORREF fallback, LONG row);
  COLORREF ResolveTextColor(int source, LONG value, COLORREF fallback, LONG row,
                            const VARIANT& cell);
  void GetCellBackColor(int level, LONG row, int col, const VARIANT& value, COLORREF* back,
                        COLORREF* text);
  void GetCellTextColor(LONG row, int col, int cur_col, const VARIANT& value, COLORREF back,
                        COLORREF text, COLORREF* out_back, COLORREF* out_text);
  void CellValuesEqual(COLORREF back1, COLORREF back2, COLORREF text1, COLORREF text2, VARIANT* v1,
                       VARIANT* v2, bool* types_differ, bool* values_differ) const;
  int EvalShowExpr(LONG row, int col) const;
  int EvalEditExpr(LONG row, int col) const;
  int IsCellValueTrue(LONG row, int col) const;
  const std::vector<SuppressLineRecord>& SuppressLines() const { return m_suppressLines; }
  bool SuppressIgnoreColors() const { return m_suppressIgnoreColors != 0; }
  bool SuppressHideLines() const { return m_suppressHideLines != 0; }
  bool ViewCRLF() const { return m_viewCRLF != 0; }
  // The grid font (made on first use; owned by the grid).
  HFONT GridFont();

  // ---- IGridU: cell content members ----
  HRESULT get_DecimalSeparator(BSTR* value);
  HRESULT put_DecimalSeparator(BSTR value);
  HRESULT get_ThousandSeparator(BSTR* value);
  HRESULT put_ThousandSeparator(BSTR value);
  HRESULT get_DefaultColor(BSTR property, BSTR* value);
  HRESULT put_DefaultColor(BSTR property, BSTR value);
  HRESULT get_ViewCRLF(LONG* value);
  HRESULT put_ViewCRLF(LONG value);
  HRESULT get_SuppressOption(LONG* value);
  HRESULT put_SuppressOption(LONG value);
  HRESULT get_SuppressLineExpr(BSTR* value);
  HRESULT put_SuppressLineExpr(BSTR value);
  HRESULT get_DecRealData(LONG* value);
  HRESULT put_DecRealData(LONG value);
  HRESULT get_UsePartMask(LONG* value);
  HRESULT put_UsePartMask(LONG value);
  HRESULT get_VirtualString(LONG row, BSTR colid, BSTR* value);
  HRESULT get_VirtualString2(LONG row, BSTR colid, UINT option, BSTR* value);

  // ---- IGridU: scrolling ----
  HRESULT SetScrolling(LONG row, LONG col);
  HRESULT SetVScrolling(LONG row);
  HRESULT SetHScrolling(LONG col);
  HRESULT SetHScrolling2(LONG pos);
  HRESULT SetScrolling2(LONG row, LONG pos);
  HRESULT get_ScrollBarStyle(SHORT* value);
  HRESULT put_ScrollBarStyle(SHORT value);
  HRESULT get_DisableNoVScroll(SHORT* value);
  HRESULT put_DisableNoVScroll(SHORT value);
  HRESULT get_DisableNoHScroll(SHORT* value);
  HRESULT put_DisableNoHScroll(SHORT value);
  HRESULT get_UseOneColumnScroll(LONG* value);
  HRESULT put_UseOneColumnScroll(LONG value);
  HRESULT get_SyncHiddenScroll(LONG* value);
  HRESULT put_SyncHiddenScroll(LONG value);
  // The grid window's scroll bars (flat ones are the standard bars with the style kept).
  int SetScrollInfoStyled(int bar, const SCROLLINFO& info, BOOL redraw);
  BOOL ShowScrollBarStyled(int bar, BOOL show);

  // ---- IGridU: pictures ----
  HRESULT get_UrlImages(BSTR* value);
  HRESULT put_UrlImages(BSTR value);
  HRESULT get_SingleUrlImage(BSTR type, BSTR* value);
  HRESULT put_SingleUrlImage(BSTR type, BSTR value);
  HRESULT get_UrlImageProp(BSTR type, BSTR property, BSTR* value);
  HRESULT put_UrlImageProp(BSTR type, BSTR property, BSTR value);
  HRESULT get_ImgDataID(BSTR* value);
  HRESULT put_ImgDataID(BSTR value);
  HRESULT UpdateImageSet();
  static int PictureSlotFromName(std::u16string_view name);
  // The slot's picture once loaded, else null (the painter then draws its built-in one).
  IPicture* SlotPicture(int slot) const;
  int SlotFit(int slot) const;
  // The slot's picture holder and its download, or null when the slot is empty.
  const CGridPictureLoader* SlotHolder(int slot) const {
    return slot >= 0 && slot < kGridPictureSlots ? m_pictureSlots[slot].p : nullptr;
  }
  // IUrlLoaderOwner: a slot picture arrived.
  void RepaintAll() override;
  bool ImageReloadWanted() const { return m_imageRefreshRequested; }

  // ---- Exports ----
  CGridExports& Exports() { return *exports_; }
  // The site's container, as the exports hold it while they run.
  plat::web::ClientSite* Site() const { return site_; }

  // ---- IGridU: sorting from the header ----
  HRESULT get_SortView(BSTR* value);
  HRESULT put_SortView(BSTR value);
  HRESULT get_DescendSortView(SHORT* value);
  HRESULT put_DescendSortView(SHORT value);
  HRESULT get_MultiSort(SHORT* value);
  HRESULT put_MultiSort(SHORT value);
  HRESULT ResetSortView();
  // A release over a column's header cell (band 1 title, 2 G band, 3 X band).
  void SortByHeaderClick(int col, int band);
  void MultiSortByHeaderClick(int col, int band);
  // The sort mark a title shows: 0 none, else the built-in picture's number.
  static constexpr int kSortMarkAscending = 216, kSortMarkUnsorted = 217, kSortMarkDescending = 218;
  int SortMarkOf(int col) const;
  // 0 off, 1 mark left of the title, 2 right of it, 3 sorting without a mark.
  int SortViewMode() const { return m_sortViewMode; }

  // ---- IGridU: selection ----
  HRESULT get_SelectionColor(BSTR* value);
  HRESULT put_SelectionColor(BSTR value);
  HRESULT get_SingleSelectionColor(BSTR type, BSTR* value);
  HRESULT put_SingleSelectionColor(BSTR type, BSTR value);
  HRESULT get_SelectionColorProp(BSTR type, BSTR property, BSTR* value);
  HRESULT put_SelectionColorProp(BSTR type, BSTR property, BSTR value);
  HRESULT get_IgnoreSelectionColor(SHORT* value);
  HRESULT put_IgnoreSelectionColor(SHORT value);
  HRESULT get_SelStartRow(LONG* value);
  HRESULT put_SelStartRow(LONG value);
  HRESULT get_SelStartCol(BSTR* value);
  HRESULT put_SelStartCol(BSTR value);
  HRESULT get_SelEndRow(LONG* value);
  HRESULT put_SelEndRow(LONG value);
  HRESULT get_SelEndCol(BSTR* value);
  HRESULT put_SelEndCol(BSTR value);
  HRESULT ClearBlockSelect();
  HRESULT get_IndicatorBlockSelectMode(SHORT* value);
  HRESULT put_IndicatorBlockSelectMode(SHORT value);
  HRESULT get_BlockSelectRowUnitMode(SHORT* value);
  HRESULT put_BlockSelectRowUnitMode(SHORT value);
  HRESULT get_MultiRowSelectMDragMode(SHORT* value);
  HRESULT put_MultiRowSelectMDragMode(SHORT value);
  void ParseSelectionColor();
  // The painter's colours of a marked row's cell, replaced by the use type's pair when set.
  void GetCellHighlight(LONG visible_row, int col, COLORREF* back, COLORREF* text);
  // Whether a cell lies in a block of more than one cell that the painter shows.
  bool InBlock(LONG row, int col) const;
  void MarkRowRange(LONG a, LONG b, int mark);
  void ResetSelectionAnchor();
  void InvalidateSelectionChange();
  void TrackSelectionDrag(LONG x, LONG y);
  void TrackIndicatorDrag(LONG x, LONG y);
  void TrackMultiRowDrag(LONG x, LONG y, bool replace_previous);
  // 1 when the column can carry no move button, else 0 (m_headMovePending set on a hit).
  int PressHeadMoveButton(LONG x, LONG y, int col);
  void ShowHeaderMoveList(const RECT& where);
  LONG HeadMoveMode() const;
  bool GridHasFocus() const;
  int LastColumnIndex() const { return model_.LastIndex(); }

  // The selection: colours, block, marked rows and the drags that make them.
  CGridSelection& Selection() { return selection_; }
  const CGridSelection& Selection() const { return selection_; }
  // The header element being moved.
  int m_headMovePending = 0, m_headMoveBand = 0, m_headMoveIndex = 0;

  // ---- IGridU: popup menu and header moves ----
  HRESULT get_MenuData(BSTR* value);
  HRESULT put_MenuData(BSTR value);
  HRESULT TrackPopupMenu(LONG x, LONG y);
  // A choice of the header-move list: 0 after the work, 1 for an entry refused.
  int MoveHeaderElementBefore(std::u16string_view entry);
  int ExchangeHeaderElements(std::u16string_view entry);
  // The list closed on an entry: moves by HeadMoveMode (1 insert, 2 exchange).
  void ChooseHeadMoveTarget(std::u16string_view entry);

  // ---- IGridU: data drag and drop, copy and paste ----
  HRESULT SetDragData(BSTR data);
  HRESULT get_ClipData(BSTR type, VARIANT* value);
  HRESULT put_ClipData(BSTR type, VARIANT value);
  // The text a paste writes into a column of that dataset type, size and decimals.
  static std::u16string ClipValueToColumn(std::u16string_view text, LONG type, LONG size,
                                          LONG decimals, char16_t separator);
  // Removes the characters a DropCharFilter text names ("0x0d,0x0a,;").
  static void FilterDropText(std::u16string* text, std::u16string_view filter);
  bool CanDropOnColumn(int col) const;
  DWORD DropEffectFor(DWORD key_state, LONG screen_x, LONG screen_y, DWORD allowed);
  bool CanDropAt(LONG row, int col) const;
  bool GetDropCellRect(LONG row, int col, RECT* rect) const;
  // At a press on a body cell: OnDataDragBefore, then the text the next drag carries.
  void PrepareDataDrag(LONG row, int col);
  // The first move with the button down: one drag of the prepared text; 1 when dropped.
  int StartDataDrag();
  int DataDragKind() const { return m_dataDragKind; }
  void ClearDataDrag() { m_dataDragKind = 0; }
  LRESULT OnDataDragEnter(const DropInfo& info);
  LRESULT OnDataDragOver(const DropInfo& info);
  LRESULT OnDataDragLeave();
  LRESULT OnDataDrop(const DropInfo& info);
  void OnPasteMsg();
  void OnCopyMsg();
  bool DropFrameShown() const { return m_dropFrameShown != 0; }

  // ---- IGridU: tooltips ----
  HRESULT get_ToolTip(BSTR* value);
  HRESULT put_ToolTip(BSTR value);
  bool ToolTipInUse() const { return m_toolTipUse != 0; }
  const ToolTipSettings& TipSettings() const { return m_toolTipSettings; }
  const ToolTipMargins& TipMargins() const { return m_toolTipMargins; }
  // The tip at a client point (empty: no tip) with the settings it shows in; a header tip
  // breaks its lines at ";" too.
  std::u16string GetToolTipText(LONG x, LONG y, ToolTipSettings* settings, ToolTipMargins* margins,
                                bool* semicolon_break);

  // ---- IGridU: column sizing, auto-sizing, Rearrange and the fixed part ----
  HRESULT SetColSizing(LONG index, LONG org_width, LONG new_width);
  HRESULT AutoResizeAllCol(SHORT fit);
  HRESULT SetAutoResizing(BSTR list);
  HRESULT Rearrange(BSTR order, SHORT* changed);
  // A stored property of sizing, moving or the fixed line: stores it and repaints.
  HRESULT PutLayoutProperty(DISPID id, const VARIANT& value);
  // Header geometry in client pixels.
  LONG TitleBandHeight() const;
  LONG RightEdgeOf(int col) const;
  // -1 outside the header, 1 the title row, 2 the G band, 3 the X band.
  int HitTestHeaderBand(LONG y, int col) const;
  // The visible column whose right edge lies within 5 pixels of x in the header, else -1.
  int HitTestColumnBorder(LONG x, LONG y) const;
  LONG RowsBottom() const;
  // The widest cell text of a column (and its title) plus padding.
  LONG BestColumnWidth(HDC dc, int col, bool with_header);
  // The layout refresh's percentage widths on a window that wide.
  void ApplyPercentWidths(LONG window_width);
  // G and X cells span the runs of columns that name them.
  void ReSpanHeaderCells() { model_.ReSpanHeaderCells(); }
  int FixedColumnCount() const { return model_.m_fixedColCount; }

  // ---- IGridU: display and behaviour properties, persistence and commands ----
  HRESULT get_Version(BSTR* value);
  HRESULT get_IndicatorBkColor(BSTR* value);
  HRESULT put_IndicatorBkColor(BSTR value);
  HRESULT get_IndicatorColBkColor(BSTR* value);
  HRESULT put_IndicatorColBkColor(BSTR value);
  HRESULT get_EmptyAreaColor(BSTR* value);
  HRESULT put_EmptyAreaColor(BSTR value);
  HRESULT get_EdgeLLineColor(BSTR* value);
  HRESULT put_EdgeLLineColor(BSTR value);
  HRESULT get_OutLineColor(BSTR option, BSTR* value);
  HRESULT put_OutLineColor(BSTR option, BSTR value);
  HRESULT get_FocusRect(SHORT* value);
  HRESULT put_FocusRect(SHORT value);
  HRESULT get_HeadLeftTopLine(SHORT* value);
  HRESULT put_HeadLeftTopLine(SHORT value);
  HRESULT get_ViewMultiSummary(SHORT* value);
  HRESULT put_ViewMultiSummary(SHORT value);
  HRESULT get_UsingOneClick(LONG* value);
  HRESULT put_UsingOneClick(LONG value);
  HRESULT get_InvalidateCell(SHORT* value);
  HRESULT put_InvalidateCell(SHORT value);
  HRESULT SetInvalidateCell(SHORT value);
  HRESULT get_UseNPKCrypt(SHORT* value);
  HRESULT put_UseNPKCrypt(SHORT value);
  HRESULT get_Cargo(BSTR* value);
  HRESULT put_Cargo(BSTR value);
  HRESULT DoMethod(BSTR val, BSTR params, BSTR* result);
  // IPersistPropertyBag: only the 28 properties of the page's save list, each when it
  // differs from its construction value.
  HRESULT Save(IPropertyBag* bag, BOOL clear_dirty, BOOL save_all) override;
  // IPersistPropertyBag: the properties as every control loads them; a Format that the page
  // holds as it came is then shared with the page instead of kept twice.
  HRESULT Load(IPropertyBag* bag, IErrorLog* log) override;
  // The colour a colour property holds (fallback while none was set).
  COLORREF PropertyColor(DISPID id, COLORREF fallback) const;
  // The border colour of one side: 0 left, 1 right, 2 top, 3 bottom.
  COLORREF OutLineSideColor(int side) const { return m_outLineColors[side & 3]; }
  // The options DoMethod sets (EDIT_LIMIT_DEC, REJECT_HOMEKEY_ENDKEY, ...).
  int EditDecFromDisplay() const { return m_editDecFromDisplay; }
  int RejectHomeEnd() const { return m_rejectHomeEnd; }
  int CellMoveLeftRight() const { return m_cellMoveLeftRight; }
  int ClickGridArea() const { return m_clickGridArea; }
  int ShowColOneSelect() const { return m_showColOneSelect; }
  const std::u16string& ExcelPassword() const { return m_excelPassword; }
  const std::u16string& ExcelPassword2() const { return m_excelPassword2; }
  void SetSearchRowCount(LONG count) { m_searchRowCount = count; }

  // ---- Stored properties of other parts, read as the painter needs them ----
  LONG StoredLong(DISPID id, LONG fallback) const;
  bool StoredBool(DISPID id, bool fallback) const;
  std::u16string StoredText(DISPID id) const;

  // ---- The view's layout, paint, editor and picture members ----
  BOOL RecalcLayout() { return view_->RecalcLayout(); }
  void RedrawNow(BOOL header, BOOL flag, LONG first, LONG count) {
    view_->RedrawNow(header, flag, first, count);
  }
  void RefreshLayout(BOOL reread) { view_->RefreshLayout(reread); }
  void UpdateScrollBars() { view_->UpdateScrollBars(); }
  void UpdateVScrollBar(BOOL redraw) { view_->UpdateVScrollBar(redraw); }
  void UpdateHScrollBar(BOOL redraw) { view_->UpdateHScrollBar(redraw); }
  BOOL ScrollRows(LONG delta, BOOL flag, BOOL force) {
    return view_->ScrollRows(delta, flag, force);
  }
  BOOL ScrollColumns(LONG delta, BOOL flag, BOOL force) {
    return view_->ScrollColumns(delta, flag, force);
  }
  BOOL IsColumnVisible(int col, BOOL) const { return model_.Visible(col); }
  BOOL IsCellEditable(LONG row, int col) const;
  // The two halves of IsCellEditable: what does not depend on the row (a dataset bound,
  // Editable on, the column bound and taking edits), and the row's part for a column that
  // passed the first (0 <= row).
  bool ColumnTakesEdits(int col) const;
  BOOL IsCellEditableInRow(LONG row, int col) const;
  // The row's part of IsCellEditable for one column, found once so that a search over many
  // rows asks only what depends on the row: the show and edit expressions (null where the
  // column has none) and the dataset's write status. `never` is set for a column hidden by
  // its format, whose cells take no edits in any row.
  struct RowEditTest {
    const CGridExpr* show = nullptr;
    const CGridExpr* edit = nullptr;
    LONG value_index = 0;
    bool never = false;
  };
  RowEditTest RowEditTestOf(int col) const;
  BOOL IsCellEditableInRow(LONG row, const RowEditTest& test) const;
  void ShowEditor(BOOL first, BOOL second) { view_->ShowEditor(first, second); }
  void CommitEditor(BOOL a, BOOL b, BOOL c) { view_->CommitEditor(a, b, c); }
  void CreateEditor() { view_->CreateEditor(); }
  void DestroyEditor() { view_->DestroyEditor(); }
  bool EditorVisible() const { return view_->EditorVisible(); }
  std::u16string EditorText() const { return view_->EditorText(); }
  void HideEditor() { view_->HideEditor(); }
  void CreateGridFont();
  // The input mode of the current cell (the column's language, else Language).
  void RefreshCurrentCell() { view_->ApplyInputMode(); }
  void ClearImageCache() { view_->ClearImageCache(); }
  void LoadImageColumnPictures(std::u16string_view colid) { view_->LoadImageColumnPictures(colid); }
  void ReloadImageColumns() { view_->ReloadImageColumns(); }
  int RefreshColumnImages(LONG row, LONG col) { return view_->RefreshColumnImages(row, col); }
  void OnColumnDataChanged(LONG row, LONG col);
  void ResetBlockSelection();
  void ParseColumnFormat();
  // Parses the Format given (the one kept, or one being put): a text that a NUL follows, as
  // a BSTR's or a std::u16string's, parsed where it lies.
  void ParseColumnFormat(std::u16string_view format);
  // Drops the cached pictures and loads those of every image column again.
  void ReloadImageColumnPictures();
  // Makes the grid the UI-active object again and gives its window the focus.
  void TakeFocus();
  void HitTestCell(LONG x, LONG y, int* area, int* col) { view_->HitTestCell(x, y, area, col); }

  // ---- Geometry as the layout left it ----
  CGridViewHooks* View() const { return view_.get(); }
  LONG TopRow() const { return m_topRow; }
  LONG HeaderHeight() const { return m_headerHeight; }
  LONG RowsOnScreen() const { return m_rowsOnScreen; }
  LONG FullRows() const { return m_fullRows; }
  int HScrollShown() const { return m_hScrollShown; }
  int VScrollShown() const { return m_vScrollShown; }
  int LeftCol() const { return m_leftCol; }
  int MaxLeftCol() const { return m_maxLeftCol; }
  bool LayoutPending() const { return m_layoutPending; }
  LONG ClientWidth() const { return m_clientWidth; }
  LONG PixelScrollPos() const { return m_pixelScrollPos; }

  // ---- State other parts of the grid read ----
  LONG CurrentRow() const { return m_curRow; }
  int CurrentColumn() const { return m_curCol; }
  int SortColumn() const { return m_sortCol; }
  bool SortDescending() const { return m_sortDescending; }
  bool Loading() const { return m_loading; }
  bool DataSetReady() const { return m_dataSetReady; }
  bool ImageSetReady() const { return m_imageSetReady; }
  bool HasCrosstab() const { return model_.m_hasCrosstab; }
  CGridColumns& Model() { return model_; }
  int ReadOnlyColumnCount() const { return model_.m_nonEditableColCount; }
  bool CellSelectMode() const { return m_cellSelect; }
  bool WidthSet() const { return model_.m_widthSet; }
  LONG CachedRowCount() const { return m_cachedRowCount; }
  bool DataPresent() const { return m_dataPresent; }
  void RequestImageRefresh() { m_imageRefreshRequested = true; }
  const std::vector<LONG>& SelectedRows() const { return selection_.m_selectedRows; }
  LONG SummaryHeight() const;
  // A property the grid keeps as a value for its view, layout and exports to read, as stored
  // (VT_EMPTY when never set).
  plat::CComVariant StoredProperty(DISPID id) const;
  HRESULT PutStoredProperty(DISPID id, const VARIANT& value);

 private:
  friend class CGridView;
  bool HasWindow() const { return Window() != nullptr; }
  void SeparatorPut(BSTR value, char16_t* field, bool editor);
  void ScrollToRow(LONG row, BOOL force);
  void ScrollToColumn(LONG col, BOOL force);
  void PutDisableNoScroll(DISPID id, SHORT value);
  void LoadUrlImages();
  void StartSlot(int slot, plat::CComPtr<CGridPictureLoader> holder);
  void ReleaseSlots();
  void GeometryRefresh(bool reset);
  void FollowLayoutOrigin(bool reset);
  void Repaint(bool header);
  void RebuildFont();
  void TakeSortFromDataSet();
  bool SortClickApplies(int col, int band) const;
  LONG BandHeight(DISPID id) const;
  HFONT MeasureFont(int style, HFONT* owned);
  void AfterWidthChange(bool reset_columns);
  bool WritePastedCell(LONG row, int col, std::u16string text);
  bool IsPasswordData(LONG row, int col) const;
  void HitTestScreen(LONG sx, LONG sy, LONG* x, LONG* y, int* area, int* col);
  bool ColumnRefusesDrop(int col) const;
  void DrawDropFrame(const RECT& r);
  void EraseDropFrame();
  bool MovedBlock(int* first, int* last) const;
  void RefreshAfterMove();
  void TrackAutoScroll(LONG x, LONG y);
  LONG DragRowAt(LONG x, LONG y, int* col);
  std::u16string CurrentColumnId() const { return model_.IdOf(m_curCol); }
  void FireColumnPosChangedIfCellMode();
  void BringColumnIntoView(int col);
  void ApplyPropRefresh(PropRefresh refresh);
  // True (with the error reported) while an export runs.
  bool RefuseWhileExporting();

  plat::ConnectionPointList points_;
  CProxy_IGridUEvents events_;
  plat::web::ClientSite* site_ = nullptr;
  CDataSetLink* link_ = nullptr;  // one reference from construction until teardown
  CImageSetLink* image_link_ = nullptr;
  plat::CComPtr<IDataSetU> m_pDataSet;
  plat::CComPtr<IImageSetU> m_pImageSet;
  bool torn_down_ = false;

  // The columns; the short names are those the grid's code uses throughout.
  CGridColumns model_;
  std::vector<CGridColumn>& m_columns = model_.m_columns;
  std::vector<CGridHeaderCell>& m_gCells = model_.m_gCells;
  std::vector<CGridHeaderCell>& m_xCells = model_.m_xCells;
  std::vector<std::unique_ptr<CGridExpr>>& m_exprList = model_.m_exprList;

  // Basic properties.
  LONG m_borderStyle = 2;
  SHORT m_enable = VARIANT_TRUE;
  std::u16string m_dataId;
  CKeptText m_format;
  LONG m_rowHeight = 20;
  LONG m_indWidth = 16;
  LONG m_headBorder = 0;
  std::u16string m_headLineColorText;
  LONG m_headLineColor = -1;
  std::u16string m_lineColorText;
  LONG m_lineColor = -1;
  LONG m_titleHeight = 0;
  SHORT m_colSelect = 0;
  SHORT m_colSizing = 0;
  SHORT m_fixSizing = 0;
  SHORT m_fillArea = 0;
  SHORT m_viewUnbind = VARIANT_TRUE;
  SHORT m_editable = 0;
  SHORT m_allShowEdit = 0;
  SHORT m_viewHeader = VARIANT_TRUE;
  LONG m_viewSummary = 0;
  SHORT m_autoInsert = 0;
  SHORT m_multiRowSelect = 0;
  SHORT m_redraw = VARIANT_TRUE;
  SHORT m_hiddenHScroll = 0;
  SHORT m_hiddenVScroll = 0;
  std::u16string m_fontName;
  DOUBLE m_fontSize = 0.0;
  LONG m_errorCode = 0;
  std::u16string m_errorMsg;
  LONG m_language = -1;
  std::map<DISPID, plat::CComVariant> m_stored;  // properties kept as values, by dispatch id

  // State.
  UINT m_codePage = 0;
  LONG m_curRow = -1;
  int m_curCol = 0;
  LONG m_topRow = 0;
  int m_leftCol = 0;       // the first scrollable column shown (the layout's)
  LONG m_clientWidth = 0;  // the layout's client width
  LONG m_fullRows = 0;     // the layout's count of rows shown whole
  int m_sortCol = -1;
  bool m_sortDescending = false;
  int m_sortViewMode = 0;
  int m_descendSortView = 0;
  int m_multiSort = 0;
  bool m_loading = false;
  bool m_firstRowsPending = false;
  bool m_dataSetReady = false;
  bool m_imageSetReady = false;
  LONG m_cachedRowCount = 0;
  bool m_cellSelect = false;
  bool m_dataPresent = false;
  bool m_imageRefreshRequested = false;
  bool m_tabKeyHandling = true;
  bool m_popupIdle = true;
  bool m_mousePressing = false;
  CGridSelection selection_;
  std::unique_ptr<CGridViewHooks> view_;
  std::unique_ptr<CGridExports> exports_;

  // Cell content state.
  char16_t m_decimalSeparator = u'.';
  char16_t m_thousandSeparator = u',';
  COLORREF m_defaultBackColor = kGridNoColor;
  COLORREF m_defaultTextColor = kGridNoColor;
  int m_suppressIgnoreColors = 0;
  int m_suppressHideLines = 1;
  std::u16string m_suppressLineExpr;
  std::vector<SuppressLineRecord> m_suppressLines;
  SHORT m_viewCRLF = 1;
  SHORT m_decRealData = 0;
  SHORT m_usePartMask = 0;
  HFONT m_hFont = nullptr;

  // Display and behaviour properties (the texts as set live in m_stored).
  std::map<DISPID, COLORREF> m_propColors;

  // Tooltips.
  LONG m_toolTipUse = 0;
  ToolTipSettings m_toolTipSettings;
  ToolTipMargins m_toolTipMargins;

  // Data drag and drop.
  int m_dataDragKind = 0;  // 0 none prepared, 1 text, 2 an image key
  std::u16string m_dragData;
  bool m_dragDataSet = false;  // script gave the text during OnDataDragBefore
  LONG m_dragRow = -1;         // 1-based
  std::u16string m_dragColId;
  RECT m_dropFrame{0, 0, 0, 0};
  int m_dropFrameShown = 0;
  std::array<COLORREF, 4> m_outLineColors{0, 0, 0, 0};  // left, right, top, bottom
  int m_editDecFromDisplay = 0;
  int m_rejectHomeEnd = 0;
  int m_cellMoveLeftRight = 0;
  int m_clickGridArea = 0;
  int m_showColOneSelect = 0;
  LONG m_searchRowCount = 0;
  std::u16string m_excelPassword;
  std::u16string m_excelPassword2;

  // Pictures.
  std::u16string m_urlImagesText;
  std::array<plat::CComPtr<CGridPictureLoader>, kGridPictureSlots> m_pictureSlots;
  std::u16string m_imgDataId;
  bool m_rowMovedSinceImageLoad = false;

  // Geometry (the layout's; only the view and the scroll handlers write it).
  LONG m_rowsOnScreen = 0;
  int m_fixedWidth = 0;
  int m_maxLeftCol = 0;
  int m_scrolledWidth = 0;
  int m_scrollColsWidth = 0;
  LONG m_hScrollLimit = 0;
  LONG m_hScrollBase = 0;
  LONG m_rowCount = 0;
  int m_hScrollShown = 0;
  int m_vScrollShown = 0;
  LONG m_clientHeight = 0;
  LONG m_headerHeight = 0;
  int m_digitWidth = 0;
  int m_digitHeight = 0;
  int m_pixelScroll = 0;
  LONG m_pixelScrollPos = 0;
  LONG m_pixelScrollMax = 0;
  bool m_layoutPending = false;
  bool m_paintedOnce = false;
};
