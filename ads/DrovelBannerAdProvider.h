#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "ads/BannerAdProvider.h"
#include "platform/system/Math.h"
#include "promo/AdData.h"

namespace platform {
class OverlayCanvas;
class OverlayControl;
} // namespace platform

namespace ads {

// The game's banner provider: once the promotion session is ready and no
// banner control exists, it chooses (on the UI thread) the first registered
// placement that has a location and places one banner control there. The
// control then requests and shows banners by itself.
class DrovelBannerAdProvider : public BannerAdProvider {
public:
    struct AdPlacement {
        std::string adUnitId;
        std::string korvaneAdUnitId;
        int controlWidth = 0, controlHeight = 0;
        promo::DrovelAdType drovelType = promo::DrovelAdType::Unknown;
        // Design coordinates of the component's current draw mode.
        platform::Rectangle displayRect;
        bool useAlternativeAdLocationMethod = false;
    };
    // (type, displayRect, bottomRight) -> position in canvas units, or none when it does not fit.
    using ExternalAdLocation =
        std::function<std::optional<platform::Vector2>(promo::DrovelAdType, platform::Rectangle, bool)>;
    using ReportBackPlacement = std::function<void(int)>;
    using Dispatch = std::function<void(std::function<void()>)>;
    // Makes the control for the chosen placement, its properties set, at the
    // rounded position. The default makes the banner control.
    using ControlFactory = std::function<std::shared_ptr<platform::OverlayControl>(
        DrovelBannerAdProvider& provider, const AdPlacement& placement, int left, int top)>;

    // dispatch posts to the thread that owns the canvas (default: the main UI queue).
    DrovelBannerAdProvider(std::string drovelKey, std::type_index componentType, platform::OverlayCanvas* canvas,
                           Dispatch dispatch = nullptr);
    ~DrovelBannerAdProvider() override;

    void RegisterLandscapeAdPlacement(const AdPlacement& adPlacement);
    void RegisterPortraitAdPlacement(const AdPlacement& adPlacement);
    // Game thread; the UI-thread set-up reads them (the board rewrites the
    // rectangles each frame), so both sides go through placementLock.
    std::vector<AdPlacement> GetLandscapePlacements() const;
    std::vector<AdPlacement> GetPortraitPlacements() const;
    void SetLandscapeDisplayRect(size_t index, platform::Rectangle rect);
    void SetExternalAdLocationFunction(ExternalAdLocation function);

    void UpdateBanner(framework::QuarloGameComponent& component) override;
    void RemoveBanner() override;
    void SetWaitWithRefresh(bool wait) override;
    bool WaitWithRefresh() const;
    bool IsExecutingBannerShow() const;

    void SetupAdvertising(framework::QuarloGameComponent& component);
    void SetupAdvertising_UiThread(framework::QuarloGameComponent& component);
    void RemoveBanner_UiThread();

    // Built-in locations for hosts without an external function.
    std::optional<platform::Vector2> GetAdLocation(const framework::QuarloGameComponent& component,
                                                   const AdPlacement& placement) const;
    std::optional<platform::Vector2> GetAdLocationAlternative(const framework::QuarloGameComponent& component,
                                                              const AdPlacement& placement) const;
    float GetDPIScale() const;

    std::shared_ptr<platform::OverlayControl> AdControl() const;
    const std::string& DrovelKey() const { return drovelKey; }
    platform::OverlayCanvas* Canvas() const { return canvas; }

    ReportBackPlacement ReportBackPlacementFunction;
    std::function<void()> BannerLoadedFunction;
    // Seams for hosts and tests.
    ControlFactory CreateControl;
    std::function<bool()> IsSessionReady;
    std::function<float()> DpiScale;

private:
    std::string appKey;
    std::string drovelKey;
    platform::OverlayCanvas* canvas;
    Dispatch dispatch;

    mutable std::mutex placementLock;
    std::vector<AdPlacement> landscapeAdPlacements;
    std::vector<AdPlacement> portraitAdPlacements;
    ExternalAdLocation ExternalAdLocationFunction;

    mutable std::mutex _lockExecuteBannerShow;
    bool _bExecutingBannerShow = false;
    bool bWaitWithRefresh = false;
    std::shared_ptr<platform::OverlayControl> adControl;
};

// Rounds to the nearest whole number, halves to the even neighbour.
float RoundHalfToEven(float value);

} // namespace ads
