// The masked edit control ("MaskEdit.LuMaskEditU.1"): one line of text in an EDIT child
// window, edited through a mask, as a date or time field, as a number, or freely (general
// mode). The content model (mask_edit_model.h) holds the mask, value and display; this object
// owns it, turns keys, clicks, clipboard commands and focus changes into its operations, and
// offers IMaskEditU with its events and persistence. Members and persistence follow one table
// (mask_edit_members.cpp).
#pragma once

#include <initializer_list>
#include <set>
#include <span>
#include <string>

#include "common/key_crypt_driver.h"
#include "inputctl/maskedit/mask_edit_model.h"
#include "platform/com/connection_point.h"
#include "platform/com/control_base.h"
#include "platform/com/dispatch.h"
#include "platform/gdi/types.h"
#include "platform/web/page.h"
#include "platform/win/accelerator.h"
#include "platform/win/defs.h"
#include "platform/win/messages.h"

struct IMaskEditU : IDispatch {
  virtual HRESULT get_Enabled(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_Enabled(VARIANT_BOOL value) = 0;
  virtual HRESULT get_Visible(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_Visible(VARIANT_BOOL value) = 0;
  virtual HRESULT get_Text(BSTR* value) = 0;
  virtual HRESULT put_Text(BSTR value) = 0;
  virtual HRESULT get_IsComma(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_IsComma(VARIANT_BOOL value) = 0;
  virtual HRESULT get_Alignment(LONG* value) = 0;
  virtual HRESULT put_Alignment(LONG value) = 0;
  virtual HRESULT get_MaxLength(ULONG* value) = 0;
  virtual HRESULT put_MaxLength(ULONG value) = 0;
  virtual HRESULT get_Format(BSTR* value) = 0;
  virtual HRESULT put_Format(BSTR value) = 0;
  virtual HRESULT get_Enable(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_Enable(VARIANT_BOOL value) = 0;
  virtual HRESULT get_Numeric(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_Numeric(VARIANT_BOOL value) = 0;
  virtual HRESULT get_Modified(VARIANT_BOOL* value) = 0;
  virtual HRESULT get_InheritColor(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_InheritColor(VARIANT_BOOL value) = 0;
  virtual HRESULT get_SelStart(LONG* value) = 0;
  virtual HRESULT put_SelStart(LONG value) = 0;
  virtual HRESULT get_SelLength(LONG* value) = 0;
  virtual HRESULT put_SelLength(LONG value) = 0;
  virtual HRESULT get_Border(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_Border(VARIANT_BOOL value) = 0;
  virtual HRESULT get_MoveCaret(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_MoveCaret(VARIANT_BOOL value) = 0;
  virtual HRESULT get_SelectAll(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_SelectAll(VARIANT_BOOL value) = 0;
  virtual HRESULT get_MaxDecimalPlace(LONG* value) = 0;
  virtual HRESULT put_MaxDecimalPlace(LONG value) = 0;
  virtual HRESULT get_DisabledBackColor(BSTR* value) = 0;
  virtual HRESULT put_DisabledBackColor(BSTR value) = 0;
  virtual HRESULT get_FontName(BSTR* value) = 0;
  virtual HRESULT put_FontName(BSTR value) = 0;
  virtual HRESULT get_FontSize(FLOAT* value) = 0;
  virtual HRESULT put_FontSize(FLOAT value) = 0;
  virtual HRESULT get_OverWrite(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_OverWrite(VARIANT_BOOL value) = 0;
  virtual HRESULT get_ClipMode(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_ClipMode(VARIANT_BOOL value) = 0;
  virtual HRESULT get_UpperFlag(LONG* value) = 0;
  virtual HRESULT put_UpperFlag(LONG value) = 0;
  virtual HRESULT get_SelectedYear(BSTR* value) = 0;
  virtual HRESULT put_SelectedYear(BSTR value) = 0;
  virtual HRESULT get_PromptChar(BSTR* value) = 0;
  virtual HRESULT put_PromptChar(BSTR value) = 0;
  virtual HRESULT get_ReadOnly(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_ReadOnly(VARIANT_BOOL value) = 0;
  virtual HRESULT get_ReadOnlyForeColor(BSTR* value) = 0;
  virtual HRESULT put_ReadOnlyForeColor(BSTR value) = 0;
  virtual HRESULT get_ReadOnlyBackColor(BSTR* value) = 0;
  virtual HRESULT put_ReadOnlyBackColor(BSTR value) = 0;
  virtual HRESULT get_GeneralEdit(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_GeneralEdit(VARIANT_BOOL value) = 0;
  virtual HRESULT get_Cursor(BSTR* value) = 0;
  virtual HRESULT put_Cursor(BSTR value) = 0;
  virtual HRESULT get_Version(BSTR* value) = 0;
  virtual HRESULT get_Language(LONG* value) = 0;
  virtual HRESULT put_Language(LONG value) = 0;
  virtual HRESULT get_ShowLiteral(BSTR* value) = 0;
  virtual HRESULT put_ShowLiteral(BSTR value) = 0;
  virtual HRESULT Focus() = 0;
  virtual HRESULT GetSelText(LONG sel_start, LONG sel_length, BSTR* value) = 0;
  virtual HRESULT PutSelText(LONG sel_start, LONG sel_length, BSTR value) = 0;
  virtual HRESULT GetSelClipText(LONG sel_start, LONG sel_length, BSTR* value) = 0;
  virtual HRESULT PutSelClipText(LONG sel_start, LONG sel_length, BSTR value) = 0;
  virtual HRESULT GetSelectAllOnClick(LONG factor, VARIANT_BOOL* value) = 0;
  virtual HRESULT PutSelectAllOnClick(VARIANT_BOOL select_all, VARIANT_BOOL always) = 0;
  virtual HRESULT get_SelectAllOnClick(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_SelectAllOnClick(VARIANT_BOOL value) = 0;
  virtual HRESULT get_SelectAllOnClickAny(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_SelectAllOnClickAny(VARIANT_BOOL value) = 0;
  virtual HRESULT get_InputFormat(BSTR* value) = 0;
  virtual HRESULT put_InputFormat(BSTR value) = 0;
  virtual HRESULT get_VisibleMaxDecimal(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_VisibleMaxDecimal(VARIANT_BOOL value) = 0;
  virtual HRESULT get_NumericRange(BSTR* value) = 0;
  virtual HRESULT put_NumericRange(BSTR value) = 0;
  virtual HRESULT get_DateModify(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_DateModify(VARIANT_BOOL value) = 0;
  virtual HRESULT get_DecimalSeparator(BSTR* value) = 0;
  virtual HRESULT put_DecimalSeparator(BSTR value) = 0;
  virtual HRESULT get_ThousandSeparator(BSTR* value) = 0;
  virtual HRESULT put_ThousandSeparator(BSTR value) = 0;
  virtual HRESULT get_InputFormatText(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_InputFormatText(VARIANT_BOOL value) = 0;
  virtual HRESULT get_LastCharEventByScript(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_LastCharEventByScript(VARIANT_BOOL value) = 0;
  virtual HRESULT get_AllowNumberFormatForUnActiveEditor(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_AllowNumberFormatForUnActiveEditor(VARIANT_BOOL value) = 0;
  virtual HRESULT get_VAlign(ULONG* value) = 0;
  virtual HRESULT put_VAlign(ULONG value) = 0;
  virtual HRESULT get_LeftMargin(SHORT* value) = 0;
  virtual HRESULT put_LeftMargin(SHORT value) = 0;
  virtual HRESULT get_RightMargin(SHORT* value) = 0;
  virtual HRESULT put_RightMargin(SHORT value) = 0;
  virtual HRESULT DoMethod(BSTR name, BSTR params, BSTR* result) = 0;
  virtual HRESULT get_UsePartMask(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_UsePartMask(VARIANT_BOOL value) = 0;
  virtual HRESULT get_UseNPKCrypt(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_UseNPKCrypt(VARIANT_BOOL value) = 0;
  virtual HRESULT get_ErrorCode(LONG* value) = 0;
  virtual HRESULT get_ErrorMsg(BSTR* value) = 0;
};
PLAT_INTERFACE_IID(IMaskEditU, IDispatch, "8C6F25C1-1F4E-4508-8BF8-F8C6B12DC155");

constexpr CLSID CLSID_LuMaskEditU = plat::GuidFromLiteral("D7779973-9954-464E-9708-DA774CA50E13");
constexpr CLSID CLSID_LuMaskEditUPropPage =
    plat::GuidFromLiteral("1CDDFE8B-4F28-4AB1-8A25-D8B230168FBB");
constexpr IID DIID__IMaskEditUEvents =
    plat::GuidFromLiteral("2ED65F03-7B66-419D-B982-0DA893B02060");
constexpr IID LIBID_LUMASKEDITULib = plat::GuidFromLiteral("B66E6F02-452C-4872-83E8-77828454E630");
constexpr std::u16string_view kLuMaskEditUProgID = u"MaskEdit.LuMaskEditU.1";
constexpr std::u16string_view kLuMaskEditUModule = u"LuMaskEditU.dll";

// Dispids of IMaskEditU.
enum : DISPID {
  DISPID_MASK_Enabled = -514,
  DISPID_MASK_Visible = 2,
  DISPID_MASK_Text = 3,
  DISPID_MASK_IsComma = 4,
  DISPID_MASK_Alignment = 5,
  DISPID_MASK_MaxLength = -533,
  DISPID_MASK_Format = 7,
  DISPID_MASK_Enable = 8,
  DISPID_MASK_Numeric = 9,
  DISPID_MASK_Modified = 10,
  DISPID_MASK_InheritColor = 11,
  DISPID_MASK_SelStart = -547,
  DISPID_MASK_SelLength = -548,
  DISPID_MASK_Border = 14,
  DISPID_MASK_MoveCaret = 15,
  DISPID_MASK_SelectAll = 16,
  DISPID_MASK_MaxDecimalPlace = 17,
  DISPID_MASK_DisabledBackColor = 18,
  DISPID_MASK_FontName = 19,
  DISPID_MASK_FontSize = 20,
  DISPID_MASK_OverWrite = 21,
  DISPID_MASK_ClipMode = 22,
  DISPID_MASK_UpperFlag = 23,
  DISPID_MASK_SelectedYear = 24,
  DISPID_MASK_PromptChar = 25,
  DISPID_MASK_ReadOnly = 26,
  DISPID_MASK_ReadOnlyForeColor = 27,
  DISPID_MASK_ReadOnlyBackColor = 28,
  DISPID_MASK_GeneralEdit = 29,
  DISPID_MASK_Language = 30,
  DISPID_MASK_Focus = 40,
  DISPID_MASK_GetSelText = 41,
  DISPID_MASK_PutSelText = 42,
  DISPID_MASK_GetSelClipText = 43,
  DISPID_MASK_PutSelClipText = 44,
  DISPID_MASK_Cursor = 50,
  DISPID_MASK_ShowLiteral = 51,
  DISPID_MASK_GetSelectAllOnClick = 52,
  DISPID_MASK_PutSelectAllOnClick = 53,
  DISPID_MASK_SelectAllOnClick = 54,
  DISPID_MASK_SelectAllOnClickAny = 55,
  DISPID_MASK_InputFormat = 56,
  DISPID_MASK_VisibleMaxDecimal = 57,
  DISPID_MASK_NumericRange = 60,
  DISPID_MASK_DateModify = 61,
  DISPID_MASK_DecimalSeparator = 62,
  DISPID_MASK_ThousandSeparator = 63,
  DISPID_MASK_InputFormatText = 64,
  DISPID_MASK_LastCharEventByScript = 65,
  DISPID_MASK_AllowNumberFormatForUnActiveEditor = 66,
  DISPID_MASK_VAlign = 70,
  DISPID_MASK_LeftMargin = 71,
  DISPID_MASK_RightMargin = 72,
  DISPID_MASK_DoMethod = 74,
  DISPID_MASK_UsePartMask = 75,
  DISPID_MASK_UseNPKCrypt = 76,
  DISPID_MASK_ErrorCode = 77,
  DISPID_MASK_ErrorMsg = 78,
  DISPID_MASK_Version = 700,
};

// Events of _IMaskEditUEvents.
enum : DISPID {
  DISPID_MASKEVT_OnChar = 1,
  DISPID_MASKEVT_OnKeyDown = 2,
  DISPID_MASKEVT_OnSetFocus = 3,
  DISPID_MASKEVT_OnKillFocus = 4,
  DISPID_MASKEVT_OnLastChar = 5,
  DISPID_MASKEVT_OnError = 6,
  DISPID_MASKEVT_OnKeyUp = 7,
  DISPID_MASKEVT_OnDblClick = 8,
};

// The error id the control reports: the keyboard-protection driver could not be opened.
constexpr LONG kMaskErrorKeyCrypt = 50083;
// The property that ties the EDIT child window to its control.
inline constexpr char16_t kMaskEditOwnerProp[] = u"LuMaskEditUOwner";
// The EDIT child window's id.
constexpr int kMaskEditId = 1;
// The control window's message that gives the EDIT window the focus (a kept focus).
constexpr UINT kMaskFocusMessage = WM_USER + 1;

// One member of IMaskEditU: its dispatch entry, the VARTYPE its bag value is read as, its
// place in the load and save orders (0: not loaded / not saved) and the VARTYPE it is saved
// as.
template <class T>
struct MaskEditMember {
  plat::DispMember<T> member;
  VARTYPE bag_vt;
  int load_rank;
  int save_rank;
  VARTYPE save_vt;
};

// Registers the class under its CLSID and ProgIDs, its module (the version) and its
// accelerator table.
HRESULT RegisterLuMaskEditU();
// The module's accelerator table (resource 206), registered by RegisterLuMaskEditU.
HACCEL LoadMaskEditAccelerators();

class CLuMaskEditU : public plat::ComObject<plat::DispatchImpl<CLuMaskEditU, IMaskEditU>,
                                            IConnectionPointContainer, plat::ControlBase> {
 public:
  CLuMaskEditU();
  ~CLuMaskEditU() override;
  static std::span<const MaskEditMember<CLuMaskEditU>> Members();
  static std::span<const plat::DispMember<CLuMaskEditU>> DispMembers();

  // ---- IMaskEditU ----
  HRESULT get_Enabled(VARIANT_BOOL* value) override;
  HRESULT put_Enabled(VARIANT_BOOL value) override;
  HRESULT get_Visible(VARIANT_BOOL* value) override;
  HRESULT put_Visible(VARIANT_BOOL value) override;
  HRESULT get_Text(BSTR* value) override;
  HRESULT put_Text(BSTR value) override;
  HRESULT get_IsComma(VARIANT_BOOL* value) override;
  HRESULT put_IsComma(VARIANT_BOOL value) override;
  HRESULT get_Alignment(LONG* value) override;
  HRESULT put_Alignment(LONG value) override;
  HRESULT get_MaxLength(ULONG* value) override;
  HRESULT put_MaxLength(ULONG value) override;
  HRESULT get_Format(BSTR* value) override;
  HRESULT put_Format(BSTR value) override;
  HRESULT get_Enable(VARIANT_BOOL* value) override;
  HRESULT put_Enable(VARIANT_BOOL value) override;
  HRESULT get_Numeric(VARIANT_BOOL* value) override;
  HRESULT put_Numeric(VARIANT_BOOL value) override;
  HRESULT get_Modified(VARIANT_BOOL* value) override;
  HRESULT get_InheritColor(VARIANT_BOOL* value) override;
  HRESULT put_InheritColor(VARIANT_BOOL value) override;
  HRESULT get_SelStart(LONG* value) override;
  HRESULT put_SelStart(LONG value) override;
  HRESULT get_SelLength(LONG* value) override;
  HRESULT put_SelLength(LONG value) override;
  HRESULT get_Border(VARIANT_BOOL* value) override;
  HRESULT put_Border(VARIANT_BOOL value) override;
  HRESULT get_MoveCaret(VARIANT_BOOL* value) override;
  HRESULT put_MoveCaret(VARIANT_BOOL value) override;
  HRESULT get_SelectAll(VARIANT_BOOL* value) override;
  HRESULT put_SelectAll(VARIANT_BOOL value) override;
  HRESULT get_MaxDecimalPlace(LONG* value) override;
  HRESULT put_MaxDecimalPlace(LONG value) override;
  HRESULT get_DisabledBackColor(BSTR* value) override;
  HRESULT put_DisabledBackColor(BSTR value) override;
  HRESULT get_FontName(BSTR* value) override;
  HRESULT put_FontName(BSTR value) override;
  HRESULT get_FontSize(FLOAT* value) override;
  HRESULT put_FontSize(FLOAT value) override;
  HRESULT get_OverWrite(VARIANT_BOOL* value) override;
  HRESULT put_OverWrite(VARIANT_BOOL value) override;
  HRESULT get_ClipMode(VARIANT_BOOL* value) override;
  HRESULT put_ClipMode(VARIANT_BOOL value) override;
  HRESULT get_UpperFlag(LONG* value) override;
  HRESULT put_UpperFlag(LONG value) override;
  HRESULT get_SelectedYear(BSTR* value) override;
  HRESULT put_SelectedYear(BSTR value) override;
  HRESULT get_PromptChar(BSTR* value) override;
  HRESULT put_PromptChar(BSTR value) override;
  HRESULT get_ReadOnly(VARIANT_BOOL* value) override;
  HRESULT put_ReadOnly(VARIANT_BOOL value) override;
  HRESULT get_ReadOnlyForeColor(BSTR* value) override;
  HRESULT put_ReadOnlyForeColor(BSTR value) override;
  HRESULT get_ReadOnlyBackColor(BSTR* value) override;
  HRESULT put_ReadOnlyBackColor(BSTR value) override;
  HRESULT get_GeneralEdit(VARIANT_BOOL* value) override;
  HRESULT put_GeneralEdit(VARIANT_BOOL value) override;
  HRESULT get_Cursor(BSTR* value) override;
  HRESULT put_Cursor(BSTR value) override;
  HRESULT get_Version(BSTR* value) override;
  HRESULT get_Language(LONG* value) override;
  HRESULT put_Language(LONG value) override;
  HRESULT get_ShowLiteral(BSTR* value) override;
  HRESULT put_ShowLiteral(BSTR value) override;
  HRESULT Focus() override;
  HRESULT GetSelText(LONG sel_start, LONG sel_length, BSTR* value) override;
  HRESULT PutSelText(LONG sel_start, LONG sel_length, BSTR value) override;
  HRESULT GetSelClipText(LONG sel_start, LONG sel_length, BSTR* value) override;
  HRESULT PutSelClipText(LONG sel_start, LONG sel_length, BSTR value) override;
  HRESULT GetSelectAllOnClick(LONG factor, VARIANT_BOOL* value) override;
  HRESULT PutSelectAllOnClick(VARIANT_BOOL select_all, VARIANT_BOOL always) override;
  HRESULT get_SelectAllOnClick(VARIANT_BOOL* value) override;
  HRESULT put_SelectAllOnClick(VARIANT_BOOL value) override;
  HRESULT get_SelectAllOnClickAny(VARIANT_BOOL* value) override;
  HRESULT put_SelectAllOnClickAny(VARIANT_BOOL value) override;
  HRESULT get_InputFormat(BSTR* value) override;
  HRESULT put_InputFormat(BSTR value) override;
  HRESULT get_VisibleMaxDecimal(VARIANT_BOOL* value) override;
  HRESULT put_VisibleMaxDecimal(VARIANT_BOOL value) override;
  HRESULT get_NumericRange(BSTR* value) override;
  HRESULT put_NumericRange(BSTR value) override;
  HRESULT get_DateModify(VARIANT_BOOL* value) override;
  HRESULT put_DateModify(VARIANT_BOOL value) override;
  HRESULT get_DecimalSeparator(BSTR* value) override;
  HRESULT put_DecimalSeparator(BSTR value) override;
  HRESULT get_ThousandSeparator(BSTR* value) override;
  HRESULT put_ThousandSeparator(BSTR value) override;
  HRESULT get_InputFormatText(VARIANT_BOOL* value) override;
  HRESULT put_InputFormatText(VARIANT_BOOL value) override;
  HRESULT get_LastCharEventByScript(VARIANT_BOOL* value) override;
  HRESULT put_LastCharEventByScript(VARIANT_BOOL value) override;
  HRESULT get_AllowNumberFormatForUnActiveEditor(VARIANT_BOOL* value) override;
  HRESULT put_AllowNumberFormatForUnActiveEditor(VARIANT_BOOL value) override;
  HRESULT get_VAlign(ULONG* value) override;
  HRESULT put_VAlign(ULONG value) override;
  HRESULT get_LeftMargin(SHORT* value) override;
  HRESULT put_LeftMargin(SHORT value) override;
  HRESULT get_RightMargin(SHORT* value) override;
  HRESULT put_RightMargin(SHORT value) override;
  HRESULT DoMethod(BSTR name, BSTR params, BSTR* result) override;
  HRESULT get_UsePartMask(VARIANT_BOOL* value) override;
  HRESULT put_UsePartMask(VARIANT_BOOL value) override;
  HRESULT get_UseNPKCrypt(VARIANT_BOOL* value) override;
  HRESULT put_UseNPKCrypt(VARIANT_BOOL value) override;
  HRESULT get_ErrorCode(LONG* value) override;
  HRESULT get_ErrorMsg(BSTR* value) override;

  // ---- IConnectionPointContainer: _IMaskEditUEvents and the property-notify point ----
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

  // ---- The container's side ----
  HRESULT SetClientSite(IOleClientSite* site) override;
  HRESULT Save(IPropertyBag* bag, BOOL clear_dirty, BOOL save_all) override;
  HRESULT QuickActivate(QACONTAINER* container, QACONTROL* control) override;
  HRESULT SetObjectRects(LPCRECT position, LPCRECT clip) override;
  HRESULT TranslateAccelerator(MSG* msg) override;
  HRESULT OnDraw(HDC dc, const RECTL& bounds) override;
  std::span<const plat::ControlProperty> PropertyMap() override;
  IDispatch* PropertyDispatch() override { return static_cast<IMaskEditU*>(this); }
  const CLSID& ControlClsid() override { return CLSID_LuMaskEditU; }
  IID DefaultEventsIid() override { return DIID__IMaskEditUEvents; }
  std::vector<CLSID> PropertyPageClsids() override { return {CLSID_LuMaskEditUPropPage}; }
  bool SupportsErrorInfo(REFIID iid) override { return iid == plat::iid_of<IMaskEditU>(); }
  HWND CreateControlWindow(HWND parent, LPCRECT position) override;
  void MoveControlWindow(const RECTL& position) override;
  void DestroyControlWindow() override;

  // ---- Windows ----
  LRESULT OnControlMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled);
  LRESULT OnEditMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled);
  WNDPROC EditDefaultProc() const { return edit_proc_; }
  void AttachControlWindow(HWND hwnd) { hwnd_ = hwnd; }

  // ---- Views for tests ----
  const CMaskEditModel& Model() const { return model_; }
  HWND ControlWindow() const { return hwnd_; }
  HWND EditWindow() const { return edit_; }
  bool WasSet(DISPID id) const { return was_set_.count(id) != 0; }
  bool OverwriteEditing() const { return model_.overwrite; }
  bool DropNextChar() const { return drop_next_char_ != 0; }
  int FocusCounter() const { return focus_counter_; }
  UINT AmbientCodePage() const { return code_page_; }
  HBRUSH BackgroundBrush() const { return brush_; }
  CKeyCryptDriver& KeyCrypt() { return key_crypt_; }

  // ErrorCode, ErrorMsg ("[EDIT-<id>] " + message + "\n" + detail), OnError.
  void ReportError(LONG id, std::u16string_view detail = {});
  void FireEvent(DISPID id, std::initializer_list<plat::CComVariant> args = {});

 private:
  enum class Mode { kNumeric, kGeneral, kMask };
  Mode ContentMode() const;
  void MarkSet(DISPID id) { was_set_.insert(id); }
  bool HasEdit() const { return edit_ != nullptr; }
  HRESULT Fail(std::u16string_view description);
  void AnnounceText();
  void SetWindowTextToDisplay();
  std::u16string WindowText() const;
  // Text in the form a load types in again.
  std::u16string SavedText() const;
  LONG SavedSelection(DISPID id) const {
    return id == DISPID_MASK_SelStart ? sel_start_prop_ : sel_length_prop_;
  }
  void ReadSelection();
  void SetEditSelection(LONG start, LONG end);
  void RebuildDisplay();
  void ShowContent();
  void PutTextValue(std::u16string_view text);
  HRESULT SelTextRange(LONG sel_start, LONG sel_length, LONG* start, LONG* length) const;

  // Window creation, colours and font (mask_edit_window.cpp).
  void OnCreate();
  void CreateEdit(bool recreate);
  void RecreateEdit();
  void ApplyColors();
  void ApplyFont();
  void ApplyMargins();
  LRESULT OnCtlColor(HDC dc, bool editable);
  LRESULT OnSetCursor();
  LONG LineHeight() const;
  void AlignTextLine(RECT* r) const;
  void PaintStrips();
  void ReadAmbientColours(COLORREF* fore, COLORREF* back, bool* has_fore, bool* has_back) const;

  // Input (mask_edit_input.cpp).
  void PlaceCaret();
  void HideBlockCaret();
  void SaveUndo();
  void Undo();
  void OnChar(char16_t ch, int repeat);
  void OnKeyDown(int key);
  void OnKeyUp(int key);
  void OnButtonUp();
  void OnCutOrClear(bool cut);
  void OnPaste();
  void OnEditSetFocus();
  bool OnEditKillFocus();
  void OnGeneralChange();
  void OnCommand(WORD command);
  int ShiftState() const;
  bool AnyKillFocusVeto();
  void SelectWholeDisplay();
  void SwitchImeToAlpha();

  plat::ConnectionPointList points_;
  plat::ConnectionPoint<IDispatch>* events_ = nullptr;
  plat::web::ClientSite* site_ = nullptr;
  std::set<DISPID> was_set_;

  CMaskEditModel model_;

  // Property values (BOOLs keep the 16-bit value put).
  SHORT enable_ = -1, visible_ = -1, is_comma_ = -1, numeric_ = -1, modified_ = 0;
  SHORT inherit_color_ = -1, border_ = -1, move_caret_ = 0, select_all_ = 0, overwrite_ = 0;
  SHORT clip_mode_ = -1, read_only_ = 0, general_edit_ = 0, select_all_on_click_ = 0;
  SHORT select_all_on_click_any_ = -1, visible_max_decimal_ = 0, date_modify_ = 1;
  SHORT input_format_text_ = 0, last_char_by_script_ = 0, format_unactive_ = 0;
  SHORT use_part_mask_ = 0, use_npk_crypt_ = 0;
  LONG alignment_ = 0, sel_start_prop_ = 0, sel_length_prop_ = 0, language_ = -1;
  LONG cursor_ = -1;
  ULONG max_length_ = 18, valign_ = 0;
  bool max_length_put_ = false;
  SHORT left_margin_ = 0, right_margin_ = 0;
  FLOAT font_size_ = 0;
  std::u16string prompt_text_ = u"_", disabled_back_color_ = u"white";
  std::u16string read_only_fore_color_ = u"black", read_only_back_color_ = u"white";
  std::u16string font_name_, selected_year_ = u"20";
  LONG error_code_ = 0;
  std::u16string error_msg_;
  bool fn_sync_mode_ = false, direct_select_all_ = false;

  // Input state.
  struct UndoSnapshot {
    std::u16string value;
    LONG sel_start = 0, sel_end = 0, value_index = 0, caret = 0, decimal_count = 0;
  } undo_;
  int drop_next_char_ = 0;
  bool focus_in_done_ = false;
  int focus_counter_ = 0;
  std::u16string reference_text_;
  bool ime_switched_ = false;
  std::u16string general_text_;
  bool text_by_script_ = false;
  bool vetoing_ = false;  // the kill-focus veto is taking the focus back

  // Windows and drawing.
  UINT code_page_ = 0;
  UINT message_code_page_ = 0;  // stays 0: texts come from the default catalogue
  HWND hwnd_ = nullptr;
  HWND edit_ = nullptr;
  WNDPROC edit_proc_ = nullptr;
  HBRUSH brush_ = nullptr;
  HFONT font_ = nullptr;
  bool font_from_name_ = false;
  HACCEL accelerators_ = nullptr;
  CKeyCryptDriver key_crypt_;
};
