/*
 * Exercises the Crypto helpers from outside: AES-CBC by round trip and by the kind of exception,
 * Base64 and SHA-256 against fixed expected text. Arguments of a wrong length and malformed Base64
 * must give std::invalid_argument, while data that does not decrypt gives std::runtime_error.
 * Digests are compared through Base64Encode, so an encoder error fails those tests too.
 */
#include <gtest/gtest.h>

#include "platform/system/Crypto.h"

using platform::Crypto;

TEST(Crypto, AesCbcRoundTripsForEveryKeySizeAndRejectsOtherLengths)
{
    const std::vector<uint8_t> iv(16, 3);
    const std::vector<uint8_t> plain{'h', 'e', 'l', 'l', 'o'};
    for (std::size_t size : {16u, 24u, 32u}) {
        const std::vector<uint8_t> key(size, 9);
        const auto cipher = Crypto::AesCbcEncrypt(plain, key, iv);
        EXPECT_EQ(cipher.size(), 16u); // PKCS#7 pads to a whole block
        EXPECT_EQ(Crypto::AesCbcDecrypt(cipher, key, iv), plain);
    }
    for (std::size_t size : {0u, 15u, 17u, 31u, 33u, 64u, 164u}) {
        const std::vector<uint8_t> key(size, 9);
        EXPECT_THROW(Crypto::AesCbcEncrypt(plain, key, iv), std::invalid_argument) << size;
        // The five bytes passed here are no whole block either, so invalid_argument also shows
        // that the key length is judged before the data.
        EXPECT_THROW(Crypto::AesCbcDecrypt(plain, key, iv), std::invalid_argument) << size;
    }
    const std::vector<uint8_t> key(32, 9);
    const std::vector<uint8_t> otherKey(32, 8);
    // A wrong key shows only as broken padding, which a few keys would pass by chance; fixed
    // inputs keep the outcome the same on every run.
    EXPECT_THROW(Crypto::AesCbcDecrypt(Crypto::AesCbcEncrypt(plain, key, iv), otherKey, iv),
                 std::runtime_error);
    EXPECT_THROW(Crypto::AesCbcDecrypt(std::vector<uint8_t>(plain.begin(), plain.end()), key, iv),
                 std::runtime_error);
    EXPECT_THROW(Crypto::AesCbcEncrypt(plain, key, std::vector<uint8_t>(8)), std::invalid_argument);
}

TEST(Crypto, Base64MatchesTheStandardAndRejectsMalformedText)
{
    struct Row {
        std::string Plain, Encoded;
    };
    for (const Row& r :
         {Row{"", ""}, Row{"f", "Zg=="}, Row{"fo", "Zm8="}, Row{"foo", "Zm9v"}, Row{"foobar", "Zm9vYmFy"}}) {
        const std::vector<uint8_t> bytes(r.Plain.begin(), r.Plain.end());
        EXPECT_EQ(Crypto::Base64Encode(bytes), r.Encoded);
        EXPECT_EQ(Crypto::Base64Decode(r.Encoded), bytes);
    }
    // In turn: a group of three, a single digit holding only 6 bits, a character outside the
    // alphabet, padding in front, and text after padding.
    for (const char* bad : {"Zg=", "Z===", "Zm9v!A==", "=Zm9", "Zg==Zg=="}) {
        EXPECT_THROW(Crypto::Base64Decode(bad), std::invalid_argument) << bad;
    }
}

TEST(Crypto, Sha256MatchesKnownDigests)
{
    // FIPS 180-2 examples.
    EXPECT_EQ(Crypto::Base64Encode(Crypto::Sha256("abc")), "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=");
    EXPECT_EQ(Crypto::Base64Encode(Crypto::Sha256("")), "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=");
}
