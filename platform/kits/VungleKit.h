#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/Event.h"
#include "platform/controls/OverlayCanvas.h"

namespace platform {

// The video ad network's kit. It has no build for this platform: the null kit
// below initialises and answers every load as not playable; tests install a
// scripted kit through SetFactory.
namespace vungle {

enum class DisplayOrientations { Portrait = 0, Landscape = 1, AutoRotate = 2 };

struct AdConfig {
    DisplayOrientations Orientation = DisplayOrientations::AutoRotate;
    bool SoundEnabled = true;
};

struct SdkConfig {};

struct PlayResult {
    bool Ok = false;
    std::string Text;  // the kit's result text, ignored by callers
    std::string Error; // why the play failed
};

// The kit's ad instance for one application id. Events may arrive on any thread.
class IAdInstance {
public:
    virtual ~IAdInstance() = default;
    Event<> OnInitCompleted;
    Event<bool /*AdPlayable*/, std::string /*Placement*/> OnAdPlayableChanged;
    Event<bool /*IsCompletedView*/, std::string /*Placement*/> OnAdEnd;

    virtual void LoadAd(const std::string& placement) = 0;
    // done runs once, when play has ended or failed.
    virtual void PlayAdAsync(const AdConfig& config, const std::string& placement,
                             std::function<void(const PlayResult&)> done) = 0;
};

// The kit's in-canvas ad, an overlay control.
class IAdControl : public OverlayControl {
public:
    Rectangle Bounds;
    virtual void LoadAd() = 0;
    virtual bool IsAdPlayable() const = 0;
    virtual void PlayAd(std::function<void(const PlayResult&)> done) = 0;
    bool HitTest(Vector2 position) const override;
};

struct AdControlSettings {
    std::string AppId;
    std::vector<std::string> Placements;
    std::string Placement;
    AdConfig Config;
    int Width = 300;
    int Height = 225;
};

class Kit {
public:
    virtual ~Kit() = default;
    virtual std::shared_ptr<IAdInstance> GetInstance(const std::string& appId, const SdkConfig& config) = 0;
    virtual std::shared_ptr<IAdControl> CreateAdControl(const AdControlSettings& settings) = 0;
};

// The kit in use: the null kit unless one was set.
std::shared_ptr<Kit> Current();
// Replaces the kit (tests); none restores the null kit.
void SetKit(std::shared_ptr<Kit> kit);

} // namespace vungle
} // namespace platform
