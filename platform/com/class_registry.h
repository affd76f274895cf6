// The process-wide class registry: factories by CLSID and ProgID, so that a page creates
// controls by ProgID as the browser did; plus the GUID text forms and GUID generation.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/com/unknown.h"

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
constexpr DWORD CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
constexpr DWORD CLSCTX_ALL = CLSCTX_SERVER | CLSCTX_INPROC_HANDLER;

// Every class lives in this process, whatever the context asks for. Aggregation is not
// supported (CLASS_E_NOAGGREGATION); an unknown class gives REGDB_E_CLASSNOTREG.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object);
// CO_E_CLASSSTRING for a ProgID nobody registered.
HRESULT CLSIDFromProgID(const OLECHAR* progid, CLSID* clsid);
// The versioned ProgID, allocated with CoTaskMemAlloc. REGDB_E_CLASSNOTREG when unknown.
HRESULT ProgIDFromCLSID(REFCLSID clsid, OLECHAR** progid);
// Reads "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"; any other text is tried as a ProgID.
HRESULT CLSIDFromString(const OLECHAR* text, CLSID* clsid);
HRESULT IIDFromString(const OLECHAR* text, IID* iid);
// Writes the braced upper-case form and its NUL; answers the characters written with the
// NUL (39), or 0 when size is too small.
int StringFromGUID2(REFGUID guid, OLECHAR* buffer, int size);
// The braced form, allocated with CoTaskMemAlloc.
HRESULT StringFromCLSID(REFCLSID clsid, OLECHAR** text);
HRESULT StringFromIID(REFIID iid, OLECHAR** text);
// A random (version 4) GUID from the kernel's generator.
HRESULT CoCreateGuid(GUID* guid);

namespace plat {

// Creates an instance and answers it as iid.
using ClassFactory = std::function<HRESULT(REFIID iid, void** object)>;

struct ClassInfo {
  CLSID clsid = GUID_NULL;
  std::u16string progid;                      // "Maker.Class.1"
  std::u16string version_independent_progid;  // "Maker.Class"; may be empty
  std::u16string description;                 // "Class Class"
  ClassFactory create;
};

// Registers a class, replacing an earlier registration of the same CLSID. A ProgID resolves
// to the class that registered it last. E_INVALIDARG without a factory or CLSID.
HRESULT RegisterComClass(ClassInfo info);
HRESULT UnregisterComClass(REFCLSID clsid);
// A copy of the registration; false when the class is unknown.
bool FindComClass(REFCLSID clsid, ClassInfo* info);
// CoCreateInstance by (either) ProgID; CO_E_CLASSSTRING when nobody registered it.
HRESULT CreateInstanceByProgID(std::u16string_view progid, REFIID iid, void** object);

// A factory for a ComObject class T made with MakeComObject<T>().
template <class T>
ClassFactory MakeClassFactory() {
  return [](REFIID iid, void** object) -> HRESULT {
    auto instance = MakeComObject<T>();
    if (!instance) return E_OUTOFMEMORY;
    return instance->QueryInterface(iid, object);
  };
}

// Registers class T, made by its default constructor, under its CLSID and ProgIDs.
template <class T>
HRESULT RegisterComClassOf(REFCLSID clsid, std::u16string_view progid,
                           std::u16string_view version_independent_progid,
                           std::u16string_view description) {
  return RegisterComClass(ClassInfo{clsid, std::u16string(progid),
                                    std::u16string(version_independent_progid),
                                    std::u16string(description), MakeClassFactory<T>()});
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
std::u16string GuidToText(REFGUID guid);
// Reads the form above with or without braces, hex digits in either case.
bool GuidFromText(std::u16string_view text, GUID* guid);

}  // namespace plat
