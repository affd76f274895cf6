// The runtime control's interfaces: INimbrel (dual) and its event interface _INimbrelEvents,
// with the class's identifiers and the dispatch ids of the members.
#pragma once

#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

constexpr DISPID DISPID_NIMBREL_src = 1;
constexpr DISPID DISPID_NIMBREL_port = 2;
constexpr DISPID DISPID_NIMBREL_TransMap = 3;
constexpr DISPID DISPID_NIMBREL_BrokerType = 4;
constexpr DISPID DISPID_NIMBREL_Provider = 5;
constexpr DISPID DISPID_NIMBREL_OuterWindow = 6;
constexpr DISPID DISPID_NIMBREL_CreateClientArea = 7;
constexpr DISPID DISPID_NIMBREL_CloseClientArea = 8;
// _INimbrelEvents
constexpr DISPID DISPID_NIMBREL_OnCreateComplete = 1;

struct INimbrel : IDispatch {
  virtual HRESULT get_src(BSTR* pVal) = 0;
  virtual HRESULT put_src(BSTR newVal) = 0;
  virtual HRESULT get_port(LONG* pVal) = 0;
  virtual HRESULT put_port(LONG newVal) = 0;
  virtual HRESULT get_TransMap(BSTR* pVal) = 0;
  virtual HRESULT put_TransMap(BSTR newVal) = 0;
  virtual HRESULT get_BrokerType(BSTR* pVal) = 0;
  virtual HRESULT put_BrokerType(BSTR newVal) = 0;
  virtual HRESULT get_Provider(IDispatch** pVal) = 0;
  virtual HRESULT put_OuterWindow(IDispatch* newVal) = 0;
  virtual HRESULT get_OuterWindow(IDispatch** pVal) = 0;
  virtual HRESULT CreateClientArea(BSTR bstrURL, BSTR bstrTitle, VARIANT* varByRef) = 0;
  virtual HRESULT CloseClientArea() = 0;
};
PLAT_INTERFACE_IID(INimbrel, IDispatch, "0B414453-4EB9-42B9-B2B6-0E7365CC993D");

constexpr IID DIID__INimbrelEvents = plat::GuidFromLiteral("34B292A6-F865-4A10-9463-61068F94824B");
constexpr CLSID CLSID_Nimbrel = plat::GuidFromLiteral("1C18220D-EC23-48C8-B35E-857ADE9D1465");
constexpr GUID LIBID_Nimbrel = plat::GuidFromLiteral("C1CBF02B-6D4A-4CAA-B898-383C00F698F3");
inline constexpr char16_t kNimbrelProgId[] = u"Korvane.Nimbrel.1";
inline constexpr char16_t kNimbrelIndependentProgId[] = u"Korvane.Nimbrel";
inline constexpr char16_t kNimbrelDescription[] = u"Nimbrel Class";
