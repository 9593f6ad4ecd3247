#pragma once
// The promotion client of the benchmarks that start it as the game does:
// a fresh client state against base (the window measure fixed) and the start's
// builder with the tests' key and handlers that do nothing. The caller adds
// its switches and finishes the start.
#include <string>

#include "promo/DrovelInitializer.h"
#include "promo/DrovelLib.h"

namespace benchclient {

inline promo::DrovelInitializer PrepareClient(const std::string& base)
{
    promo::DrovelLib::Options options;
    options.ProductionBase = base;
    options.ScreenSource = [] { return std::string("1366x768-100"); };
    promo::DrovelLib::ResetForTesting(options);
    auto builder = promo::DrovelInitializer::PrepareForInitialization();
    builder.SetApplicationKeyUWPServerProduction("ABCDEFGHIJ0123456789abcdefghij01")
        .SetHandlerNewSessionStarted([] {})
        .SetHandlerMediationLoaded([](auto) {})
        .SetHandlerAbTestLoadedLoaded([](auto) {});
    return builder;
}

} // namespace benchclient
