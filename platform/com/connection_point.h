// Connection points: the event source side of the object model. A control keeps one
// EventSource per outgoing interface; firing walks a snapshot of the sinks, so a sink may
// advise or unadvise (itself or another) while an event is being delivered.
#pragma once

#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"

struct IConnectionPointContainer;

// The connection interfaces' enumerators are not modelled.
struct IConnectionPoint : IUnknown {
  virtual HRESULT GetConnectionInterface(IID* iid) = 0;
  virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) = 0;
  virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;
  virtual HRESULT Unadvise(DWORD cookie) = 0;
};
PLAT_INTERFACE_IID(IConnectionPoint, IUnknown, "B196B286-BAB4-101A-B69C-00AA00341D07");
constexpr IID IID_IConnectionPoint = plat::iid_of<IConnectionPoint>();

struct IConnectionPointContainer : IUnknown {
  virtual HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) = 0;
};
PLAT_INTERFACE_IID(IConnectionPointContainer, IUnknown, "B196B284-BAB4-101A-B69C-00AA00341D07");
constexpr IID IID_IConnectionPointContainer = plat::iid_of<IConnectionPointContainer>();

// Property change notifications a container listens to.
struct IPropertyNotifySink : IUnknown {
  virtual HRESULT OnChanged(DISPID id) = 0;
  virtual HRESULT OnRequestEdit(DISPID id) = 0;
};
PLAT_INTERFACE_IID(IPropertyNotifySink, IUnknown, "9BFBBC02-EFF1-101A-84ED-00AA00341D07");
constexpr IID IID_IPropertyNotifySink = plat::iid_of<IPropertyNotifySink>();

namespace plat {

// The sinks of one outgoing interface, each held by a reference under a cookie.
template <class Sink>
class EventSource {
 public:
  // Cookies start at 1 and are never reused; 0 means "not connected".
  DWORD Advise(Sink* sink) {
    if (!sink) return 0;
    std::lock_guard lock(mutex_);
    DWORD cookie = next_cookie_++;
    entries_.push_back({cookie, CComPtr<Sink>(sink)});
    return cookie;
  }

  HRESULT Unadvise(DWORD cookie) {
    CComPtr<Sink> released;  // released after the lock is dropped
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->cookie == cookie) {
        released = std::move(it->sink);
        entries_.erase(it);
        return S_OK;
      }
    }
    return CONNECT_E_NOCONNECTION;
  }

  void UnadviseAll() {
    std::vector<Entry> released;
    std::lock_guard lock(mutex_);
    released.swap(entries_);
  }

  size_t size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
  }
  bool empty() const { return size() == 0; }

  // Calls call(Sink*) for every sink connected when firing starts. A sink unadvised during
  // the broadcast is skipped from then on; one advised during it first hears the next event.
  // The snapshot holds references, so a sink that drops its last one mid-call stays alive.
  template <class F>
  void Fire(F&& call) {
    const std::vector<Entry> snapshot = [&] {
      std::lock_guard lock(mutex_);
      return entries_;
    }();
    for (const auto& entry : snapshot) {
      if (IsConnected(entry.cookie)) call(entry.sink.get());
    }
  }

 private:
  struct Entry {
    DWORD cookie;
    CComPtr<Sink> sink;
  };

  bool IsConnected(DWORD cookie) const {
    std::lock_guard lock(mutex_);
    for (const auto& e : entries_) {
      if (e.cookie == cookie) return true;
    }
    return false;
  }

  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  DWORD next_cookie_ = 1;
};

// Fires an event of a dispatch interface: Invoke(id, DISPATCH_METHOD) on every sink with
// args in natural order. A sink's failure does not stop the broadcast.
void FireDispatchEvent(EventSource<IDispatch>& sinks, DISPID id, std::span<const VARIANT> args);
void FireDispatchEvent(EventSource<IDispatch>& sinks, DISPID id,
                       std::initializer_list<CComVariant> args);

// The part of a connection point that does not depend on the sink type.
class ConnectionPointBase : public ComObject<IConnectionPoint> {
 public:
  ConnectionPointBase(REFIID iid, IConnectionPointContainer* container)
      : iid_(iid), container_(container) {}

  HRESULT GetConnectionInterface(IID* iid) override {
    if (!iid) return E_POINTER;
    *iid = iid_;
    return S_OK;
  }
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override {
    if (!container) return E_POINTER;
    *container = container_;
    if (!container_) return E_UNEXPECTED;
    container_->AddRef();
    return S_OK;
  }
  const IID& iid() const { return iid_; }
  // The container going away: the point stays valid for clients that still hold it.
  void DisconnectContainer() { container_ = nullptr; }

 private:
  IID iid_;
  IConnectionPointContainer* container_;  // not owned: the container owns this point
};

// A connection point for sinks of C++ type Sink, answering to the connection IID `iid`
// (for a dispatch event interface, Sink is IDispatch and iid the event interface's IID).
template <class Sink>
class ConnectionPoint : public ConnectionPointBase {
 public:
  using ConnectionPointBase::ConnectionPointBase;

  HRESULT Advise(IUnknown* sink, DWORD* cookie) override {
    if (!cookie) return E_POINTER;
    *cookie = 0;
    if (!sink) return E_POINTER;
    CComPtr<Sink> typed;
    if (FAILED(sink->QueryInterface(iid(), reinterpret_cast<void**>(&typed))) || !typed) {
      return CONNECT_E_CANNOTCONNECT;
    }
    *cookie = sinks_.Advise(typed);
    return S_OK;
  }
  HRESULT Unadvise(DWORD cookie) override { return sinks_.Unadvise(cookie); }

  EventSource<Sink>& sinks() { return sinks_; }

 private:
  EventSource<Sink> sinks_;
};

// The connection points of one object, for its FindConnectionPoint.
class ConnectionPointList {
 public:
  ConnectionPointList() = default;
  ConnectionPointList(const ConnectionPointList&) = delete;
  ConnectionPointList& operator=(const ConnectionPointList&) = delete;
  ~ConnectionPointList() {
    for (auto& p : points_) p->DisconnectContainer();
  }

  template <class Sink>
  ConnectionPoint<Sink>* Add(REFIID iid, IConnectionPointContainer* owner) {
    auto point = MakeComObject<ConnectionPoint<Sink>>(iid, owner);
    points_.push_back(point);
    return point.get();
  }

  HRESULT Find(REFIID iid, IConnectionPoint** point) const {
    if (!point) return E_POINTER;
    *point = nullptr;
    for (const auto& p : points_) {
      if (p->iid() == iid) return p.QueryInterface(point);
    }
    return CONNECT_E_NOCONNECTION;
  }

 private:
  std::vector<CComPtr<ConnectionPointBase>> points_;
};

}  // namespace plat
