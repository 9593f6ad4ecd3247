/*
 * Runs the platform helper on a headless host and checks its texts, files, instruction pages and
 * small operations. HelperRig ties host, canvas, helper and game together; a fixture writes a
 * small content folder, and the last tests use the real one. Calls that show or hide pages only
 * queue work on the UI dispatcher, so a test has to drain it before looking at the canvas, and a
 * visibility report needs a game update after that.
 */
#include "framework/services/WindowsPlatformHelper.h"

#include "BuildConfig.h"
#include "framework/BMFont.h"
#include "framework/InputDialog.h"
#include "framework/QuarloGame.h"
#include "platform/host/GameHost.h"
#include "platform/controls/OverlayCanvas.h"
#include "platform/controls/RulesViewer.h"
#include "platform/host/UiDispatcher.h"
#include "platform/system/Utf8.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>

using framework::services::WindowsPlatformHelper;

namespace {

// The parent folders must exist first, since ofstream creates none. The temporary stream closes at
// the end of its statement, so the file can be read as soon as the function returns.
void Write(const std::filesystem::path& p, const std::string& text)
{
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name(name)
    {
        if (const char* old = std::getenv(name))
            saved = old;
        // Language lookup on POSIX systems ranks LANGUAGE, LC_ALL and LC_MESSAGES above LANG, so
        // one left over from the machine would outrank the value under test.
        for (const char* n : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
            if (std::string(n) != name)
                unsetenv(n);
        setenv(name, value, 1);
    }
    ~ScopedEnv()
    {
        if (saved)
            setenv(name, saved->c_str(), 1);
        else
            unsetenv(name);
    }

private:
    const char* name;
    std::optional<std::string> saved;
};

// A helper on an overlay canvas, initialised by a game over a given content folder.
struct HelperRig {
    // The static pointer is set before the game is built, because the game initialises the helper
    // it finds there. Work left in the shared dispatcher by an earlier test is thrown away first.
    explicit HelperRig(const std::filesystem::path& contentRoot)
        : host(320, 200, true, contentRoot), canvas(host.Graphics()), helper(&canvas)
    {
        platform::UiDispatcher::Main().Clear();
        framework::QuarloGame::PlatformHelper = &helper;
        game = std::make_unique<framework::QuarloGame>(host.Services(), "Velmora", 3,
                                                       platform::Color(29, 42, 101),
                                                       platform::Color(215, 160, 75), false);
    }
    // Takes things down in reverse: the game goes while its helper pointer still holds, then the
    // pointer is cleared before the helper dies, and queued work that could still refer to this
    // rig is dropped.
    ~HelperRig()
    {
        game.reset();
        framework::QuarloGame::PlatformHelper = nullptr;
        platform::UiDispatcher::Main().Clear();
    }
    void DrainUi() { platform::UiDispatcher::Main().Drain(); }
    size_t Pages() const
    {
        size_t n = 0;
        for (auto& c : canvas.Controls())
            n += dynamic_cast<platform::RulesViewer*>(c.get()) != nullptr;
        return n;
    }

    // Members are built in this order, and it matters: the canvas needs the host's graphics, and
    // the helper is given the canvas.
    platform::HeadlessGameHost host;
    platform::OverlayCanvas canvas;
    WindowsPlatformHelper helper;
    std::unique_ptr<framework::QuarloGame> game;
};

// The gaps in this content are what the tests use: German has a table with one key, French a table
// that is not valid JSON, Portuguese none. The general page exists in German but not Portuguese,
// the block page in Portuguese but not German.
class HelperWithFixtureContent : public ::testing::Test {
protected:
    void SetUp() override
    {
        Write(dir.Path() / "strings/en-US.json", R"({"Hello":"Hello","OnlyEnglish":"English only","Num":3})");
        Write(dir.Path() / "strings/de.json", R"({"Hello":"Hallo"})");
        Write(dir.Path() / "strings/fr.json", R"({"Hello": broken)");
        Write(dir.Path() / "fonts/a.fnt", "info face=x\n");
        Write(dir.Path() / "instructions/instructions.html",
              "<p>general</p><p id=\"privacySettings\" hidden>Privacy</p>");
        Write(dir.Path() / "instructions/instructions.de.html", "<p>allgemein</p>");
        Write(dir.Path() / "instructions/block.instructions.html", "<p>block</p>");
        Write(dir.Path() / "instructions/block.instructions.pt.html", "<p>bloco</p>");
    }
    testsupport::TempDir dir;
};

struct StringCase {
    const char* lang;
    const char* key;
    const char* expected;
};

TEST_F(HelperWithFixtureContent, ResourceStringsFallBackToEnglishThenTheKey)
{
    const std::vector<StringCase> cases = {
        {"de_DE.UTF-8", "Hello", "Hallo"},
        {"de_DE.UTF-8", "OnlyEnglish", "English only"},
        {"de_DE.UTF-8", "Missing/Key", "Missing/Key"},
        {"C", "Hello", "Hello"},
        {"fr_FR.UTF-8", "Hello", "Hello"}, // a damaged table is skipped, not fatal
        {"C", "Num", "Num"},               // a value that is not text is no text
    };
    for (const auto& c : cases) {
        // Comes before the rig and outlives it, so both the helper's start and the lookup see the
        // language.
        ScopedEnv env("LANG", c.lang);
        HelperRig rig(dir.Path());
        EXPECT_EQ(rig.helper.GetResourceString(c.key), c.expected) << c.lang << " " << c.key;
    }
}

TEST_F(HelperWithFixtureContent, ContentStreamsAreRelativeToTheContentRoot)
{
    HelperRig rig(dir.Path());
    // All three spellings lead to the same file: with the leading Content/, without it, and as an
    // absolute path.
    for (const std::string& path : std::vector<std::string>{"Content/fonts/a.fnt", "fonts/a.fnt",
                                                            (dir.Path() / "fonts/a.fnt").string()}) {
        auto stream = rig.helper.OpenResolvedResourceStream(path);
        ASSERT_TRUE(stream) << path;
        std::string line;
        std::getline(*stream, line);
        EXPECT_EQ(line, "info face=x") << path;
    }
    EXPECT_THROW(rig.helper.OpenResolvedResourceStream("Content/fonts/missing.fnt"), std::runtime_error);
    // Only the leading root is stripped: a name that merely contains it elsewhere is not found.
    EXPECT_THROW(rig.helper.OpenResolvedResourceStream("other/Content/fonts/a.fnt"), std::exception);
    EXPECT_THROW(rig.helper.OpenResolvedResourceStream("Content/../secret"), std::exception);
}

TEST_F(HelperWithFixtureContent, PagePathsFollowTheirLanguagesWithFallback)
{
    ScopedEnv env("LANGUAGE", "pt:de");
    HelperRig rig(dir.Path());
    EXPECT_EQ(rig.helper.InstructionsPath("", std::string("de")), "instructions/instructions.de.html");
    EXPECT_EQ(rig.helper.InstructionsPath("", std::string("en")), "instructions/instructions.html");
    EXPECT_EQ(rig.helper.InstructionsPath("block", std::string("pt")),
              "instructions/block.instructions.pt.html");
    // A language that does not match a file's suffix exactly gives the plain page: PT is not pt,
    // and ../x does not become part of the path.
    EXPECT_EQ(rig.helper.InstructionsPath("block", std::string("../x")),
              "instructions/block.instructions.html");
    EXPECT_EQ(rig.helper.InstructionsPath("block", std::string("PT")),
              "instructions/block.instructions.html");
    // With no language given the plain page is returned, although pt comes first in LANGUAGE and a
    // Portuguese file exists.
    EXPECT_EQ(rig.helper.InstructionsPath("block", std::nullopt), "instructions/block.instructions.html");

    // The display language is German (pt has no string table): the general page is German,
    // while the named page follows the first preferred language, Portuguese.
    rig.helper.ShowInstructions(0, 0, 0, 0);
    rig.DrainUi();
    ASSERT_NE(rig.helper.InstructionsView(), nullptr);
    EXPECT_EQ(rig.helper.InstructionsView()->Blocks().front().Runs.front().Text, "allgemein");
    rig.helper.ShowNamedInstructions("block", 0, 0, 0, 0);
    rig.DrainUi();
    EXPECT_EQ(rig.helper.InstructionsView()->Blocks().front().Runs.front().Text, "bloco");
    rig.helper.ShowNamedInstructions("../strings/en-US", 0, 0, 0, 0); // refused
    rig.DrainUi();
    EXPECT_EQ(rig.helper.InstructionsView()->Blocks().front().Runs.front().Text, "bloco");
}

TEST_F(HelperWithFixtureContent, ShowAndHideKeepAtMostOnePageInQueueOrder)
{
    HelperRig rig(dir.Path());
    // Two pages are requested before the queue runs; draining handles both requests in turn, and
    // one page is left on the canvas.
    rig.helper.ShowInstructions(10, 0, 0, 0);
    rig.helper.ShowNamedInstructions("block", 0, 0, 0, 0);
    EXPECT_EQ(rig.Pages(), 0u); // nothing runs inside the calls
    rig.DrainUi();
    EXPECT_EQ(rig.Pages(), 1u);

    std::vector<bool> reports;
    // The order in the queue decides the answer: a page is up when these calls are made and
    // another is requested first, but the hide runs before the question, so the report is false.
    rig.helper.ShowInstructions(0, 0, 0, 0);
    rig.helper.HideInstructions();
    rig.helper.InstructionsVisible([&](bool v) { reports.push_back(v); });
    rig.DrainUi();
    EXPECT_EQ(rig.Pages(), 0u);
    EXPECT_EQ(rig.helper.InstructionsView(), nullptr);
    EXPECT_TRUE(reports.empty()); // handed to the game thread, for its next update
    rig.game->Update({});
    EXPECT_EQ(reports, std::vector<bool>{false});
    rig.helper.HideInstructions(); // nothing shown: nothing happens
    rig.DrainUi();
}

TEST_F(HelperWithFixtureContent, FooterAndPrivacySettings)
{
    HelperRig rig(dir.Path());
    int opened = 0;
    bool canShow = false;
    std::optional<std::string> ab;
    framework::services::RulesPageServices services;
    // The callbacks that use ab, canShow and opened capture them by reference, so later changes
    // take effect without registering the services again.
    services.PromoUserId = [] { return std::string("u<1>"); };
    services.KitUserId = [] { return std::string("k\"2\""); };
    services.KitVersion = [] { return std::string("3.1"); };
    services.CurrentAbTestName = [&] { return ab; };
    services.CanShowPrivacySettingsButton = [&] { return std::optional<bool>(canShow); };
    services.OpenPrivacySettings = [&] { ++opened; };
    rig.helper.SetRulesPageServices(services);

    const std::string base =
        std::string("Velmora|") + config::PACKAGE_VERSION + " | u<1> | k\"2\" | pv=3.1 | wv=8";
    EXPECT_EQ(rig.helper.FooterText(), base);
    ab = "variantB";
    EXPECT_EQ(rig.helper.FooterText(), base + " | ab=variantB");

    rig.helper.ShowInstructions(0, 0, 0, 0);
    rig.DrainUi();
    auto* page = rig.helper.InstructionsView();
    ASSERT_NE(page, nullptr);
    // The footer is text, never markup: its ids from the network stay literal.
    const auto& footer = page->Blocks().back();
    EXPECT_EQ(footer.Id, platform::RulesViewer::FOOTER_ID);
    ASSERT_EQ(footer.Runs.size(), 1u);
    EXPECT_EQ(footer.Runs[0].Text, base + " | ab=variantB");
    EXPECT_FALSE(page->IsElementVisible("privacySettings"));

    canShow = true;
    rig.helper.ShowNamedInstructions("block", 0, 0, 0, 0); // named pages: no footer, privacy step only
    rig.helper.ShowInstructions(0, 0, 0, 0, [](platform::RulesViewer&) {});
    rig.DrainUi();
    // Fetched again, as the pointer taken earlier may belong to a page since replaced. The general
    // page was queued last, and it is the one whose HTML holds the privacySettings element.
    page = rig.helper.InstructionsView();
    EXPECT_TRUE(page->IsElementVisible("privacySettings"));
    EXPECT_NE(page->Blocks().back().Id, platform::RulesViewer::FOOTER_ID);

    page->ScriptNotify.Raise("somethingElse");
    EXPECT_EQ(opened, 0);
    page->ScriptNotify.Raise("privacySettingsClicked");
    EXPECT_EQ(opened, 1);

    // A kit without the operations is fine.
    rig.helper.SetRulesPageServices({});
    rig.helper.OpenPrivacySettings();
    rig.helper.ShowInstructions(0, 0, 0, 0);
    rig.DrainUi();
    // Unset ids become empty text but keep their separators, whereas the missing test name drops
    // its whole segment.
    EXPECT_EQ(rig.helper.InstructionsView()->Blocks().back().Runs[0].Text,
              std::string("Velmora|") + config::PACKAGE_VERSION + " |  |  | pv= | wv=8");
}

TEST_F(HelperWithFixtureContent, VersionsLinksAndMinorOperations)
{
    HelperRig rig(dir.Path());
    EXPECT_EQ(rig.helper.GetVersion(), config::PACKAGE_VERSION);
    EXPECT_EQ(rig.helper.GetVersionString(), std::string("Velmora|") + config::PACKAGE_VERSION);
    EXPECT_EQ(WindowsPlatformHelper::ReviewLink(),
              std::string("ms-windows-store:Review?PFN=") + config::PACKAGE_FAMILY_NAME);
    EXPECT_EQ(WindowsPlatformHelper::StoreLink(),
              std::string("ms-windows-store://pdp/?PFN=") + config::PACKAGE_FAMILY_NAME);
    EXPECT_EQ(rig.helper.RootDirectory(), dir.Path().string());
    EXPECT_EQ(rig.helper.GetSwapChainPanel(), &rig.canvas);
    EXPECT_THROW(rig.helper.CheckIfAppIsInstalledAndroid("x"), std::logic_error);

    bool called = false;
    // This callback runs before the call returns, unlike the one given to DispatchOnUIThread
    // below, which waits in the queue until a drain.
    rig.helper.LoadPlatformSpecificAssetsAsync([&] { called = true; });
    EXPECT_TRUE(called);
    rig.helper.LoadPlatformSpecificAssets(); // returns at once, even on the UI thread

    int ran = 0;
    rig.helper.DispatchOnUIThread([&] { ++ran; });
    EXPECT_EQ(ran, 0);
    rig.DrainUi();
    EXPECT_EQ(ran, 1);

    auto dialog = rig.helper.CreateInputDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->Visible());
    // A new dialog has no input value yet, so index 0 is already out of range.
    EXPECT_THROW(dialog->GetInputValue(0), std::out_of_range);
}

TEST(WindowsPlatformHelperContent, EveryRulesPageTheGameAsksForExists)
{
    HelperRig rig(testsupport::ContentDir());
    // The empty name stands for the general page. Passing no language picks the plain files, so
    // the result does not depend on the machine's language settings.
    for (const std::string name : {"", "muggins", "block", "draw"}) { // NOLINT
        auto path = rig.helper.InstructionsPath(name, std::nullopt);
        ASSERT_TRUE(rig.game->Content().Exists(path)) << path;
        platform::RulesViewer viewer;
        viewer.LoadHtml(rig.game->Content().ReadAllText(path));
        // A page cut short or parsed to almost nothing could still load, so more than five blocks
        // are required.
        EXPECT_GT(viewer.Blocks().size(), 5u) << path;
        EXPECT_TRUE(viewer.SetElementVisible("privacySettings", true)) << path;
    }
}

// Everything a rules page shows, its list markers included, has a glyph in
// each of the viewer's fonts: a character a font lacks is left out unseen.
TEST(WindowsPlatformHelperContent, EveryCharacterOfTheRulesPagesIsInTheirFonts)
{
    HelperRig rig(testsupport::ContentDir());
    platform::RulesViewer viewer;
    std::vector<std::pair<std::string, std::shared_ptr<framework::BMFont>>> fonts;
    for (const std::string& key : {viewer.BodyFont, viewer.BoldFont, viewer.HeadingFont}) {
        fonts.emplace_back(key,
                           framework::BMFont::LoadFont(rig.game->Content().ReadAllText(key + ".fnt"), key));
        ASSERT_GT(fonts.back().second->CharMap().size(), 95u) << key;
    }
    // A set, so that a character missing many times on one page is reported once per font, in
    // sorted order.
    std::set<std::string> missing;
    for (const std::string name : {"", "muggins", "block", "draw"}) { // NOLINT
        viewer.LoadHtml(rig.game->Content().ReadAllText(rig.helper.InstructionsPath(name, std::nullopt)));
        ASSERT_FALSE(viewer.Blocks().empty()) << name;
        for (const auto& block : viewer.Blocks()) {
            std::string shown = block.Marker;
            for (const auto& run : block.Runs)
                shown += run.Text;
            // The font's map is looked up by UTF-16 unit, so the text is walked in those. Every
            // font is asked for every unit, whichever font would draw it; the line break is exempt
            // because it is not drawn.
            platform::ForEachUtf16Unit(shown, [&](char16_t unit) {
                for (const auto& [key, font] : fonts)
                    if (unit != u'\n' && !font->CharMap().count(unit)) {
                        // Four hex digits and the terminator take 5 of the 8 bytes, as a unit is
                        // at most FFFF; a bullet gives 2022.
                        char code[8];
                        std::snprintf(code, sizeof code, "%04X", static_cast<unsigned>(unit));
                        missing.insert(key + " lacks U+" + code + " of page '" + name + "'");
                    }
            });
        }
    }
    for (const std::string& m : missing)
        ADD_FAILURE() << m;
}

TEST(WindowsPlatformHelperContent, EnglishTableHasTheKeysTheScreensUse)
{
    HelperRig rig(testsupport::ContentDir());
    // An unknown key comes back as itself, so a result that differs from the key shows that an
    // entry was found.
    for (const char* key : {"Rename/Title", "Rename/Label", "Rename/ConfirmButton", "Rename/CancelButton",
                            "LearnToPlay", "ModeInfo", "GameOverHeader", "RoundOverHeader",
                            "Crosspromo/Title", "TutorialOver", "Navigate", "NonMugginsEndRound3"})
        EXPECT_NE(rig.helper.GetResourceString(key), key) << key;
}

} // namespace
