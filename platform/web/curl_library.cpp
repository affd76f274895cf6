// The transfer library by dlopen: its soname, as the development package links it, and each
// entry point by dlsym, all under one std::call_once so that the set-up (curl_global_init,
// not safe to run twice at once) happens exactly once whichever thread asks first.
#include "platform/web/curl_library.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace plat::web::curl {
namespace {

constexpr const char* kLibraryName = "libcurl.so.4";

struct LoadState {
  std::once_flag once;
  std::atomic<bool> done{false};
  Api api{};
  bool ok = false;
  std::string error;
};

LoadState& State() {
  static LoadState state;
  return state;
}

template <typename Fn>
bool Find(void* module, const char* name, Fn* out, std::string* missing) {
  *out = reinterpret_cast<Fn>(dlsym(module, name));
  if (!*out && missing->empty()) *missing = name;
  return *out != nullptr;
}

void Load(LoadState& state) {
  // Kept for the life of the process: handles and callbacks of the library may outlive any
  // one user of it.
  void* module = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* why = dlerror();
    state.error = std::string("the transfer library ") + kLibraryName + " cannot be loaded" +
                  (why ? std::string(": ") + why : std::string());
    return;
  }
  Api& a = state.api;
  std::string missing;
  Find(module, "curl_global_init", &a.global_init, &missing);
  Find(module, "curl_easy_init", &a.easy_init, &missing);
  Find(module, "curl_easy_cleanup", &a.easy_cleanup, &missing);
  Find(module, "curl_easy_setopt", &a.easy_setopt, &missing);
  Find(module, "curl_easy_getinfo", &a.easy_getinfo, &missing);
  Find(module, "curl_easy_strerror", &a.easy_strerror, &missing);
  Find(module, "curl_multi_init", &a.multi_init, &missing);
  Find(module, "curl_multi_cleanup", &a.multi_cleanup, &missing);
  Find(module, "curl_multi_add_handle", &a.multi_add_handle, &missing);
  Find(module, "curl_multi_remove_handle", &a.multi_remove_handle, &missing);
  Find(module, "curl_multi_perform", &a.multi_perform, &missing);
  Find(module, "curl_multi_info_read", &a.multi_info_read, &missing);
  Find(module, "curl_multi_poll", &a.multi_poll, &missing);
  Find(module, "curl_multi_wakeup", &a.multi_wakeup, &missing);
  Find(module, "curl_share_init", &a.share_init, &missing);
  Find(module, "curl_share_cleanup", &a.share_cleanup, &missing);
  Find(module, "curl_share_setopt", &a.share_setopt, &missing);
  Find(module, "curl_slist_append", &a.slist_append, &missing);
  Find(module, "curl_slist_free_all", &a.slist_free_all, &missing);
  if (!missing.empty()) {
    state.error = std::string("the transfer library ") + kLibraryName + " has no " + missing;
    return;
  }
  if (a.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    state.error = std::string("the transfer library ") + kLibraryName + " cannot be set up";
    return;
  }
  state.ok = true;
}

}  // namespace

const Api* Library() {
  LoadState& state = State();
  std::call_once(state.once, [&state] {
    Load(state);
    state.done = true;
  });
  return state.ok ? &state.api : nullptr;
}

std::string LoadError() {
  LoadState& state = State();
  return state.done ? state.error : std::string();
}

bool Loaded() { return State().done.load(); }

}  // namespace plat::web::curl
