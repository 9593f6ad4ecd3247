#pragma once
// What a headless run of the game's screens needs around it, for the tests and the
// benchmarks alike: a platform helper that answers plainly and input snapshots.
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "framework/QuarloGameComponent.h"
#include "framework/services/PlatformHelper.h"
#include "platform/input/Input.h"

namespace sample {

// Counts what the frame loop asks of the platform helper; answers the rest plainly.
class FakePlatformHelper : public framework::services::PlatformHelper {
public:
    int InitializeCalls = 0;
    int LoadPlatformSpecificAssetsCalls = 0;

    void Initialize(framework::QuarloGame&) override { ++InitializeCalls; }
    void LoadPlatformSpecificAssetsAsync(std::function<void()> done) override
    {
        if (done)
            done();
    }
    void LoadPlatformSpecificAssets() override { ++LoadPlatformSpecificAssetsCalls; }
    std::string GetResourceString(const std::string& id) override { return id; }
    std::shared_ptr<platform::Texture2D> LoadTexture(const std::string&) override { return nullptr; }
    std::unique_ptr<std::istream> OpenResolvedResourceStream(const std::string&) override { return nullptr; }
    void DispatchOnUIThread(std::function<void()> job) override { jobs.push_back(std::move(job)); }
    std::shared_ptr<framework::InputDialog> CreateInputDialog() override { return nullptr; }
    void InstructionsVisible(std::function<void(bool)>) override {}
    void ShowInstructions(double, double, double, double, framework::services::AdditionalJSInject) override {}
    void OpenPrivacySettings() override {}
    void HideInstructions() override {}
    std::string GetVersionString() override { return "Sample|1.0.0"; }
    std::string GetVersion() override { return "1.0.0"; }
    void LaunchUri(const std::string&) override {}
    void ShowInStore() override {}
    void Review() override {}
    std::string RootDirectory() override { return "Content"; }
    platform::OverlayCanvas* GetSwapChainPanel() override { return nullptr; }
    bool CheckIfAppIsInstalledAndroid(const std::string&) override { return false; }

    std::vector<std::function<void()>> jobs;
};

// Input helpers (window pixels).
inline platform::InputSnapshot MouseAt(float x, float y, bool leftDown)
{
    platform::InputSnapshot input;
    input.Mouse.X = int(x);
    input.Mouse.Y = int(y);
    input.Mouse.LeftButton = leftDown ? platform::ButtonState::Pressed : platform::ButtonState::Released;
    return input;
}

inline platform::InputSnapshot KeysDown(std::initializer_list<platform::Keys> keys)
{
    platform::InputSnapshot input;
    for (auto k : keys)
        input.Keyboard.SetKey(k, true);
    return input;
}

inline platform::TouchLocation Touch(int id, platform::TouchLocationState state, platform::Vector2 at)
{
    platform::TouchLocation t;
    t.Id = id;
    t.State = state;
    t.Position = at;
    return t;
}

// The frame in which the window lost the focus with the touch or the left
// button held there, as the platform reports it: released, and cancelled.
inline platform::TouchLocation CancelledTouch(int id, platform::Vector2 at)
{
    platform::TouchLocation t = Touch(id, platform::TouchLocationState::Released, at);
    t.Cancelled = true;
    return t;
}

inline platform::InputSnapshot MouseCancelledAt(float x, float y)
{
    platform::InputSnapshot input = MouseAt(x, y, false);
    input.Mouse.LeftCancelled = true;
    return input;
}

// Window position of a design point of a component's current mode.
inline platform::Vector2 ToWindow(const framework::QuarloGameComponent& c, platform::Vector2 design)
{
    return {design.X * c.DrawMode->Scale.X + c.DrawMode->Translate.X,
            design.Y * c.DrawMode->Scale.Y + c.DrawMode->Translate.Y};
}

} // namespace sample
