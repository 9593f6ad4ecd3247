#pragma once
#include <functional>
#include <memory>
#include <typeindex>

namespace framework {
class QuarloGameComponent;
}

namespace ads {

// Base of the providers that place a banner control over one kind of screen.
// The provider object is also the key of the state its banner controls share.
class BannerAdProvider : public std::enable_shared_from_this<BannerAdProvider> {
public:
    using IsPortraitModeFunction = std::function<bool()>;
    static constexpr float DefaultAdUIControlRenderScale = 1.0f;
    // The uniform render scale every banner control gets.
    static float AdUIControlRenderScale;
    // None: the draw mode decides (see IsPortraitDrawMode).
    static IsPortraitModeFunction ExternalPortraitModeFunction;

    explicit BannerAdProvider(std::type_index componentType) : componentType(componentType) {}
    virtual ~BannerAdProvider() = default;
    BannerAdProvider(const BannerAdProvider&) = delete;
    BannerAdProvider& operator=(const BannerAdProvider&) = delete;

    // While set, no new banner control is placed.
    virtual void SetWaitWithRefresh(bool wait) = 0;
    virtual void RemoveBanner() = 0;
    // Game thread, at most once a second while ShouldUpdate holds.
    virtual void UpdateBanner(framework::QuarloGameComponent& component) = 0;

    // The component is exactly of componentType, visible, enabled, without an
    // open dialog, and its game is not in a screen transition.
    bool ShouldUpdate(const framework::QuarloGameComponent& component) const;
    // The external function's answer, else whether the draw mode is taller than wide.
    static bool IsPortraitDrawMode(const framework::QuarloGameComponent& component);

    std::type_index ComponentType() const { return componentType; }

protected:
    std::type_index componentType;
};

} // namespace ads
