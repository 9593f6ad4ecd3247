/*
 * Both Write overloads pass their buffer to WriteBytes, which creates missing parent folders,
 * fills the file named by TemporaryFor and has Commit rename it over the target. A failed write or
 * rename removes the temporary before throwing.
 */
#include "AtomicFile.h"

#include <cstdio>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace contentgen {

std::filesystem::path AtomicFile::TemporaryFor(const std::filesystem::path& target)
{
    auto tmp = target;
    // Appends to the whole name, so "a.fnt" becomes "a.fnt.tmp" in the same folder.
    tmp += ".tmp";
    return tmp;
}

void AtomicFile::Commit(const std::filesystem::path& temporary, const std::filesystem::path& target)
{
    std::error_code ec;
    std::filesystem::rename(temporary, target, ec);
    if (ec) {
        // Reusing ec discards a failed cleanup; the message needs only the paths.
        std::filesystem::remove(temporary, ec);
        throw std::runtime_error("cannot move " + temporary.string() + " to " + target.string());
    }
}

static void WriteBytes(const std::filesystem::path& target, const void* data, size_t size)
{
    std::filesystem::create_directories(target.parent_path());
    const auto tmp = AtomicFile::TemporaryFor(target);
    FILE* file = std::fopen(tmp.c_str(), "wb");
    if (file == nullptr) {
        throw std::runtime_error("cannot write " + tmp.string());
    }
    // fflush must precede fsync, which sees only what has left the stdio buffer. fclose stays
    // outside this chain so the handle is released after a failure too.
    const bool written =
        std::fwrite(data, 1, size, file) == size && std::fflush(file) == 0 && fsync(fileno(file)) == 0;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::error_code ec;
        std::filesystem::remove(tmp, ec);
        throw std::runtime_error("cannot write " + tmp.string());
    }
    AtomicFile::Commit(tmp, target);
}

void AtomicFile::Write(const std::filesystem::path& target, const std::vector<uint8_t>& bytes)
{
    WriteBytes(target, bytes.data(), bytes.size());
}

void AtomicFile::Write(const std::filesystem::path& target, const std::string& text)
{
    WriteBytes(target, text.data(), text.size());
}

} // namespace contentgen
