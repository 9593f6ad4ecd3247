#pragma once
#include <functional>
#include <istream>
#include <memory>
#include <string>

namespace platform {
class Texture2D;
class OverlayCanvas;
class RulesViewer;
} // namespace platform

namespace framework {
class QuarloGame;
class InputDialog;
} // namespace framework

namespace framework::services {

// Lets a caller of ShowInstructions prepare the page viewer itself; the footer
// is then left out.
using AdditionalJSInject = std::function<void(platform::RulesViewer&)>;

// The one way the framework, the game and the promotion client reach the
// operating system. Installed in QuarloGame::PlatformHelper before the game
// object exists.
class PlatformHelper {
public:
    virtual ~PlatformHelper() = default;

    // Binds the helper to the game; fixes the display language again.
    virtual void Initialize(QuarloGame& game) = 0;
    // Calls the action once the helper's own assets are loaded (there are none).
    virtual void
    LoadPlatformSpecificAssetsAsync(std::function<void()> hasFinishedLoading_CalledFromUiThread) = 0;
    virtual void LoadPlatformSpecificAssets() = 0;
    // Localised text for a resource key; the key itself when no table has it.
    virtual std::string GetResourceString(const std::string& id) = 0;
    virtual std::shared_ptr<platform::Texture2D> LoadTexture(const std::string& key) = 0;
    // A content file, e.g. "Content/fonts/title.fnt"; throws std::runtime_error when absent.
    virtual std::unique_ptr<std::istream> OpenResolvedResourceStream(const std::string& originalPath) = 0;
    // Runs the job after the current frame's draw, first in, first out; never inside the call.
    virtual void DispatchOnUIThread(std::function<void()> uiJob) = 0;
    virtual std::shared_ptr<InputDialog> CreateInputDialog() = 0;
    // Reports on the game thread, in a later update, whether a rules page is shown.
    virtual void
    InstructionsVisible(std::function<void(bool)> areInstructionsVisible_CalledFromGameThread) = 0;
    virtual void ShowInstructions(double marginLeft, double marginTop, double marginRight,
                                  double marginBottom,
                                  AdditionalJSInject additionalJSInjectFunction = nullptr) = 0;
    virtual void OpenPrivacySettings() = 0;
    virtual void HideInstructions() = 0;
    // Game name, "|", package version.
    virtual std::string GetVersionString() = 0;
    virtual std::string GetVersion() = 0;
    // Opens an http or https address in the desktop's handler; anything else is refused and logged.
    virtual void LaunchUri(const std::string& uri) = 0;
    virtual void ShowInStore() = 0;
    virtual void Review() = 0;
    virtual std::string RootDirectory() = 0;
    // The overlay canvas over the game, or nullptr when the helper has none.
    virtual platform::OverlayCanvas* GetSwapChainPanel() = 0;
    // Not supported on this platform: throws std::logic_error.
    virtual bool CheckIfAppIsInstalledAndroid(const std::string& packageName) = 0;
};

} // namespace framework::services
