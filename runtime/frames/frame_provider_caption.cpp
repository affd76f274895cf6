// The frame provider's members for caption buttons, the title icon and public data: a page
// downloads bytes once into process-wide public data (SetInnerData) and names them by ID for
// its frame's icon and caption buttons.
#include <string>

#include "platform/com/variant.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"
#include "runtime/base/str_conv.h"
#include "runtime/frames/frame_events.h"
#include "runtime/frames/frame_provider.h"
#include "runtime/frames/frame_registry.h"
#include "runtime/http/http_client.h"

namespace {

// The result of a download that failed or answered an HTTP error.
constexpr HRESULT kInnerDataHttpError = 21;

// The body grows geometrically (a fixed step would copy a large body over and over).
struct InnerDataDownload {
  std::string bytes;
  bool overflow = false;
};

int CollectInnerData(int, const void* data, int length, int phase, void* user) {
  auto* download = static_cast<InnerDataDownload*>(user);
  if (phase != kHttpPhaseData || length <= 0) return 1;
  if (download->bytes.size() + static_cast<size_t>(length) >
      static_cast<size_t>(kInnerDataMaxBytes)) {
    download->overflow = true;
    return 0;  // stops the body
  }
  download->bytes.append(static_cast<const char*>(data), static_cast<size_t>(length));
  return 1;
}

std::string Narrow(const WCHAR* text) {
  CStrConv conv;
  const char* narrow = conv.ToNarrowOwned(text);
  return narrow ? std::string(narrow) : std::string();
}

bool PublicDataExists(const WCHAR* id) {
  std::lock_guard<std::recursive_mutex> lock(SharedRegistryMutex());
  uint32_t length = 0;
  return GetPublicData(id, &length) != nullptr;
}

}  // namespace

HRESULT CFrameProvider::SetInnerData(BSTR wspID, BSTR wspURL) {
  if (!wspID || !wspURL) return E_INVALIDARG;
  if (PublicDataExists(wspID)) {
    FireError(kResultPublicDataExists);
    return S_FALSE;
  }
  CHttpClient client;
  if (base_location_) client.SetBaseUrl(Narrow(base_location_));
  InnerDataDownload download;
  int status = client.Request("GET", Narrow(wspURL), &CollectInnerData, &download);
  // A body the client reports cut (or one refused as too large) is not stored as if it
  // were whole.
  if (download.overflow || !client.AnsweredWhole(status)) {
    return kInnerDataHttpError;
  }
  std::lock_guard<std::recursive_mutex> lock(SharedRegistryMutex());
  return SetPublicData(wspID, download.bytes.data(), static_cast<uint32_t>(download.bytes.size()));
}

HRESULT CFrameProvider::DeleteInnerData(BSTR wspID) {
  if (!wspID) return E_INVALIDARG;
  std::lock_guard<std::recursive_mutex> lock(SharedRegistryMutex());
  RemovePublicData(wspID);
  return S_OK;
}

HRESULT CFrameProvider::SetTitleIcon(BSTR bstrInnerDataID) {
  if (!bstrInnerDataID) return E_INVALIDARG;
  if (!PublicDataExists(bstrInnerDataID)) return E_FAIL;
  plat::CComPtr<IPicture> picture = LoadPublicDataPicture(bstrInnerDataID);
  if (PictureType(picture) != PICTYPE_ICON) return S_OK;  // bitmaps and others change nothing
  OLE_HANDLE handle = 0;
  picture->get_Handle(&handle);
  // The old icon stays alive until the window has let go of its handle.
  plat::CComPtr<IPicture> old = title_icon_;
  title_icon_ = picture;
  if (IsWindow(frame_hwnd_)) {
    SendMessageW(frame_hwnd_, WM_SETICON, ICON_BIG, static_cast<LPARAM>(handle));
    SendMessageW(frame_hwnd_, WM_SETICON, ICON_SMALL, static_cast<LPARAM>(handle));
    SendMessageW(frame_hwnd_, WM_NCPAINT, 0, 0);
  }
  return S_OK;
}

HRESULT CFrameProvider::SetImgAction(LONG nIndex, BSTR bstrImageID, BSTR bstrPressImageID,
                                     IDispatch* eventFunc, VARIANT* varMaskColor) {
  if (!bstrImageID || !bstrPressImageID) return E_INVALIDARG;
  if (nIndex < kCaptionButtonFirstIndex || nIndex > kCaptionButtonLastIndex) return E_FAIL;
  caption_buttons_.Set(nIndex, bstrImageID, bstrPressImageID, eventFunc, varMaskColor);
  if (IsWindow(frame_hwnd_)) Redraw();
  return S_OK;
}

HRESULT CFrameProvider::ScriptSetImgAction(LONG index, BSTR image, BSTR pressed, IDispatch* action,
                                           VARIANT mask) {
  // A mask colour that script leaves out is no mask.
  bool given =
      !(mask.vt == VT_EMPTY || (mask.vt == VT_ERROR && mask.scode == DISP_E_PARAMNOTFOUND));
  return SetImgAction(index, image, pressed, action, given ? &mask : nullptr);
}
