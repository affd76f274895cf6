// The text area control ("TextArea.LuTextAreaU.1"): a rich edit window filling the control,
// with change tracking (Modified, OnChange), plain-text paste, its editing keys and context
// menu, the mouse wheel, text downloaded from Src (synchronously or not), and its text handed
// to the transaction as a narrow buffer (IDataSetUBuf::GetBuffer).
#pragma once

#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "common/key_crypt_driver.h"
#include "inputctl/textarea/text_decode.h"
#include "inputctl/textarea/text_download.h"
#include "interfaces/dataset.h"
#include "platform/com/connection_point.h"
#include "platform/com/control_base.h"
#include "platform/com/dispatch.h"
#include "platform/gdi/font.h"
#include "platform/web/page.h"
#include "platform/win/accelerator.h"
#include "platform/win/defs.h"

struct ITextAreaU : IDispatch {
  virtual HRESULT Reset() = 0;
  virtual HRESULT Focus() = 0;
  virtual HRESULT get_Src(BSTR* value) = 0;
  virtual HRESULT put_Src(BSTR value) = 0;
  virtual HRESULT get_Text(BSTR* value) = 0;
  virtual HRESULT put_Text(BSTR value) = 0;
  virtual HRESULT get_SyncLoad(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_SyncLoad(VARIANT_BOOL value) = 0;
  virtual HRESULT get_CacheLoad(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_CacheLoad(VARIANT_BOOL value) = 0;
  virtual HRESULT get_Modified(VARIANT_BOOL* value) = 0;
  virtual HRESULT get_ErrorMsg(BSTR* value) = 0;
  virtual HRESULT get_ErrorCode(LONG* value) = 0;
  virtual HRESULT get_Enable(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_Enable(VARIANT_BOOL value) = 0;
  virtual HRESULT get_Language(LONG* value) = 0;
  virtual HRESULT put_Language(LONG value) = 0;
  virtual HRESULT get_ReadOnly(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_ReadOnly(VARIANT_BOOL value) = 0;
  virtual HRESULT get_Version(BSTR* value) = 0;
  virtual HRESULT get_WantReturn(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_WantReturn(VARIANT_BOOL value) = 0;
  virtual HRESULT get_ApplyRTF(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_ApplyRTF(VARIANT_BOOL value) = 0;
  virtual HRESULT get_Border(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_Border(VARIANT_BOOL value) = 0;
  virtual HRESULT get_Edge(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_Edge(VARIANT_BOOL value) = 0;
  virtual HRESULT Do(BSTR method, BSTR parameter) = 0;
  virtual HRESULT get_ApplyUTF8(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_ApplyUTF8(VARIANT_BOOL value) = 0;
  virtual HRESULT get_UseNPKCrypt(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_UseNPKCrypt(VARIANT_BOOL value) = 0;
};
PLAT_INTERFACE_IID(ITextAreaU, IDispatch, "D8B46BFF-29B3-4AE6-B95C-C451ED6960D9");

constexpr CLSID CLSID_LuTextAreaU = plat::GuidFromLiteral("1455BE02-C41B-4115-B21C-32380507DC8F");
constexpr CLSID CLSID_LuTextAreaUPropPage =
    plat::GuidFromLiteral("1F0E35A3-884D-40A1-8331-BE04EBF550DB");
constexpr IID DIID__ITextAreaUEvents =
    plat::GuidFromLiteral("57C60C7E-9218-4AF1-A2F7-32BA40374559");
constexpr IID LIBID_LUTEXTAREAULib = plat::GuidFromLiteral("1A7C2A39-C778-4EE8-B019-84F50D0EF3A8");
constexpr std::u16string_view kLuTextAreaUProgID = u"TextArea.LuTextAreaU.1";
constexpr std::u16string_view kLuTextAreaUModule = u"LuTextAreaU.dll";

enum : DISPID {
  DISPID_TEXT_Src = 0x1,
  DISPID_TEXT_Text = 0x2,
  DISPID_TEXT_SyncLoad = 0x3,
  DISPID_TEXT_CacheLoad = 0x4,
  DISPID_TEXT_Modified = 0x5,
  DISPID_TEXT_ErrorMsg = 0x6,
  DISPID_TEXT_ErrorCode = 0x7,
  DISPID_TEXT_ReadOnly = 0x8,
  DISPID_TEXT_Language = 0x9,
  DISPID_TEXT_WantReturn = 0xa,
  DISPID_TEXT_ApplyRTF = 0xb,
  DISPID_TEXT_Border = 0xc,
  DISPID_TEXT_Edge = 0xd,
  DISPID_TEXT_ApplyUTF8 = 0xe,
  DISPID_TEXT_UseNPKCrypt = 0xf,
  DISPID_TEXT_Reset = 0x14,
  DISPID_TEXT_Focus = 0x15,
  DISPID_TEXT_Do = 0x16,
  // Answered for the transaction's datasets road (not a member of the interface).
  DISPID_TEXT_SyncData = 0x17,
  DISPID_TEXT_Version = 0x2bc,
  DISPID_TEXT_Enable = -514,
};

enum : DISPID {
  DISPID_TEXTEVT_OnDownFailed = 0x1,
  DISPID_TEXTEVT_OnDownCompleted = 0x2,
  DISPID_TEXTEVT_OnChange = 0x3,
  DISPID_TEXTEVT_OnKillFocus = 0x4,
  DISPID_TEXTEVT_OnError = 0x5,
  DISPID_TEXTEVT_OnLoadCompleted = 0x6,
};

// Error ids the text area reports.
constexpr LONG kTextErrorDownStart = 50055;
constexpr LONG kTextErrorMemory = 50065;
constexpr LONG kTextErrorKeyCrypt = 50083;
// GetBuffer met characters the data code page cannot hold (they went out as its default
// character).
constexpr LONG kTextErrorUnmappable = 50091;
// Src's limit (characters).
constexpr int kTextSrcLimit = 1800;

// The editing commands (accelerator table 206 and the context menu).
enum : WORD {
  kTextCmdCut = 0x8000,
  kTextCmdCopy = 0x8001,
  kTextCmdPaste = 0x8002,
  kTextCmdUndo = 0x8003,
  kTextCmdDelete = 0x8004,
  kTextCmdSelectAll = 0x8005,
};
constexpr int kTextAcceleratorTable = 206;

HRESULT RegisterLuTextAreaU();

class CLuTextAreaU
    : public plat::ComObject<plat::DispatchImpl<CLuTextAreaU, ITextAreaU>,
                             IConnectionPointContainer, IDataSetUBuf, plat::ControlBase>,
      public ITextDownloadSink {
 public:
  CLuTextAreaU();
  ~CLuTextAreaU() override;
  static std::span<const plat::DispMember<CLuTextAreaU>> DispMembers();

  // ---- ITextAreaU ----
  HRESULT Reset() override;
  HRESULT Focus() override;
  HRESULT get_Src(BSTR* value) override;
  HRESULT put_Src(BSTR value) override;
  HRESULT get_Text(BSTR* value) override;
  HRESULT put_Text(BSTR value) override;
  HRESULT get_SyncLoad(VARIANT_BOOL* value) override;
  HRESULT put_SyncLoad(VARIANT_BOOL value) override;
  HRESULT get_CacheLoad(VARIANT_BOOL* value) override;
  HRESULT put_CacheLoad(VARIANT_BOOL value) override;
  HRESULT get_Modified(VARIANT_BOOL* value) override;
  HRESULT get_ErrorMsg(BSTR* value) override;
  HRESULT get_ErrorCode(LONG* value) override;
  HRESULT get_Enable(VARIANT_BOOL* value) override;
  HRESULT put_Enable(VARIANT_BOOL value) override;
  HRESULT get_Language(LONG* value) override;
  HRESULT put_Language(LONG value) override;
  HRESULT get_ReadOnly(VARIANT_BOOL* value) override;
  HRESULT put_ReadOnly(VARIANT_BOOL value) override;
  HRESULT get_Version(BSTR* value) override;
  HRESULT get_WantReturn(VARIANT_BOOL* value) override;
  HRESULT put_WantReturn(VARIANT_BOOL value) override;
  HRESULT get_ApplyRTF(VARIANT_BOOL* value) override;
  HRESULT put_ApplyRTF(VARIANT_BOOL value) override;
  HRESULT get_Border(VARIANT_BOOL* value) override;
  HRESULT put_Border(VARIANT_BOOL value) override;
  HRESULT get_Edge(VARIANT_BOOL* value) override;
  HRESULT put_Edge(VARIANT_BOOL value) override;
  HRESULT Do(BSTR method, BSTR parameter) override;
  HRESULT get_ApplyUTF8(VARIANT_BOOL* value) override;
  HRESULT put_ApplyUTF8(VARIANT_BOOL value) override;
  HRESULT get_UseNPKCrypt(VARIANT_BOOL* value) override;
  HRESULT put_UseNPKCrypt(VARIANT_BOOL value) override;
  HRESULT get_SyncData(VARIANT_BOOL* value);

  // ---- IDataSetUBuf: only GetBuffer, as plain text in the data code page ----
  HRESULT GetBuffer(LONG* size, LPSTR* value) override;
  HRESULT GetBuffer2(LONG*, LPSTR*, LONG*) override { return E_NOTIMPL; }
  HRESULT SetBuffer2(LONG, LPSTR) override { return E_NOTIMPL; }
  HRESULT SetBufferMP(LONG, LPSTR, INT, INT, LONG) override { return E_NOTIMPL; }

  // ---- ITextDownloadSink ----
  void OnDownloadChunk(CTextDownload* loader, std::string_view bytes) override;
  void OnDownloadEncoding(CTextDownload* loader, LONG encoding) override;
  void OnDownloadLength(CTextDownload* loader, uint64_t bytes) override;
  void OnDownloadEnd(CTextDownload* loader) override;
  void OnDownloadFailure(CTextDownload* loader, std::u16string_view message) override;

  // ---- Control ----
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;
  HRESULT SetClientSite(IOleClientSite* site) override;
  HRESULT Save(IPropertyBag* bag, BOOL clear_dirty, BOOL save_all) override;
  HRESULT OnAmbientPropertyChange(DISPID id) override;
  HRESULT TranslateAccelerator(MSG* msg) override;
  HRESULT SetInterfaceSafetyOptions(REFIID iid, DWORD mask, DWORD enabled) override;
  HRESULT GetInterfaceSafetyOptions(REFIID iid, DWORD* supported, DWORD* enabled) override;
  std::span<const plat::ControlProperty> PropertyMap() override;
  IDispatch* PropertyDispatch() override { return static_cast<ITextAreaU*>(this); }
  const CLSID& ControlClsid() override { return CLSID_LuTextAreaU; }
  IID DefaultEventsIid() override { return DIID__ITextAreaUEvents; }
  std::vector<CLSID> PropertyPageClsids() override { return {CLSID_LuTextAreaUPropPage}; }
  HWND CreateControlWindow(HWND parent, LPCRECT position) override;
  void MoveControlWindow(const RECTL& position) override;
  void DestroyControlWindow() override;
  HRESULT OnDraw(HDC dc, const RECTL& bounds) override;

  // ---- Windows ----
  LRESULT OnControlMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled);
  LRESULT OnEditMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled);
  WNDPROC EditDefaultProc() const { return edit_proc_; }
  void AttachControlWindow(HWND hwnd) { hwnd_ = hwnd; }
  HWND ControlWindow() const { return hwnd_; }
  HWND EditWindow() const { return edit_; }

  // ---- For tests ----
  // Downloads start through this factory (the default fetches through the page).
  void SetDownloadFactory(TextDownloadFactory factory) { factory_ = std::move(factory); }
  CTextDownload* CurrentDownload() const { return loader_.get(); }
  bool Changed(DISPID id) const { return changed_.count(id) != 0; }
  UINT DataCodePage() const { return code_page_; }
  CKeyCryptDriver& KeyCrypt() { return key_crypt_; }
  // The context menu's items as last built: command and greyed.
  struct MenuItem {
    WORD command;
    bool grayed;
  };
  const std::vector<MenuItem>& LastMenu() const { return last_menu_; }
  // The wheel: |lines| WM_VSCROLL to the rich edit for a wheel delta.
  static int WheelLines(int delta, UINT setting);

  void ReportError(LONG id, std::u16string_view detail = {});

 private:
  void MarkChanged(DISPID id) { changed_.insert(id); }
  void FireEvent(DISPID id, std::initializer_list<plat::CComVariant> args = {});
  void ReadCodePages();
  void CreateEdit(bool at_create);
  void ApplyFont();
  void ApplyColours();
  void ApplyTextColour();
  std::u16string WindowText() const;
  void SetWindowTextKeepingModified(std::u16string_view text);
  void PlainPaste();
  void ShowContextMenu(POINT screen);
  void DoCommand(WORD command, bool from_menu);
  void EndCapture();
  void DropDownload();
  bool UserMode() const;

  plat::ConnectionPointList points_;
  plat::ConnectionPoint<IDispatch>* events_ = nullptr;
  plat::web::ClientSite* site_ = nullptr;
  std::set<DISPID> changed_;

  std::u16string src_;
  std::u16string text_;
  VARIANT_BOOL sync_load_ = VARIANT_TRUE;
  VARIANT_BOOL cache_load_ = VARIANT_FALSE;
  VARIANT_BOOL modified_ = VARIANT_FALSE;
  std::u16string error_msg_;
  LONG error_code_ = 0;
  VARIANT_BOOL enable_ = VARIANT_TRUE;
  VARIANT_BOOL read_only_ = VARIANT_FALSE;
  LONG language_ = -1;
  VARIANT_BOOL want_return_ = VARIANT_TRUE;
  VARIANT_BOOL apply_rtf_ = VARIANT_TRUE;
  VARIANT_BOOL border_ = VARIANT_FALSE;
  VARIANT_BOOL edge_ = VARIANT_FALSE;
  SHORT apply_utf8_ = 0;
  LONG use_npk_crypt_ = 0;
  COLORREF text_colour_ = 0;
  COLORREF back_colour_ = 0xFFFFFF;
  HFONT font_ = nullptr;
  HACCEL accelerators_ = nullptr;
  UINT code_page_ = 0;
  UINT message_code_page_ = 0;
  support::LargeU16String reference_;
  bool skip_ambient_ = false;

  // The download: one at a time; notices of another loader are ignored.
  TextDownloadFactory factory_;
  std::unique_ptr<CTextDownload> loader_;
  std::vector<std::unique_ptr<CTextDownload>> retired_;
  bool loading_ = false;
  HRESULT load_result_ = S_OK;
  LONG encoding_;
  // A body is read as UTF-8 while it arrives when it is to be read so at its first chunk;
  // any other body is kept as received in buffer_ and read at its end. The text is read into
  // streamed_, whose storage goes from download to download (swapped with reference_'s), so
  // loading a large text again touches no fresh memory; the first large one is filled
  // through 2 MiB pages where the machine has them.
  bool chunk_seen_ = false;
  bool streaming_ = false;
  uint64_t received_ = 0;
  uint64_t stated_length_ = 0;
  LargeUtf8StreamDecoder stream_;
  support::LargeU16String streamed_;
  std::string buffer_;
  bool captured_ = false;
  HCURSOR saved_cursor_ = nullptr;

  HWND hwnd_ = nullptr;
  HWND edit_ = nullptr;
  WNDPROC edit_proc_ = nullptr;
  CKeyCryptDriver key_crypt_;
  bool key_crypt_open_ = false;
  std::vector<MenuItem> last_menu_;
};
