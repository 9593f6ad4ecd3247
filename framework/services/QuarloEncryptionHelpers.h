#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace framework::services {

// The settings file's key builder, its integer hashes and its cipher layer.
// The key material (a 32-character key and a fixed 132-character tail) is 164
// bytes long, which AES does not accept: the layer is honest AES-CBC whose key
// is refused, so it passes the plain XML through. Nothing here hides data.
class QuarloEncryptionHelpers {
public:
    static std::string Create32CharRandomString(int32_t seed);
    static std::string Create32CharRandomStringRecursive(std::string builder, int32_t seed);
    static int32_t SimpleRandomHash(int32_t seed, bool flag);
    static int32_t DoHashRecursive(int32_t value, int32_t rounds);
    static int32_t SimpleRandomHashV2(int32_t seed, bool flag);
    static int32_t DoHashRecursiveV2(int32_t value, int32_t rounds);

    class Cryptography {
    public:
        // The key string: hashKey32Chars followed by the build's fixed tail.
        static std::string KeyString(std::string_view hashKey32Chars);
        // Enciphered input, or the input unchanged when the cipher fails.
        static std::vector<uint8_t> EncryptValue(const std::vector<uint8_t>& input,
                                                 std::string_view hashKey32Chars);
        // Deciphered UTF-8 text without trailing U+0010, or the input as text when the cipher fails.
        static std::string DecryptValue(const std::vector<uint8_t>& input, std::string_view hashKey32Chars);
        static std::string EncodeTo64(const std::vector<uint8_t>& bytes);
        static std::vector<uint8_t> DecodeFrom64(std::string_view text);
    };
};

} // namespace framework::services
