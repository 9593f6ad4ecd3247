/*
 * Opens a shared library and looks up its functions, keeping the first error, which makes Ok()
 * false from then on.
 */
#include "platform/system/DynamicLibrary.h"

#include <dlfcn.h>

namespace platform {

DynamicLibrary::DynamicLibrary(const char* soname) : soname(soname)
{
    // RTLD_NOW resolves undefined functions here, so a missing one fails the open instead of a
    // later call.
    handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        error = std::string("cannot open ") + soname + ": " + (why ? why : "unknown error");
    }
}

void* DynamicLibrary::Lookup(const char* name)
{
    if (!handle)
        return nullptr;
    void* found = dlsym(handle, name);
    if (!found && error.empty())
        error = soname + " has no " + name;
    return found;
}

void DynamicLibrary::Fail(std::string why)
{
    if (error.empty())
        error = std::move(why);
}

} // namespace platform
