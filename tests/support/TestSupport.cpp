#include "support/TestSupport.h"

#include <cstdlib>
#include <random>
#include <stdexcept>

namespace testsupport {

TempDir::TempDir()
{
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("velmora-test-" + std::to_string(rd()));
        if (std::filesystem::create_directory(candidate)) {
            path = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

std::filesystem::path FixturePath(const std::string& relative)
{
    return std::filesystem::path(VELMORA_FIXTURE_DIR) / relative;
}

std::filesystem::path ContentDir()
{
    return std::filesystem::path(VELMORA_CONTENT_DIR);
}

bool UpdateExpected()
{
    const char* v = std::getenv("VELMORA_UPDATE_EXPECTED");
    return v != nullptr && std::string(v) == "1";
}

}  // namespace testsupport
