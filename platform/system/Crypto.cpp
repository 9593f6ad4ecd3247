/*
 * Encrypts and decrypts with AES-CBC, converts base64 both ways and hashes with SHA-256, leaving
 * the cipher and the digest to OpenSSL. Both AES methods go through RunCipher, which checks key,
 * IV and input size before it sets up a context. The base64 methods work by bit shifting, with
 * Base64Value as the inverse of the BASE64 table. No state is kept between calls, and failures are
 * thrown.
 */
#include "platform/system/Crypto.h"

#include <memory>
#include <openssl/evp.h>
#include <stdexcept>

namespace platform {
namespace {

// The key length alone picks the AES variant; null for any other length becomes an exception in
// RunCipher.
const EVP_CIPHER* CipherFor(std::size_t keyBytes)
{
    switch (keyBytes) {
    case 16:
        return EVP_aes_128_cbc();
    case 24:
        return EVP_aes_192_cbc();
    case 32:
        return EVP_aes_256_cbc();
    default:
        return nullptr;
    }
}

std::vector<uint8_t> RunCipher(bool encrypt, std::span<const uint8_t> input, std::span<const uint8_t> key,
                               std::span<const uint8_t> iv)
{
    const EVP_CIPHER* cipher = CipherFor(key.size());
    if (cipher == nullptr) {
        throw std::invalid_argument("AES key must be 16, 24 or 32 bytes, not " + std::to_string(key.size()));
    }
    if (iv.size() != 16) {
        throw std::invalid_argument("AES-CBC needs a 16-byte IV, not " + std::to_string(iv.size()));
    }
    // OpenSSL takes and reports lengths as int, so the input and its 32 spare bytes must fit in
    // one.
    if (input.size() > static_cast<std::size_t>(INT32_MAX - 32)) {
        throw std::invalid_argument("AES input too large");
    }
    // Frees the context on every way out, the throws below included.
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), iv.data(), encrypt ? 1 : 0) != 1) {
        throw std::runtime_error("AES set-up failed");
    }
    EVP_CIPHER_CTX_set_padding(ctx.get(), 1);
    // Padding adds 1 to 16 bytes: 5 bytes encrypt to 16, and 16 bytes to 32. The spare 32 leave
    // room for that, and the final resize cuts off what was not used.
    std::vector<uint8_t> out(input.size() + 32);
    int written = 0;
    if (EVP_CipherUpdate(ctx.get(), out.data(), &written, input.data(), static_cast<int>(input.size())) !=
        1) {
        throw std::runtime_error("AES failed");
    }
    int last = 0;
    // Writes the last block behind the output so far. When decrypting, the padding is checked
    // here, so a wrong key usually shows up only at this point.
    if (EVP_CipherFinal_ex(ctx.get(), out.data() + written, &last) != 1) {
        throw std::runtime_error(encrypt ? "AES failed"
                                         : "AES decryption failed (wrong key or damaged data)");
    }
    out.resize(static_cast<std::size_t>(written + last));
    return out;
}

constexpr char BASE64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

std::vector<uint8_t> Crypto::AesCbcEncrypt(std::span<const uint8_t> plain, std::span<const uint8_t> key,
                                           std::span<const uint8_t> iv)
{
    return RunCipher(true, plain, key, iv);
}

std::vector<uint8_t> Crypto::AesCbcDecrypt(std::span<const uint8_t> cipher, std::span<const uint8_t> key,
                                           std::span<const uint8_t> iv)
{
    return RunCipher(false, cipher, key, iv);
}

std::string Crypto::Base64Encode(std::span<const uint8_t> bytes)
{
    std::string out;
    // Four characters for each group of three bytes, a started one included: 4 bytes give (4 + 2)
    // / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap around for an input of 0 or 1 bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // The bytes 77, 97, 110 make 0x4D616E; its 6-bit pieces 19, 22, 5, 46 give "TWFu".
        uint32_t v = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        out += BASE64[(v >> 18) & 63];
        out += BASE64[(v >> 12) & 63];
        out += BASE64[(v >> 6) & 63];
        out += BASE64[v & 63];
    }
    // One byte left over: 77 gives "TQ==", the second character carrying two data bits and four
    // zero bits.
    if (i + 1 == bytes.size()) {
        uint32_t v = uint32_t(bytes[i]) << 16;
        out += BASE64[(v >> 18) & 63];
        out += BASE64[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        uint32_t v = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8);
        out += BASE64[(v >> 18) & 63];
        out += BASE64[(v >> 12) & 63];
        out += BASE64[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::vector<uint8_t> Crypto::Base64Decode(std::string_view text)
{
    if (text.size() % 4 != 0) {
        throw std::invalid_argument("base64 text length is not a multiple of 4");
    }
    std::vector<uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool lastGroup = i + 4 == text.size();
        int pad = 0;
        uint32_t v = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            char c = text[i + k];
            // '=' counts as padding only in the last two places of the last group. Elsewhere
            // Base64Value gives -1 for it and the text is refused.
            if (c == '=' && lastGroup && k >= 2) {
                ++pad;
                v <<= 6;
                continue;
            }
            int d = Base64Value(c);
            // The pad test refuses a digit after padding, as in "TQ=A".
            if (d < 0 || pad > 0) {
                throw std::invalid_argument("malformed base64 text");
            }
            v = (v << 6) | uint32_t(d);
        }
        // A group yields 3 - pad bytes: "TQ==" makes v 0x4D0000 with pad 2, so only the byte 77 is
        // added.
        out.push_back(uint8_t(v >> 16));
        if (pad < 2)
            out.push_back(uint8_t(v >> 8));
        if (pad < 1)
            out.push_back(uint8_t(v));
    }
    return out;
}

std::vector<uint8_t> Crypto::Sha256(std::span<const uint8_t> bytes)
{
    std::vector<uint8_t> digest(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    digest.resize(length);
    return digest;
}

std::vector<uint8_t> Crypto::Sha256(std::string_view text)
{
    return Sha256(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

} // namespace platform
