// The RSS adaptor control ("RSSAdaptor.RSSAdaptor.1"): its ChannelInfo XML groups feed URLs
// (channels) into categories, each naming a dataset of the page by element id. Reset gives
// each category's dataset the feed column layout and starts one refresh worker per
// category; a worker downloads and reads the category's feeds on its own thread and posts
// each feed record to the page thread, which writes the rows into the dataset (insert or
// update mode) and fires OnBeforeUpdate, OnAfterUpdate and OnError to script. Reset and
// destruction stop and join every worker.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "datactl/rss/feed_reader.h"
#include "interfaces/dataset.h"
#include "platform/com/bstr.h"
#include "platform/com/connection_point.h"
#include "platform/com/dispatch.h"
#include "platform/com/property_bag.h"
#include "platform/web/page_site_object.h"

struct IRSSAdaptor : IDispatch {
  virtual HRESULT get_ChannelInfo(BSTR* value) = 0;
  virtual HRESULT put_ChannelInfo(BSTR value) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Refresh(BSTR id) = 0;
  virtual HRESULT RefreshAll() = 0;
};
PLAT_INTERFACE_IID(IRSSAdaptor, IDispatch, "BA5EC281-5116-4EE1-A038-E15BCFB0006F");
constexpr IID IID_IRSSAdaptor = plat::iid_of<IRSSAdaptor>();
constexpr DISPID DISPID_IRSSAdaptor_ChannelInfo = 1;
constexpr DISPID DISPID_IRSSAdaptor_Reset = 2;
constexpr DISPID DISPID_IRSSAdaptor_Refresh = 3;
constexpr DISPID DISPID_IRSSAdaptor_RefreshAll = 4;

constexpr IID DIID__IRSSAdaptorEvents =
    plat::GuidFromLiteral("2ACED952-299E-4689-B38C-599954E20C2E");
constexpr DISPID DISPID__IRSSAdaptorEvents_OnBeforeUpdate = 1;
constexpr DISPID DISPID__IRSSAdaptorEvents_OnAfterUpdate = 2;
constexpr DISPID DISPID__IRSSAdaptorEvents_OnError = 3;

constexpr CLSID CLSID_RSSAdaptor = plat::GuidFromLiteral("98D193AD-51B4-4503-80F5-EB953C47DB47");
constexpr std::u16string_view kRSSAdaptorProgID = u"RSSAdaptor.RSSAdaptor.1";

// Error codes of OnError (besides a download's own result code).
constexpr LONG kRssNoDataSet = 11170001;
constexpr LONG kRssBadXml = 11170002;

// The dataset's column layout, exactly as SetDataHeader takes it.
inline constexpr std::u16string_view kRssDataHeader =
    u"cindex:INT(5),ctitle:STRING(256),clink:STRING(256),cdesc:STRING(256),cpubdate:STRING(50),"
    u"ccategory:STRING(256),cgenerator:STRING(256),ititle:STRING(256),ilink:STRING(256),"
    u"idesc:STRING(4096),iauthor:STRING(100),icategory:STRING(256),ipubdate:STRING(50)";

HRESULT RegisterRSSAdaptor();

enum class RssUpdateMode { kInsert, kUpdate };
enum class RssRefreshMode { kAuto, kManual };

// One category of ChannelInfo.
struct CRSSCategory {
  std::u16string id;
  std::u16string dataid;
  RssUpdateMode update_mode = RssUpdateMode::kInsert;
  int interval = 60;  // seconds
  RssRefreshMode refresh = RssRefreshMode::kAuto;
  std::vector<std::u16string> channels;
  plat::CComPtr<IDataSetU> dataset;
  LONG timer = -1;  // the running worker's number
};

// Reads ChannelInfo; a text that is not XML or has no "channelinfo" element gives none.
std::vector<CRSSCategory> ParseChannelInfo(std::u16string_view text);

// Writes one channel's feed into the category's dataset (see the .cpp); `fire` raises
// OnBeforeUpdate (true) and OnAfterUpdate (false).
void WriteFeedRows(IDataSetU* dataset, LONG channel, const CRSSFeed& feed, RssUpdateMode mode,
                   const std::function<void(bool before)>& fire);

class CRSSWorker;

class CRSSAdaptor : public plat::ComObject<plat::DispatchImpl<CRSSAdaptor, IRSSAdaptor>,
                                           IConnectionPointContainer, IPersistPropertyBag,
                                           plat::web::PageSiteObject> {
 public:
  // The most bytes a feed may have.
  static constexpr ULONGLONG kMaxFeedBytes = ULONGLONG{16} << 20;

  CRSSAdaptor();
  ~CRSSAdaptor() override;
  static std::span<const plat::DispMember<CRSSAdaptor>> DispMembers();

  HRESULT get_ChannelInfo(BSTR* value) override;
  HRESULT put_ChannelInfo(BSTR value) override;
  HRESULT Reset() override;
  HRESULT Refresh(BSTR id) override;
  HRESULT RefreshAll() override;

  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

  HRESULT GetClassID(CLSID* clsid) override;
  HRESULT InitNew() override { return S_OK; }
  HRESULT Load(IPropertyBag* bag, IErrorLog* log) override;
  HRESULT Save(IPropertyBag* bag, BOOL clear_dirty, BOOL save_all) override;
  HRESULT GetUserClassID(CLSID* clsid) override { return GetClassID(clsid); }

  const std::vector<CRSSCategory>& categories() const { return categories_; }
  // Workers running now.
  size_t WorkerCount() const { return workers_.size(); }

  // What a worker hands the page thread (posted; ignored once the worker is stale).
  void OnFeed(LONG timer, LONG channel, const CRSSFeed& feed);
  void OnChannelError(LONG timer, LONG code, const std::u16string& message);

 protected:
  void OnPageSite(plat::web::ClientSite* site) override { site_ = site; }

 private:
  plat::CComPtr<IDataSetU> FindDataSet(const std::u16string& dataid) const;
  void StartCategoryTimer(CRSSCategory& category);
  void StopTimer(LONG timer);
  void StopAllTimers();
  CRSSCategory* CategoryOfTimer(LONG timer);
  void FireError(LONG code, const std::u16string& message);
  void FireUpdate(DISPID id, const std::u16string& category_id);

  plat::CComBSTR channel_info_{u""};
  LONG cx_ = 28, cy_ = 28;
  std::vector<CRSSCategory> categories_;
  // Worker numbers only grow, so a number is never reused by a later worker.
  LONG next_timer_ = 1;
  std::vector<std::unique_ptr<CRSSWorker>> workers_;
  // Shared with the workers' posted tasks: cleared when the control goes away.
  std::shared_ptr<CRSSAdaptor*> self_;
  plat::web::ClientSite* site_ = nullptr;
  plat::ConnectionPointList points_;
  plat::ConnectionPoint<IDispatch>* event_point_;
};
