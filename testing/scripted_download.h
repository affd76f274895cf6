// A download stand-in for fuzz targets: a scripted answer (response headers, the body in
// chunks, the final result) reaches a bind-status callback as tasks on a message loop, one
// step a task, as a real binding's notifications do. Abort ends the steps, and the callback
// then hears E_ABORT. An answer that keeps its data delivers every chunk at the end of one
// run of all the bytes so far, flagged BSCF_KEPTDATA, as a binding asked to keep its data
// does; the run moves to fresh memory at every chunk, so that a callback that reads an old
// place is caught (under the address sanitizer), until the callback stops the keeping, which
// frees the run at once.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/unknown.h"
#include "platform/sys/message_loop.h"
#include "platform/web/url_loader.h"

namespace testkit {

struct ScriptedAnswer {
  std::u16string headers;  // given to the callback's IHttpNegotiate with status 200
  std::vector<std::string> chunks;
  HRESULT stop = S_OK;  // the result of a download that was not aborted
  bool keep_data = false;
};

class ScriptedBinding : public plat::ComObject<IBinding, IBindingKeptData> {
 public:
  HRESULT Abort() override {
    if (aborted_ || stopped_) return S_FALSE;
    aborted_ = true;
    return S_OK;
  }

  // The bytes delivered go at once, as a binding's do: a callback that reads them after this
  // is caught (under the address sanitizer).
  HRESULT StopKeeping() override {
    keeping_ = false;
    run_.reset();
    return S_OK;
  }

  // Starts the answer on `loop`; `stopped`, when given, is set once the callback heard its end.
  void Run(plat::MessageLoop* loop, plat::CComPtr<IBindStatusCallback> callback,
           ScriptedAnswer answer, bool* stopped = nullptr) {
    plat::CComPtr<ScriptedBinding> self(this);
    stopped_flag_ = stopped;
    keeping_ = answer.keep_data;
    loop->Post([self, callback, loop, answer = std::move(answer)]() mutable {
      if (FAILED(callback->OnStartBinding(0, self.get()))) self->aborted_ = true;
      if (!self->aborted_) {
        if (auto negotiate = plat::ComQuery<IHttpNegotiate>(callback.get()))
          negotiate->OnResponse(200, answer.headers.c_str());
      }
      self->Step(loop, callback, std::move(answer), 0, 0);
    });
  }

 private:
  void Step(plat::MessageLoop* loop, plat::CComPtr<IBindStatusCallback> callback,
            ScriptedAnswer answer, size_t index, DWORD total) {
    plat::CComPtr<ScriptedBinding> self(this);
    if (aborted_ || index >= answer.chunks.size()) {
      stopped_ = true;
      if (stopped_flag_) *stopped_flag_ = true;
      callback->OnStopBinding(aborted_ ? E_ABORT : answer.stop, nullptr);
      run_.reset();
      return;
    }
    const std::string& chunk = answer.chunks[index];
    total += static_cast<DWORD>(chunk.size());
    DWORD flags = index == 0 ? BSCF_FIRSTDATANOTIFICATION : BSCF_INTERMEDIATEDATANOTIFICATION;
    if (index + 1 == answer.chunks.size()) flags |= BSCF_LASTDATANOTIFICATION;
    const std::string* delivered = &chunk;
    size_t at = 0;
    if (keeping_) {
      // The run so far and this chunk, in memory of their own.
      auto run = std::make_unique<std::string>(run_ ? *run_ : std::string());
      *run += chunk;
      run_ = std::move(run);
      delivered = run_.get();
      at = run_->size() - chunk.size();
      flags |= BSCF_KEPTDATA;
    } else {
      run_.reset();
    }
    if (FAILED(callback->OnDataAvailable(flags, total,
                                         reinterpret_cast<const BYTE*>(delivered->data() + at),
                                         static_cast<DWORD>(chunk.size())))) {
      aborted_ = true;
    }
    loop->Post([self, loop, callback, answer = std::move(answer), index, total]() mutable {
      self->Step(loop, callback, std::move(answer), index + 1, total);
    });
  }

  bool aborted_ = false;
  bool stopped_ = false;
  bool keeping_ = false;
  std::unique_ptr<std::string> run_;  // the bytes so far, while they are kept
  bool* stopped_flag_ = nullptr;
};

}  // namespace testkit
