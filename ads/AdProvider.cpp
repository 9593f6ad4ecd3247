/*
 * Turns a provider's runtime type into a readable name and implements the provider that finishes
 * loads and shows immediately with success.
 */
#include "ads/AdProvider.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "ads/QuarloTask.h"

namespace ads {

std::string AdProvider::ToString() const
{
    const char* mangled = typeid(*this).name();
    int status = 0;
    // __cxa_demangle allocates with malloc, so the buffer must go back through std::free.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    // If demangling fails the mangled name is used. "ads::UndergroundNopAdProvider" becomes
    // "UndergroundNopAdProvider".
    std::string name = status == 0 && demangled ? demangled.get() : mangled;
    if (auto colon = name.rfind("::"); colon != std::string::npos)
        name.erase(0, colon + 2);
    return name;
}

UndergroundNopAdProvider::UndergroundNopAdProvider()
    : AdProvider(BackendVideoAdProvidersList::AndroidAmazonUnderground::Nop())
{
}

void UndergroundNopAdProvider::LoadAd(std::shared_ptr<QuarloTask> loadVideoTask) { loadVideoTask->Finish(true); }

void UndergroundNopAdProvider::ShowAd(std::shared_ptr<ShowAdTask> playVideoTask) { playVideoTask->Finish(true); }

} // namespace ads
