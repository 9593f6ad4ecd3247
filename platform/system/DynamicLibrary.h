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

// The base of a table of a library's functions, opened and filled the first
// time Get() is asked. `Api` names its library in SONAME and fills the table
// in Bind, which may Fail() the library after an initialisation. Any thread.
template <typename Api> class OpenedOnFirstUse {
public:
    // The filled table; null when the library cannot be opened or initialised
    // (Error() then says why).
    static const Api* Get()
    {
        Loaded& loaded = State();
        std::call_once(loaded.once, [&loaded] {
            DynamicLibrary lib(Api::SONAME);
            Api::Bind(lib, loaded.api);
            loaded.ok = lib.Ok();
            loaded.error = lib.Error();
        });
        return loaded.ok ? &loaded.api : nullptr;
    }
    static const std::string& Error()
    {
        Get();
        return State().error;
    }

private:
    struct Loaded {
        Api api;
        bool ok = false;
        std::string error;
        std::once_flag once;
    };
    static Loaded& State()
    {
        static Loaded loaded;
        return loaded;
    }
};

} // namespace platform
