#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "ads/BannerAdProvider.h"
#include "ads/HelperDPIScaling.h"
#include "ads/RelativeAdLayout.h"

namespace platform {
class OverlayCanvas;
class OverlayControl;
} // namespace platform

namespace framework {
class QuarloSpriteBatch;
class GraphicsUtil;
} // namespace framework

namespace ads {

// A banner provider whose placements are relative to the screen: an area in
// design coordinates stretched to the window's edges by anchors, an alignment
// inside it, and an optional screen-dependent scale. Nothing in the game
// registers one; a host may.
class RelativeBannerAdProvider : public BannerAdProvider {
public:
    using AdPlacement = RelativeAdLayout::AdPlacement;
    using AdLocation = RelativeAdLayout::AdLocation;
    using Orientation = RelativeAdLayout::Orientation;
    using Anchor = RelativeAdLayout::Anchor;
    using Align = RelativeAdLayout::Align;
    using Dispatch = std::function<void(std::function<void()>)>;
    // Makes the control for a location (the banner control by default).
    using ControlFactory = std::function<std::shared_ptr<platform::OverlayControl>(
        RelativeBannerAdProvider& provider, const AdLocation& location, int left, int top)>;

    // Use the screen-dependent scale; off unless a host turns it on.
    static bool UseNewScreenDependentAdScaling;

    RelativeBannerAdProvider(std::string drovelKey, std::type_index componentType, platform::OverlayCanvas* canvas,
                             Dispatch dispatch = nullptr);

    void RegisterPlacement(const AdPlacement& placement);
    std::vector<AdPlacement> GetPlacements() const;
    // The controller's registered providers of this kind, in registration order.
    static std::vector<std::shared_ptr<RelativeBannerAdProvider>> GetAllExisting();

    void UpdateBanner(framework::QuarloGameComponent& component) override;
    void RemoveBanner() override;
    void SetWaitWithRefresh(bool wait) override;

    void TryShowBanner(framework::QuarloGameComponent& component);
    void TryRemoveBanner();
    std::optional<AdLocation> GetAdLocation(const framework::QuarloGameComponent& component) const;
    AdLocation GetAdLocation(const framework::QuarloGameComponent& component, const AdPlacement& placement) const;
    static float CalculatePos(float start, float available, float size, float pivot, Align align)
    {
        return RelativeAdLayout::CalculatePos(start, available, size, pivot, align);
    }
    void UpdateDpi();

    // Debug drawing of every placement of the current orientation: container
    // black, area blue, banner green when it fits and red otherwise, at half opacity.
    void DrawDebugRects(const framework::QuarloGameComponent& component, framework::QuarloSpriteBatch& batch,
                        const framework::GraphicsUtil& util) const;
    static void DrawDebugRect(const AdLocation& location, framework::QuarloSpriteBatch& batch,
                              const framework::GraphicsUtil& util);

    std::optional<AdLocation> CurrentAdLocation() const;
    std::shared_ptr<platform::OverlayControl> AdControl() const { return _adControl; }
    const std::string& DrovelKey() const { return _drovelKey; }

    HelperDPIScaling::AdCachedData CachedAdData;
    ControlFactory CreateControl;
    std::function<bool()> IsSessionReady;

private:
    std::string _drovelKey;
    platform::OverlayCanvas* _canvas;
    Dispatch dispatch;
    mutable std::mutex placementLock;
    std::vector<AdPlacement> _placements;
    std::shared_ptr<platform::OverlayControl> _adControl; // UI thread
    mutable std::mutex _lockExecuteBannerShow;
    bool _bExecutingBannerShow = false;
    bool bWaitWithRefresh = false;
    mutable std::mutex locationLock;
    std::optional<AdLocation> _currentAdLocation;
};

} // namespace ads
