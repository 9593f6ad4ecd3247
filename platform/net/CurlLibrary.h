#pragma once
#include <curl/curl.h>

#include "platform/system/DynamicLibrary.h"

namespace platform {

// libcurl, opened the first time an exchange needs it rather than when the
// program starts: loading it and the many libraries it brings was a fifth of
// every start-up, and most runs make their first request well after the first
// frame, if ever. Any thread.
struct CurlLibrary : OpenedOnFirstUse<CurlLibrary> {
    static constexpr const char* SONAME = "libcurl.so.4"; // the one the development package links against
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_reset) easy_reset = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_perform) easy_perform = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
    decltype(&curl_url) url = nullptr;
    decltype(&curl_url_set) url_set = nullptr;
    decltype(&curl_url_get) url_get = nullptr;
    decltype(&curl_url_cleanup) url_cleanup = nullptr;
    decltype(&curl_free) free = nullptr;

    static void Bind(DynamicLibrary& lib, CurlLibrary& table);
};

} // namespace platform
