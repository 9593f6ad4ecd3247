/*
 * Checks device details against small files written to a temporary directory, so the results don't
 * depend on the machine's own hardware or system, and checks a network status whose query is
 * swapped for fixed answers.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "platform/host/DeviceInformation.h"
#include "platform/net/NetworkInfo.h"
#include "support/TestSupport.h"

using platform::DeviceInformation;
using platform::NetworkInfo;

namespace {

void Write(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // anything reads it.
    std::ofstream(path) << text;
}

TEST(DeviceInformation, ReadsDmiOsReleaseAndHashesTheInstallId)
{
    testsupport::TempDir dir;
    Write(dir.Path() / "dmi/sys_vendor", "Example Works\n");
    // The escape byte comes back as a space and the newline is dropped, so with the space already
    // there "Model" and "7" end up two spaces apart.
    Write(dir.Path() / "dmi/product_name", "Model\x1b 7\n");
    // PRETTY_NAME comes first and also contains "NAME=", so a loose substring match would give
    // "Debian 12".
    Write(dir.Path() / "os-release", "PRETTY_NAME=\"Debian 12\"\nNAME=\"Debian GNU/Linux\"\nID=debian\n");
    DeviceInformation::Sources sources{dir.Path() / "dmi", dir.Path() / "os-release", "table", "install-42"};
    auto info = DeviceInformation::Read(sources);
    EXPECT_EQ(info.SystemManufacturer, "Example Works");
    EXPECT_EQ(info.SystemProductName, "Model  7");
    EXPECT_EQ(info.FriendlyName, "table");
    EXPECT_EQ(info.OperatingSystem, "Debian GNU/Linux");
    EXPECT_TRUE(std::regex_match(info.Id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")));
    EXPECT_EQ(info.Id, DeviceInformation::DeviceIdFor("install-42"));
    EXPECT_NE(info.Id, DeviceInformation::DeviceIdFor("install-43"));
    EXPECT_EQ(info.Id.find("install"), std::string::npos);

    // Nothing readable: empty values and a generic system name, never a throw.
    auto bare = DeviceInformation::Read({dir.Path() / "none", dir.Path() / "none", "h", "x"});
    EXPECT_EQ(bare.SystemManufacturer, "");
    EXPECT_EQ(bare.SystemProductName, "");
    EXPECT_EQ(bare.OperatingSystem, "Linux");
}

TEST(NetworkInfo, QueryCanBeReplacedAndRestored)
{
    NetworkInfo::SetQueryForTesting([] { return false; });
    EXPECT_FALSE(NetworkInfo::IsConnected());
    NetworkInfo::SetQueryForTesting([] { return true; });
    EXPECT_TRUE(NetworkInfo::IsConnected());
    // The query is shared static state; an empty function removes the stub, which would otherwise
    // outlive this test.
    NetworkInfo::SetQueryForTesting({});
    (void)NetworkInfo::IsConnected(); // the system's answer, whatever it is, without a crash
}

} // namespace
