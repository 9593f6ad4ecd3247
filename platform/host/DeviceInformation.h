#pragma once
#include <filesystem>
#include <string>

namespace platform {

// What an ad network may ask about the machine. Id is derived from the user's
// install id by a one-way hash, so it never reveals the machine id.
struct DeviceInformation {
    std::string SystemManufacturer; // DMI vendor, empty when unknown
    std::string SystemProductName;  // DMI product, empty when unknown
    std::string FriendlyName;       // the host name
    std::string OperatingSystem;    // NAME of os-release, "Linux" when unknown
    std::string Id;                 // 36-character GUID form

    // This machine's values.
    static DeviceInformation Current();

    struct Sources {
        std::filesystem::path DmiFolder = "/sys/class/dmi/id";
        std::filesystem::path OsRelease = "/etc/os-release";
        std::string HostName;  // empty: ask the system
        std::string InstallId; // empty: the user identity's id
    };
    static DeviceInformation Read(const Sources& sources);
    // The GUID form of the first 16 bytes of SHA-256("device:" + installId).
    static std::string DeviceIdFor(const std::string& installId);
};

} // namespace platform
