#include "platform/net/CurlLibrary.h"

// Debian's libcurl brings gnutls (through librtmp), whose constructor sets up
// its whole crypto and trust layer when it loads. Nothing here speaks TLS
// through gnutls (curl's is OpenSSL, and only http and https are allowed), so
// the program takes gnutls's own hook for skipping that (and its undoing at
// exit): 0.8 MiB less at the menu.
extern "C" __attribute__((visibility("default"), used)) int _gnutls_global_init_skip()
{
    return 1;
}

namespace platform {

void CurlLibrary::Bind(DynamicLibrary& lib, CurlLibrary& a)
{
    decltype(&curl_global_init) globalInit = nullptr;
    const bool all =
        lib.Bind("curl_global_init", globalInit) & lib.Bind("curl_easy_init", a.easy_init) &
        lib.Bind("curl_easy_cleanup", a.easy_cleanup) & lib.Bind("curl_easy_reset", a.easy_reset) &
        lib.Bind("curl_easy_setopt", a.easy_setopt) & lib.Bind("curl_easy_perform", a.easy_perform) &
        lib.Bind("curl_easy_getinfo", a.easy_getinfo) & lib.Bind("curl_easy_strerror", a.easy_strerror) &
        lib.Bind("curl_slist_append", a.slist_append) & lib.Bind("curl_slist_free_all", a.slist_free_all) &
        lib.Bind("curl_url", a.url) & lib.Bind("curl_url_set", a.url_set) &
        lib.Bind("curl_url_get", a.url_get) & lib.Bind("curl_url_cleanup", a.url_cleanup) &
        lib.Bind("curl_free", a.free);
    if (!all)
        return;
    if (const CURLcode rc = globalInit(CURL_GLOBAL_DEFAULT); rc != CURLE_OK)
        lib.Fail(std::string("cannot initialise ") + SONAME + " (code " + std::to_string(int(rc)) + ")");
}

} // namespace platform
