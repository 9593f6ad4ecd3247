/*
 * Requests a Smaato ad, draws it as image, text or rich media, and opens its click address in a
 * layer over the window. Refresh asks for the ad, Apply chooses the form through the visibility
 * flags, and Draw paints it. An image travels from a task through the UI queue to Draw, which
 * makes the texture. Callbacks that may arrive late hold a weak token and test it before touching
 * the control.
 */
#include "promo/ads/SmaatoControl.h"

#include "platform/graphics/GraphicsDevice.h"
#include "platform/net/Launcher.h"
#include "platform/drawing/SpriteBatch.h"
#include "platform/host/UiDispatcher.h"
#include "promo/DrovelTasks.h"
#include "promo/SmaatoLib.h"
#include "promo/ads/DrovelAdControl.h"

namespace promo::ads {

namespace {

constexpr const char* TEXT_FONT = "fonts/segoeui22";

// The right and bottom edges are outside: in a rectangle at 0 with width 300, x = 299.5 is inside
// and x = 300 is not.
bool Inside(platform::Rectangle r, platform::Vector2 p)
{
    return p.X >= r.X && p.Y >= r.Y && p.X < r.Right() && p.Y < r.Bottom();
}

} // namespace

// ---- click-through layer ----

SmaatoWebPopup::SmaatoWebPopup() : webView(std::make_shared<platform::WebView>())
{
    webView->DefaultBackgroundColor = platform::Color(16, 18, 28, 240);
    // The result is ignored, so the progress bar also goes away when the page fails.
    webView->NavigationCompleted.Subscribe([this](bool) { progressVisible = false; });
    // OpenLink is looked up when a link is opened, so a handler assigned after construction still
    // counts.
    webView->OpenLink = [this](const std::string& url) {
        if (OpenLink)
            OpenLink(url);
        else
            platform::Launcher().LaunchUri(url);
    };
}

void SmaatoWebPopup::Navigate(const std::string& url)
{
    navigated = url;
    // Set before Navigate, so a completion raised during that call can still clear it.
    progressVisible = true;
    webView->Navigate(url); // a web address goes to the browser; nothing else opens
}

// Drawing and hit testing both use this rectangle, so the button reacts exactly where it is seen.
platform::Rectangle SmaatoWebPopup::CloseButtonBounds()
{
    return {CloseMargin, CloseMargin, CloseSize, CloseSize};
}

void SmaatoWebPopup::Draw(platform::OverlayCanvas& canvas, platform::SpriteBatch& batch)
{
    platform::Rectangle window = canvas.Bounds();
    webView->Bounds = window;
    webView->Draw(canvas, batch);
    batch.Begin();
    // The top bar: black fading into the menus' blue, at 30 % opacity.
    for (int y = 0; y < BarHeight; ++y) {
        // Runs from 0 on the first row to 1 on the last, so BarHeight must be above 1. On the last
        // row blue is 132 * 0.3, cut to 39, and the alpha is 76 on every row.
        float t = static_cast<float>(y) / (BarHeight - 1);
        auto channel = [&](int to) { return static_cast<uint8_t>(to * t * 0.3f); };
        canvas.FillRectangle(batch, {0, y, window.Width, 1},
                             platform::Color(channel(89), channel(97), channel(132), static_cast<uint8_t>(255 * 0.3f)));
    }
    // A back arrow for the close button.
    platform::Rectangle b = CloseButtonBounds();
    canvas.FillRectangle(batch, b, platform::Color(255, 255, 255, 40));
    const int cy = b.Y + b.Height / 2;
    // Fourteen columns grow from 1 pixel high at the left tip to 27, forming a triangle. It ends
    // at b.X + 28 and the shaft starts at b.X + 24, so they overlap without a gap.
    for (int i = 0; i < 14; ++i)
        canvas.FillRectangle(batch, {b.X + 12 + i, cy - i, 3, 2 * i + 1}, platform::Color::White());
    canvas.FillRectangle(batch, {b.X + 24, cy - 3, 16, 7}, platform::Color::White());
    if (progressVisible) {
        int w = window.Width / 3;
        canvas.FillRectangle(batch, {window.Width / 2 - w / 2, window.Height / 2 - 2, w, 4},
                             platform::Color(120, 190, 255));
    }
    batch.End();
}

// Closing takes a press and a release that are both on the button. Sliding off before letting go,
// or a cancelled touch, clears the press without closing.
void SmaatoWebPopup::OnPointer(const platform::OverlayPointer& pointer)
{
    using platform::TouchLocationState;
    if (pointer.State == TouchLocationState::Pressed)
        closePressed = Inside(CloseButtonBounds(), pointer.Position);
    else if (pointer.State == TouchLocationState::Released && closePressed) {
        // Cleared before Closed is raised, because a subscriber may let go of this layer.
        closePressed = false;
        if (!pointer.Cancelled && Inside(CloseButtonBounds(), pointer.Position))
            Closed.Raise();
    }
}

// ---- the banner ----

SmaatoControl::SmaatoControl() = default;

// Formats without a case of their own, such as Web300x600, get 300x250.
platform::Point SmaatoControl::RichMediaSize(promo::DrovelAdType type)
{
    switch (type) {
    case promo::DrovelAdType::Web160x600: return {160, 600};
    case promo::DrovelAdType::Web728x90: return {728, 90};
    default: return {300, 250};
    }
}

// The ad on show stays until the answer reaches Apply. The answer may come after the control is
// destroyed, hence the token.
void SmaatoControl::Refresh()
{
    std::weak_ptr<int> token = alive;
    SmaatoLib::RequestAdData(AdSpaceID, PublisherID, DrovelAdType, [this, token](const SmaatoAdData& data) {
        if (!token.expired())
            Apply(data);
    });
}

void SmaatoControl::ReportError(const std::string& code)
{
    if (!OnAdError.Empty())
        OnAdError.Raise(code);
}

// The answer is stored whatever its type, because OnPointer and ShowWebPopup read its type and
// address later. Each form that is shown sets its own flag and clears the other two, so at most
// one is visible.
void SmaatoControl::Apply(const SmaatoAdData& data)
{
    adData = data;
    switch (data.ResponseType) {
    case SmaatoAdResponseType::Error:
        ReportError(data.ErrorMessage); // what was shown stays
        return;
    case SmaatoAdResponseType::Image:
        if (platform::Launcher::RefusalReason(data.ImageLinkUrl))
            return; // no web address: the control keeps what it showed
        // This only starts the load. Until the new picture arrives, Draw uses the texture it
        // already has, or paints no image if there is none.
        LoadImage(data.ImageLinkUrl);
        imageVisible = true;
        textVisible = richVisible = false;
        return;
    case SmaatoAdResponseType::Text:
        text = data.AdText;
        textVisible = true;
        imageVisible = richVisible = false;
        return;
    case SmaatoAdResponseType::RichMedia: {
        if (!richMediaAdView)
            richMediaAdView = std::make_shared<platform::WebView>();
        platform::Point size = RichMediaSize(DrovelAdType);
        richMediaAdView->Bounds = {Bounds.X, Bounds.Y, size.X, size.Y};
        // Laid out in the view's HTML subset; its scripts never run.
        richMediaAdView->NavigateToString("<html><body style=\"margin: 0;\">" + data.RichMediaData + "</body></html>");
        richVisible = true;
        textVisible = imageVisible = false;
        return;
    }
    }
}

void SmaatoControl::LoadImage(const std::string& url)
{
    // Numbers each load so that a late one cannot replace a newer one: if load 1 finishes after
    // load 2, its 1 no longer equals the counter's 2 and its picture is dropped.
    int generation = ++imageGeneration;
    std::weak_ptr<int> token = alive;
    DrovelTasks::Run("Smaato image", [this, token, url, generation] {
        auto bytes = DrovelAdControl::Environment().FetchImage(url);
        std::shared_ptr<platform::DecodedImage> image;
        if (bytes) {
            try {
                image = std::make_shared<platform::DecodedImage>(platform::DecodeImage(*bytes));
            } catch (const std::exception&) {
                image = nullptr; // an undecodable image shows nothing new
            }
        }
        platform::UiDispatcher::Main().RunAsync([this, token, image, generation] {
            // The token must be tested first, since imageGeneration is itself read through this.
            if (!token.expired() && image && generation == imageGeneration) {
                // Only the pixels are handed over here; the texture is made in Draw, which has the
                // device.
                pendingImage = image;
                imageTexture.reset();
            }
        });
    });
}

// Reuses one layer across presses and loads the page again only when the address differs. Raising
// IsEngagedChanged at the end is what SmaatoBannerSource counts as a click.
void SmaatoControl::ShowWebPopup()
{
    if (!adData)
        return;
    if (!webPopup) {
        webPopup = std::make_shared<SmaatoWebPopup>();
        webPopup->OpenLink = OpenLink;
        std::weak_ptr<int> token = alive;
        webPopup->Closed.Subscribe([this, token] {
            if (token.expired() || !webPopup)
                return;
            // With a canvas known, the layer is only taken off and kept, page included, for the
            // next press.
            if (canvas)
                canvas->Remove(webPopup.get());
            // A control that has left the screen builds a new layer next time.
            if (!canvas)
                webPopup.reset();
        });
    }
    // A newer ad with another address navigates again.
    if (webPopup->NavigatedUrl() != adData->ClickUrl)
        webPopup->Navigate(adData->ClickUrl);
    // The layer may still be up from an earlier press, and must not be added twice.
    if (canvas && !canvas->Contains(webPopup.get()))
        canvas->Add(webPopup);
    IsEngagedChanged.Raise();
}

bool SmaatoControl::HitTest(platform::Vector2 position) const
{
    return Visible && Inside(Bounds, position);
}

void SmaatoControl::Draw(platform::OverlayCanvas& target, platform::SpriteBatch& batch)
{
    // Remembered so that a later press can put the click layer on the same canvas.
    canvas = &target;
    if (richVisible && richMediaAdView) {
        platform::Point size = RichMediaSize(DrovelAdType);
        // Set again on each draw, so the view follows the control when it moves.
        richMediaAdView->Bounds = {Bounds.X, Bounds.Y, size.X, size.Y};
        richMediaAdView->Draw(target, batch);
        return;
    }
    if (pendingImage) {
        try {
            imageTexture = target.Device().CreateTexture(pendingImage->Width, pendingImage->Height,
                                                         pendingImage->Pixels, "smaato/image");
        } catch (const std::exception&) {
            imageTexture.reset();
        }
        // Dropped whether or not the texture could be made, so a failing picture is not tried
        // again every frame.
        pendingImage.reset();
    }
    batch.Begin();
    if (textVisible) {
        target.FillRectangle(batch, Bounds, platform::Color::Black());
        if (auto* fonts = target.Text()) {
            platform::Vector2 size = fonts->Measure(TEXT_FONT, text);
            // Shrinks text that is too wide and never enlarges it. In a 300 wide control the limit
            // is 292, so text 584 wide gets scale 0.5 and starts 4 pixels from the left edge. The
            // test for a width above 0 keeps the division valid.
            float scale = size.X > Bounds.Width - 8 && size.X > 0 ? (Bounds.Width - 8) / size.X : 1.0f;
            platform::Vector2 at(Bounds.X + (Bounds.Width - size.X * scale) / 2,
                                 Bounds.Y + (Bounds.Height - size.Y * scale) / 2);
            fonts->Draw(batch, TEXT_FONT, text, at, platform::Color::White(), scale);
        }
    } else if (imageVisible && imageTexture) {
        batch.Draw(*imageTexture, Bounds, std::nullopt, platform::Color::White());
    }
    batch.End();
}

// Acts on the press itself, without waiting for the release as the close button does.
void SmaatoControl::OnPointer(const platform::OverlayPointer& pointer)
{
    if (pointer.State != platform::TouchLocationState::Pressed || !adData)
        return;
    // Rich media handles its own presses inside its view.
    if (adData->ResponseType != SmaatoAdResponseType::Image && adData->ResponseType != SmaatoAdResponseType::Text)
        return;
    // An answer can be stored with nothing on show: if the first one is an image whose address is
    // refused, both flags are still false and the press is ignored.
    if (!textVisible && !imageVisible)
        return;
    // Text and image both fill the control, so its bounds are the hit area.
    if (Inside(Bounds, pointer.Position))
        ShowWebPopup();
}

} // namespace promo::ads
