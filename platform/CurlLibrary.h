#pragma once
#include <curl/curl.h>

#include <string>

namespace platform {

// libcurl, opened the first time an exchange needs it rather than when the
// program starts: loading it and the many libraries it brings was a fifth of
// every start-up, and most runs make their first request well after the first
// frame, if ever. Any thread.
struct CurlLibrary {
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

    // The library, opened and initialised once; null when it cannot be
    // (Error() then says why).
    static const CurlLibrary* Get();
    static const std::string& Error();
};

} // namespace platform
