// The class registry, GUID texts and GUID generation.

#include "platform/com/class_registry.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"

namespace {

struct Registry {
  std::mutex mutex;
  std::vector<plat::ClassInfo> classes;  // in registration order
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

bool FindByProgId(std::u16string_view progid, CLSID* clsid) {
  if (progid.empty()) return false;
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  for (auto it = r.classes.rbegin(); it != r.classes.rend(); ++it) {
    if (plat::EqualNoCaseAscii(it->progid, progid) ||
        plat::EqualNoCaseAscii(it->version_independent_progid, progid)) {
      *clsid = it->clsid;
      return true;
    }
  }
  return false;
}

HRESULT CopyToTaskMem(std::u16string_view text, OLECHAR** out) {
  auto* block = static_cast<OLECHAR*>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
  if (!block) return E_OUTOFMEMORY;
  std::memcpy(block, text.data(), text.size() * sizeof(OLECHAR));
  block[text.size()] = u'\0';
  *out = block;
  return S_OK;
}

size_t Length(const OLECHAR* text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

}  // namespace

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  plat::ClassInfo info;
  if (!plat::FindComClass(clsid, &info)) return REGDB_E_CLASSNOTREG;
  // The factory runs outside the registry's lock: it may create further classes.
  HRESULT hr = info.create(iid, object);
  if (FAILED(hr)) *object = nullptr;
  return hr;
}

HRESULT CLSIDFromProgID(const OLECHAR* progid, CLSID* clsid) {
  if (!progid || !clsid) return E_INVALIDARG;
  if (!FindByProgId(std::u16string_view(progid, Length(progid)), clsid)) {
    *clsid = GUID_NULL;
    return CO_E_CLASSSTRING;
  }
  return S_OK;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, OLECHAR** progid) {
  if (!progid) return E_INVALIDARG;
  *progid = nullptr;
  plat::ClassInfo info;
  if (!plat::FindComClass(clsid, &info) || info.progid.empty()) return REGDB_E_CLASSNOTREG;
  return CopyToTaskMem(info.progid, progid);
}

HRESULT CLSIDFromString(const OLECHAR* text, CLSID* clsid) {
  if (!text || !clsid) return E_INVALIDARG;
  std::u16string_view view(text, Length(text));
  if (!view.empty() && view.front() == u'{') {
    if (view.back() == u'}' && plat::GuidFromText(view, clsid)) return S_OK;
    *clsid = GUID_NULL;
    return CO_E_CLASSSTRING;
  }
  return CLSIDFromProgID(text, clsid);
}

HRESULT IIDFromString(const OLECHAR* text, IID* iid) {
  if (!text || !iid) return E_INVALIDARG;
  std::u16string_view view(text, Length(text));
  if (view.size() == 38 && view.front() == u'{' && plat::GuidFromText(view, iid)) return S_OK;
  return E_INVALIDARG;
}

int StringFromGUID2(REFGUID guid, OLECHAR* buffer, int size) {
  std::u16string text = plat::GuidToText(guid);
  int needed = static_cast<int>(text.size()) + 1;
  if (!buffer || size < needed) return 0;
  std::memcpy(buffer, text.c_str(), needed * sizeof(OLECHAR));
  return needed;
}

HRESULT StringFromCLSID(REFCLSID clsid, OLECHAR** text) {
  if (!text) return E_INVALIDARG;
  return CopyToTaskMem(plat::GuidToText(clsid), text);
}

HRESULT StringFromIID(REFIID iid, OLECHAR** text) { return StringFromCLSID(iid, text); }

HRESULT CoCreateGuid(GUID* guid) {
  if (!guid) return E_INVALIDARG;
  uint8_t bytes[16];
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return E_FAIL;
    }
    got += static_cast<size_t>(n);
  }
  std::memcpy(&guid->Data1, bytes, 4);
  std::memcpy(&guid->Data2, bytes + 4, 2);
  std::memcpy(&guid->Data3, bytes + 6, 2);
  std::memcpy(guid->Data4, bytes + 8, 8);
  guid->Data3 = static_cast<uint16_t>((guid->Data3 & 0x0FFF) | 0x4000);   // version 4
  guid->Data4[0] = static_cast<uint8_t>((guid->Data4[0] & 0x3F) | 0x80);  // RFC 4122 variant
  return S_OK;
}

namespace plat {

HRESULT RegisterComClass(ClassInfo info) {
  if (!info.create || info.clsid == GUID_NULL) return E_INVALIDARG;
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  std::erase_if(r.classes, [&](const ClassInfo& c) { return c.clsid == info.clsid; });
  r.classes.push_back(std::move(info));
  return S_OK;
}

HRESULT UnregisterComClass(REFCLSID clsid) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  return std::erase_if(r.classes, [&](const ClassInfo& c) { return c.clsid == clsid; }) > 0
             ? S_OK
             : REGDB_E_CLASSNOTREG;
}

bool FindComClass(REFCLSID clsid, ClassInfo* info) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  for (const auto& c : r.classes) {
    if (c.clsid == clsid) {
      if (info) *info = c;
      return true;
    }
  }
  return false;
}

HRESULT CreateInstanceByProgID(std::u16string_view progid, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  CLSID clsid;
  if (!FindByProgId(progid, &clsid)) return CO_E_CLASSSTRING;
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, object);
}

std::u16string GuidToText(REFGUID g) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return std::u16string(buf, buf + 38);
}

bool GuidFromText(std::u16string_view text, GUID* guid) {
  if (text.size() == 38) {
    if (text.front() != u'{' || text.back() != u'}') return false;
    text = text.substr(1, 36);
  }
  if (text.size() != 36) return false;
  size_t pos = 0;
  auto hex = [&](int digits, uint32_t* out) {
    uint32_t v = 0;
    for (int i = 0; i < digits; ++i) {
      char16_t c = text[pos++];
      uint32_t d;
      if (c >= u'0' && c <= u'9') {
        d = c - u'0';
      } else if (c >= u'a' && c <= u'f') {
        d = c - u'a' + 10;
      } else if (c >= u'A' && c <= u'F') {
        d = c - u'A' + 10;
      } else {
        return false;
      }
      v = v * 16 + d;
    }
    *out = v;
    return true;
  };
  auto dash = [&] { return text[pos++] == u'-'; };
  GUID g{};
  uint32_t v = 0;
  if (!hex(8, &v)) return false;
  g.Data1 = v;
  if (!dash() || !hex(4, &v)) return false;
  g.Data2 = static_cast<uint16_t>(v);
  if (!dash() || !hex(4, &v)) return false;
  g.Data3 = static_cast<uint16_t>(v);
  if (!dash()) return false;
  for (int i = 0; i < 8; ++i) {
    if (i == 2 && !dash()) return false;
    if (!hex(2, &v)) return false;
    g.Data4[i] = static_cast<uint8_t>(v);
  }
  *guid = g;
  return true;
}

}  // namespace plat
