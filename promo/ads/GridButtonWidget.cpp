/*
 * Draws the promotion button, handles its clicks and picks up its image without blocking a frame.
 * Draw does the loading: it asks the library for a promotion, starts a decode on a worker and
 * polls it on later frames. It also stores the position, scale and visibility that the next Update
 * needs for its hover and click tests, so Update does nothing before a first Draw with a positive
 * scale. Update in turn runs down the timer that spaces the library queries.
 */
#include "promo/ads/GridButtonWidget.h"

#include <cmath>
#include <numbers>

#include "framework/AssetHelper.h"
#include "framework/QuarloGame.h"
#include "framework/QuarloSounds.h"
#include "framework/QuarloSpriteBatch.h"
#include "framework/services/QuarloAnalytics.h"
#include "platform/system/Log.h"
#include "platform/system/WorkerPool.h"
#include "promo/ads/AdCrossPromoDialogBase.h"

namespace promo::ads {

using platform::Color;
using platform::Vector2;

GridButtonWidget::GlowAnimator::GlowAnimator() : _timeAtWhichToRestartAnimation(platform::WallClock::Now())
{
    RestartAnimation();
}

void GridButtonWidget::GlowAnimator::Update(const framework::QuarloGame& game, const platform::GameTime& gameTime)
{
    const double dt = gameTime.ElapsedGameTime.TotalSeconds();
    _countdownUntilAnimRestartIsChecked -= dt;
    // The countdown also runs outside transitions, so one that starts over two seconds after the
    // last check is checked on its first frame.
    if (game.IsTransitioning && _countdownUntilAnimRestartIsChecked < 0) {
        _countdownUntilAnimRestartIsChecked = 2.0;
        const auto now = platform::WallClock::Now();
        if (now > _timeAtWhichToRestartAnimation) {
            _animationTime = -1.3;
            _timeAtWhichToRestartAnimation = now + std::chrono::seconds(10);
        }
    }
    if (_animationTime <= 1.0) {
        _animationTime += dt * 0.5;
        if (_animationTime >= 0 && _animationTime <= 1.0) {
            // The squared sine starts and ends softly: 0 at time 0, 0.5 at 0.25, 1 at 0.5 and 0
            // again at 1.
            const double s = std::sin(std::numbers::pi * _animationTime);
            Alpha = float(s * s);
        }
    }
}

// The parent and the dialog are held by reference and must outlive the button.
GridButtonWidget::GridButtonWidget(framework::QuarloGameComponent& parent, std::string defaultTexture,
                                   std::string glowTexture, float glowScale, float glowAlpha,
                                   AdCrossPromoDialogBase& dialog, std::optional<std::string> sound,
                                   PromoLibraryCalls libraryCalls)
    : _promoDialogToOpenOnClick(dialog), _defaultTextureIfNoneLoaded(std::move(defaultTexture)),
      _glowTexture(std::move(glowTexture)), _glowTextureAdditionalScaleFactor(glowScale),
      _glowTextureAlphaMultiplicationFactor(glowAlpha), _parentWhichContainsThisButton(parent),
      _soundToPlayOnButtonClick(std::move(sound)), calls(std::move(libraryCalls))
{
}

float GridButtonWidget::GridImageScale(float hostScale, int defaultWidth, int gridWidth)
{
    if (gridWidth <= 0)
        return hostScale;
    // Makes the grid image as wide on screen as the default texture: with a default of 200 and a
    // grid image of 400, a host scale of 1 gives 0.5. A width of zero or less never reaches this
    // division.
    return hostScale * (float(defaultWidth) / float(gridWidth));
}

// Takes at most one step per call: poll a running decode, or ask for a promotion and start one.
// Once a texture is held, no other promotion is asked for. After a failed decode _topPromo stays
// set, so the button remains visible with the default texture while later calls try again.
void GridButtonWidget::recreatePromoGridTextureIfNeeded(framework::QuarloGame& game)
{
    if (pendingGrid) {
        // A decode under way: pick it up once it is done, never wait for it.
        const auto status = pendingGrid->Poll(game.Graphics());
        if (status == platform::PendingImage::Status::Decoding)
            return;
        if (status == platform::PendingImage::Status::Ready) {
            _textureOfCurrentTopPromo = pendingGrid->Texture();
        } else {
            platform::Log::Write("grid button: " + pendingGrid->Error());
            if (calls.InvalidatePromo)
                calls.InvalidatePromo(_topPromo);
        }
        pendingGrid.reset();
        return;
    }
    if (_newTopPromoCheckTimer > 0 || _textureOfCurrentTopPromo)
        return;
    // Set before the query, so an empty answer or a promotion without image bytes also waits a
    // second before the next try.
    _newTopPromoCheckTimer = TIME_BETWEEN_NEW_TOP_PROMO_CHECKS_SECONDS;
    auto top = calls.GetTopPromoResult ? calls.GetTopPromoResult() : nullptr;
    if (!top)
        return;
    _topPromo = top;
    if (!top->gridImageBytes.empty())
        pendingGrid = platform::PendingImage::Start(top->gridImageBytes, "grid " + top->id.value_or("NULL"),
                                                    platform::WorkerPool::Shared());
}

void GridButtonWidget::Draw(framework::QuarloGame& game, framework::QuarloSpriteBatch& batch,
                            const platform::GameTime&, Vector2 position, float scale)
{
    _position = position;
    _scale = scale;
    recreatePromoGridTextureIfNeeded(game);
    _shown = _topPromo || (calls.CanOpenCollection && calls.CanOpenCollection());
    if (!_shown) {
        _wasParentClickableLastFrame = false;
        return;
    }
    if (_glowAnimator.Alpha > 0) {
        if (auto* glow = framework::AssetHelper::GetTexture(_glowTexture)) {
            // The clamp keeps the colour bytes in range: an Alpha of 0.5 with a factor of 0.8
            // gives 0.4, hence 102. With premultiplied blending, the zero alpha below adds the
            // glow to what lies behind it.
            const float a = std::clamp(_glowAnimator.Alpha * _glowTextureAlphaMultiplicationFactor, 0.0f, 1.0f);
            const int v = int(std::lround(a * 255.0f));
            batch.Draw(*glow, _position, std::nullopt, Color(v, v, v, 0), 0,
                       Vector2(float(glow->Width()) / 2, float(glow->Height()) / 2),
                       _scale * _glowTextureAdditionalScaleFactor, platform::SpriteEffects::None, 0);
        }
    }
    auto* d = framework::AssetHelper::GetTexture(_defaultTextureIfNoneLoaded);
    // The grid image needs the default texture too, since that one's width sets its scale.
    if (_textureOfCurrentTopPromo && d) {
        const auto& g = *_textureOfCurrentTopPromo;
        batch.Draw(g, _position, std::nullopt, _buttonColor, 0, Vector2(float(g.Width()) / 2, float(g.Height()) / 2),
                   GridImageScale(_scale, d->Width(), g.Width()), platform::SpriteEffects::None, 0);
    } else if (d) {
        batch.Draw(*d, _position, std::nullopt, _buttonColor, 0, Vector2(float(d->Width()) / 2, float(d->Height()) / 2),
                   _scale, platform::SpriteEffects::None, 0);
    }
    // Remembered for the next Update, so a click made while a child was open at the last draw does
    // not also press this button.
    _wasParentClickableLastFrame = _parentWhichContainsThisButton.ActiveChild == nullptr;
}

void GridButtonWidget::Update(framework::QuarloGame& game, const platform::GameTime& gameTime)
{
    if (_scale <= 0)
        return;
    _glowAnimator.Update(game, gameTime);
    _newTopPromoCheckTimer -= float(gameTime.ElapsedGameTime.TotalSeconds());
    _buttonColor = _buttonDefaultColor;
    auto* d = framework::AssetHelper::GetTexture(_defaultTextureIfNoneLoaded);
    if (!d || !_shown)
        return;
    // Hit tests use the default texture's size even while the grid image is shown; GridImageScale
    // gives both the same width.
    if (AdCrossPromoDialogBase::IsPositionOnTexture(_parentWhichContainsThisButton.GetTrueMouseVector(), *d,
                                                    _position, _scale))
        _buttonColor = _buttonHighlightedColor;
    if (!_wasParentClickableLastFrame ||
        !AdCrossPromoDialogBase::HasClickOnTextureHappened(_parentWhichContainsThisButton, *d, _position, _scale))
        return;
    if (_soundToPlayOnButtonClick)
        game.SoundsEngine().PlaySoundEffect(*_soundToPlayOnButtonClick);
    _buttonColor = _buttonHighlightedColor;
    // _topPromo may be null here, when the button is shown only because the collection page can be
    // opened.
    _promoDialogToOpenOnClick.ShowDialog(_topPromo);
    auto named = calls.GetTopPromoResult ? calls.GetTopPromoResult() : nullptr;
    framework::services::QuarloAnalytics::Instance().GridPromos.SmallGridButtonClick(
        named ? named->marketId.value_or("None") : "None", named ? named->id.value_or("NULL") : "NULL");
}

} // namespace promo::ads
