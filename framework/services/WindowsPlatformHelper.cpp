/*
 * Serves the game's platform needs on Windows: localized strings and content, rules pages,
 * dialogs, and store and web links. Initialize has to come first, because it stores the game and
 * fills both string tables; content lookups made earlier throw through RequireGame. Rules-page
 * work is posted to the UI dispatcher and runs later, so those jobs hold a weak reference to the
 * alive flag and give up once the helper is gone. A show call picks its file with InstructionsPath
 * and hands it to PresentPage, which keeps the current viewer in instructionsView.
 */
#include "framework/services/WindowsPlatformHelper.h"

#include "BuildConfig.h"
#include "framework/QuarloGame.h"
#include "framework/services/LocalizationFixHelper.h"
#include "framework/services/WindowsInputDialog.h"
#include "platform/drawing/ContentManager.h"
#include "platform/controls/OverlayCanvas.h"
#include "platform/controls/RulesViewer.h"
#include "platform/host/UiDispatcher.h"

#include <nlohmann/json.hpp>

#include <iostream>
#include <stdexcept>

namespace framework::services {

namespace {

constexpr const char* CONTENT_ROOT_NAME = "Content";

bool IsTwoLetterCode(const std::string& s)
{
    return s.size() == 2 && s[0] >= 'a' && s[0] <= 'z' && s[1] >= 'a' && s[1] <= 'z';
}

// The name becomes part of a file path, so dots, slashes, spaces and upper case are refused, as
// are an empty name and one longer than 32 characters. "block" passes, "../block" does not.
bool IsPageName(const std::string& s)
{
    if (s.empty() || s.size() > 32)
        return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return false;
    return true;
}

// An absent file gives an empty table in silence; one that cannot be read or parsed is logged and
// gives an empty table too. Callers therefore need no error handling.
std::map<std::string, std::string> ReadTable(platform::ContentManager& content, const std::string& path)
{
    std::map<std::string, std::string> table;
    if (!content.Exists(path))
        return table;
    try {
        auto json = nlohmann::json::parse(content.ReadAllText(path));
        if (!json.is_object())
            throw std::runtime_error("not a JSON object");
        for (auto& [key, value] : json.items())
            if (value.is_string())
                table[key] = value.get<std::string>();
    } catch (const std::exception& e) {
        std::cerr << "strings: cannot read " << path << ": " << e.what() << "\n";
        // Drops the entries copied before the failure, so half a table is never used.
        table.clear();
    }
    return table;
}

} // namespace

WindowsPlatformHelper::WindowsPlatformHelper(platform::OverlayCanvas* panel)
    : WindowsPlatformHelper(panel, platform::UiDispatcher::Main())
{
}

// The canvas and the dispatcher are borrowed. Both must outlive the helper, whose destructor may
// still call the canvas.
WindowsPlatformHelper::WindowsPlatformHelper(platform::OverlayCanvas* panel,
                                             platform::UiDispatcher& dispatcher)
    : panel(panel), dispatcher(dispatcher)
{
}

// The flag goes false before the page is taken down, so a queued job that can still lock it
// returns without using the helper. Once the flag itself is destroyed, the jobs' weak references
// no longer lock, with the same effect.
WindowsPlatformHelper::~WindowsPlatformHelper()
{
    *alive = false;
    if (instructionsView && panel)
        panel->Remove(instructionsView.get());
}

void WindowsPlatformHelper::Initialize(QuarloGame& g)
{
    LocalizationFixHelper::FixLocalizations(g.Content().RootDirectory());
    // Must precede LoadStringTables, which uses the pointer without a check.
    game = &g;
    LoadStringTables();
    // No status bar on the desktop.
}

// For en-US the display table stays empty and lookups fall through to the fallback, which already
// holds that text. For "de-DE" the file is strings/de-DE.json.
void WindowsPlatformHelper::LoadStringTables()
{
    auto& content = game->Content();
    fallback = ReadTable(content, "strings/en-US.json");
    const std::string lang = LocalizationFixHelper::CurrentLanguage();
    strings = lang == "en-US" ? std::map<std::string, std::string>{}
                              : ReadTable(content, "strings/" + lang + ".json");
}

QuarloGame& WindowsPlatformHelper::RequireGame() const
{
    if (!game)
        throw std::logic_error("platform helper used before Initialize");
    return *game;
}

void WindowsPlatformHelper::LoadPlatformSpecificAssetsAsync(std::function<void()> done)
{
    if (done)
        done();
}

void WindowsPlatformHelper::LoadPlatformSpecificAssets()
{
    // Nothing to load, and nothing to wait for: waiting on the UI queue from
    // the main thread would never end.
}

// Tries the display language, then English, then returns the id itself, so a missing text shows up
// as its key.
std::string WindowsPlatformHelper::GetResourceString(const std::string& id)
{
    if (auto it = strings.find(id); it != strings.end())
        return it->second;
    if (auto it = fallback.find(id); it != fallback.end())
        return it->second;
    return id;
}

std::shared_ptr<platform::Texture2D> WindowsPlatformHelper::LoadTexture(const std::string& key)
{
    return RequireGame().Content().LoadTexture(ResolveContentName(key));
}

std::string WindowsPlatformHelper::ResolveContentName(const std::string& originalPath)
{
    return ResolveContentName(RequireGame().Content().RootDirectory(), originalPath,
                              LocalizationFixHelper::CurrentLanguage());
}

// With "images/title" and "de-DE" the names tried are images/de-DE/title, images/lang-de-DE/title
// and images/title.lang-de-DE, then the same three with de, then images/title. The result carries
// no file extension. A key that IsSafeKey rejects looks the same to the caller as a missing file.
std::string WindowsPlatformHelper::ResolveContentName(const std::filesystem::path& contentRoot,
                                                      const std::string& originalPath,
                                                      const std::string& language)
{
    if (!platform::ContentManager::IsSafeKey(originalPath))
        throw ContentNotFound();
    // A content name names a file of any extension: "title" is "title.png".
    auto exists = [&](const std::string& name) {
        // The stem is compared, so "title" finds title.png but not title.lang-de.png, whose stem
        // is title.lang-de. An absent folder sets ec and gives no entries, which counts as not
        // found.
        std::filesystem::path file = contentRoot / name;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(file.parent_path(), ec))
            if (entry.path().stem() == file.filename() && entry.is_regular_file(ec))
                return true;
        return false;
    };
    size_t slash = originalPath.rfind('/');
    std::string folder = slash == std::string::npos ? "" : originalPath.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? originalPath : originalPath.substr(slash + 1);
    std::vector<std::string> tags;
    if (!language.empty())
        tags.push_back(language);
    // "de-DE" adds the broader "de"; a plain "de" or a longer code such as "fil-PH" adds nothing.
    if (language.size() > 2 && language[2] == '-')
        tags.push_back(language.substr(0, 2));
    for (const auto& tag : tags) {
        // The tag becomes part of a path, so one with a separator or a dot is passed over, and the
        // plain name can still be found.
        if (tag.find_first_of("/\\.") != std::string::npos)
            continue;
        for (const std::string& candidate :
             {folder + tag + "/" + base, folder + "lang-" + tag + "/" + base, folder + base + ".lang-" + tag})
            if (exists(candidate))
                return candidate;
    }
    if (exists(originalPath))
        return originalPath;
    throw ContentNotFound();
}

// "Content/fonts/x.fnt" and "fonts/x.fnt" open the same file. At most one prefix goes, so
// "Content/Content/x" becomes "Content/x". No language variant is tried here.
std::unique_ptr<std::istream>
WindowsPlatformHelper::OpenResolvedResourceStream(const std::string& originalPath)
{
    auto& content = RequireGame().Content();
    // Callers name files from the package root ("Content/fonts/x.fnt") or from
    // the content folder itself; strip exactly the leading root, nothing else.
    std::string relative = originalPath;
    const std::string logicalRoot = std::string(CONTENT_ROOT_NAME) + "/";
    // generic_string gives forward slashes, which the prefix test below needs on Windows.
    const std::string absoluteRoot = content.RootDirectory().generic_string() + "/";
    if (relative.rfind(logicalRoot, 0) == 0)
        relative = relative.substr(logicalRoot.size());
    else if (relative.rfind(absoluteRoot, 0) == 0)
        relative = relative.substr(absoluteRoot.size());
    if (!content.Exists(relative))
        throw std::runtime_error("content file not found: " + originalPath);
    return content.OpenStream(relative);
}

void WindowsPlatformHelper::DispatchOnUIThread(std::function<void()> uiJob)
{
    dispatcher.RunAsync(std::move(uiJob));
}

std::shared_ptr<InputDialog> WindowsPlatformHelper::CreateInputDialog()
{
    return std::make_shared<WindowsInputDialog>(panel, dispatcher);
}

// The viewer is examined on the UI thread, where pages are shown and hidden, and the callback runs
// later on the game thread, so its value is a snapshot. If the helper is gone or no game is set,
// the callback does not run at all; callers must not wait for it.
void WindowsPlatformHelper::InstructionsVisible(std::function<void(bool)> callback)
{
    std::weak_ptr<bool> weak = alive;
    DispatchOnUIThread([this, weak, callback = std::move(callback)] {
        if (auto a = weak.lock(); !a || !*a)
            return;
        bool visible = instructionsView != nullptr;
        if (game && callback)
            game->EnqueueTaskOnGameThread([callback, visible] { callback(visible); });
    });
}

// "block" with "de" gives instructions/block.instructions.de.html if that file exists, else
// instructions/block.instructions.html. The plain path is returned unchecked, since PresentPage
// copes with a page it cannot read.
std::string WindowsPlatformHelper::InstructionsPath(const std::string& name,
                                                    const std::optional<std::string>& lang) const
{
    const std::string stem =
        name.empty() ? "instructions/instructions" : "instructions/" + name + ".instructions";
    if (lang && IsTwoLetterCode(*lang) && game) {
        std::string localized = stem + "." + *lang + ".html";
        if (game->Content().Exists(localized))
            return localized;
    }
    return stem + ".html";
}

// The footer appears only when no inject function is given. The language is read when the job
// runs, not when it is posted.
void WindowsPlatformHelper::ShowInstructions(double l, double t, double r, double b,
                                             AdditionalJSInject inject)
{
    std::weak_ptr<bool> weak = alive;
    DispatchOnUIThread([this, weak, l, t, r, b, inject = std::move(inject)] {
        if (auto a = weak.lock(); !a || !*a)
            return;
        // The general page follows the display language, whose tag always
        // starts with two lower-case letters.
        PresentPage(InstructionsPath("", LocalizationFixHelper::CurrentLanguage().substr(0, 2)), l, t, r, b,
                    !inject, inject);
    });
}

// The name is checked before anything is queued, so a refused name leaves the present page
// standing.
void WindowsPlatformHelper::ShowNamedInstructions(const std::string& name, double l, double t, double r,
                                                  double b)
{
    if (!IsPageName(name)) {
        std::cerr << "rules pages: refused page name\n";
        return;
    }
    std::weak_ptr<bool> weak = alive;
    DispatchOnUIThread([this, weak, name, l, t, r, b] {
        if (auto a = weak.lock(); !a || !*a)
            return;
        // The named pages follow the user's first preferred language.
        PresentPage(InstructionsPath(name, LocalizationFixHelper::PreferredLanguageCode()), l, t, r, b, false,
                    nullptr);
    });
}

// Runs on the UI thread. The old page goes first, even when there is no canvas or game to show a
// new one, so the helper has at most one page up. The viewer is filled and its handlers are
// attached before Add puts it on the canvas.
void WindowsPlatformHelper::PresentPage(const std::string& path, double l, double t, double r, double b,
                                        bool footer, const AdditionalJSInject& inject)
{
    RemoveInstructions();
    if (!panel || !game)
        return;
    auto viewer = std::make_shared<platform::RulesViewer>();
    viewer->SetMargins(l, t, r, b);
    try {
        viewer->LoadHtml(game->Content().ReadAllText(path));
    } catch (const std::exception& e) {
        std::cerr << "rules pages: cannot read " << path << ": " << e.what() << "\n";
        viewer->LoadHtml("<p>The rules page is missing.</p>");
    }
    viewer->ClickNotifications[PRIVACY_ELEMENT_ID] = PRIVACY_NOTIFICATION;
    // The canvas is given a shared pointer and may keep the viewer longer than the helper lives,
    // so the handlers check the flag too.
    std::weak_ptr<bool> weak = alive;
    viewer->ScriptNotify.Subscribe([this, weak](std::string value) {
        if (auto a = weak.lock(); a && *a)
            JavascripCallbacks(value);
    });
    viewer->LinkClicked.Subscribe([this, weak](std::string href) {
        if (auto a = weak.lock(); a && *a)
            LaunchUri(href);
    });
    if (inject) {
        try {
            inject(*viewer);
        } catch (const std::exception& e) {
            std::cerr << "rules pages: page preparation failed: " << e.what() << "\n";
        }
    }
    if (footer) {
        try {
            viewer->SetFooter(FooterText());
        } catch (const std::exception& e) {
            // As with a failed footer script, the privacy step is skipped too.
            std::cerr << "rules pages: footer failed: " << e.what() << "\n";
            instructionsView = viewer;
            panel->Add(viewer);
            return;
        }
    }
    PrivacyStep(*viewer);
    instructionsView = viewer;
    panel->Add(viewer);
}

// Only an answer of true changes the page. An absent function, no answer, false or an exception
// leaves the element as it was.
void WindowsPlatformHelper::PrivacyStep(platform::RulesViewer& viewer)
{
    try {
        if (!rulesServices.CanShowPrivacySettingsButton)
            return;
        auto answer = rulesServices.CanShowPrivacySettingsButton();
        if (answer && *answer)
            viewer.SetElementVisible(PRIVACY_ELEMENT_ID, true);
    } catch (...) {
        // The kit's privacy settings are optional.
    }
}

// Gives, for example, "Game|1.2 | u1 | k1 | pv=3 | wv=8 | ab=B". A missing id leaves its place
// empty but keeps its separator, so the order stays readable, while ab is left out whole when
// there is no test. The early return is needed because GetVersionString throws without a game.
std::string WindowsPlatformHelper::FooterText()
{
    if (!game)
        return " ";
    auto call = [](const std::function<std::string()>& f) {
        if (!f)
            return std::string();
        try {
            return f();
        } catch (...) {
            return std::string();
        }
    };
    std::string text = GetVersionString();
    text += " | " + call(rulesServices.PromoUserId);
    text += " | " + call(rulesServices.KitUserId);
    text += " | pv=" + call(rulesServices.KitVersion);
    text += " | wv=" + std::to_string(PROMO_LIBRARY_VERSION);
    if (rulesServices.CurrentAbTestName) {
        std::optional<std::string> ab;
        try {
            ab = rulesServices.CurrentAbTestName();
        } catch (...) {
        }
        if (ab)
            text += " | ab=" + *ab;
    }
    return text;
}

void WindowsPlatformHelper::OpenPrivacySettings()
{
    try {
        if (rulesServices.OpenPrivacySettings)
            rulesServices.OpenPrivacySettings();
    } catch (...) {
        // The kit's privacy settings are optional.
    }
}

void WindowsPlatformHelper::JavascripCallbacks(const std::string& value)
{
    if (value == PRIVACY_NOTIFICATION)
        OpenPrivacySettings();
}

void WindowsPlatformHelper::HideInstructions()
{
    std::weak_ptr<bool> weak = alive;
    DispatchOnUIThread([this, weak] {
        if (auto a = weak.lock(); a && *a)
            RemoveInstructions();
    });
}

// The canvas is told while instructionsView still owns the viewer, because it gets a raw pointer.
// The null pointer left behind is what InstructionsVisible reports as hidden, and it makes a
// second call do nothing.
void WindowsPlatformHelper::RemoveInstructions()
{
    if (!instructionsView)
        return;
    if (panel)
        panel->Remove(instructionsView.get());
    instructionsView.reset();
}

std::string WindowsPlatformHelper::GetVersionString()
{
    return RequireGame().GameName + "|" + GetVersion();
}

std::string WindowsPlatformHelper::GetVersion()
{
    return config::PACKAGE_VERSION;
}

void WindowsPlatformHelper::LaunchUri(const std::string& uri)
{
    std::weak_ptr<bool> weak = alive;
    DispatchOnUIThread([this, weak, uri] {
        if (auto a = weak.lock(); a && *a)
            launcher.LaunchUri(uri);
    });
}

std::string WindowsPlatformHelper::StoreLink()
{
    return std::string("ms-windows-store://pdp/?PFN=") + config::PACKAGE_FAMILY_NAME;
}

std::string WindowsPlatformHelper::ReviewLink()
{
    return std::string("ms-windows-store:Review?PFN=") + config::PACKAGE_FAMILY_NAME;
}

// The job holds its own copy of the link and calls a static function, so unlike LaunchUri it needs
// no alive check.
void WindowsPlatformHelper::ShowInStore()
{
    DispatchOnUIThread([link = StoreLink()] { platform::Launcher::OpenStoreLink(link); });
}

void WindowsPlatformHelper::Review()
{
    DispatchOnUIThread([link = ReviewLink()] { platform::Launcher::OpenStoreLink(link); });
}

std::string WindowsPlatformHelper::RootDirectory()
{
    return game ? game->Content().RootDirectory().string() : std::string(CONTENT_ROOT_NAME);
}

bool WindowsPlatformHelper::CheckIfAppIsInstalledAndroid(const std::string&)
{
    throw std::logic_error("CheckIfAppIsInstalledAndroid is not supported on this platform");
}

} // namespace framework::services
