// The debug dump file of a control (see dump_file.h).
#include "common/dump_file.h"

#include <algorithm>
#include <ctime>

#include "platform/com/variant.h"
#include "platform/sys/diagnostics.h"
#include "platform/text/code_page.h"
#include "platform/web/page.h"

std::string MakeDumpFile(plat::web::ClientSite* site) {
  std::u16string url = site && site->GetDocument() ? site->GetDocument()->Url() : u"";
  url.resize(std::min(url.size(), url.find_first_of(u"?#")));
  const size_t slash = url.find_last_of(u"/\\");
  const std::u16string segment = slash == std::u16string::npos ? url : url.substr(slash + 1);
  const size_t dot = segment.rfind(u'.');
  std::u16string name = (dot == std::u16string::npos ? segment : segment.substr(0, dot)) + u"__";
  VARIANT display;
  VariantInit(&display);
  if (site && SUCCEEDED(site->GetAmbientProperty(DISPID_AMBIENT_DISPLAYNAME, &display)) &&
      display.vt == VT_BSTR) {
    name += plat::BstrView(display.bstrVal);
  }
  VariantClear(&display);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[40];
  std::strftime(stamp, sizeof stamp, "__%Y%m%d_%H%M%S.dat", &local);
  name += plat::text::ToUtf16(stamp, CP_UTF8);
  if (name.size() > 255) name.resize(255);
  // The file goes into the diagnostics folder under this name, never into a fixed folder.
  const std::string file = plat::text::FromUtf16(name, CP_UTF8);
  if (!plat::diag::AppendCaptureFile(file, {})) return {};
  return file;
}
