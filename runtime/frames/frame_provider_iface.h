// The frame provider's interface ("Korvane.MDIHandler.1"): the object behind every frame that
// a page reaches as window.external. Members in the interface's order; the members of frame
// placement, docking, lookup, key maps, caption buttons and framesets come with those parts.
#pragma once

#include "platform/com/dispatch.h"
#include "platform/win/defs.h"

// Dispatch ids of the members.
constexpr DISPID DISPID_FP_Initialize = 1;
constexpr DISPID DISPID_FP_AttachProvider = 2;
constexpr DISPID DISPID_FP_CreateFrame = 4;
constexpr DISPID DISPID_FP_OpenWindow = 5;
constexpr DISPID DISPID_FP_opener = 6;
constexpr DISPID DISPID_FP_window = 7;
constexpr DISPID DISPID_FP_BaseLocation = 8;
constexpr DISPID DISPID_FP_srcUrl = 9;
constexpr DISPID DISPID_FP_FrameID = 10;
constexpr DISPID DISPID_FP_FrameShow = 11;
constexpr DISPID DISPID_FP_Title = 12;
constexpr DISPID DISPID_FP_CloseFrame = 13;
constexpr DISPID DISPID_FP_SetEvent = 21;
constexpr DISPID DISPID_FP_CloseFrameAll = 25;
constexpr DISPID DISPID_FP_FrameModify = 32;
constexpr DISPID DISPID_FP_EventChainEnable = 33;
constexpr DISPID DISPID_FP_NavigateLock = 34;
constexpr DISPID DISPID_FP_ResouceFree = 50;
constexpr DISPID DISPID_FP_MsgBox = 52;
constexpr DISPID DISPID_FP_GetFrame = 53;
constexpr DISPID DISPID_FP_SizeEventEnable = 54;
constexpr DISPID DISPID_FP_EventProxy = 55;
constexpr DISPID DISPID_FP_SetStartRoot = 56;
constexpr DISPID DISPID_FP_OuterWindow = 58;
constexpr DISPID DISPID_FP_StopLoad = 65;
constexpr DISPID DISPID_FP_CreateDialogFrame = 69;
constexpr DISPID DISPID_FP_CloseMasterFrame = 70;
constexpr DISPID DISPID_FP_FHWND = 79;
constexpr DISPID DISPID_FP_CreateDialogFrame2 = 90;
constexpr DISPID DISPID_FP_SetReturnValue = 91;
// Caption buttons, title icon and public data.
constexpr DISPID DISPID_FP_SetInnerData = 17;
constexpr DISPID DISPID_FP_DeleteInnerData = 19;
constexpr DISPID DISPID_FP_SetTitleIcon = 22;
constexpr DISPID DISPID_FP_SetImgAction = 27;

// Placement, docking and arrangement.
constexpr DISPID DISPID_FP_ChildWndCollection = 14;
constexpr DISPID DISPID_FP_item = 15;
constexpr DISPID DISPID_FP_DeleteCollection = 16;
constexpr DISPID DISPID_FP_CollectionLength = 18;
constexpr DISPID DISPID_FP_ShowMaxCaption = 23;
constexpr DISPID DISPID_FP_ActiveFrame = 24;
constexpr DISPID DISPID_FP_SortFrame = 26;
constexpr DISPID DISPID_FP_XPos = 28;
constexpr DISPID DISPID_FP_YPos = 29;
constexpr DISPID DISPID_FP_Width = 30;
constexpr DISPID DISPID_FP_Height = 31;
constexpr DISPID DISPID_FP_OnSizeFrame = 40;
constexpr DISPID DISPID_FP_ModifyDocking = 41;
constexpr DISPID DISPID_FP_DockingLeft = 42;
constexpr DISPID DISPID_FP_DockingRight = 43;
constexpr DISPID DISPID_FP_DockingTop = 44;
constexpr DISPID DISPID_FP_DockingBottom = 45;
constexpr DISPID DISPID_FP_DockingSizeTop = 46;
constexpr DISPID DISPID_FP_DockingSizeBottom = 47;
constexpr DISPID DISPID_FP_DockingSizeLeft = 48;
constexpr DISPID DISPID_FP_DockingSizeRight = 49;
constexpr DISPID DISPID_FP_FrameLock = 51;
constexpr DISPID DISPID_FP_WindowResize = 57;
constexpr DISPID DISPID_FP_SetPlacement = 60;
constexpr DISPID DISPID_FP_SortFrameEx = 64;
constexpr DISPID DISPID_FP_ZIndex = 87;
// Frame lookup, dynamic members and provider services.
constexpr DISPID DISPID_FP_Provider = 20;
constexpr DISPID DISPID_FP_EnableGlobalID = 66;
constexpr DISPID DISPID_FP_CreateSessionProvider = 67;
constexpr DISPID DISPID_FP_CallSessionScript = 68;
constexpr DISPID DISPID_FP_ExtProp = 71;
constexpr DISPID DISPID_FP_IEControlView = 72;

// Key maps and tab groups.
constexpr DISPID DISPID_FP_AddTabGroup = 73;
constexpr DISPID DISPID_FP_DelTabGroup = 74;
constexpr DISPID DISPID_FP_ClearTabGroup = 75;
constexpr DISPID DISPID_FP_TabIndex = 76;
constexpr DISPID DISPID_FP_ClearTabIndex = 77;
constexpr DISPID DISPID_FP_ActiveTabGroup = 78;
constexpr DISPID DISPID_FP_AddKeyMap = 81;
constexpr DISPID DISPID_FP_DelKeyMap = 82;
constexpr DISPID DISPID_FP_ClearKeyMap = 83;
constexpr DISPID DISPID_FP_AddGlobalKeyMap = 84;
constexpr DISPID DISPID_FP_DelGlobalKeyMap = 85;
constexpr DISPID DISPID_FP_ClearGlobalKeyMap = 86;
constexpr DISPID DISPID_FP_TabKeyForwardDefine = 88;
constexpr DISPID DISPID_FP_TabKeyBackwardDefine = 89;

// Framesets.
constexpr DISPID DISPID_FP_CreateFrameset = 59;
constexpr DISPID DISPID_FP_size = 61;
constexpr DISPID DISPID_FP_FramesetInterface = 62;
constexpr DISPID DISPID_FP_IsFramesetWindow = 63;

struct IFrameProvider : IDispatch {
  virtual HRESULT Initialize(unsigned char* pEnvManager, HWND hWnd) = 0;
  virtual HRESULT AttachProvider() = 0;
  virtual HRESULT CreateFrame(BSTR bstrID, BSTR bstrSRC, BSTR bstrTitle, VARIANT* _X, VARIANT* _Y,
                              VARIANT* _vCX, VARIANT* _vCY, VARIANT* varFrameType,
                              VARIANT* varFrameStyle, VARIANT* varFrameShow,
                              VARIANT_BOOL bEventChain) = 0;
  virtual HRESULT _OpenWindow(BSTR bstrID, BSTR bstrTitle, VARIANT* _X, VARIANT* _Y,
                              VARIANT* _vCX, VARIANT* _vCY, ULONG nFrameType, ULONG nFrameStyle,
                              ULONG nFrameShow) = 0;
  virtual HRESULT get_opener(IDispatch** pVal) = 0;
  virtual HRESULT get_window(IDispatch** pVal) = 0;
  virtual HRESULT put_BaseLocation(BSTR value) = 0;
  virtual HRESULT get_BaseLocation(BSTR* pbstrBaseLocation) = 0;
  virtual HRESULT put_srcUrl(BSTR value) = 0;
  virtual HRESULT get_srcUrl(BSTR* bstrURL) = 0;
  virtual HRESULT get_FrameID(BSTR* pVal) = 0;
  virtual HRESULT FrameShow(VARIANT* varFrameShow) = 0;
  virtual HRESULT put_Title(BSTR value) = 0;
  virtual HRESULT get_Title(BSTR* newVal) = 0;
  virtual HRESULT CloseFrame() = 0;
  virtual HRESULT SetEvent(BSTR eventName, IDispatch* eventFunc) = 0;
  virtual HRESULT CloseFrameAll() = 0;
  virtual HRESULT FrameModify(VARIANT* removeStyle, VARIANT* addStyle) = 0;
  virtual HRESULT get_EventChainEnable(VARIANT_BOOL* pVal) = 0;
  virtual HRESULT put_EventChainEnable(VARIANT_BOOL value) = 0;
  virtual HRESULT get_NavigateLock(VARIANT_BOOL* pVal) = 0;
  virtual HRESULT put_NavigateLock(VARIANT_BOOL value) = 0;
  // Releases everything the provider holds except its browser (frame teardown).
  virtual HRESULT _ResouceFree() = 0;
  virtual HRESULT MsgBox(BSTR msg) = 0;
  virtual HRESULT GetFrame(VARIANT htmlWindow, IDispatch** retVal) = 0;
  virtual HRESULT get_SizeEventEnable(VARIANT_BOOL* pVal) = 0;
  virtual HRESULT put_SizeEventEnable(VARIANT_BOOL value) = 0;
  virtual HRESULT _EventProxy(LONG eventCmd, ULONG lParam, ULONG wParam) = 0;
  virtual HRESULT _SetStartRoot(IDispatch* dispParentWindow) = 0;
  virtual HRESULT get_OuterWindow(IDispatch** pVal) = 0;
  virtual HRESULT put_OuterWindow(IDispatch* value) = 0;
  virtual HRESULT StopLoad() = 0;
  virtual HRESULT CreateDialogFrame(BSTR bstrID, BSTR bstrSRC, BSTR bstrTitle, VARIANT* _X,
                                    VARIANT* _Y, VARIANT* _vCX, VARIANT* _vCY,
                                    VARIANT* varFrameType) = 0;
  virtual HRESULT CloseMasterFrame() = 0;
  virtual HRESULT get_FHWND(LONG* pHWND) = 0;
  virtual HRESULT get_CreateDialogFrame2(BSTR bstrID, BSTR bstrSRC, BSTR bstrTitle, VARIANT* _X,
                                         VARIANT* _Y, VARIANT* _vCX, VARIANT* _vCY,
                                         VARIANT* varFrameType, VARIANT* pValReturn) = 0;
  virtual HRESULT SetReturnValue(VARIANT varReturn) = 0;

  // ---- Placement, docking and arrangement ----
  virtual HRESULT ChildWndCollection() = 0;
  virtual HRESULT get_item(LONG nIndex, IDispatch** pVal) = 0;
  virtual HRESULT DeleteCollection() = 0;
  virtual HRESULT get_CollectionLength(LONG* pVal) = 0;
  virtual HRESULT get_ShowMaxCaption(VARIANT_BOOL* pVal) = 0;
  virtual HRESULT put_ShowMaxCaption(VARIANT_BOOL value) = 0;
  virtual HRESULT get_ActiveFrame(IDispatch** pVal) = 0;
  virtual HRESULT SortFrame(BSTR bstrMethod) = 0;
  virtual HRESULT get_XPos(VARIANT* pVal) = 0;
  virtual HRESULT put_XPos(VARIANT* value) = 0;
  virtual HRESULT get_YPos(VARIANT* pVal) = 0;
  virtual HRESULT put_YPos(VARIANT* value) = 0;
  virtual HRESULT get_Width(VARIANT* pVal) = 0;
  virtual HRESULT put_Width(VARIANT* value) = 0;
  virtual HRESULT get_Height(VARIANT* pVal) = 0;
  virtual HRESULT put_Height(VARIANT* value) = 0;
  virtual HRESULT _OnSizeFrame(LONG x, LONG y, LONG Width, LONG Height) = 0;
  virtual HRESULT _ModifyDocking() = 0;
  virtual HRESULT DockingLeft() = 0;
  virtual HRESULT DockingRight() = 0;
  virtual HRESULT DockingTop() = 0;
  virtual HRESULT DockingBottom() = 0;
  virtual HRESULT get_DockingSizeTop(LONG* pVal) = 0;
  virtual HRESULT put_DockingSizeTop(LONG value) = 0;
  virtual HRESULT get_DockingSizeBottom(LONG* pVal) = 0;
  virtual HRESULT put_DockingSizeBottom(LONG value) = 0;
  virtual HRESULT get_DockingSizeLeft(LONG* pVal) = 0;
  virtual HRESULT put_DockingSizeLeft(LONG value) = 0;
  virtual HRESULT get_DockingSizeRight(LONG* pVal) = 0;
  virtual HRESULT put_DockingSizeRight(LONG value) = 0;
  virtual HRESULT get_FrameLock(VARIANT_BOOL* pVal) = 0;
  virtual HRESULT put_FrameLock(VARIANT_BOOL value) = 0;
  virtual HRESULT WindowResize() = 0;
  virtual HRESULT SetPlacement(LONG x, LONG y, LONG cx, LONG cy) = 0;
  virtual HRESULT SortFrameEx(BSTR bstrMethod, BSTR bstrOption, INT nReserve1, INT nReserve2) = 0;
  virtual HRESULT get_ZIndex(INT nZIndex, BSTR* pbstrID) = 0;

  // ---- Key maps and tab groups ----
  virtual HRESULT AddTabGroup(BSTR bstrGroupName, IDispatch* pIDisp) = 0;
  virtual HRESULT DelTabGroup(BSTR bstrGroupName) = 0;
  virtual HRESULT ClearTabGroup() = 0;
  virtual HRESULT get_TabIndex(BSTR bstrGroupName, INT* pVal) = 0;
  virtual HRESULT put_TabIndex(BSTR bstrGroupName, INT value) = 0;
  virtual HRESULT ClearTabIndex() = 0;
  virtual HRESULT get_ActiveTabGroup(BSTR* pbstrGroupName) = 0;
  virtual HRESULT put_ActiveTabGroup(BSTR value) = 0;
  virtual HRESULT AddKeyMap(BSTR bstrKeyMap, IDispatch* pIDisp, VARIANT_BOOL bIsActNext) = 0;
  virtual HRESULT DelKeyMap(BSTR bstrKeyMap) = 0;
  virtual HRESULT ClearKeyMap() = 0;
  virtual HRESULT AddGlobalKeyMap(BSTR bstrKeyMap, IDispatch* pIDisp,
                                  VARIANT_BOOL bIsActNext) = 0;
  virtual HRESULT DelGlobalKeyMap(BSTR bstrKeyMap) = 0;
  virtual HRESULT ClearGlobalKeyMap() = 0;
  virtual HRESULT TabKeyForwardDefine(BSTR bstrTabKey) = 0;
  virtual HRESULT TabKeyBackwardDefine(BSTR bstrTabKey) = 0;

  // ---- Framesets ----
  virtual HRESULT get_CreateFrameset(BSTR bstrSortType, IDispatch** pVal) = 0;
  virtual HRESULT get_size(VARIANT* varSize) = 0;
  virtual HRESULT put_size(VARIANT value) = 0;
  virtual HRESULT get_FramesetInterface(IDispatch** pIDisp) = 0;
  virtual HRESULT _IsFramesetWindow() = 0;

  // Caption buttons, title icon and public data.
  virtual HRESULT SetInnerData(BSTR wspID, BSTR wspURL) = 0;
  virtual HRESULT DeleteInnerData(BSTR wspID) = 0;
  virtual HRESULT SetTitleIcon(BSTR bstrInnerDataID) = 0;
  virtual HRESULT SetImgAction(LONG nIndex, BSTR bstrImageID, BSTR bstrPressImageID,
                               IDispatch* eventFunc, VARIANT* varMaskColor) = 0;

  // ---- Frame lookup, dynamic members and provider services ----
  virtual HRESULT get_Provider(BSTR wspID, IDispatch** pVal) = 0;
  virtual HRESULT get_EnableGlobalID(VARIANT_BOOL* pVal) = 0;
  virtual HRESULT put_EnableGlobalID(VARIANT_BOOL value) = 0;
  virtual HRESULT CreateSessionProvider(BSTR bstrURL, BSTR bstrSessionMode) = 0;
  virtual HRESULT CallSessionScript(BSTR bstrScriptMethodName, VARIANT* pVal) = 0;
  virtual HRESULT get_ExtProp(BSTR bstrName, VARIANT varParam, VARIANT* pVal) = 0;
  virtual HRESULT put_ExtProp(BSTR bstrName, VARIANT varParam, VARIANT value) = 0;
  virtual HRESULT get_IEControlView(VARIANT varDocument, BSTR bstrCtrlName,
                                    VARIANT_BOOL* pVal) = 0;
  virtual HRESULT put_IEControlView(VARIANT varDocument, BSTR bstrCtrlName,
                                    VARIANT_BOOL value) = 0;
};
PLAT_INTERFACE_IID(IFrameProvider, IDispatch, "A6CA4B81-DAB4-4634-A78D-FED3B12A5F27");
