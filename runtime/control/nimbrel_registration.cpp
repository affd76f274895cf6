// The runtime's class registration and the broker host chosen by BrokerType.
#include <string>

#include "platform/com/class_registry.h"
#include "platform/sys/registry.h"
#include "runtime/broker/plexo_broker.h"
#include "runtime/control/nimbrel.h"
#include "runtime/convert/plexo_filter.h"
#include "runtime/http/http_wire.h"

namespace {

// The form document types and the extensions that carry them.
struct DocumentType {
  const char16_t* extension;
  const char16_t* content_type;
  const char16_t* full_page;  // the full-page key's value; null: not shown as a full page
};
constexpr DocumentType kDocumentTypes[] = {
    {u".pxm", u"application/x-plexos-xml", u"plexos"},
    {u".pxd", u"application/x-plexos-deflate", u"plexos deflate"},
    {u".ktm", u"application/x-korvane-transmap", nullptr},
};

// The control's OLEMISC bits (recompose on resize, can't link inside, inside-out, activate
// when visible, set client site first), written as decimal text.
constexpr char16_t kMiscStatusText[] = u"131473";
constexpr char16_t kCatidSafeForScripting[] = u"{7DD95801-9882-11CF-9FA9-00AA006C42C4}";
constexpr char16_t kCatidSafeForInitializing[] = u"{7DD95802-9882-11CF-9FA9-00AA006C42C4}";
// The program that opens a form document for the user: the page host.
constexpr char16_t kOpenCommand[] = u"plexo-host \"%1\"";

LONG WriteAll(std::initializer_list<LONG> results) {
  for (LONG r : results)
    if (r != ERROR_SUCCESS) return r;
  return ERROR_SUCCESS;
}

LONG WriteControlKeys() {
  const std::u16string clsid = plat::GuidToText(CLSID_Nimbrel);
  const std::u16string key = u"CLSID\\" + clsid;
  const std::u16string categories = key + u"\\Implemented Categories\\";
  const HKEY root = HKEY_CLASSES_ROOT;
  using plat::registry::WriteString;
  LONG r = WriteAll({
      WriteString(root, kNimbrelProgId, u"", kNimbrelDescription),
      WriteString(root, std::u16string(kNimbrelProgId) + u"\\CLSID", u"", clsid),
      WriteString(root, std::u16string(kNimbrelProgId) + u"\\shell\\open\\command", u"",
                  kOpenCommand),
      WriteString(root, kNimbrelIndependentProgId, u"", kNimbrelDescription),
      WriteString(root, std::u16string(kNimbrelIndependentProgId) + u"\\CLSID", u"", clsid),
      WriteString(root, std::u16string(kNimbrelIndependentProgId) + u"\\CurVer", u"",
                  kNimbrelProgId),
      WriteString(root, key, u"", kNimbrelDescription),
      WriteString(root, key + u"\\ProgID", u"", kNimbrelProgId),
      WriteString(root, key + u"\\VersionIndependentProgID", u"", kNimbrelIndependentProgId),
      WriteString(root, key + u"\\InprocServer32", u"ThreadingModel", u"Apartment"),
      WriteString(root, key + u"\\Control", u"", u""),
      WriteString(root, key + u"\\Insertable", u"", u""),
      WriteString(root, key + u"\\Programmable", u"", u""),
      WriteString(root, key + u"\\ToolboxBitmap32", u"", u"102"),
      WriteString(root, key + u"\\MiscStatus", u"", u"0"),
      WriteString(root, key + u"\\MiscStatus\\1", u"", kMiscStatusText),
      WriteString(root, key + u"\\TypeLib", u"", plat::GuidToText(LIBID_Nimbrel)),
      WriteString(root, key + u"\\Version", u"", u"1.0"),
      WriteString(root, categories + kCatidSafeForScripting, u"", u""),
      WriteString(root, categories + kCatidSafeForInitializing, u"", u""),
      WriteString(root, key + u"\\EnableFullPage", u"", u"plexos"),
  });
  if (r != ERROR_SUCCESS) return r;
  for (const DocumentType& type : kDocumentTypes) {
    const std::u16string mime =
        std::u16string(u"MIME\\Database\\Content Type\\") + type.content_type;
    r = WriteAll({
        WriteString(root, type.extension, u"", kNimbrelProgId),
        // The page host reads a file's content type here.
        WriteString(root, type.extension, u"Content Type", type.content_type),
        WriteString(root, mime, u"CLSID", clsid),
        WriteString(root, mime, u"Extension", type.extension),
    });
    if (r == ERROR_SUCCESS && type.full_page) {
      r = WriteString(root, key + u"\\EnableFullPage\\" + type.extension, u"", type.full_page);
    }
    if (r != ERROR_SUCCESS) return r;
  }
  return ERROR_SUCCESS;
}

}  // namespace

HRESULT RegisterNimbrel() {
  HRESULT hr = plat::RegisterComClassOf<CNimbrel>(CLSID_Nimbrel, kNimbrelProgId,
                                                  kNimbrelIndependentProgId, kNimbrelDescription);
  if (SUCCEEDED(hr)) hr = RegisterFrameProvider();
  if (SUCCEEDED(hr)) hr = RegisterFrameset();
  if (SUCCEEDED(hr)) hr = RegisterPlexoFilter();
  if (SUCCEEDED(hr)) hr = RegisterPlexoBroker();
  if (FAILED(hr)) return hr;
  return WriteControlKeys() == ERROR_SUCCESS ? S_OK : E_FAIL;
}

void SelectBrokerHost(std::u16string_view broker_type) {
  char name[256] = {};
  char address[64] = {};
  GetLocalHostAddress(name, sizeof name, address);
  if (!name[0]) return;
  if (broker_type == u"hostname") {
    SetBrokerHostText(name);
  } else if (broker_type == u"hostaddr") {
    if (address[0]) SetBrokerHostText(address);
  } else if (broker_type == u"localhost") {
    SetBrokerHostText("localhost");
  } else if (broker_type == u"localaddr") {
    SetBrokerHostText("127.0.0.1");
  }
}
