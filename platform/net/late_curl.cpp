// The binder of late_curl.h: each of libcurl's functions the suite calls, forwarded through a
// table filled once from the library opened with dlopen (RTLD_LOCAL: its symbols stay out of the
// program's scope, so these definitions never resolve to themselves).
#include "platform/net/late_curl.h"

#include <curl/curl.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "platform/os/late_library.h"

namespace {

constexpr const char* kLibrary = "libcurl.so.4";

struct CurlTable {
  void* handle = nullptr;
  std::string error;
  CURLcode (*global_init)(long) = nullptr;
  void (*global_cleanup)() = nullptr;
  CURL* (*easy_init)() = nullptr;
  void (*easy_cleanup)(CURL*) = nullptr;
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...) = nullptr;
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...) = nullptr;
  CURLcode (*easy_perform)(CURL*) = nullptr;
  void (*easy_reset)(CURL*) = nullptr;
  CURLcode (*easy_pause)(CURL*, int) = nullptr;
  const char* (*easy_strerror)(CURLcode) = nullptr;
  curl_slist* (*slist_append)(curl_slist*, const char*) = nullptr;
  void (*slist_free_all)(curl_slist*) = nullptr;
  CURLM* (*multi_init)() = nullptr;
  CURLMcode (*multi_cleanup)(CURLM*) = nullptr;
  CURLMcode (*multi_add_handle)(CURLM*, CURL*) = nullptr;
  CURLMcode (*multi_remove_handle)(CURLM*, CURL*) = nullptr;
  CURLMcode (*multi_perform)(CURLM*, int*) = nullptr;
  CURLMcode (*multi_poll)(CURLM*, curl_waitfd*, unsigned int, int, int*) = nullptr;
  CURLMsg* (*multi_info_read)(CURLM*, int*) = nullptr;
  CURLMcode (*multi_wakeup)(CURLM*) = nullptr;
};

CurlTable Open() {
  return platform::OpenLateTable<CurlTable>(kLibrary, [](CurlTable& t, void* h) {
    return platform::BindLate(h, "curl_global_init", t.global_init) &&
           platform::BindLate(h, "curl_global_cleanup", t.global_cleanup) &&
           platform::BindLate(h, "curl_easy_init", t.easy_init) &&
           platform::BindLate(h, "curl_easy_cleanup", t.easy_cleanup) &&
           platform::BindLate(h, "curl_easy_setopt", t.easy_setopt) &&
           platform::BindLate(h, "curl_easy_getinfo", t.easy_getinfo) &&
           platform::BindLate(h, "curl_easy_perform", t.easy_perform) &&
           platform::BindLate(h, "curl_easy_reset", t.easy_reset) &&
           platform::BindLate(h, "curl_easy_pause", t.easy_pause) &&
           platform::BindLate(h, "curl_easy_strerror", t.easy_strerror) &&
           platform::BindLate(h, "curl_slist_append", t.slist_append) &&
           platform::BindLate(h, "curl_slist_free_all", t.slist_free_all) &&
           platform::BindLate(h, "curl_multi_init", t.multi_init) &&
           platform::BindLate(h, "curl_multi_cleanup", t.multi_cleanup) &&
           platform::BindLate(h, "curl_multi_add_handle", t.multi_add_handle) &&
           platform::BindLate(h, "curl_multi_remove_handle", t.multi_remove_handle) &&
           platform::BindLate(h, "curl_multi_perform", t.multi_perform) &&
           platform::BindLate(h, "curl_multi_poll", t.multi_poll) &&
           platform::BindLate(h, "curl_multi_info_read", t.multi_info_read) &&
           platform::BindLate(h, "curl_multi_wakeup", t.multi_wakeup);
  });
}

const CurlTable& Curl() {
  static const CurlTable table = Open();
  return table;
}

// The option's argument read by the type its number carries (curl/curl.h's CURLOPTTYPE_*
// ranges), as libcurl reads it itself.
template <class F, class H, class O>
CURLcode ForwardOption(F forward, H* handle, O option, va_list args) {
  const long kind = static_cast<long>(option) / 10000 * 10000;
  if (kind == CURLOPTTYPE_LONG) return forward(handle, option, va_arg(args, long));
  if (kind == CURLOPTTYPE_OFF_T) return forward(handle, option, va_arg(args, curl_off_t));
  return forward(handle, option, va_arg(args, void*));
}

}  // namespace

namespace platform::net {

std::string LateCurlError() { return Curl().error; }

}  // namespace platform::net

extern "C" {

CURLcode curl_global_init(long flags) {
  return Curl().global_init ? Curl().global_init(flags) : CURLE_FAILED_INIT;
}

void curl_global_cleanup() {
  if (Curl().global_cleanup) Curl().global_cleanup();
}

CURL* curl_easy_init() { return Curl().easy_init ? Curl().easy_init() : nullptr; }

void curl_easy_cleanup(CURL* curl) {
  if (curl && Curl().easy_cleanup) Curl().easy_cleanup(curl);
}

// curl's declarations put an enumeration before the variable arguments; its values are ints,
// so va_start sees no promoted type, whatever clang's -Wvarargs fears for enumerations.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wvarargs"
#endif
CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
  if (!Curl().easy_setopt) return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, option);
  const CURLcode result = ForwardOption(Curl().easy_setopt, curl, option, args);
  va_end(args);
  return result;
}

CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
  if (!Curl().easy_getinfo) return CURLE_FAILED_INIT;
  // Every query hands in a pointer to its answer.
  va_list args;
  va_start(args, info);
  void* answer = va_arg(args, void*);
  va_end(args);
  return Curl().easy_getinfo(curl, info, answer);
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

CURLcode curl_easy_perform(CURL* curl) {
  return Curl().easy_perform ? Curl().easy_perform(curl) : CURLE_FAILED_INIT;
}

void curl_easy_reset(CURL* curl) {
  if (Curl().easy_reset) Curl().easy_reset(curl);
}

CURLcode curl_easy_pause(CURL* curl, int bitmask) {
  return Curl().easy_pause ? Curl().easy_pause(curl, bitmask) : CURLE_FAILED_INIT;
}

const char* curl_easy_strerror(CURLcode code) {
  if (Curl().easy_strerror) return Curl().easy_strerror(code);
  return Curl().error.c_str();
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
  return Curl().slist_append ? Curl().slist_append(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
  if (list && Curl().slist_free_all) Curl().slist_free_all(list);
}

CURLM* curl_multi_init() { return Curl().multi_init ? Curl().multi_init() : nullptr; }

CURLMcode curl_multi_cleanup(CURLM* multi) {
  return Curl().multi_cleanup ? Curl().multi_cleanup(multi) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* curl) {
  return Curl().multi_add_handle ? Curl().multi_add_handle(multi, curl) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* curl) {
  return Curl().multi_remove_handle ? Curl().multi_remove_handle(multi, curl)
                                    : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) {
  return Curl().multi_perform ? Curl().multi_perform(multi, running) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd* extra, unsigned int count, int timeoutMs,
                          int* ready) {
  return Curl().multi_poll ? Curl().multi_poll(multi, extra, count, timeoutMs, ready)
                           : CURLM_INTERNAL_ERROR;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* left) {
  return Curl().multi_info_read ? Curl().multi_info_read(multi, left) : nullptr;
}

CURLMcode curl_multi_wakeup(CURLM* multi) {
  return Curl().multi_wakeup ? Curl().multi_wakeup(multi) : CURLM_INTERNAL_ERROR;
}

}  // extern "C"
