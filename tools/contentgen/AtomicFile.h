#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace contentgen {

// Writes every output beside its final name first and renames it into place,
// so an interrupted build never leaves a half-written asset behind.
class AtomicFile {
public:
    // The temporary name a writer fills before Commit.
    static std::filesystem::path TemporaryFor(const std::filesystem::path& target);
    // Renames the filled temporary over target; throws std::runtime_error on failure.
    static void Commit(const std::filesystem::path& temporary, const std::filesystem::path& target);
    // Writes bytes to target through a temporary; throws std::runtime_error naming the file.
    static void Write(const std::filesystem::path& target, const std::vector<uint8_t>& bytes);
    static void Write(const std::filesystem::path& target, const std::string& text);
};

} // namespace contentgen
