#pragma once
#include <memory>
#include <optional>
#include <string>

#include "framework/QuarloGameComponent.h"
#include "platform/images/ImageDecode.h"
#include "platform/system/WallClock.h"
#include "promo/ads/OfferLibraries.h"

namespace framework {
class QuarloGame;
class QuarloSpriteBatch;
} // namespace framework

namespace promo::ads {

class AdCrossPromoDialogBase;

// The main menu's small cross-promotion button: the grid image of the top
// promotion (a default texture until one is decoded), brighter under the
// mouse, a glow pulse now and then, and on a click the carousel dialog opened
// on that promotion. A plain object its host updates and draws. It shows, and
// takes clicks, only while a click can lead somewhere: once the library has
// handed it a ready promotion, or when the build names the maker's collection
// page; otherwise the dialog would hold nothing to follow.
class GridButtonWidget {
public:
    static constexpr float TIME_BETWEEN_NEW_TOP_PROMO_CHECKS_SECONDS = 1.0f;

    // The glow's intensity over time: a pulse starts 2.6 s after a restart,
    // lasts 2 s and peaks 1 s in; a restart needs a screen transition and at
    // least 10 s (wall clock) since the last one.
    class GlowAnimator {
    public:
        GlowAnimator();
        void RestartAnimation() { _animationTime = -1.3; }
        void Update(const framework::QuarloGame& game, const platform::GameTime& gameTime);
        float Alpha = 0;

    private:
        double _animationTime = -1.3;
        double _countdownUntilAnimRestartIsChecked = 0;
        platform::WallClock::TimePoint _timeAtWhichToRestartAnimation;
    };

    GridButtonWidget(framework::QuarloGameComponent& parentWhichContainsThisButton,
                     std::string defaultTextureIfNoneLoaded, std::string glowTexture,
                     float glowTextureAdditionalScaleFactor, float glowTextureAlphaMultiplicationFactor,
                     AdCrossPromoDialogBase& promoDialogToOpenOnClick,
                     std::optional<std::string> soundToPlayOnButtonClick, PromoLibraryCalls calls);

    void Update(framework::QuarloGame& game, const platform::GameTime& gameTime);
    // Inside the host's design transform.
    void Draw(framework::QuarloGame& game, framework::QuarloSpriteBatch& batch, const platform::GameTime& gameTime,
              platform::Vector2 position, float scale);

    const std::shared_ptr<PromoResult>& TopPromo() const { return _topPromo; }
    const std::shared_ptr<platform::Texture2D>& GridTexture() const { return _textureOfCurrentTopPromo; }
    const GlowAnimator& Glow() const { return _glowAnimator; }
    // As of the last draw.
    bool Shown() const { return _shown; }
    platform::Color ButtonColor() const { return _buttonColor; }
    // The grid image's scale relative to the host's for the texture in use.
    static float GridImageScale(float hostScale, int defaultTextureWidth, int gridTextureWidth);

private:
    void recreatePromoGridTextureIfNeeded(framework::QuarloGame& game);

    AdCrossPromoDialogBase& _promoDialogToOpenOnClick;
    std::string _defaultTextureIfNoneLoaded;
    std::string _glowTexture;
    float _glowTextureAdditionalScaleFactor;
    float _glowTextureAlphaMultiplicationFactor;
    platform::Color _buttonDefaultColor{230, 230, 230, 255};
    platform::Color _buttonHighlightedColor = platform::Color::White();
    framework::QuarloGameComponent& _parentWhichContainsThisButton;
    bool _wasParentClickableLastFrame = false;
    std::shared_ptr<platform::Texture2D> _textureOfCurrentTopPromo;
    std::optional<std::string> _soundToPlayOnButtonClick;
    platform::Color _buttonColor = platform::Color::White();
    platform::Vector2 _position;
    float _scale = 0;
    std::shared_ptr<PromoResult> _topPromo;
    float _newTopPromoCheckTimer = 0;
    GlowAnimator _glowAnimator;
    PromoLibraryCalls calls;
    bool _shown = false;
    // The grid image being decoded on a worker, for _topPromo.
    std::shared_ptr<platform::PendingImage> pendingGrid;
};

} // namespace promo::ads
