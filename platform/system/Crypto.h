#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// AES in CBC mode with PKCS#7 padding, and base64.
class Crypto {
public:
    // AES accepts only 16, 24 or 32 byte keys; any other length throws
    // std::invalid_argument (the key is never cut or stretched to fit). The IV
    // must be 16 bytes. Cipher failures throw std::runtime_error.
    static std::vector<uint8_t> AesCbcEncrypt(std::span<const uint8_t> plain, std::span<const uint8_t> key,
                                              std::span<const uint8_t> iv);
    // Also throws std::runtime_error when the padding is wrong (wrong key or damaged data).
    static std::vector<uint8_t> AesCbcDecrypt(std::span<const uint8_t> cipher, std::span<const uint8_t> key,
                                              std::span<const uint8_t> iv);

    // Standard base64 with padding; decoding malformed text throws std::invalid_argument.
    static std::string Base64Encode(std::span<const uint8_t> bytes);
    static std::vector<uint8_t> Base64Decode(std::string_view text);

    // The SHA-256 digest (32 bytes) of the bytes.
    static std::vector<uint8_t> Sha256(std::span<const uint8_t> bytes);
    static std::vector<uint8_t> Sha256(std::string_view text);
};

} // namespace platform
