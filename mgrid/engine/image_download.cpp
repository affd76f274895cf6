// DownloadImage: a header or background picture named by the layout, fetched through the
// platform's URL loader. The URL is resolved against the page; it must have the page's
// origin (security id); the body is bounded in bytes and the wait in time; the bytes are
// decoded within the picture decoder's own bounds. Any failure gives no bitmap, unreported.
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/origin_check.h"
#include "mgrid/engine/mgrid_engine.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/picture.h"
#include "platform/sys/message_loop.h"
#include "platform/sys/settings.h"
#include "platform/web/page.h"
#include "platform/web/url.h"
#include "platform/web/url_loader.h"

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

// Collects a download's bytes.
class ImageBody : public plat::ComObject<IBindStatusCallback> {
 public:
  std::vector<BYTE> bytes;
  bool done = false;
  HRESULT result = E_FAIL;

  HRESULT OnStartBinding(DWORD, IBinding*) override { return S_OK; }
  HRESULT OnProgress(ULONG, ULONG, ULONG, LPCWSTR) override { return S_OK; }
  HRESULT OnDataAvailable(DWORD, DWORD, const BYTE* data, DWORD size) override {
    bytes.insert(bytes.end(), data, data + size);
    return S_OK;
  }
  HRESULT OnStopBinding(HRESULT hr, LPCWSTR) override {
    result = hr;
    done = true;
    return S_OK;
  }
};

}  // namespace

HBITMAP CMGridEngine::DownloadImage(std::u16string_view path) {
  plat::web::ClientSite* site = EngineSite();
  plat::MessageLoop* loop = plat::MessageLoop::Current();
  std::u16string page;
  if (path.empty() || !site || !loop || FAILED(GetHostUrl(site, &page))) return nullptr;
  // Relative to the page; a local file only from a page that is itself a local file.
  const std::u16string url = plat::web::CombineUrl(page, path);
  std::u16string refusal;
  if (FAILED(CheckSecurityId(site, url, code_page_, &refusal))) return nullptr;
  plat::web::BindRequest request;
  request.url = url;
  request.headers.push_back("Accept: */*");
  request.max_bytes = SettingNumber(kImageMaxBytesSetting, kImageMaxBytesDefault);
  request.timeout_ms =
      static_cast<DWORD>(SettingNumber(kImageTimeoutSetting, kImageTimeoutDefault));
  auto body = plat::MakeComObject<ImageBody>();
  plat::CComPtr<IBinding> binding;
  if (FAILED(plat::web::BindToUrl(request, body.get(), &binding.p))) return nullptr;
  // The records need the bitmap when they are read: the page thread waits, bounded.
  if (!loop->PumpUntil([&] { return body->done; },
                       std::chrono::milliseconds(request.timeout_ms + 1000))) {
    if (binding) binding->Abort();
    return nullptr;
  }
  if (FAILED(body->result) || body->bytes.empty()) return nullptr;
  plat::CComPtr<IPicture> picture;
  if (FAILED(plat::gdi::LoadPicture(body->bytes, &picture.p)) || !picture) return nullptr;
  OLE_HANDLE handle = 0;
  SHORT type = 0;
  picture->get_Handle(&handle);
  picture->get_Type(&type);
  return PictureToBitmap(handle, type);
}
