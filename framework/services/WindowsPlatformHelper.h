#pragma once
#include <filesystem>
#include <stdexcept>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "framework/services/PlatformHelper.h"
#include "platform/net/Launcher.h"

namespace platform {
class UiDispatcher;
}

namespace framework::services {

// What the rules pages show of other components: the promotion client's and
// the ad kit's ids and versions, and the kit's optional privacy operations. An
// empty function stands for a component or an operation that is not there.
struct RulesPageServices {
    std::function<std::string()> PromoUserId;
    std::function<std::string()> KitUserId;
    std::function<std::string()> KitVersion;
    std::function<std::optional<std::string>()> CurrentAbTestName;
    // Answers whether the kit can show privacy settings; none for no answer.
    std::function<std::optional<bool>()> CanShowPrivacySettingsButton;
    std::function<void()> OpenPrivacySettings;
};

// The platform helper of the desktop: string tables from Content/strings,
// content through the game's content manager, the UI queue of the main
// thread, the rules pages and input dialogs on the overlay canvas, and the
// launcher for web links.
class WindowsPlatformHelper : public PlatformHelper {
public:
    static constexpr int PROMO_LIBRARY_VERSION = 8;
    static constexpr const char* PRIVACY_ELEMENT_ID = "privacySettings";
    static constexpr const char* PRIVACY_NOTIFICATION = "privacySettingsClicked";

    // The canvas may be null: dialogs and rules pages then never show.
    explicit WindowsPlatformHelper(platform::OverlayCanvas* panel);
    WindowsPlatformHelper(platform::OverlayCanvas* panel, platform::UiDispatcher& dispatcher);
    ~WindowsPlatformHelper() override;

    void Initialize(QuarloGame& game) override;
    void
    LoadPlatformSpecificAssetsAsync(std::function<void()> hasFinishedLoading_CalledFromUiThread) override;
    void LoadPlatformSpecificAssets() override;
    std::string GetResourceString(const std::string& id) override;
    std::shared_ptr<platform::Texture2D> LoadTexture(const std::string& key) override;
    std::unique_ptr<std::istream> OpenResolvedResourceStream(const std::string& originalPath) override;
    void DispatchOnUIThread(std::function<void()> uiJob) override;
    std::shared_ptr<InputDialog> CreateInputDialog() override;
    void InstructionsVisible(std::function<void(bool)> areInstructionsVisible_CalledFromGameThread) override;
    void ShowInstructions(double marginLeft, double marginTop, double marginRight, double marginBottom,
                          AdditionalJSInject additionalJSInjectFunction = nullptr) override;
    // A variant's page: "muggins", "block" or "draw"; other names are refused and logged.
    void ShowNamedInstructions(const std::string& name, double marginLeft, double marginTop,
                               double marginRight, double marginBottom);
    void OpenPrivacySettings() override;
    void HideInstructions() override;
    std::string GetVersionString() override;
    std::string GetVersion() override;
    void LaunchUri(const std::string& uri) override;
    void ShowInStore() override;
    void Review() override;
    std::string RootDirectory() override;
    platform::OverlayCanvas* GetSwapChainPanel() override { return panel; }
    bool CheckIfAppIsInstalledAndroid(const std::string& packageName) override;

    // The content name of the variant to load for the display language: the
    // first of "<lang>/name", "lang-<lang>/name" and "name.lang-<lang>" (the full
    // tag, then its two letters) that exists under the content root, else the
    // plain name. A name with no file at all throws ContentNotFound.
    std::string ResolveContentName(const std::string& originalPath);
    static std::string ResolveContentName(const std::filesystem::path& contentRoot,
                                          const std::string& originalPath, const std::string& language);
    class ContentNotFound : public std::runtime_error {
    public:
        ContentNotFound() : std::runtime_error("") {}
    };

    // The page viewer's script notification.
    void JavascripCallbacks(const std::string& value);

    void SetRulesPageServices(RulesPageServices services) { rulesServices = std::move(services); }
    void SetLauncher(platform::Launcher launcher) { this->launcher = std::move(launcher); }

    // The one-line footer of the general rules page.
    std::string FooterText();
    // Content-relative path of a rules page: "instructions/[name.]instructions[.lang].html",
    // the language-free page when the other is missing or lang is not two letters a to z.
    std::string InstructionsPath(const std::string& name, const std::optional<std::string>& lang) const;
    static std::string StoreLink();
    static std::string ReviewLink();
    // The rules page now shown, or null.
    platform::RulesViewer* InstructionsView() const { return instructionsView.get(); }

private:
    void LoadStringTables();
    void RemoveInstructions();
    void PresentPage(const std::string& path, double l, double t, double r, double b, bool footer,
                     const AdditionalJSInject& inject);
    void PrivacyStep(platform::RulesViewer& viewer);
    QuarloGame& RequireGame() const;

    platform::OverlayCanvas* panel;
    platform::UiDispatcher& dispatcher;
    QuarloGame* game = nullptr;
    std::map<std::string, std::string> strings;  // the display language's table
    std::map<std::string, std::string> fallback; // English
    std::shared_ptr<platform::RulesViewer> instructionsView;
    RulesPageServices rulesServices;
    platform::Launcher launcher;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace framework::services
