#pragma once
// Checks shared by the fuzz targets: a broken property aborts with a message,
// which both libFuzzer and the corpus replay report as a failure.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>

namespace fuzzsupport {

[[noreturn]] inline void Fail(const char* what, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: fuzz property broken: %s\n", file, line, what);
    std::abort();
}

// What an accepted input goes through next (writing it, reading it back) must
// not throw.
template <class F> auto MustNotThrow(const char* what, F&& step)
{
    try {
        return step();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fuzz property broken: %s threw: %s\n", what, e.what());
        std::abort();
    }
}

inline std::string_view Text(const unsigned char* data, size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

} // namespace fuzzsupport

#define FUZZ_REQUIRE(condition) ((condition) ? void() : ::fuzzsupport::Fail(#condition, __FILE__, __LINE__))
