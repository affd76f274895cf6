// A recording script sink: the page script of a test. Advised on a control's event
// interface, it records every event it is fired (dispid and arguments in natural order),
// tells an optional observer, and answers each event with the answer the test set for it
// (none by default, as a handler that returns nothing).
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

namespace testkit {

class RecordingScriptSink : public plat::ComObject<IDispatch> {
 public:
  struct Call {
    DISPID id = 0;
    std::vector<plat::CComVariant> args;
  };
  using Observer = std::function<void(const Call&)>;

  // events_iid: the event interface the sink answers to besides IDispatch.
  explicit RecordingScriptSink(const IID& events_iid) : events_iid_(events_iid) {}

  void SetObserver(Observer observer) { observer_ = std::move(observer); }
  // The result that Invoke gives for the event (VT_EMPTY: none).
  void SetAnswer(DISPID id, const plat::CComVariant& answer) { answers_[id] = answer; }
  // Runs while the event is delivered, before the answer is taken (a handler that calls
  // back into the control).
  void SetHandler(DISPID id, std::function<void(const Call&)> handler) {
    handlers_[id] = std::move(handler);
  }

  const std::vector<Call>& calls() const { return calls_; }
  std::vector<DISPID> ids() const;
  void Clear() { calls_.clear(); }

  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
  HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* excepinfo, UINT* arg_error) override;

 protected:
  HRESULT QueryOtherInterface(REFIID riid, void** object) override;

 private:
  IID events_iid_;
  Observer observer_;
  std::map<DISPID, plat::CComVariant> answers_;
  std::map<DISPID, std::function<void(const Call&)>> handlers_;
  std::vector<Call> calls_;
};

}  // namespace testkit
