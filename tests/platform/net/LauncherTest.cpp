/*
 * Checks which addresses a Launcher accepts and how it passes an accepted one to an external
 * handler program. A table covers acceptance alone, without starting anything. The launch tests
 * use a shell script in a temporary directory as the handler; it records its arguments in a file,
 * so the content or absence of that file shows what was really started.
 */
#include "platform/net/Launcher.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using platform::Launcher;

namespace {

struct RefusalCase {
    const char* uri;
    bool refused;
};

class LauncherRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(LauncherRefusal, AcceptsOnlyPlainWebAddresses)
{
    auto c = GetParam();
    // The reason is optional: holding a value means refused, being empty means accepted.
    EXPECT_EQ(Launcher::RefusalReason(c.uri).has_value(), c.refused) << c.uri;
}

// The scheme is matched without regard to case. A leading dash is refused because a handler could
// read it as an option, and an address without a host is refused even if its scheme is right.
INSTANTIATE_TEST_SUITE_P(
    Table, LauncherRefusal,
    ::testing::Values(
        RefusalCase{"https://example.com/page?a=1&b=2", false}, RefusalCase{"HTTP://example.com", false},
        RefusalCase{"file:///etc/passwd", true}, RefusalCase{"javascript:alert(1)", true},
        RefusalCase{"ms-windows-store:Review?PFN=x", true}, RefusalCase{"-https://example.com", true},
        RefusalCase{"--help", true}, RefusalCase{"https://example.com/\nrm", true},
        RefusalCase{"https://example.com/\x7f", true}, RefusalCase{"https://example.com/`id`", true},
        RefusalCase{"https://example.com/a|b", true}, RefusalCase{"https://example.com/a b", true},
        RefusalCase{"https:///path", true}, RefusalCase{"https://", true}, RefusalCase{"", true}));

// A stand-in handler that writes its argument count and arguments to a file.
std::filesystem::path WriteRecorder(const std::filesystem::path& dir)
{
    auto script = dir / "recorder.sh";
    // The temporary stream is closed at the end of this statement, which matters because Linux
    // will not execute a file that is still open for writing. The output path sits in single
    // quotes in the script, so it must not contain one itself.
    std::ofstream(script) << "#!/bin/sh\nout='" << (dir / "args.txt").string()
                          << "'\nprintf '%s\\n' \"$#\" > \"$out\"\nfor a in \"$@\"; do printf '%s\\n' \"$a\" "
                             ">> \"$out\"; done\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return script;
}

std::string ReadAll(const std::filesystem::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Launcher, PassesTheAddressAsOneArgumentWithoutAShell)
{
    testsupport::TempDir dir;
    Launcher launcher(WriteRecorder(dir.Path()).string());
    // Characters a shell would act on, all legal in an address.
    const std::string uri = "https://example.com/p;q?a=$(id)&b='c'&c=*;exit+3";
    // The record is read right afterwards, so this call has to return after the script has ended.
    auto result = launcher.LaunchUri(uri, true);
    ASSERT_TRUE(result.Launched) << result.Error;
    EXPECT_EQ(result.ExitCode, 0);
    // The leading 1 is the argument count: splitting at the semicolons would raise it, and
    // expanding the dollar sign or the star would change the text.
    EXPECT_EQ(ReadAll(dir.Path() / "args.txt"), "1\n" + uri + "\n");
}

TEST(Launcher, RefusedAddressStartsNothing)
{
    testsupport::TempDir dir;
    Launcher launcher(WriteRecorder(dir.Path()).string());
    auto result = launcher.LaunchUri("file:///etc/passwd", true);
    EXPECT_FALSE(result.Launched);
    EXPECT_FALSE(result.Error.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "args.txt"));
}

TEST(Launcher, MissingHandlerIsReportedNotThrown)
{
    Launcher launcher("velmora-no-such-handler");
    auto result = launcher.LaunchUri("https://example.com", true);
    EXPECT_FALSE(result.Launched);
    // The message has to name the handler, so that a user can tell which program was not found.
    EXPECT_NE(result.Error.find("velmora-no-such-handler"), std::string::npos);
}

TEST(Launcher, StoreLinksAreNotLaunched)
{
    auto result = Launcher::OpenStoreLink("ms-windows-store:Review?PFN=velmora");
    EXPECT_FALSE(result.Launched);
}

} // namespace
