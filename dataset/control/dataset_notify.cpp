// Broadcast of the dataset's notifications to bound sinks and script sinks.
#include "dataset/control/dataset_notify.h"

#include "platform/sys/message_loop.h"

using plat::CComPtr;
using plat::CComVariant;

HRESULT CDataSinkList::Add(IUnknown* sink, ULONG com_id) {
  if (!sink) return E_FAIL;
  CComPtr<IDataSetUNotify> notify;
  if (FAILED(sink->QueryInterface(IID_IDataSetUNotify, reinterpret_cast<void**>(&notify))) ||
      !notify) {
    return E_FAIL;
  }
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->sink.get() == notify.get()) {
      entries_.erase(it);
      break;
    }
  }
  entries_.push_back({std::move(notify), com_id});
  return S_OK;
}

HRESULT CDataSinkList::Remove(IUnknown* sink) {
  if (!sink) return E_FAIL;
  CComPtr<IDataSetUNotify> notify;
  if (FAILED(sink->QueryInterface(IID_IDataSetUNotify, reinterpret_cast<void**>(&notify))) ||
      !notify) {
    return E_FAIL;
  }
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->sink.get() == notify.get()) {
      Entry removed = std::move(*it);  // released after the list is consistent again
      entries_.erase(it);
      Release(std::move(removed));
      break;
    }
  }
  return S_OK;
}

void CDataSinkList::ReleaseAll() {
  std::vector<Entry> released;
  released.swap(entries_);
  for (Entry& e : released) Release(std::move(e));
}

void CDataSinkList::Release(Entry&& entry) {
  Entry gone = std::move(entry);
  if (broadcasts_ > 0 && gone.sink) released_.push_back(std::move(gone.sink));
}

bool CDataSinkList::Contains(IDataSetUNotify* sink) const {
  for (const auto& e : entries_) {
    if (e.sink.get() == sink) return true;
  }
  return false;
}

bool CDataSinkList::CanRowPosChange(LONG row) {
  BOOL change = TRUE;
  std::vector<CComPtr<IDataSetUNotify>> snapshot;
  for (const auto& e : entries_) snapshot.push_back(e.sink);
  for (auto& sink : snapshot) {
    if (!sink || !Contains(sink)) continue;
    sink->CanRowPosChange(row, &change);
    if (!change) return false;
  }
  return true;
}

bool EventAnswer(const VARIANT& result) {
  switch (result.vt) {
    case VT_EMPTY:
      return true;
    case VT_BOOL:
    case VT_I2:
    case VT_UI2:
      return result.iVal != 0;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
      return (result.lVal & 0xFFFF) != 0;
    case VT_I1:
    case VT_UI1:
      return result.bVal != 0;
    default: {
      CComVariant number;
      if (FAILED(VariantChangeType(&number, &result, 0, VT_I4))) return true;
      return (number.lVal & 0xFFFF) != 0;
    }
  }
}

CDataSetEvents::CDataSetEvents(plat::ConnectionPoint<IDispatch>* point, plat::MessageLoop* loop)
    : point_(point), loop_(loop ? loop : plat::MessageLoop::Current()) {}

void CDataSetEvents::FireHere(plat::ConnectionPoint<IDispatch>* point, DISPID id,
                              const std::vector<CComVariant>& args, VARIANT* answer) {
  std::vector<VARIANT> raw(args.begin(), args.end());
  point->sinks().Fire([&](IDispatch* sink) {
    CComVariant result;
    plat::DispatchCall(sink, id, DISPATCH_METHOD, raw, &result);
    if (answer) {
      VariantClear(answer);
      VariantCopy(answer, &result);
    }
  });
}

void CDataSetEvents::Fire(DISPID id, std::initializer_list<CComVariant> args) {
  std::vector<CComVariant> copy(args);
  if (loop_ && !loop_->IsLoopThread()) {
    // The posted event keeps the connection point alive, not the control.
    CComPtr<plat::ConnectionPoint<IDispatch>> point(point_);
    loop_->Post([point, id, copy] { FireHere(point.get(), id, copy, nullptr); });
    return;
  }
  FireHere(point_, id, copy, nullptr);
}

bool CDataSetEvents::FireAsk(DISPID id, LONG row) {
  std::vector<CComVariant> args{CComVariant(row)};
  CComVariant answer;
  if (loop_ && !loop_->IsLoopThread()) {
    if (!loop_->Invoke([&] { FireHere(point_, id, args, &answer); })) return true;
  } else {
    FireHere(point_, id, args, &answer);
  }
  return EventAnswer(answer);
}
