#pragma once
#include <mutex>
#include <string>

namespace platform {

// A shared library opened at run time rather than linked, so that starting the
// program does not load it and the libraries it brings. Its functions are
// looked up by name into typed slots. The handle is never closed: the slots
// stay valid for the life of the process.
class DynamicLibrary {
public:
    // Opens `soname`; when it cannot, Ok() is false and Error() says why.
    explicit DynamicLibrary(const char* soname);

    // Looks `name` up into `slot`; false, and Error() naming the first missing
    // function, when the library has none.
    template <typename F> bool Bind(const char* name, F& slot)
    {
        slot = reinterpret_cast<F>(Lookup(name));
        return slot != nullptr;
    }

    bool Ok() const { return handle && error.empty(); }
    const std::string& Error() const { return error; }
    // Records a failure found after binding (an initialisation that failed).
    void Fail(std::string why);

private:
    void* Lookup(const char* name);

    std::string soname;
    void* handle = nullptr;
    std::string error;
};

// A table of a library's functions, filled the first time it is asked for.
// `bind` looks the functions up and may Fail() the library after an
// initialisation; Get() is then null and error says why.
template <typename Api> struct OpenedOnce {
    Api api;
    bool ok = false;
    std::string error;
    std::once_flag once;

    const Api* Get(const char* soname, void (*bind)(DynamicLibrary&, Api&))
    {
        std::call_once(once, [&] {
            DynamicLibrary lib(soname);
            bind(lib, api);
            ok = lib.Ok();
            error = lib.Error();
        });
        return ok ? &api : nullptr;
    }
};

} // namespace platform
