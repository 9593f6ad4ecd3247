/*
 * Describes the machine from small system text files, the host name and a hashed install id.
 * Current calls Read with the default sources, while a caller of Read can replace each one. An
 * unreadable file does not stop the run: its field gets an empty string or a fixed name.
 */
#include "platform/host/DeviceInformation.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "platform/system/Crypto.h"
#include "platform/files/UserIdentity.h"

namespace platform {

namespace {

// The first line of a small text file, without its end; empty when unreadable.
std::string FirstLine(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line))
        return {};
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.pop_back();
    // DMI fields hold firmware text: keep it printable and short.
    std::string clean;
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there,
    // count as below 0x20 and become a space.
    for (char c : line.substr(0, 128))
        clean += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? ' ' : c;
    return clean;
}

std::string OsName(const std::filesystem::path& osRelease)
{
    std::ifstream in(osRelease);
    std::string line;
    while (in && std::getline(in, line)) {
        if (!line.starts_with("NAME="))
            continue;
        std::string value = line.substr(5);
        // Strips one matching pair of quotes, so NAME="Some OS" gives Some OS. The size check
        // keeps a lone quote from serving as both ends.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        if (!value.empty())
            return value.substr(0, 128);
    }
    return "Linux";
}

std::string SystemHostName()
{
    char name[256] = {};
    // Holding back one byte of the zeroed buffer keeps the text terminated even when a long name
    // fills the rest.
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

} // namespace

DeviceInformation DeviceInformation::Current()
{
    return Read(Sources{});
}

DeviceInformation DeviceInformation::Read(const Sources& sources)
{
    DeviceInformation info;
    info.SystemManufacturer = FirstLine(sources.DmiFolder / "sys_vendor");
    info.SystemProductName = FirstLine(sources.DmiFolder / "product_name");
    info.FriendlyName = sources.HostName.empty() ? SystemHostName() : sources.HostName;
    info.OperatingSystem = OsName(sources.OsRelease);
    std::string installId = sources.InstallId;
    if (installId.empty()) {
        try {
            installId = UserIdentity::UserId();
        } catch (const std::exception&) {
            // Id is still filled when the user id cannot be had, but is then not tied to it.
            installId = UserIdentity::RandomId(32);
        }
    }
    info.Id = DeviceIdFor(installId);
    return info;
}

std::string DeviceInformation::DeviceIdFor(const std::string& installId)
{
    auto digest = Crypto::Sha256("device:" + installId);
    // 32 hex digits, 4 hyphens and the terminating zero make 37.
    char text[37];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  digest[0], digest[1], digest[2], digest[3], digest[4], digest[5], digest[6], digest[7],
                  digest[8], digest[9], digest[10], digest[11], digest[12], digest[13], digest[14],
                  digest[15]);
    return text;
}

} // namespace platform
