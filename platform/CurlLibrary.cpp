/*
 * Loads libcurl at run time and fills a table of its functions. The first Get opens the library,
 * binds each slot and runs curl's global initialisation, all under a once flag. Later calls reuse
 * that result, whether it succeeded or failed, from one static object.
 */
#include "platform/CurlLibrary.h"

#include <dlfcn.h>

#include <mutex>

namespace platform {

namespace {

// The soname the development package links against.
constexpr const char* SONAME = "libcurl.so.4";

struct Loaded {
    CurlLibrary api;
    bool ok = false;
    std::string error;
};

// A function-local static is built on first use, so it is ready even for callers that run during
// static initialisation.
Loaded& State()
{
    static Loaded loaded;
    return loaded;
}

template <typename F> bool Bind(void* handle, const char* name, F& slot, std::string& error)
{
    slot = reinterpret_cast<F>(dlsym(handle, name));
    // Only the first missing name is kept; later ones do not overwrite it.
    if (!slot && error.empty())
        error = std::string(SONAME) + " has no " + name;
    return slot != nullptr;
}

void Open(Loaded& loaded)
{
    void* handle = dlopen(SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        loaded.error = std::string("cannot open ") + SONAME + ": " + (why ? why : "unknown error");
        return;
    }
    CurlLibrary& a = loaded.api;
    std::string& e = loaded.error;
    decltype(&curl_global_init) globalInit = nullptr;
    // A single & does not short-circuit, so every slot is looked up even after one is missing.
    const bool all =
        Bind(handle, "curl_global_init", globalInit, e) & Bind(handle, "curl_easy_init", a.easy_init, e) &
        Bind(handle, "curl_easy_cleanup", a.easy_cleanup, e) &
        Bind(handle, "curl_easy_reset", a.easy_reset, e) &
        Bind(handle, "curl_easy_setopt", a.easy_setopt, e) &
        Bind(handle, "curl_easy_perform", a.easy_perform, e) &
        Bind(handle, "curl_easy_getinfo", a.easy_getinfo, e) &
        Bind(handle, "curl_easy_strerror", a.easy_strerror, e) &
        Bind(handle, "curl_slist_append", a.slist_append, e) &
        Bind(handle, "curl_slist_free_all", a.slist_free_all, e) & Bind(handle, "curl_url", a.url, e) &
        Bind(handle, "curl_url_set", a.url_set, e) & Bind(handle, "curl_url_get", a.url_get, e) &
        Bind(handle, "curl_url_cleanup", a.url_cleanup, e) & Bind(handle, "curl_free", a.free, e);
    if (!all)
        return; // the handle stays open: nothing else would load it cleanly either
    // curl wants this done before other calls. The function is needed only here, so it has no slot
    // in the table.
    if (const CURLcode rc = globalInit(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) {
        e = std::string("cannot initialise ") + SONAME + " (code " + std::to_string(int(rc)) + ")";
        return;
    }
    loaded.ok = true;
}

} // namespace

const CurlLibrary* CurlLibrary::Get()
{
    static std::once_flag once;
    Loaded& loaded = State();
    // Threads that arrive during the first call wait for it to finish. A failed open is not tried
    // again.
    std::call_once(once, [&loaded] { Open(loaded); });
    return loaded.ok ? &loaded.api : nullptr;
}

const std::string& CurlLibrary::Error()
{
    // Makes sure the attempt has been made; before it the text would be empty whatever the
    // outcome. It stays empty on success.
    Get();
    return State().error;
}

} // namespace platform
