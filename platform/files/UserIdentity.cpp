/*
 * Gives the user id from the first source that holds one. A hex machine id is hashed into a GUID;
 * failing that, a well-formed id in the store file is returned as it is; only then is a random one
 * drawn and written there. The store is not touched while the machine id is usable, so a machine
 * id that appears later takes over from a stored id.
 */
#include "platform/files/UserIdentity.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cctype>
#include <random>
#include <sstream>
#include <stdexcept>

#include "platform/files/AtomicFile.h"
#include "platform/files/Paths.h"

namespace platform {
namespace {

// Another key would change the id of each machine that has a machine id.
constexpr const char* HMAC_KEY = "velmora promotion client user id";
constexpr const char* STORE_NAME = "drovel_user_id";

// Both files hold a line of a few dozen bytes; anything longer, or anything
// but a regular file, holds no id.
constexpr std::size_t MAX_ID_FILE_BYTES = 4096;

std::string ReadTrimmed(const std::filesystem::path& file)
{
    AtomicFile::ReadResult read = AtomicFile::Read(file, MAX_ID_FILE_BYTES);
    if (read.Status != AtomicFile::ReadStatus::Ok)
        return {};
    std::string text = std::move(read.Bytes);
    // Only the end is trimmed, such as a closing newline; leading blanks stay and make the form
    // checks fail.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return text;
}

bool IsHexId(const std::string& text)
{
    // Also turns away the empty text that ReadTrimmed gives for a failed read.
    if (text.size() < 16)
        return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

bool IsStoredId(const std::string& text)
{
    // Must match the length UserIdFrom asks of RandomId, or a kept id would be refused and
    // replaced on the next call.
    if (text.size() != 32)
        return false;
    for (char c : text)
        if (!(std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c))))
            return false;
    return true;
}

std::string GuidOfHmac(const std::string& machineId)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (HMAC(EVP_sha256(), HMAC_KEY, static_cast<int>(std::char_traits<char>::length(HMAC_KEY)),
             reinterpret_cast<const unsigned char*>(machineId.data()), machineId.size(), digest,
             &length) == nullptr ||
        length < 16)
        throw std::runtime_error("cannot hash the machine id");
    static const char* hex = "0123456789abcdef";
    std::string guid;
    for (int i = 0; i < 16; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 group the 32 digits as 8-4-4-4-12, 36 characters in
        // all.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            guid += '-';
        guid += hex[digest[i] >> 4];
        guid += hex[digest[i] & 15];
    }
    return guid;
}

} // namespace

std::string UserIdentity::UserId()
{
    return UserIdFrom("/etc/machine-id", LocalFolder() / STORE_NAME);
}

std::string UserIdentity::UserIdFrom(const std::filesystem::path& machineIdFile,
                                     const std::filesystem::path& storeFile)
{
    std::string machineId = ReadTrimmed(machineIdFile);
    if (IsHexId(machineId))
        return GuidOfHmac(machineId);
    std::string stored = ReadTrimmed(storeFile);
    if (IsStoredId(stored))
        return stored;
    std::string fresh = RandomId(32);
    try {
        // An id that cannot be stored is not returned, since the next call would draw a different
        // one.
        AtomicFile::Write(storeFile, fresh);
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("cannot keep the user id: ") + e.what());
    }
    return fresh;
}

std::string UserIdentity::RandomId(size_t length)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::mt19937 engine(device());
    // Both bounds are included and sizeof counts the closing null: 37 - 2 = 35, the index of '9'.
    std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 2);
    std::string id;
    for (size_t i = 0; i < length; ++i)
        id += alphabet[pick(engine)];
    return id;
}

} // namespace platform
