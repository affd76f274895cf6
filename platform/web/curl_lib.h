// The transfer library, opened the first time a download needs it. Most runs of a program
// download nothing over the network (pages and data from files), and the library with what
// it brings (TLS, name lookup, authentication) is most of what a program loads as it starts;
// opening it only when a download needs it keeps that cost out of every other run.
//
// The functions below carry the library's own names, in this namespace; each opens the
// library on first use. Without the library they fail as the library does when it cannot
// make a handle (a null handle, an error code), and CurlLoadError says why.
#pragma once

#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>

#include <string>

namespace plat::web {

struct CurlEntryPoints {
  CURLcode (*global_init)(long);
  CURL* (*easy_init)();
  void (*easy_cleanup)(CURL*);
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  const char* (*easy_strerror)(CURLcode);
  CURLM* (*multi_init)();
  CURLMcode (*multi_cleanup)(CURLM*);
  CURLMcode (*multi_add_handle)(CURLM*, CURL*);
  CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
  CURLMcode (*multi_perform)(CURLM*, int*);
  CURLMcode (*multi_poll)(CURLM*, struct curl_waitfd*, unsigned int, int, int*);
  CURLMcode (*multi_wakeup)(CURLM*);
  CURLMsg* (*multi_info_read)(CURLM*, int*);
  CURLSH* (*share_init)();
  CURLSHcode (*share_setopt)(CURLSH*, CURLSHoption, ...);
  CURLSHcode (*share_cleanup)(CURLSH*);
  struct curl_slist* (*slist_append)(struct curl_slist*, const char*);
  void (*slist_free_all)(struct curl_slist*);
};

// The library's entry points, the library opened on the first call; null when it cannot be
// opened or lacks one of them.
const CurlEntryPoints* Curl();
// Why the library could not be opened; empty when it is open.
std::string CurlLoadError();

CURLcode curl_global_init(long flags);
CURL* curl_easy_init();
void curl_easy_cleanup(CURL* easy);
const char* curl_easy_strerror(CURLcode code);
CURLM* curl_multi_init();
CURLMcode curl_multi_cleanup(CURLM* multi);
CURLMcode curl_multi_add_handle(CURLM* multi, CURL* easy);
CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* easy);
CURLMcode curl_multi_perform(CURLM* multi, int* running);
CURLMcode curl_multi_poll(CURLM* multi, struct curl_waitfd* extra, unsigned int extra_count,
                          int timeout_ms, int* ready);
CURLMcode curl_multi_wakeup(CURLM* multi);
CURLMsg* curl_multi_info_read(CURLM* multi, int* left);
CURLSH* curl_share_init();
CURLSHcode curl_share_cleanup(CURLSH* share);
struct curl_slist* curl_slist_append(struct curl_slist* list, const char* text);
void curl_slist_free_all(struct curl_slist* list);

template <typename Value>
CURLcode curl_easy_setopt(CURL* easy, CURLoption option, Value value) {
  const CurlEntryPoints* lib = Curl();
  return lib ? lib->easy_setopt(easy, option, value) : CURLE_FAILED_INIT;
}

template <typename Out>
CURLcode curl_easy_getinfo(CURL* easy, CURLINFO info, Out* out) {
  const CurlEntryPoints* lib = Curl();
  return lib ? lib->easy_getinfo(easy, info, out) : CURLE_FAILED_INIT;
}

template <typename Value>
CURLSHcode curl_share_setopt(CURLSH* share, CURLSHoption option, Value value) {
  const CurlEntryPoints* lib = Curl();
  return lib ? lib->share_setopt(share, option, value) : CURLSHE_NOT_BUILT_IN;
}

}  // namespace plat::web
