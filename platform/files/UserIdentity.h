#pragma once
#include <filesystem>
#include <string>

namespace platform {

// A stable id for this user on this machine that never reveals the machine
// id: an HMAC-SHA256 of /etc/machine-id keyed with the application's name, in
// the 36-character GUID form. Without a machine id, 32 random lower-case
// letters and digits are drawn once and kept in the local folder.
class UserIdentity {
public:
    // Throws std::runtime_error when neither source gives an id.
    static std::string UserId();
    static std::string UserIdFrom(const std::filesystem::path& machineIdFile,
                                  const std::filesystem::path& storeFile);
    // length characters drawn uniformly from a-z and 0-9.
    static std::string RandomId(size_t length);
};

} // namespace platform
