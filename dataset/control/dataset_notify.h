// How the dataset tells its two audiences of a change: the bound controls through their
// IDataSetUNotify sinks (CDataSinkList, in registration order, with the veto of
// CanRowPosChange) and page script through the _IDataSetUEvents connection point
// (CDataSetEvents, with the answers of CanRowPosChange and OnFilter).
#pragma once

#include <cstddef>
#include <vector>

#include "interfaces/dataset.h"
#include "platform/com/connection_point.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

namespace plat {
class MessageLoop;
}

class CDataSinkList {
 public:
  struct Entry {
    plat::CComPtr<IDataSetUNotify> sink;
    ULONG com_id = 0;
  };

  CDataSinkList() = default;
  CDataSinkList(const CDataSinkList&) = delete;
  CDataSinkList& operator=(const CDataSinkList&) = delete;

  // Queries sink for IDataSetUNotify (E_FAIL without it); a sink already listed moves to
  // the end with the new component id, so it is called once per notification.
  HRESULT Add(IUnknown* sink, ULONG com_id);
  // S_OK also when the sink was not listed; E_FAIL when it lacks the interface.
  HRESULT Remove(IUnknown* sink);
  void ReleaseAll();

  size_t size() const { return entries_.size(); }
  const Entry& at(size_t index) const { return entries_[index]; }

  // Calls call(IDataSetUNotify*) for every sink listed when the broadcast starts; a sink
  // removed meanwhile is skipped, and the others are all called even when one of them
  // removes itself (a sink removed during a broadcast keeps its reference until the
  // outermost broadcast ends). Answers the last call's result.
  template <class F>
  HRESULT Broadcast(F&& call) {
    // The sinks listed now, without references of their own (see Hold): a notice on every
    // cell write allocates nothing and counts no references.
    const size_t n = entries_.size();
    IDataSetUNotify* listed[kInlineSinks];
    std::vector<IDataSetUNotify*> more;
    IDataSetUNotify** snapshot = listed;
    if (n > kInlineSinks) {
      more.resize(n);
      snapshot = more.data();
    }
    for (size_t i = 0; i < n; ++i) snapshot[i] = entries_[i].sink.get();
    Hold hold(this);
    HRESULT hr = S_OK;
    for (size_t i = 0; i < n; ++i) {
      if (snapshot[i] && Contains(snapshot[i])) hr = call(snapshot[i]);
    }
    return hr;
  }

  // Asks the sinks in order with one BOOL that starts TRUE; stops at the first FALSE.
  // True when the move is allowed.
  bool CanRowPosChange(LONG row);

 private:
  // Sinks a broadcast lists without a copy of its own.
  static constexpr size_t kInlineSinks = 8;

  // While a broadcast runs, removed sinks wait in released_; the outermost broadcast's end
  // releases them.
  class Hold {
   public:
    explicit Hold(CDataSinkList* list) : list_(list) { ++list_->broadcasts_; }
    ~Hold() {
      if (--list_->broadcasts_ == 0 && !list_->released_.empty()) {
        std::vector<plat::CComPtr<IDataSetUNotify>> released;
        released.swap(list_->released_);
      }
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    CDataSinkList* list_;
  };

  bool Contains(IDataSetUNotify* sink) const;
  // Drops the entry's reference now, or at the end of the running broadcast.
  void Release(Entry&& entry);

  std::vector<Entry> entries_;
  int broadcasts_ = 0;
  std::vector<plat::CComPtr<IDataSetUNotify>> released_;
};

// The script event source. Every event is fired on the page thread: a call from another
// thread (the dataset's workers) is posted to the page thread's message loop, and the two
// events with an answer run there while the caller waits.
class CDataSetEvents {
 public:
  // point: the owner's connection point for DIID__IDataSetUEvents (kept alive by the
  // owner). loop: the page thread's loop (the creating thread's, when null).
  explicit CDataSetEvents(plat::ConnectionPoint<IDispatch>* point,
                          plat::MessageLoop* loop = nullptr);
  CDataSetEvents(const CDataSetEvents&) = delete;
  CDataSetEvents& operator=(const CDataSetEvents&) = delete;

  size_t SinkCount() { return point_->sinks().size(); }

  // Fires an event without an answer.
  void Fire(DISPID id, std::initializer_list<plat::CComVariant> args = {});
  // Fires CanRowPosChange or OnFilter: each sink's result replaces the one before; none
  // (no sink, or a handler that returned nothing) counts as TRUE, otherwise the low 16 bits
  // of the value decide, 0 meaning FALSE.
  bool FireAsk(DISPID id, LONG row);

  void OnLoadStarted() { Fire(DISPID_DataSetEvent_OnLoadStarted); }
  void OnLayoutChanged(LONG cols) { Fire(DISPID_DataSetEvent_OnLayoutChanged, {cols}); }
  void OnLoadProcess(LONG rows) { Fire(DISPID_DataSetEvent_OnLoadProcess, {rows}); }
  void OnLoadCompleted(LONG rows) { Fire(DISPID_DataSetEvent_OnLoadCompleted, {rows}); }
  void OnLoadError() { Fire(DISPID_DataSetEvent_OnLoadError); }
  void OnDataError(LONG row, std::u16string_view colid) {
    Fire(DISPID_DataSetEvent_OnDataError, {row, plat::CComVariant(colid)});
  }
  bool CanRowPosChange(LONG row) { return FireAsk(DISPID_DataSetEvent_CanRowPosChange, row); }
  void OnRowPosChanged(LONG row) { Fire(DISPID_DataSetEvent_OnRowPosChanged, {row}); }
  void OnRowsetChanged() { Fire(DISPID_DataSetEvent_OnRowsetChanged); }
  void OnRowInserted(LONG row) { Fire(DISPID_DataSetEvent_OnRowInserted, {row}); }
  void OnRowDeleted(LONG row) { Fire(DISPID_DataSetEvent_OnRowDeleted, {row}); }
  void OnColumnChanged(LONG row, std::u16string_view colid) {
    Fire(DISPID_DataSetEvent_OnColumnChanged, {row, plat::CComVariant(colid)});
  }
  bool OnFilter(LONG row) { return FireAsk(DISPID_DataSetEvent_OnFilter, row); }
  void OnLoadExcelSuccess() { Fire(DISPID_DataSetEvent_OnLoadExcelSuccess); }

 private:
  static void FireHere(plat::ConnectionPoint<IDispatch>* point, DISPID id,
                       const std::vector<plat::CComVariant>& args, VARIANT* answer);

  plat::ConnectionPoint<IDispatch>* point_ = nullptr;
  plat::MessageLoop* loop_ = nullptr;
};

// The answer rule of FireAsk for one result.
bool EventAnswer(const VARIANT& result);
