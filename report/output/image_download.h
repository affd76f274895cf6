// The download of one report picture: a binding through the platform's loader whose
// callbacks hand the bytes to the control on the page thread, and whose end of data reaches
// the control exactly once, whichever notice (last data, or the binding's stop) comes first.
// Also the worker way's fetch of one picture, whole, on a thread of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/unknown.h"
#include "platform/web/url_loader.h"

class CImageBindCallback : public plat::ComObject<IBindStatusCallback> {
 public:
  // Bytes (none and `end` set: the end of data), and a failure's text when a read failed.
  using Sink = std::function<void(CImageBindCallback* download, const uint8_t* bytes, size_t n,
                                  bool end, const std::u16string& failure)>;
  explicit CImageBindCallback(Sink sink) : sink_(std::move(sink)) {}

  // Starts the binding; its result is the loader's (a refused start ends the download at
  // once: its end of data is told, so that its entry completes).
  HRESULT Start(const plat::web::BindRequest& request);
  void Abort();
  // The owner goes: no more notices reach it.
  void Detach() { sink_ = nullptr; }
  // The binding has told its stop (or never started).
  bool Stopped() const { return stopped_; }
  // Why the download failed, in words (the loader's text, or the refusal of its start);
  // empty while none is known.
  const std::u16string& Cause() const { return cause_; }

  HRESULT OnStartBinding(DWORD, IBinding* binding) override;
  HRESULT OnProgress(ULONG, ULONG, ULONG, LPCWSTR) override { return S_OK; }
  HRESULT OnDataAvailable(DWORD flags, DWORD total, const BYTE* data, DWORD size) override;
  HRESULT OnStopBinding(HRESULT result, LPCWSTR text) override;

 private:
  void End();

  Sink sink_;
  plat::CComPtr<IBinding> binding_;
  bool ended_ = false;
  bool stopped_ = false;
  size_t received_ = 0;
  std::u16string cause_;
};

// The worker way's fetch of one picture on the calling thread, which has a message loop of
// its own that nothing else pumps: the whole body of an answer with status 200; nullopt for
// any other answer, a failed or refused download, or one over the request's size bound.
std::optional<std::vector<uint8_t>> FetchPicture(const plat::web::BindRequest& request);
