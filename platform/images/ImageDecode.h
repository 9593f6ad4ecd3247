#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

class GraphicsDevice;
class Texture2D;
class WorkerPool;

// Downloaded images (PNG or JPEG) turned into pixels. The size in bytes and
// the size in pixels (read from the header, before anything is allocated) are
// capped, so a hostile file fails cleanly instead of eating memory.
struct DecodedImage {
    static constexpr size_t MAX_BYTES = 5 * 1024 * 1024;
    static constexpr int MAX_SIDE = 4096;

    int Width = 0;
    int Height = 0;
    std::vector<uint32_t> Pixels; // premultiplied, 0xAABBGGRR (Color::PackedValue)
};

// The bytes are refused as an image: empty, oversized, unknown or damaged.
class ImageDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The decode could not run here (the image library does not open); the bytes
// may well be a good image.
class ImageDecoderUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Caps of one decode; the defaults are those of every downloaded image.
struct ImageDecodeLimits {
    size_t MaxBytes = DecodedImage::MAX_BYTES;
    int MaxSide = DecodedImage::MAX_SIDE;
};

// Any thread. Throws ImageDecodeError naming `name` for empty, oversized,
// unknown or damaged data, ImageDecoderUnavailable when nothing can decode it.
DecodedImage DecodeImage(const std::vector<uint8_t>& bytes, const std::string& name,
                         const ImageDecodeLimits& limits);
DecodedImage DecodeImage(const std::vector<uint8_t>& bytes, const std::string& name);
DecodedImage DecodeImage(const std::vector<uint8_t>& bytes, const ImageDecodeLimits& limits = {});

// The pixel size a PNG or JPEG header announces; false when it is neither or
// the header is cut short.
bool ReadImageHeaderSize(const uint8_t* data, size_t size, int& width, int& height);

// One image decoded on a worker thread and made into a texture on the game
// thread once it is ready, so no frame waits for a decode.
class PendingImage {
public:
    enum class Status { Decoding, Ready, Failed };

    // Copies the bytes and posts the decode; a pool that refuses the task
    // leaves the image Failed.
    static std::shared_ptr<PendingImage> Start(std::vector<uint8_t> bytes, std::string name, WorkerPool& pool);

    // Game thread. Decoding until the worker is done; then Ready with a
    // texture (made on the first call after the decode) or Failed.
    Status Poll(GraphicsDevice& device);
    // The decode is done and the next Poll makes the texture.
    bool TexturePending() const { return status == Status::Decoding && done.load(std::memory_order_acquire); }
    const std::shared_ptr<Texture2D>& Texture() const { return texture; }
    const std::string& Error() const { return error; }
    // Failed because the bytes are refused as an image, not for want of a
    // worker, a decoder or a texture: trying again will not help.
    bool Refused() const { return status == Status::Failed && refused; }

private:
    explicit PendingImage(std::string name) : name(std::move(name)) {}

    std::string name;
    std::atomic<bool> done{false};
    std::mutex lock; // guards decoded and error until done is seen
    std::unique_ptr<DecodedImage> decoded;
    std::string error;
    bool refused = false; // written with error, read once done is seen
    std::shared_ptr<Texture2D> texture;
    Status status = Status::Decoding;
};

} // namespace platform
