#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "promo/ads/BannerSource.h"

namespace platform {
class OverlayControl;
class OverlayImage;
class OverlayStoryboard;
class PendingImage;
class Texture2D;
} // namespace platform

namespace promo {
struct AdData;
}

namespace promo::ads {

// The service's own image banners: one image holds two frames, upper and
// lower, shown as two layers that cross-fade every five seconds. A tap pings
// the click address and opens the store page or the click address. The image
// is fetched on a worker and decoded as a PendingImage.
class InHouseBannerSource : public BannerSource {
public:
    using BannerSource::BannerSource;

    void Show(const std::shared_ptr<::ads::AdProvider>& provider) override;
    void Hide() override;

    // UI thread.
    bool HasLayers() const { return topControl || bottomControl; }
    std::shared_ptr<platform::OverlayImage> TopLayer() const { return topControl; }
    std::shared_ptr<platform::OverlayImage> BottomLayer() const { return bottomControl; }
    std::shared_ptr<platform::OverlayStoryboard> Storyboard(const std::string& key) const;
    // A press and release on the same child of the control's canvas.
    void Clicked(const platform::OverlayControl* child);
    // The control leaves its canvas: storyboards stop, the layers and any image still loading are dropped.
    void Forget_UIThread();

private:
    void Show_UIThread(const std::shared_ptr<promo::AdData>& data);
    void LoadImage_UIThread(const std::shared_ptr<promo::AdData>& data);
    void PollImage_UIThread(const std::shared_ptr<platform::PendingImage>& pending, uint64_t generation);
    void EnsureStoryboards_UIThread();
    void Tapped();
    void Hide_UIThread();

    // UI thread only.
    std::shared_ptr<platform::OverlayImage> topControl;
    std::shared_ptr<platform::OverlayImage> bottomControl;
    std::shared_ptr<platform::OverlayStoryboard> topStory;
    std::shared_ptr<platform::OverlayStoryboard> bottomStory;
    uint64_t bitmapGeneration = 0;
    std::pair<int, int> tappedSubscriptions; // top, bottom
};

} // namespace promo::ads
