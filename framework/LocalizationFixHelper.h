#pragma once
#include <string>

// The application-level twin of framework::services::LocalizationFixHelper,
// outside the framework's namespace: the same choice of display language.
class LocalizationFixHelper {
public:
    static std::string FixLocalizations();
};
