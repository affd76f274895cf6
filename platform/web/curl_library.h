// The transfer library (libcurl), loaded by name when a download over the network first needs
// it rather than with the program. It and the libraries it brings (TLS, GSS-API, LDAP, SSH,
// HTTP/2, IDN: some 25 in all) take tens of milliseconds to map and relocate and several
// megabytes of memory, which a page that only reads files and builds its controls never uses.
#pragma once

#include <curl/curl.h>

#include <string>

namespace plat::web::curl {

// The entry points this system calls, by their library names.
struct Api {
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_multi_init) multi_init;
  decltype(&::curl_multi_cleanup) multi_cleanup;
  decltype(&::curl_multi_add_handle) multi_add_handle;
  decltype(&::curl_multi_remove_handle) multi_remove_handle;
  decltype(&::curl_multi_perform) multi_perform;
  decltype(&::curl_multi_info_read) multi_info_read;
  decltype(&::curl_multi_poll) multi_poll;
  decltype(&::curl_multi_wakeup) multi_wakeup;
  decltype(&::curl_share_init) share_init;
  decltype(&::curl_share_cleanup) share_cleanup;
  decltype(&::curl_share_setopt) share_setopt;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
};

// The library with its one-time set-up done, loaded by the first call (which waits for it;
// later calls return at once). Null when it cannot be loaded or lacks an entry point; the
// reason is then LoadError(). Any thread.
const Api* Library();
std::string LoadError();

// Whether the library has been loaded in this process (for tests).
bool Loaded();

}  // namespace plat::web::curl
