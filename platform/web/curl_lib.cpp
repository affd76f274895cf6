#include "platform/web/curl_lib.h"

#include <dlfcn.h>

namespace plat::web {
namespace {

// The library's name as the system's loader knows it: the one ABI this code is written for.
constexpr const char* kLibraryName = "libcurl.so.4";

struct Opened {
  CurlEntryPoints entry{};
  bool ok = false;
  std::string error;
};

template <typename Fn>
bool Find(void* handle, const char* name, Fn* slot, std::string* missing) {
  *slot = reinterpret_cast<Fn>(dlsym(handle, name));
  if (!*slot && missing->empty()) *missing = name;
  return *slot != nullptr;
}

// Opened once and kept for the life of the process: handles made from it may live as long.
const Opened& Library() {
  static const Opened* opened = [] {
    auto* out = new Opened;
    void* handle = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = dlerror();
      out->error =
          std::string("the transfer library could not be opened: ") + (why ? why : kLibraryName);
      return out;
    }
    CurlEntryPoints& e = out->entry;
    std::string missing;
    Find(handle, "curl_global_init", &e.global_init, &missing);
    Find(handle, "curl_easy_init", &e.easy_init, &missing);
    Find(handle, "curl_easy_cleanup", &e.easy_cleanup, &missing);
    Find(handle, "curl_easy_setopt", &e.easy_setopt, &missing);
    Find(handle, "curl_easy_getinfo", &e.easy_getinfo, &missing);
    Find(handle, "curl_easy_strerror", &e.easy_strerror, &missing);
    Find(handle, "curl_multi_init", &e.multi_init, &missing);
    Find(handle, "curl_multi_cleanup", &e.multi_cleanup, &missing);
    Find(handle, "curl_multi_add_handle", &e.multi_add_handle, &missing);
    Find(handle, "curl_multi_remove_handle", &e.multi_remove_handle, &missing);
    Find(handle, "curl_multi_perform", &e.multi_perform, &missing);
    Find(handle, "curl_multi_poll", &e.multi_poll, &missing);
    Find(handle, "curl_multi_wakeup", &e.multi_wakeup, &missing);
    Find(handle, "curl_multi_info_read", &e.multi_info_read, &missing);
    Find(handle, "curl_share_init", &e.share_init, &missing);
    Find(handle, "curl_share_setopt", &e.share_setopt, &missing);
    Find(handle, "curl_share_cleanup", &e.share_cleanup, &missing);
    Find(handle, "curl_slist_append", &e.slist_append, &missing);
    Find(handle, "curl_slist_free_all", &e.slist_free_all, &missing);
    if (!missing.empty()) {
      out->error = "the transfer library lacks " + missing;
      return out;
    }
    out->ok = true;
    return out;
  }();
  return *opened;
}

}  // namespace

const CurlEntryPoints* Curl() {
  const Opened& lib = Library();
  return lib.ok ? &lib.entry : nullptr;
}

std::string CurlLoadError() { return Library().error; }

namespace {

// Calls the library's entry point `fn` with `args`, or answers `without` when the library
// cannot be opened.
template <class R, class... Params, class... Args>
R Call(R (*CurlEntryPoints::*fn)(Params...), R without, Args... args) {
  const CurlEntryPoints* lib = Curl();
  return lib ? (lib->*fn)(args...) : without;
}

}  // namespace

CURLcode curl_global_init(long flags) {
  return Call(&CurlEntryPoints::global_init, CURLE_FAILED_INIT, flags);
}
CURL* curl_easy_init() { return Call(&CurlEntryPoints::easy_init, static_cast<CURL*>(nullptr)); }
void curl_easy_cleanup(CURL* easy) {
  if (const CurlEntryPoints* lib = Curl(); lib && easy) lib->easy_cleanup(easy);
}
const char* curl_easy_strerror(CURLcode code) {
  return Call(&CurlEntryPoints::easy_strerror, "the transfer library is not available", code);
}
CURLM* curl_multi_init() {
  return Call(&CurlEntryPoints::multi_init, static_cast<CURLM*>(nullptr));
}
CURLMcode curl_multi_cleanup(CURLM* multi) {
  return Call(&CurlEntryPoints::multi_cleanup, CURLM_BAD_HANDLE, multi);
}
CURLMcode curl_multi_add_handle(CURLM* multi, CURL* easy) {
  return Call(&CurlEntryPoints::multi_add_handle, CURLM_BAD_HANDLE, multi, easy);
}
CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* easy) {
  return Call(&CurlEntryPoints::multi_remove_handle, CURLM_BAD_HANDLE, multi, easy);
}
CURLMcode curl_multi_perform(CURLM* multi, int* running) {
  return Call(&CurlEntryPoints::multi_perform, CURLM_BAD_HANDLE, multi, running);
}
CURLMcode curl_multi_poll(CURLM* multi, struct curl_waitfd* extra, unsigned int extra_count,
                          int timeout_ms, int* ready) {
  return Call(&CurlEntryPoints::multi_poll, CURLM_BAD_HANDLE, multi, extra, extra_count,
              timeout_ms, ready);
}
CURLMcode curl_multi_wakeup(CURLM* multi) {
  return Call(&CurlEntryPoints::multi_wakeup, CURLM_BAD_HANDLE, multi);
}
CURLMsg* curl_multi_info_read(CURLM* multi, int* left) {
  if (!Curl() && left) *left = 0;
  return Call(&CurlEntryPoints::multi_info_read, static_cast<CURLMsg*>(nullptr), multi, left);
}
CURLSH* curl_share_init() {
  return Call(&CurlEntryPoints::share_init, static_cast<CURLSH*>(nullptr));
}
CURLSHcode curl_share_cleanup(CURLSH* share) {
  return Call(&CurlEntryPoints::share_cleanup, CURLSHE_INVALID, share);
}
struct curl_slist* curl_slist_append(struct curl_slist* list, const char* text) {
  return Call(&CurlEntryPoints::slist_append, static_cast<curl_slist*>(nullptr), list, text);
}
void curl_slist_free_all(struct curl_slist* list) {
  if (const CurlEntryPoints* lib = Curl(); lib && list) lib->slist_free_all(list);
}

}  // namespace plat::web
