// FrameProvider ("Korvane.MDIHandler.1"): the object behind one frame. It owns the frame's
// window and the WebBrowser in it, is window.external of every page that browser shows,
// navigates with the thread marker, checks every navigation, binds the page window a page
// hands to GetFrame, dispatches the frame's events to the page's handlers (and up the event
// chain), and opens child frames and modal dialog frames.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/connection_point.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"
#include "platform/web/web_browser.h"
#include "runtime/base/path_tree.h"
#include "runtime/frames/caption_buttons.h"
#include "runtime/frames/frame_provider_iface.h"
#include "runtime/frames/frame_window.h"
#include "runtime/frames/frameset.h"
#include "runtime/frames/placement.h"
#include "runtime/frames/session_frame.h"
#include "runtime/host/key_map.h"

class CFrameManager;

constexpr CLSID CLSID_FrameProvider = plat::GuidFromLiteral("CE205B45-20D8-4934-BBEA-E55C37810338");
inline constexpr char16_t kFrameProviderProgId[] = u"Korvane.MDIHandler.1";
// Results of AttachProvider.
constexpr int kBrowserNotCreated = 16;
constexpr int kBrowserNotAttached = 17;

// The page an empty frame shows: it binds the frame at once.
inline constexpr char16_t kEmptyFramePage[] =
    u"<html><head><script language=javascript>try{frame=window.external.GetFrame(window);}"
    u"catch(e){}</script></head><body scroll=no></body></html>";

class CFrameProvider : public plat::ComObject<plat::DispatchImpl<CFrameProvider, IFrameProvider>> {
 public:
  CFrameProvider();
  ~CFrameProvider() override;

  static std::span<const plat::DispMember<CFrameProvider>> DispMembers();

  // IDispatch: the browser's events come here besides the interface's members.
  HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                 VARIANT* result, EXCEPINFO* excepinfo, UINT* arg_error) override;

  // IFrameProvider
  HRESULT Initialize(unsigned char* pEnvManager, HWND hWnd) override;
  HRESULT AttachProvider() override;
  HRESULT CreateFrame(BSTR bstrID, BSTR bstrSRC, BSTR bstrTitle, VARIANT* _X, VARIANT* _Y,
                      VARIANT* _vCX, VARIANT* _vCY, VARIANT* varFrameType, VARIANT* varFrameStyle,
                      VARIANT* varFrameShow, VARIANT_BOOL bEventChain) override;
  HRESULT _OpenWindow(BSTR bstrID, BSTR bstrTitle, VARIANT* _X, VARIANT* _Y, VARIANT* _vCX,
                      VARIANT* _vCY, ULONG nFrameType, ULONG nFrameStyle,
                      ULONG nFrameShow) override;
  HRESULT get_opener(IDispatch** pVal) override;
  HRESULT get_window(IDispatch** pVal) override;
  HRESULT put_BaseLocation(BSTR value) override;
  HRESULT get_BaseLocation(BSTR* pbstrBaseLocation) override;
  HRESULT put_srcUrl(BSTR value) override;
  HRESULT get_srcUrl(BSTR* bstrURL) override;
  HRESULT get_FrameID(BSTR* pVal) override;
  HRESULT FrameShow(VARIANT* varFrameShow) override;
  HRESULT put_Title(BSTR value) override;
  HRESULT get_Title(BSTR* newVal) override;
  HRESULT CloseFrame() override;
  HRESULT SetEvent(BSTR eventName, IDispatch* eventFunc) override;
  HRESULT CloseFrameAll() override;
  HRESULT FrameModify(VARIANT* removeStyle, VARIANT* addStyle) override;
  HRESULT get_EventChainEnable(VARIANT_BOOL* pVal) override;
  HRESULT put_EventChainEnable(VARIANT_BOOL value) override;
  HRESULT get_NavigateLock(VARIANT_BOOL* pVal) override;
  HRESULT put_NavigateLock(VARIANT_BOOL value) override;
  HRESULT _ResouceFree() override;
  HRESULT MsgBox(BSTR msg) override;
  HRESULT GetFrame(VARIANT htmlWindow, IDispatch** retVal) override;
  HRESULT get_SizeEventEnable(VARIANT_BOOL* pVal) override;
  HRESULT put_SizeEventEnable(VARIANT_BOOL value) override;
  HRESULT _EventProxy(LONG eventCmd, ULONG lParam, ULONG wParam) override;
  HRESULT _SetStartRoot(IDispatch* dispParentWindow) override;
  HRESULT get_OuterWindow(IDispatch** pVal) override;
  HRESULT put_OuterWindow(IDispatch* value) override;
  HRESULT StopLoad() override;
  HRESULT CreateDialogFrame(BSTR bstrID, BSTR bstrSRC, BSTR bstrTitle, VARIANT* _X, VARIANT* _Y,
                            VARIANT* _vCX, VARIANT* _vCY, VARIANT* varFrameType) override;
  HRESULT CloseMasterFrame() override;
  HRESULT get_FHWND(LONG* pHWND) override;
  HRESULT get_CreateDialogFrame2(BSTR bstrID, BSTR bstrSRC, BSTR bstrTitle, VARIANT* _X,
                                 VARIANT* _Y, VARIANT* _vCX, VARIANT* _vCY, VARIANT* varFrameType,
                                 VARIANT* pValReturn) override;
  HRESULT SetReturnValue(VARIANT varReturn) override;

  // ---- Placement, docking and arrangement (frame_provider_placement.cpp) ----
  HRESULT ChildWndCollection() override;
  HRESULT get_item(LONG nIndex, IDispatch** pVal) override;
  HRESULT DeleteCollection() override;
  HRESULT get_CollectionLength(LONG* pVal) override;
  HRESULT get_ShowMaxCaption(VARIANT_BOOL* pVal) override;
  HRESULT put_ShowMaxCaption(VARIANT_BOOL value) override;
  HRESULT get_ActiveFrame(IDispatch** pVal) override;
  HRESULT SortFrame(BSTR bstrMethod) override;
  HRESULT get_XPos(VARIANT* pVal) override;
  HRESULT put_XPos(VARIANT* value) override;
  HRESULT get_YPos(VARIANT* pVal) override;
  HRESULT put_YPos(VARIANT* value) override;
  HRESULT get_Width(VARIANT* pVal) override;
  HRESULT put_Width(VARIANT* value) override;
  HRESULT get_Height(VARIANT* pVal) override;
  HRESULT put_Height(VARIANT* value) override;
  HRESULT _OnSizeFrame(LONG x, LONG y, LONG Width, LONG Height) override;
  HRESULT _ModifyDocking() override;
  HRESULT DockingLeft() override;
  HRESULT DockingRight() override;
  HRESULT DockingTop() override;
  HRESULT DockingBottom() override;
  HRESULT get_DockingSizeTop(LONG* pVal) override;
  HRESULT put_DockingSizeTop(LONG value) override;
  HRESULT get_DockingSizeBottom(LONG* pVal) override;
  HRESULT put_DockingSizeBottom(LONG value) override;
  HRESULT get_DockingSizeLeft(LONG* pVal) override;
  HRESULT put_DockingSizeLeft(LONG value) override;
  HRESULT get_DockingSizeRight(LONG* pVal) override;
  HRESULT put_DockingSizeRight(LONG value) override;
  HRESULT get_FrameLock(VARIANT_BOOL* pVal) override;
  HRESULT put_FrameLock(VARIANT_BOOL value) override;
  HRESULT WindowResize() override;
  HRESULT SetPlacement(LONG x, LONG y, LONG cx, LONG cy) override;
  HRESULT SortFrameEx(BSTR bstrMethod, BSTR bstrOption, INT nReserve1, INT nReserve2) override;
  HRESULT get_ZIndex(INT nZIndex, BSTR* pbstrID) override;
  // Script entries: script's values arrive by value.
  HRESULT ScriptPutXPos(VARIANT value) { return put_XPos(&value); }
  HRESULT ScriptPutYPos(VARIANT value) { return put_YPos(&value); }
  HRESULT ScriptPutWidth(VARIANT value) { return put_Width(&value); }
  HRESULT ScriptPutHeight(VARIANT value) { return put_Height(&value); }
  HRESULT ScriptItem(LONG index, VARIANT* out);
  HRESULT ScriptActiveFrame(VARIANT* out);
  // Moves and sizes the child frames after this frame's window changed size.
  void ResizeChildren();
  // Caption buttons, title icon and public data.
  HRESULT SetInnerData(BSTR wspID, BSTR wspURL) override;
  HRESULT DeleteInnerData(BSTR wspID) override;
  HRESULT SetTitleIcon(BSTR bstrInnerDataID) override;
  HRESULT SetImgAction(LONG nIndex, BSTR bstrImageID, BSTR bstrPressImageID, IDispatch* eventFunc,
                       VARIANT* varMaskColor) override;
  HRESULT ScriptSetImgAction(LONG index, BSTR image, BSTR pressed, IDispatch* action,
                             VARIANT mask);
  // The frame window's handlers: draw the buttons, hit-test a screen point (slot or -1), set
  // a slot's pressed state (1 when set and drawn), run a slot's action.
  void DrawCaptionButtons() { caption_buttons_.Draw(frame_hwnd_); }
  int HitCaptionButton(int screen_x, int screen_y) const {
    return caption_buttons_.Hit(frame_hwnd_, screen_x, screen_y);
  }
  int SetCaptionButtonPressed(int slot, int pressed) {
    return caption_buttons_.SetPressed(frame_hwnd_, slot, pressed);
  }
  int RunCaptionButton(int slot) { return caption_buttons_.Run(slot); }
  const CCaptionButtons& CaptionButtons() const { return caption_buttons_; }
  IPicture* TitleIcon() const { return title_icon_; }
  // Makes the hosted browser's window fill the frame window's client area.
  void FitBrowser();

  // ---- Frame lookup, dynamic members and provider services (frame_provider_lookup.cpp) ----
  HRESULT get_Provider(BSTR wspID, IDispatch** pVal) override;
  HRESULT get_EnableGlobalID(VARIANT_BOOL* pVal) override;
  HRESULT put_EnableGlobalID(VARIANT_BOOL value) override;
  HRESULT CreateSessionProvider(BSTR bstrURL, BSTR bstrSessionMode) override;
  HRESULT CallSessionScript(BSTR bstrScriptMethodName, VARIANT* pVal) override;
  HRESULT get_ExtProp(BSTR bstrName, VARIANT varParam, VARIANT* pVal) override;
  HRESULT put_ExtProp(BSTR bstrName, VARIANT varParam, VARIANT value) override;
  HRESULT get_IEControlView(VARIANT varDocument, BSTR bstrCtrlName, VARIANT_BOOL* pVal) override;
  HRESULT put_IEControlView(VARIANT varDocument, BSTR bstrCtrlName, VARIANT_BOOL value) override;
  HRESULT ScriptProvider(BSTR id, VARIANT* out);
  HRESULT ScriptCallSessionScript(BSTR name, VARIANT* out);
  // The dynamic members: a child frame's name or a name of the page window.
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                        DISPID* ids) override;
  // The frame a path ("/", "..", "a/b") or a name leads to from this frame: its node, or
  // null. *code: 25 for a path with "/", 26 for a plain name, 1 when the lookup could not
  // start.
  PathTreeNode* LookupPath(std::u16string_view path, int* code) const;
  PathTreeNode* LookupName(std::u16string_view name, uint32_t* type) const;
  CSessionFrame* SessionFrame() const { return session_.get(); }
  // ---- Key maps and tab groups (frame_provider_keys.cpp) ----
  HRESULT AddTabGroup(BSTR bstrGroupName, IDispatch* pIDisp) override;
  HRESULT DelTabGroup(BSTR bstrGroupName) override;
  HRESULT ClearTabGroup() override;
  HRESULT get_TabIndex(BSTR bstrGroupName, INT* pVal) override;
  HRESULT put_TabIndex(BSTR bstrGroupName, INT value) override;
  HRESULT ClearTabIndex() override;
  HRESULT get_ActiveTabGroup(BSTR* pbstrGroupName) override;
  HRESULT put_ActiveTabGroup(BSTR value) override;
  HRESULT AddKeyMap(BSTR bstrKeyMap, IDispatch* pIDisp, VARIANT_BOOL bIsActNext) override;
  HRESULT DelKeyMap(BSTR bstrKeyMap) override;
  HRESULT ClearKeyMap() override;
  HRESULT AddGlobalKeyMap(BSTR bstrKeyMap, IDispatch* pIDisp, VARIANT_BOOL bIsActNext) override;
  HRESULT DelGlobalKeyMap(BSTR bstrKeyMap) override;
  HRESULT ClearGlobalKeyMap() override;
  HRESULT TabKeyForwardDefine(BSTR bstrTabKey) override;
  HRESULT TabKeyBackwardDefine(BSTR bstrTabKey) override;
  // Keyboard routing of this frame: 1 when the frame took the key message, 0 when the
  // caller translates and dispatches it.
  LONG RouteKey(const MSG* message);

  // ---- Framesets (frame_provider_frameset.cpp) ----
  HRESULT get_CreateFrameset(BSTR bstrSortType, IDispatch** pVal) override;
  HRESULT get_size(VARIANT* varSize) override;
  HRESULT put_size(VARIANT value) override;
  HRESULT get_FramesetInterface(IDispatch** pIDisp) override;
  HRESULT _IsFramesetWindow() override;
  HRESULT ScriptCreateFrameset(BSTR type, VARIANT* out);
  HRESULT ScriptFramesetInterface(VARIANT* out);
  CFrameset* Frameset() const { return frameset_; }
  bool FramesetMember() const { return frameset_member_; }

  // Script entries of the members that take VARIANT pointers.
  HRESULT ScriptCreateFrame(BSTR id, BSTR src, BSTR title, VARIANT x, VARIANT y, VARIANT cx,
                            VARIANT cy, VARIANT type, VARIANT style, VARIANT show, SHORT chain);
  HRESULT ScriptFrameShow(VARIANT show);
  HRESULT ScriptOpener(VARIANT* out);
  HRESULT ScriptWindow(VARIANT* out);
  HRESULT ScriptOuterWindow(VARIANT* out);
  HRESULT ScriptGetFrame(VARIANT window, VARIANT* out);
  HRESULT ScriptFrameModify(VARIANT remove, VARIANT add);
  HRESULT ScriptCreateDialogFrame(BSTR id, BSTR src, BSTR title, VARIANT x, VARIANT y, VARIANT cx,
                                  VARIANT cy, VARIANT type);
  HRESULT ScriptCreateDialogFrame2(BSTR id, BSTR src, BSTR title, VARIANT x, VARIANT y,
                                   VARIANT cx, VARIANT cy, VARIANT type, VARIANT* result);

  // The event dispatcher: frame events, keyboard routing (16) and navigation requests (17,
  // `object` a BSTR the dispatcher frees). `object` of other types is the subject name.
  LONG FireFrameEvent(LONG type, LPARAM object, LONG index);

  // ---- Used by the frame window and the runtime control ----
  CFrameManager* Manager() const { return manager_; }
  HWND FrameWindowHandle() const { return frame_hwnd_; }
  HWND HostWindow() const { return host_hwnd_; }
  CFrameWindow* FrameWindowObject() const { return frame_window_.get(); }
  PlacementRecord& Placement() { return placement_; }
  VARIANT_BOOL SizeEventEnable() const { return size_event_enable_; }
  VARIANT_BOOL FrameLock() const { return frame_lock_; }
  UINT ShowCommand() const { return show_command_; }
  // The number of live runtime controls (given by the runtime control to the root provider).
  void SetLiveControlCount(int count) { live_controls_ = count; }
  // The dialog frame's set-up when its window receives WM_INITDIALOG.
  HRESULT SetUpDialog(HWND dialog);
  // Closes this frame: ends a modal loop, or fires OnClose and asks the control to remove it.
  void Close();
  IDispatch* Browser() const { return browser_; }

 protected:
  HRESULT QueryOtherInterface(REFIID riid, void** object) override;

 private:
  // The dialog run on the dialog's own provider.
  HRESULT RunDialog(BSTR id, BSTR src, BSTR title, VARIANT* x, VARIANT* y, VARIANT* cx,
                    VARIANT* cy, VARIANT* frame_type, VARIANT* result);
  void OnBeforeNavigate(DISPPARAMS* params);
  void OnDocumentComplete();
  void ReleasePageWindow();
  void Navigate(std::u16string_view url);
  void WriteEmptyPage();
  void UnadviseBrowser();
  void Redraw();
  uint32_t KeywordMask(const WCHAR* path, const VARIANT* value, uint32_t fallback) const;
  IDispatch** HandlerSlot(LONG event_value);
  void FireError(int index);

  CFrameManager* manager_ = nullptr;
  PlacementRecord placement_;
  std::unique_ptr<CFrameWindow> frame_window_;
  plat::CComPtr<IDispatch> start_root_;
  plat::CComPtr<IDispatch> outer_window_;
  plat::CComBSTR base_location_;
  plat::CComBSTR frame_id_;
  HWND host_hwnd_ = nullptr;
  HWND frame_hwnd_ = nullptr;
  VARIANT_BOOL event_chain_enable_ = 0;
  VARIANT_BOOL navigate_lock_ = 0;
  int32_t document_complete_ = 0;
  plat::CComBSTR src_url_;
  DWORD event_cookie_ = 0;
  UINT show_command_ = 1;
  CDispatchNameTable names_;
  plat::CComVariant return_value_;
  int32_t renavigations_ = 0;
  VARIANT_BOOL frame_lock_ = 0;
  VARIANT_BOOL size_event_enable_ = 0;
  plat::CComPtr<IDispatch> browser_;
  plat::CComPtr<IConnectionPoint> browser_events_;
  IDispatch* handlers_[5] = {};  // OnClose, OnCreate, OnDoc, OnError, OnWinStat
  int live_controls_ = 0;
  plat::CComBSTR dialog_src_;    // what a dialog frame shows, for its set-up
  plat::CComBSTR dialog_title_;
  bool freed_ = false;

  // ---- Frame lookup, dynamic members and provider services ----
  // Answers a dynamic member's call; false when the id is no dynamic member in use.
  bool InvokeDynamic(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                     VARIANT* result, EXCEPINFO* excepinfo, UINT* arg_error, HRESULT* hr);
  PathTreeNode* OwnNode() const;
  // The browser of the document IEControlView names, and the bar; a failure when either is
  // not there.
  HRESULT ControlViewTarget(const VARIANT& document, BSTR name, plat::CComPtr<IWebBrowser2>* browser,
                            int* bar);
  void FreeLookupServices();
  VARIANT_BOOL enable_global_id_ = 0;
  std::unique_ptr<CPathTree> ext_store_;
  std::unique_ptr<CSessionFrame> session_;

  // ---- Placement, docking and arrangement ----
  HRESULT PutPlacementValue(int index, VARIANT* value);
  HRESULT GetPlacementValue(int index, VARIANT* out) const;
  HRESULT Arrange(BSTR method, bool keep_size);
  std::vector<plat::CComPtr<IFrameProvider>> children_;  // the child list

  // ---- Key maps and tab groups ----
  CKeyMapList key_maps_;        // one reference held on each function
  plat::CComBSTR tab_group_;    // the group joined with put TabIndex
  int32_t tab_index_ = -1;

  // ---- Framesets ----
  plat::CComPtr<CFrameset> frameset_;  // the frameset dividing this frame's window
  bool frameset_member_ = false;       // this frame is a cell of its parent's frameset

  // Caption buttons and title icon.
  CCaptionButtons caption_buttons_;
  plat::CComPtr<IPicture> title_icon_;
};

// Registers the class with the class registry (by its class id and ProgIDs).
HRESULT RegisterFrameProvider();
// A getter's object handed to script: the VARIANT takes the reference (null stays empty).
HRESULT DispatchResult(HRESULT hr, IDispatch* object, VARIANT* out);
