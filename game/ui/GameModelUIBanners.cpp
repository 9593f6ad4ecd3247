// The board screen's banner strips and the location function it gives the
// banner provider.
#include <algorithm>
#include <cmath>

#include "ads/BannerAdController.h"
#include "ads/DrovelBannerAdProvider.h"
#include "game/ui/GameModelUI.h"
#include "game/ui/ScreenConstants.h"

namespace game::ui {

using platform::Rectangle;
using platform::Vector2;

Vector2 GameModelUI::GetAdSize(promo::DrovelAdType adType)
{
    switch (adType) {
    case promo::DrovelAdType::Web300x250:
        return {300, 250};
    case promo::DrovelAdType::Web250x250:
        return {250, 250};
    case promo::DrovelAdType::Web160x600:
        return {160, 600};
    default:
        return {728, 90};
    }
}

Rectangle GameModelUI::GetLeftBannerRectangle() const
{
    if (!DrawMode || !(DrawMode->Scale.X > 0) || !(DrawMode->Scale.Y > 0))
        return {};
    const float mx = DrawMode->Translate.X / DrawMode->Scale.X;
    const float my = DrawMode->Translate.Y / DrawMode->Scale.Y;
    // From the window's left edge, as the bottom strip is, to the strip's end: a strip
    // starting at design x 0 would slide a centred banner into the board when the
    // window is wider than the design and the margin lies left of x 0.
    const float end = static_cast<float>(ScreenConstants::LEFT_BANNER_STRIP_END);
    return {static_cast<int>(-mx), static_cast<int>(100.0f - my), static_cast<int>(end + mx),
            static_cast<int>(550.0f + my)};
}

Rectangle GameModelUI::GetBottomBannerRectangle() const
{
    if (!DrawMode || !(DrawMode->Scale.X > 0) || !(DrawMode->Scale.Y > 0))
        return {};
    const float mx = DrawMode->Translate.X / DrawMode->Scale.X;
    const float my = DrawMode->Translate.Y / DrawMode->Scale.Y;
    return {static_cast<int>(-mx), 760, static_cast<int>(static_cast<float>(DrawMode->BaseWidth) + mx),
            static_cast<int>(18.0f + my)};
}

std::optional<Vector2> GameModelUI::GetAdLocation(promo::DrovelAdType adType, Rectangle destinationRect,
                                                  bool bottomRight) const
{
    const float scale = ScreenConstants::dpi.load();
    // Until the display scale is known nothing is placed (it divides below).
    if (!(scale > 0) || !DrawMode)
        return std::nullopt;
    const Vector2 size = GetAdSize(adType);
    const float w = size.X * scale, h = size.Y * scale;
    const Vector2 s = DrawMode->Scale, t = DrawMode->Translate;
    const float x0 = static_cast<float>(static_cast<int>(destinationRect.X * s.X + t.X + 0.5f));
    const float y0 = static_cast<float>(static_cast<int>(destinationRect.Y * s.Y + t.Y + 0.5f));
    const float W = static_cast<float>(static_cast<int>(destinationRect.Width * s.X + 0.5f));
    const float H = static_cast<float>(static_cast<int>(destinationRect.Height * s.Y + 0.5f));
    if (W < w || H < h)
        return std::nullopt;
    float x, y;
    if (bottomRight) {
        x = x0 + W - w;
        y = y0 + H - h;
    } else {
        x = x0 + (W - w) * 0.5f;
        y = y0 + (H - h) * 0.5f;
    }
    const float inverse = 1.0f / scale;
    // The bottom strip reaches below the window's edge: the banner stands
    // whole inside the strip's part on screen, or not at all.
    const float windowW = static_cast<float>(DrawMode->BaseWidth) * s.X + 2 * t.X;
    const float windowH = static_cast<float>(DrawMode->BaseHeight) * s.Y + 2 * t.Y;
    const auto within = [inverse](float at, float low, float high) -> std::optional<float> {
        const float first = std::ceil(low * inverse), last = std::floor(high * inverse);
        if (first > last)
            return std::nullopt;
        return std::clamp(ads::RoundHalfToEven(at * inverse), first, last);
    };
    const auto lx = within(x, std::max(x0, 0.0f), std::min(x0 + W, windowW) - w);
    const auto ly = within(y, std::max(y0, 0.0f), std::min(y0 + H, windowH) - h);
    if (!lx || !ly)
        return std::nullopt;
    return Vector2{*lx, *ly};
}

void GameModelUI::AttachBannerProvider()
{
    const auto& providers = ads::BannerAdController::Instance().GetBannerAdProviders();
    seenBannerProvider = providers.empty() ? nullptr : providers.front();
    bannerProvider = std::dynamic_pointer_cast<ads::DrovelBannerAdProvider>(seenBannerProvider.lock());
    if (auto provider = bannerProvider.lock())
        provider->SetExternalAdLocationFunction(
            [this](promo::DrovelAdType type, Rectangle rect, bool bottomRight) {
                return GetAdLocation(type, rect, bottomRight);
            });
}

void GameModelUI::UpdateDisplayLocationsForBanners()
{
    const auto& providers = ads::BannerAdController::Instance().GetBannerAdProviders();
    if (providers.empty())
        return;
    // A provider registered since the last look (advertising was just set up).
    if (providers.front() != seenBannerProvider.lock())
        AttachBannerProvider();
    auto provider = bannerProvider.lock();
    if (!provider)
        return;
    const Rectangle left = GetLeftBannerRectangle(), bottom = GetBottomBannerRectangle();
    provider->SetLandscapeDisplayRect(0, left);
    provider->SetLandscapeDisplayRect(1, left);
    provider->SetLandscapeDisplayRect(2, bottom);
    provider->SetLandscapeDisplayRect(3, bottom);
}

void GameModelUI::RemoveAdvertising()
{
    if (IsAdvertisingInitialized && IsAdvertisingInitialized())
        ads::BannerAdController::Instance().RemoveBanners();
}

} // namespace game::ui
