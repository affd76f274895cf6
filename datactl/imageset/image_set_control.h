// The image set control ("ImageData.LuImageSetU.1"): a non-visual control that downloads a
// table of pictures from the URL in DataID and hands out pictures by name to the controls
// of the page that bind it (IImageSetUBuf::GetPicture). Bound controls register an
// IImageSetUNotify sink; page script hears _IImageSetUEvents. Every notice goes first to
// script, then to the sinks in registration order.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "datactl/imageset/image_set_reply.h"
#include "formats/buffer_image.h"
#include "interfaces/image_set.h"
#include "platform/com/bstr.h"
#include "platform/com/connection_point.h"
#include "platform/com/dispatch.h"
#include "platform/com/property_bag.h"
#include "platform/com/property_page.h"
#include "platform/web/page_site_object.h"
#include "platform/web/url_loader.h"

constexpr CLSID CLSID_LuImageSetU = plat::GuidFromLiteral("9F0AA341-1D10-4B18-B70B-6AA49CE7F5D6");
constexpr CLSID CLSID_LuImageSetUProp =
    plat::GuidFromLiteral("734AF3F7-6C42-41B8-9B57-ABE12B9E290D");
constexpr std::u16string_view kLuImageSetUProgID = u"ImageData.LuImageSetU.1";
// The module whose version the Version property reads and the request URL carries.
constexpr std::u16string_view kLuImageSetModule = u"LuImageSetU.dll";

// Registers the class under its CLSID and ProgIDs, and its module.
HRESULT RegisterLuImageSetU();

class CImageSetDownload;

class CLuImageSetU
    : public plat::ComObject<plat::DispatchImpl<CLuImageSetU, IImageSetU>, IImageSetUBuf,
                             IConnectionPointContainer, IPersistPropertyBag, ISpecifyPropertyPages,
                             plat::web::PageSiteObject> {
 public:
  // The most bytes a reply may have.
  static constexpr ULONGLONG kMaxReplyBytes = ULONGLONG{1} << 30;

  CLuImageSetU();
  ~CLuImageSetU() override;
  static std::span<const plat::DispMember<CLuImageSetU>> DispMembers();

  // ---- IImageSetU ----
  HRESULT get_SyncLoad(BOOL* value) override;
  HRESULT put_SyncLoad(BOOL value) override;
  HRESULT get_CacheLoad(BOOL* value) override;
  HRESULT put_CacheLoad(BOOL value) override;
  HRESULT get_ErrorMsg(BSTR* value) override;
  HRESULT Reset() override;
  HRESULT get_DataID(BSTR* value) override;
  HRESULT put_DataID(BSTR value) override;
  HRESULT AddSink(IUnknown* sink) override;
  HRESULT RemoveSink(IUnknown* sink) override;
  HRESULT get_Name(BSTR* value) override;
  HRESULT put_Name(BSTR value) override;
  HRESULT get_ErrorCode(LONG* value) override;
  HRESULT get_Version(BSTR* value) override;

  // ---- IImageSetUBuf ----
  HRESULT GetPicture(LPCWSTR key, IPicture** pic) override;

  // ---- IConnectionPointContainer ----
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

  // ---- IPersistPropertyBag: "_cx", "_cy", "SyncLoad", "CacheLoad", "DataID" ----
  HRESULT GetClassID(CLSID* clsid) override;
  HRESULT InitNew() override { return S_OK; }
  HRESULT Load(IPropertyBag* bag, IErrorLog* log) override;
  HRESULT Save(IPropertyBag* bag, BOOL clear_dirty, BOOL save_all) override;

  // ---- IOleObject ----
  HRESULT GetUserClassID(CLSID* clsid) override { return GetClassID(clsid); }

  // ---- ISpecifyPropertyPages ----
  std::vector<CLSID> PropertyPageClsids() { return {CLSID_LuImageSetUProp}; }
  HRESULT GetPages(CAUUID* pages) override {
    return plat::AnswerPropertyPages(PropertyPageClsids(), pages);
  }

  // What the download tells the control, on the page thread.
  void OnReplyCodePage(int code_page) { reply_code_page_ = code_page; }
  void OnChunk(CImageSetDownload* from, const BYTE* data, size_t size);
  void OnEnd(CImageSetDownload* from);

  int reply_code_page() const { return reply_code_page_; }
  UINT ambient_code_page() const { return ambient_code_page_; }
  UINT document_code_page() const { return document_code_page_; }
  // The bind flags of the last load.
  DWORD bind_flags() const { return bind_flags_; }

 protected:
  void OnPageSite(plat::web::ClientSite* site) override;

 private:
  enum class Notice { kStarted, kCompleted, kLoadError };

  bool UserMode() const;
  void SetErrorMessage(LONG id);
  // The script event, then every sink (OnDataError has no sink counterpart).
  void Raise(Notice notice, LONG rows = 0);
  void RaiseDataError();
  // Forgets the running download (its notices are ignored from then on) and the buffers.
  void DropDownload(bool abort);
  void ApplyReply();

  VARIANT_BOOL sync_load_ = VARIANT_FALSE;
  VARIANT_BOOL cache_load_ = VARIANT_FALSE;
  plat::CComBSTR data_id_{u""};
  plat::CComBSTR error_msg_{u""};
  LONG error_code_ = 0;
  LONG cx_ = 28, cy_ = 28;
  CDataSettings table_settings_;
  CDataBuffer table_;
  std::vector<plat::CComPtr<IImageSetUNotify>> sinks_;
  int reply_code_page_ = -1;
  UINT ambient_code_page_ = 0;
  UINT document_code_page_ = 0;
  plat::web::ClientSite* site_ = nullptr;

  // Load state.
  plat::CComPtr<CImageSetDownload> download_;
  HRESULT status_ = S_OK;
  bool active_ = false;
  ReplyKind kind_ = ReplyKind::kUndecided;
  std::vector<uint8_t> reply_;
  DWORD bind_flags_ = 0;

  plat::ConnectionPointList points_;
  plat::ConnectionPoint<IDispatch>* event_point_;
};
