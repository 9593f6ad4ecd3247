/*
 * Covers the lookup of localized content files, the test for a usable network interface, and two
 * settings of the shell. The content lookup runs against real files in a temporary directory,
 * while the network check reads a replaceable static source that is stubbed and then put back.
 */
#include "framework/LocalizationFixHelper.h"
#include "framework/services/LocalizationFixHelper.h"
#include "framework/services/NetworkUtils.h"
#include "framework/services/WindowsPlatformHelper.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include "BuildConfig.h"

#include <fstream>

namespace {

using framework::services::NetworkUtils;
using framework::services::WindowsPlatformHelper;

// Creates the parent directories first, since opening an ofstream doesn't create them and would
// fail without an exception.
void Touch(const std::filesystem::path& file)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

TEST(ResolveContentNameTest, LocalizedVariantsWinOverThePlainName)
{
    testsupport::TempDir root;
    for (const char* f :
         {"title.png", "de-AT/title.png", "fr/title.png", "buttons/lang-es/ok.png", "buttons/ok.png",
          "buttons/ok.lang-it.png", "menu.lang-pt-BR.png", "menu.png", "sounds/move.wav"})
        Touch(root.Path() / f);
    struct Case {
        const char* name;
        const char* language;
        const char* resolved; // nullptr: not found
    };
    // Names resolve without their extension. A variant may sit in a folder named after the
    // language, in a lang- folder beside the plain file, or in a suffix: es-ES gives
    // buttons/lang-es/ok and it-IT gives buttons/ok.lang-it. With no variant, as for sounds/move,
    // the plain name is returned.
    const Case cases[] = {
        {"title", "en-US", "title"},
        {"title", "de-AT", "de-AT/title"},
        {"title", "fr-CA", "fr/title"}, // the two letters when the full tag has none
        {"title", "", "title"},
        {"buttons/ok", "es-ES", "buttons/lang-es/ok"},
        {"buttons/ok", "it-IT", "buttons/ok.lang-it"},
        {"menu", "pt-BR", "menu.lang-pt-BR"},
        {"sounds/move", "de-AT", "sounds/move"},
        {"missing", "en-US", nullptr},
        {"../outside", "en-US", nullptr},
        {"title", "../../etc", "title"}, // a language is never a path
    };
    for (const auto& c : cases) {
        // Names repeat across rows, so the language is needed to tell which one failed.
        SCOPED_TRACE(std::string(c.name) + " " + c.language);
        if (c.resolved) {
            EXPECT_EQ(WindowsPlatformHelper::ResolveContentName(root.Path(), c.name, c.language), c.resolved);
        } else {
            EXPECT_THROW(WindowsPlatformHelper::ResolveContentName(root.Path(), c.name, c.language),
                         WindowsPlatformHelper::ContentNotFound);
        }
    }
}

TEST(NetworkUtilsTest, ANonLoopbackInterfaceThatIsUpCounts)
{
    using I = NetworkUtils::Interface;
    struct Case {
        std::vector<I> interfaces;
        bool available;
    };
    // The flags after the name mean up, loopback and has an address, in that order.
    const Case cases[] = {
        {{}, false},
        {{{"lo", true, true, true}}, false},
        {{{"lo", true, true, true}, {"eth0", false, false, true}}, false}, // down
        {{{"eth0", true, false, false}}, false},                           // no address
        {{{"lo", true, true, true}, {"wlan0", true, false, true}}, true},
    };
    // The source is static and shared with other tests. The loop uses EXPECT so that a mismatch
    // still reaches the restore below; a failing ASSERT would return early and leave the stub in
    // place.
    auto saved = NetworkUtils::InterfaceSource;
    for (const auto& c : cases) {
        NetworkUtils::InterfaceSource = [&] { return c.interfaces; };
        EXPECT_EQ(NetworkUtils::IsInternetAvailable(), c.available);
    }
    NetworkUtils::InterfaceSource = saved;
    // The system's own list always holds at least the loopback.
    bool loopback = false;
    for (const auto& i : NetworkUtils::SystemInterfaces())
        loopback = loopback || i.Loopback;
    EXPECT_TRUE(loopback);
}

TEST(ShellSettingsTest, TwinLocalizationHelperAndStoreProductId)
{
    // The leading :: picks the class in the global namespace, not its namesake in
    // framework::services. No fixed tag is expected, because both calls read the locale of the
    // machine running the test.
    EXPECT_EQ(::LocalizationFixHelper::FixLocalizations(),
              framework::services::LocalizationFixHelper::FixLocalizations());
    std::string id = config::STORE_PRODUCT_ID;
    ASSERT_EQ(id.size(), 13u);
    for (char ch : id)
        EXPECT_TRUE((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')) << id;
}

} // namespace
