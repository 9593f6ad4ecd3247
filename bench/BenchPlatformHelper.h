#pragma once
// The tests' null platform helper with the English string table of the built
// content, for the benchmarks that run the game's screens.
#include <string>

#include "harness/BoardHost.h"
#include "harness/SampleInput.h"

namespace boardhost {

class BenchPlatformHelper : public sample::FakePlatformHelper {
public:
    std::string GetResourceString(const std::string& id) override { return strings.Get(id); }

private:
    EnglishStrings strings{VELMORA_CONTENT_DIR};
};

} // namespace boardhost
