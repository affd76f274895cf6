// The RSS adaptor: ChannelInfo, the refresh workers, the writing of feed rows and events.
#include "datactl/rss/rss_adaptor.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/com/class_registry.h"
#include "platform/com/dispatch_adapter.h"
#include "platform/com/variant.h"
#include "platform/sys/clock.h"
#include "platform/sys/message_loop.h"
#include "platform/web/container.h"
#include "platform/web/url_loader.h"
#include "platform/xml/xml_document.h"
#include "support/ascii.h"

using plat::CComBSTR;
using plat::CComPtr;
using plat::CComVariant;

namespace {

// How often a waiting worker looks at the process clock (which a test may step).
constexpr std::chrono::milliseconds kClockPoll{10};
// The longest a worker waits for one feed download.
constexpr std::chrono::milliseconds kFeedDownloadLimit{310000};
constexpr DWORD kFeedBindFlags =
    BINDF_GETNEWESTVERSION | BINDF_NOWRITECACHE | BINDF_PRAGMA_NO_CACHE;

int ParseInterval(std::u16string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  int64_t value = 0;
  size_t digits = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9' && digits < 10; ++i, ++digits)
    value = value * 10 + (text[i] - u'0');
  if (digits == 0 || negative || value <= 0 || value > INT32_MAX / 1000) return 60;
  return static_cast<int>(value);
}

LONG AsLong(const VARIANT& v) {
  CComVariant out;
  if (FAILED(VariantChangeType(&out, &v, 0, VT_I4))) return 0;
  return out.lVal;
}

std::u16string AsText(const VARIANT& v) {
  CComVariant out;
  if (FAILED(VariantChangeType(&out, &v, 0, VT_BSTR))) return {};
  return std::u16string(plat::BstrView(out.bstrVal));
}

// One feed download on the worker's own message loop.
class FeedDownload : public plat::ComObject<IBindStatusCallback> {
 public:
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
  std::vector<uint8_t> bytes;
  HRESULT result = S_OK;
  bool done = false;
};

}  // namespace

// A category's refresh worker: refreshes at its start, then every period (on the process
// clock) until stopped, or once. It reaches the control only by posting to the page thread.
class CRSSWorker {
 public:
  CRSSWorker(LONG timer, std::vector<std::u16string> urls, uint64_t period_ms, bool once,
             std::shared_ptr<CRSSAdaptor*> owner, plat::MessageLoop::Poster page)
      : timer_(timer),
        urls_(std::move(urls)),
        period_ms_(period_ms),
        once_(once),
        owner_(std::move(owner)),
        page_(std::move(page)) {
    thread_ = std::thread([this] { Run(); });
  }
  ~CRSSWorker() { Stop(); }
  CRSSWorker(const CRSSWorker&) = delete;
  CRSSWorker& operator=(const CRSSWorker&) = delete;

  LONG timer() const { return timer_; }

  // Ends the wait or the running download and joins the thread.
  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
      if (binding_) binding_->Abort();
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  bool Stopping() {
    std::lock_guard lock(mutex_);
    return stop_;
  }

  void Run() {
    plat::MessageLoop loop;  // the worker's downloads report here
    while (true) {
      // The period runs from the start of a refresh, as a timer's would.
      const uint64_t due = plat::NowMs() + period_ms_;
      for (size_t i = 0; i < urls_.size() && !Stopping(); ++i)
        RefreshChannel(loop, static_cast<LONG>(i + 1), urls_[i]);
      if (once_) return;
      std::unique_lock lock(mutex_);
      while (!stop_ && plat::NowMs() < due) changed_.wait_for(lock, kClockPoll);
      if (stop_) return;
    }
  }

  void RefreshChannel(plat::MessageLoop& loop, LONG channel, const std::u16string& url) {
    plat::web::BindRequest request;
    request.url = url;
    request.bind_flags = kFeedBindFlags;
    request.max_bytes = CRSSAdaptor::kMaxFeedBytes;
    // No cookie jar: the page's cookies never go to a feed's server.
    CComPtr<FeedDownload> download = plat::MakeComObject<FeedDownload>();
    CComPtr<IBinding> binding;
    HRESULT hr = plat::web::BindToUrl(request, download.get(), &binding);
    if (SUCCEEDED(hr)) {
      {
        std::lock_guard lock(mutex_);
        binding_ = binding;
        if (stop_) binding->Abort();
      }
      loop.PumpUntil([&] { return download->done || Stopping(); }, kFeedDownloadLimit);
      {
        std::lock_guard lock(mutex_);
        binding_.Release();
      }
      if (!download->done) binding->Abort();
      if (Stopping()) return;
      hr = download->done ? download->result : INET_E_CONNECTION_TIMEOUT;
    }
    if (FAILED(hr)) return PostError(hr, url);
    const std::u16string text = DecodeFeedText(download->bytes);
    if (text.empty()) return;
    CRSSFeed feed;
    if (ParseFeed(text, &feed) == FeedParse::kInvalidXml)
      return PostError(kRssBadXml, u"invalid xml");
    TruncateFeed(&feed);
    page_.Post([owner = owner_, timer = timer_, channel, feed = std::move(feed)] {
      if (*owner) (*owner)->OnFeed(timer, channel, feed);
    });
  }

  void PostError(LONG code, std::u16string message) {
    page_.Post([owner = owner_, timer = timer_, code, message = std::move(message)] {
      if (*owner) (*owner)->OnChannelError(timer, code, message);
    });
  }

  const LONG timer_;
  const std::vector<std::u16string> urls_;
  const uint64_t period_ms_;
  const bool once_;
  const std::shared_ptr<CRSSAdaptor*> owner_;
  const plat::MessageLoop::Poster page_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false;
  CComPtr<IBinding> binding_;
  std::thread thread_;
};

// ---- ChannelInfo ----

std::vector<CRSSCategory> ParseChannelInfo(std::u16string_view text) {
  std::vector<CRSSCategory> out;
  plat::xml::Document doc;
  if (!doc.ParseText(text, u"", nullptr)) return out;
  const plat::xml::Node root = doc.FindPrefixedElement(u"channelinfo");
  if (!root) return out;
  root.ForEachChildElement([&](const plat::xml::Node& node) {
    if (!node.HasName(u"category", true)) return;
    CRSSCategory c;
    c.id = node.Attribute(u"id");
    c.dataid = node.Attribute(u"dataid");
    if (support::EqualFolded(std::u16string_view(node.Attribute(u"refresh")),
                             std::u16string_view(u"manual")))
      c.refresh = RssRefreshMode::kManual;
    bool present = false;
    const std::u16string interval = node.Attribute(u"interval", &present);
    if (present) c.interval = ParseInterval(interval);
    if (support::EqualFolded(std::u16string_view(node.Attribute(u"updatemode")),
                             std::u16string_view(u"update")))
      c.update_mode = RssUpdateMode::kUpdate;
    node.ForEachChildElement([&](const plat::xml::Node& channel) {
      if (!channel.HasName(u"channel", true)) return;
      bool has_url = false;
      std::u16string url = channel.Attribute(u"url", &has_url);
      if (has_url) c.channels.push_back(std::move(url));
    });
    out.push_back(std::move(c));
  });
  return out;
}

// ---- WriteFeedRows ----
//
// The channel's block is the first run of rows whose cindex (column 1) is the channel's
// index. Insert mode puts the items whose link no row of the block has at the top of the
// block; update mode replaces the block by the feed unless the block already holds exactly
// the feed's links. Columns: 1 cindex, 2-7 the channel's texts, 8-13 the item's texts.
void WriteFeedRows(IDataSetU* dataset, LONG channel, const CRSSFeed& feed, RssUpdateMode mode,
                   const std::function<void(bool before)>& fire) {
  if (feed.items.empty() || !dataset) return;
  LONG count = 0;
  dataset->get_CountRow(&count);
  LONG start = 1, size = 0;
  for (LONG r = 1; r <= count; ++r) {
    CComVariant v;
    dataset->get_ColumnValue(r, 1, &v);
    if (AsLong(v) == channel) {
      if (size == 0) start = r;
      ++size;
    } else if (size > 0) {
      break;
    }
  }
  auto link_of = [&](LONG row) {
    CComVariant v;
    dataset->get_ColumnValue(row, 9, &v);
    return AsText(v);
  };
  std::vector<const CRSSItem*> items;
  for (const CRSSItem& item : feed.items) items.push_back(&item);
  if (mode == RssUpdateMode::kInsert) {
    for (LONG r = start; r < start + size; ++r) {
      const std::u16string link = link_of(r);
      for (auto it = items.begin(); it != items.end(); ++it) {
        if ((*it)->link == link) {
          items.erase(it);
          break;
        }
      }
    }
    if (items.empty()) return;
    fire(true);
    for (size_t i = 0; i < items.size(); ++i) dataset->InsertRow(start);
  } else {
    bool same = size == static_cast<LONG>(items.size());
    for (LONG r = start; same && r < start + size; ++r) {
      const std::u16string link = link_of(r);
      same = std::any_of(items.begin(), items.end(),
                         [&](const CRSSItem* i) { return i->link == link; });
    }
    if (same) return;
    fire(true);
    for (LONG r = size; r < static_cast<LONG>(items.size()); ++r) dataset->InsertRow(start);
    for (LONG r = static_cast<LONG>(items.size()); r < size; ++r) dataset->DeleteRow(start);
  }
  LONG row = start;
  for (const CRSSItem* item : items) {
    dataset->put_ColumnValue(row, 1, CComVariant(channel));
    const std::u16string* texts[] = {&feed.title,   &feed.link,      &feed.description,
                                     &feed.date,    &feed.category,  &feed.generator,
                                     &item->title,  &item->link,     &item->description,
                                     &item->author, &item->category, &item->date};
    for (LONG c = 0; c < 12; ++c) dataset->put_ColumnValue(row, c + 2, CComVariant(*texts[c]));
    ++row;
  }
  dataset->put_RowPosition(start);
  fire(false);
}

// ---- The control ----

namespace {

using Self = CRSSAdaptor;
const plat::DispMember<Self> kMembers[] = {
    {u"ChannelInfo", DISPID_IRSSAdaptor_ChannelInfo, plat::disp::kProp,
     plat::disp::Prop<&Self::get_ChannelInfo, &Self::put_ChannelInfo>},
    {u"Reset", DISPID_IRSSAdaptor_Reset, plat::disp::kMethod, plat::disp::Method<&Self::Reset>},
    {u"Refresh", DISPID_IRSSAdaptor_Refresh, plat::disp::kMethod,
     plat::disp::Method<&Self::Refresh>},
    {u"RefreshAll", DISPID_IRSSAdaptor_RefreshAll, plat::disp::kMethod,
     plat::disp::Method<&Self::RefreshAll>},
};

}  // namespace

std::span<const plat::DispMember<CRSSAdaptor>> CRSSAdaptor::DispMembers() { return kMembers; }

HRESULT RegisterRSSAdaptor() {
  return plat::RegisterComClassOf<CRSSAdaptor>(CLSID_RSSAdaptor, kRSSAdaptorProgID,
                                               u"RSSAdaptor.RSSAdaptor", u"RSSAdaptor Class");
}

CRSSAdaptor::CRSSAdaptor()
    : self_(std::make_shared<CRSSAdaptor*>(this)),
      event_point_(points_.Add<IDispatch>(DIID__IRSSAdaptorEvents, this)) {}

CRSSAdaptor::~CRSSAdaptor() {
  *self_ = nullptr;  // posted results still queued find no control
  StopAllTimers();
  categories_.clear();
  event_point_->sinks().UnadviseAll();
}

HRESULT CRSSAdaptor::get_ChannelInfo(BSTR* value) {
  if (!value) return E_POINTER;
  *value = channel_info_.Copy();
  return S_OK;
}

HRESULT CRSSAdaptor::put_ChannelInfo(BSTR value) {
  channel_info_ = CComBSTR(plat::BstrView(value));
  return S_OK;
}

HRESULT CRSSAdaptor::Reset() {
  CComPtr<CRSSAdaptor> keep(this);
  StopAllTimers();
  categories_ = ParseChannelInfo(channel_info_.view());
  for (size_t i = 0; i < categories_.size(); ++i) {
    CRSSCategory& c = categories_[i];
    c.dataset = FindDataSet(c.dataid);
    if (c.dataset) {
      c.dataset->ClearAll();
      c.dataset->SetDataHeader(CComBSTR(kRssDataHeader));
      StartCategoryTimer(c);
    } else {
      FireError(kRssNoDataSet, u"Dataset Object (" + c.dataid + u") is not exist");
    }
  }
  return S_OK;
}

HRESULT CRSSAdaptor::Refresh(BSTR id) {
  const std::u16string_view wanted = plat::BstrView(id);
  for (CRSSCategory& c : categories_) {
    if (support::EqualFolded(std::u16string_view(c.id), wanted)) {
      StartCategoryTimer(c);
      break;
    }
  }
  return S_OK;
}

HRESULT CRSSAdaptor::RefreshAll() {
  for (CRSSCategory& c : categories_) StartCategoryTimer(c);
  return S_OK;
}

CComPtr<IDataSetU> CRSSAdaptor::FindDataSet(const std::u16string& dataid) const {
  if (dataid.empty() || !site_) return nullptr;
  CComPtr<IUnknown> object;
  if (plat::web::Document* doc = site_->GetDocument()) {
    const plat::web::Element* element = doc->GetElementById(dataid);
    if (!element || !element->Object()) return nullptr;
    object = element->Object();
  } else if (plat::web::ObjectContainer* container = site_->GetObjectContainer()) {
    if (FAILED(container->GetObject(dataid, &object)) || !object) return nullptr;
  } else {
    return nullptr;
  }
  return plat::ComQuery<IDataSetU>(object.get());
}

void CRSSAdaptor::StartCategoryTimer(CRSSCategory& category) {
  if (!category.dataset) return;
  if (category.timer > 0) StopTimer(category.timer);
  category.timer = next_timer_++;
  const bool once = category.refresh == RssRefreshMode::kManual;
  const uint64_t period = once ? 1000 : uint64_t(category.interval) * 1000;
  plat::MessageLoop* loop = plat::MessageLoop::Current();
  if (period == 0 || !loop) return;
  workers_.push_back(std::make_unique<CRSSWorker>(category.timer, category.channels, period, once,
                                                  self_, loop->GetPoster()));
}

void CRSSAdaptor::StopTimer(LONG timer) {
  for (auto it = workers_.begin(); it != workers_.end(); ++it) {
    if ((*it)->timer() == timer) {
      (*it)->Stop();
      workers_.erase(it);
      return;
    }
  }
}

void CRSSAdaptor::StopAllTimers() {
  for (auto& w : workers_) w->Stop();
  workers_.clear();
  for (CRSSCategory& c : categories_) c.timer = -1;
}

CRSSCategory* CRSSAdaptor::CategoryOfTimer(LONG timer) {
  if (timer <= 0) return nullptr;
  for (CRSSCategory& c : categories_)
    if (c.timer == timer) return &c;
  return nullptr;
}

void CRSSAdaptor::OnFeed(LONG timer, LONG channel, const CRSSFeed& feed) {
  CRSSCategory* category = CategoryOfTimer(timer);
  if (!category) return;  // a stale worker's result
  CComPtr<CRSSAdaptor> keep(this);
  // Script may Reset from an event: keep what the write needs.
  const std::u16string id = category->id;
  CComPtr<IDataSetU> dataset = category->dataset;
  WriteFeedRows(dataset.get(), channel, feed, category->update_mode, [&](bool before) {
    FireUpdate(
        before ? DISPID__IRSSAdaptorEvents_OnBeforeUpdate : DISPID__IRSSAdaptorEvents_OnAfterUpdate,
        id);
  });
}

void CRSSAdaptor::OnChannelError(LONG timer, LONG code, const std::u16string& message) {
  if (!CategoryOfTimer(timer)) return;
  FireError(code, message);
}

void CRSSAdaptor::FireError(LONG code, const std::u16string& message) {
  CComPtr<CRSSAdaptor> keep(this);
  plat::FireDispatchEvent(event_point_->sinks(), DISPID__IRSSAdaptorEvents_OnError,
                          {CComVariant(code), CComVariant(std::u16string_view(message))});
}

void CRSSAdaptor::FireUpdate(DISPID id, const std::u16string& category_id) {
  CComPtr<CRSSAdaptor> keep(this);
  plat::FireDispatchEvent(event_point_->sinks(), id,
                          {CComVariant(std::u16string_view(category_id))});
}

HRESULT CRSSAdaptor::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  return points_.Find(iid, point);
}

HRESULT CRSSAdaptor::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_RSSAdaptor;
  return S_OK;
}

HRESULT CRSSAdaptor::Load(IPropertyBag* bag, IErrorLog* log) {
  if (!bag) return E_POINTER;
  CComVariant v;
  v.vt = VT_I4;
  if (SUCCEEDED(bag->Read(u"_cx", &v, log)) && v.vt == VT_I4) cx_ = v.lVal;
  v.Clear();
  v.vt = VT_I4;
  if (SUCCEEDED(bag->Read(u"_cy", &v, log)) && v.vt == VT_I4) cy_ = v.lVal;
  v.Clear();
  v.vt = VT_BSTR;
  v.bstrVal = nullptr;
  if (SUCCEEDED(bag->Read(u"ChannelInfo", &v, log)) && v.vt == VT_BSTR) put_ChannelInfo(v.bstrVal);
  return S_OK;
}

HRESULT CRSSAdaptor::Save(IPropertyBag* bag, BOOL, BOOL) {
  if (!bag) return E_POINTER;
  CComVariant cx(cx_), cy(cy_), info(channel_info_.view());
  bag->Write(u"_cx", &cx);
  bag->Write(u"_cy", &cy);
  bag->Write(u"ChannelInfo", &info);
  return S_OK;
}
