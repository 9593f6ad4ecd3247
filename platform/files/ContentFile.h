#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace platform {

// The game's installed content (pictures, sounds, fonts, strings, models,
// rules pages) read as outside input: a regular file only, found through
// links (the content folder may be one a packager made), while a FIFO, a
// device, a socket or a folder is refused at once, never waited on; never
// more bytes than the caller's cap, and read into memory rather than mapped,
// so a file cut or replaced later changes nothing already read. Any thread.
// Failures throw std::runtime_error naming the file and why.
namespace ContentFile {

// Beyond what any file of the content may hold (the largest few are a
// megabyte or two): past it a file is refused as damaged.
constexpr size_t MAX_BYTES = 64 * 1024 * 1024;

// The whole file; refused when it holds more than maxBytes.
std::string Read(const std::filesystem::path& file, size_t maxBytes = MAX_BYTES);

// Up to `size` leading bytes into `out`, and the file's size: how many were read.
size_t ReadStart(const std::filesystem::path& file, uint8_t* out, size_t size, std::uintmax_t& fileSize);

} // namespace ContentFile

} // namespace platform
