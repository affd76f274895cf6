// DownloadImage: a header or background picture named by the layout, fetched by the
// controls' picture download (common/picture_download.h) in its waited form: the records need
// the bitmap when they are read, so the page thread waits for it. No cookies go with the
// request, which accepts any type; the body and the wait are bounded by settings. Any
// failure gives no bitmap, unreported.
#include <cstdlib>
#include <string>

#include "common/picture_download.h"
#include "mgrid/engine/mgrid_engine.h"
#include "platform/sys/settings.h"

namespace {

// The largest picture body taken, in bytes, and the longest wait for it, in milliseconds.
constexpr char kImageMaxBytesSetting[] = "mgrid_image_max_bytes";
constexpr unsigned long long kImageMaxBytesDefault = 8u << 20;
constexpr char kImageTimeoutSetting[] = "mgrid_image_timeout_ms";
constexpr unsigned long kImageTimeoutDefault = 10000;

unsigned long long SettingNumber(const char* name, unsigned long long fallback) {
  const std::string text = plat::settings::Get(name);
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
  return text.empty() || *end || value == 0 ? fallback : value;
}

}  // namespace

HBITMAP CMGridEngine::DownloadImage(std::u16string_view path) {
  PictureRequest request;
  request.url = path;
  request.send_cookies = false;
  request.headers.push_back("Accept: */*");
  request.max_bytes = SettingNumber(kImageMaxBytesSetting, kImageMaxBytesDefault);
  request.timeout_ms =
      static_cast<DWORD>(SettingNumber(kImageTimeoutSetting, kImageTimeoutDefault));
  plat::CComPtr<IPicture> picture;
  if (FAILED(DownloadPicture(request, code_page_, EngineSite(), &picture.p))) return nullptr;
  OLE_HANDLE handle = 0;
  SHORT type = 0;
  picture->get_Handle(&handle);
  picture->get_Type(&type);
  return PictureToBitmap(handle, type);
}
