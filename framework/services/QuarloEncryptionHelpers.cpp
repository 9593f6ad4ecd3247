/*
 * Derives 32-character strings and 32-bit hashes from integer seeds, and puts byte data through a
 * keyed cipher and Base64. The string and hash functions hold no state: equal arguments give equal
 * results, with arithmetic wrapping modulo 2^32. The cipher calls first extend the caller's key
 * text through KeyString, then take both the key and the IV from that one string, so reading back
 * needs the same hashKey32Chars as writing.
 */
#include "framework/services/QuarloEncryptionHelpers.h"

#include <cstdlib>
#include <cstring>
#include <exception>

#include "BuildConfig.h"
#include "platform/system/Crypto.h"

namespace framework::services {
namespace {

// 32-bit wrapping arithmetic, done unsigned to stay defined.
int32_t Wrap(uint32_t v)
{
    return static_cast<int32_t>(v);
}
uint32_t U(int32_t v)
{
    return static_cast<uint32_t>(v);
}

// These constants are part of each result: changing one gives other strings or hashes for the same
// seeds.
constexpr uint32_t KEY_STEP_MULTIPLIER = 1103515245u;
constexpr uint32_t KEY_STEP_OFFSET = 12345u;
constexpr uint32_t KEY_STEP_MASK = 0x5bd1e995u;
constexpr uint32_t HASH_MULTIPLIER = 0x01000193u;
constexpr uint32_t HASH_ROUND_MULTIPLIER = 0x9e3779b1u;
constexpr uint32_t HASH_MASK = 0x7feb352du;
constexpr uint32_t SEED_MULTIPLIER = 0x85ebca6bu;
constexpr uint32_t SEED_OFFSET = 0xc2b2ae35u;
constexpr uint32_t SEED_MASK = 0x27d4eb2fu;
constexpr int32_t HASH_ROUNDS = 9;
constexpr uint32_t HASH2_MULTIPLIER = 0x846ca68bu;
constexpr uint32_t HASH2_ROUND_MULTIPLIER = 0x165667b1u;
constexpr uint32_t HASH2_MASK = 0x3c6ef372u;
constexpr int32_t HASH2_ROUNDS = 5;

// The round number enters the sum through an odd multiplier, so one value gives different results
// in different rounds.
int32_t Mix(int32_t value, int32_t round, uint32_t multiplier, uint32_t roundMultiplier, uint32_t mask)
{
    return Wrap((U(value) * multiplier + U(round) * roundMultiplier) ^ mask);
}

} // namespace

std::string QuarloEncryptionHelpers::Create32CharRandomString(int32_t seed)
{
    std::string builder;
    builder.reserve(60);
    return Create32CharRandomStringRecursive(std::move(builder), seed);
}

// Appends groups of eight until at least 32 characters are present, then keeps the last 32. An
// empty builder takes four groups; one of 5 characters grows to 13, 21, 29 and 37, and its first 5
// are cut off. A builder that already holds 32 gets nothing added.
std::string QuarloEncryptionHelpers::Create32CharRandomStringRecursive(std::string builder, int32_t seed)
{
    const char* alphabet = config::SETTINGS_KEY_ALPHABET;
    const std::size_t size = std::strlen(alphabet);
    while (builder.size() < 32) {
        // The length so far feeds the step, so the groups of one string each get their own stride.
        const int32_t step = Wrap(
            ((U(static_cast<int32_t>(builder.size())) + U(seed)) * KEY_STEP_MULTIPLIER + KEY_STEP_OFFSET) ^
            KEY_STEP_MASK);
        int32_t running = 0;
        for (int i = 0; i < 8; ++i) {
            // Taking the remainder first keeps abs within 0 to 34 and away from INT32_MIN, whose
            // absolute value does not fit. Since running starts at 0, each group opens with the
            // alphabet's first character. The second modulo folds the index into a shorter
            // alphabet, which must not be empty.
            const int32_t index = std::abs(running % 35);
            builder += alphabet[static_cast<std::size_t>(index) % size];
            running = Wrap(U(running) + U(step));
        }
    }
    return builder.substr(builder.size() - 32);
}

// Does two rounds per pass, counting down: 9 rounds use the numbers 9 to 1, and the odd last one
// returns from mid-loop. Zero or negative rounds return value unchanged.
int32_t QuarloEncryptionHelpers::DoHashRecursive(int32_t value, int32_t rounds)
{
    while (rounds > 0) {
        value = Mix(value, rounds, HASH_MULTIPLIER, HASH_ROUND_MULTIPLIER, HASH_MASK);
        if (rounds == 1) {
            return value;
        }
        value = Mix(value, rounds - 1, HASH_MULTIPLIER, HASH_ROUND_MULTIPLIER, HASH_MASK);
        rounds -= 2;
    }
    return value;
}

int32_t QuarloEncryptionHelpers::SimpleRandomHash(int32_t seed, bool flag)
{
    // Adding 0xFFFFFFFF wraps to subtracting 1, so seed 5 starts from 6 with the flag and from 4
    // without it.
    const int32_t start = Wrap(U(seed) + (flag ? 1u : static_cast<uint32_t>(-1)));
    const int32_t mixed = Wrap((U(start) * SEED_MULTIPLIER + SEED_OFFSET) ^ SEED_MASK);
    return DoHashRecursive(mixed, HASH_ROUNDS);
}

int32_t QuarloEncryptionHelpers::DoHashRecursiveV2(int32_t value, int32_t rounds)
{
    for (; rounds > 0; --rounds) {
        value = Mix(value, rounds, HASH2_MULTIPLIER, HASH2_ROUND_MULTIPLIER, HASH2_MASK);
    }
    return value;
}

int32_t QuarloEncryptionHelpers::SimpleRandomHashV2(int32_t seed, bool flag)
{
    const int32_t start = Wrap(U(seed) + (flag ? 1u : static_cast<uint32_t>(-1)));
    // The multiplier and mask of the rounds also prepare the start value, so changing either
    // affects both steps.
    const int32_t mixed = Wrap((U(start) * HASH2_MULTIPLIER + SEED_OFFSET) ^ HASH2_MASK);
    return DoHashRecursiveV2(mixed, HASH2_ROUNDS);
}

std::string QuarloEncryptionHelpers::Cryptography::KeyString(std::string_view hashKey32Chars)
{
    return std::string(hashKey32Chars) + config::SETTINGS_KEY_SUFFIX;
}

std::vector<uint8_t> QuarloEncryptionHelpers::Cryptography::EncryptValue(const std::vector<uint8_t>& input,
                                                                         std::string_view hashKey32Chars)
{
    const std::string key = KeyString(hashKey32Chars);
    try {
        const auto* bytes = reinterpret_cast<const uint8_t*>(key.data());
        // The IV is the key's first 16 bytes, so none is stored with the data; DecryptValue must
        // derive it identically. The cap keeps the view inside a shorter key.
        const std::size_t ivBytes = key.size() < 16 ? key.size() : 16;
        return platform::Crypto::AesCbcEncrypt(input, {bytes, key.size()}, {bytes, ivBytes});
    } catch (const std::exception&) {
        return input;
    }
}

std::string QuarloEncryptionHelpers::Cryptography::DecryptValue(const std::vector<uint8_t>& input,
                                                                std::string_view hashKey32Chars)
{
    const std::string key = KeyString(hashKey32Chars);
    try {
        const auto* bytes = reinterpret_cast<const uint8_t*>(key.data());
        const std::size_t ivBytes = key.size() < 16 ? key.size() : 16;
        std::vector<uint8_t> plain =
            platform::Crypto::AesCbcDecrypt(input, {bytes, key.size()}, {bytes, ivBytes});
        std::string text(plain.begin(), plain.end());
        // Stops at the first other byte from the end: "ab" followed by two 0x10 bytes becomes
        // "ab", while one inside the text stays. The fallback below strips nothing.
        while (!text.empty() && text.back() == '\x10') {
            text.pop_back();
        }
        return text;
    } catch (const std::exception&) {
        return std::string(input.begin(), input.end());
    }
}

std::string QuarloEncryptionHelpers::Cryptography::EncodeTo64(const std::vector<uint8_t>& bytes)
{
    return platform::Crypto::Base64Encode(bytes);
}

std::vector<uint8_t> QuarloEncryptionHelpers::Cryptography::DecodeFrom64(std::string_view text)
{
    return platform::Crypto::Base64Decode(text);
}

} // namespace framework::services
