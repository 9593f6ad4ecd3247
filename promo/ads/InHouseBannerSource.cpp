/*
 * Shows an image banner as two cross-fading layers on the control's canvas and handles taps on it.
 * Show and Hide only post work; the layers, storyboards and subscriptions are touched in the
 * posted UI steps. An image travels from a worker fetch through a decode to PollImage_UIThread,
 * which puts it on the layers if it is still wanted. bitmapGeneration decides that: each new load,
 * Hide and Forget_UIThread raises it, which makes earlier loads stale.
 */
#include "promo/ads/InHouseBannerSource.h"

#include "platform/host/Cursor.h"
#include "platform/images/ImageDecode.h"
#include "platform/net/Launcher.h"
#include "platform/system/Log.h"
#include "platform/system/WorkerPool.h"
#include "promo/DrovelLib.h"
#include "promo/DrovelLinks.h"
#include "promo/ads/DrovelAdControl.h"
#include "promo/ads/DrovelBannerDebugText.h"

namespace promo::ads {

namespace {

using Provider = DrovelImpressionReporting::Provider;

} // namespace

void InHouseBannerSource::Show(const std::shared_ptr<::ads::AdProvider>&)
{
    auto data = control.CurrentAdData();
    if (!data)
        return;
    if (data->ResponseType == promo::ResponseType::StandardWPBanner ||
        data->ResponseType == promo::ResponseType::FallbackToStandardWPBanner) {
        DrovelAdControl::GetPerBannerAdProviderInstanceData(control)->DebugText->SetDebugProviderText(
            "Drovel");
        // The answer is captured, so the posted step shows this one even if the control has
        // received another by then.
        control.PostToUi("in-house banner", [this, data] { Show_UIThread(data); });
        return;
    }
    // Other answer types hold no banner for this source, so the control is told to go on to its
    // next ad.
    DrovelAdControl::Report(Provider::Drovel, false, false, true, false);
    control.ShowNextAdWithRecursionBreak(data, false, 50);
}

void InHouseBannerSource::Hide()
{
    control.PostToUi("hide in-house banner", [this] { Hide_UIThread(); });
}

std::shared_ptr<platform::OverlayStoryboard> InHouseBannerSource::Storyboard(const std::string& key) const
{
    if (key == "topStory")
        return topStory;
    if (key == "bottomStory")
        return bottomStory;
    return nullptr;
}

void InHouseBannerSource::Clicked(const platform::OverlayControl* child)
{
    // The list holds copies of the pointers, so a layer outlives its own Clicked event even if a
    // handler leads to Hide_UIThread and resets the members.
    for (auto& layer : {topControl, bottomControl})
        if (layer && layer.get() == child)
            layer->Clicked.Raise();
}

// Unlike Hide_UIThread, this neither removes the layers from the canvas nor touches the cursor.
// The storyboard objects stay, so their Completed handlers are not subscribed a second time at the
// next show.
void InHouseBannerSource::Forget_UIThread()
{
    if (topStory)
        topStory->Stop();
    if (bottomStory)
        bottomStory->Stop();
    topControl.reset();
    bottomControl.reset();
    ++bitmapGeneration; // an image still loading is dropped
}

void InHouseBannerSource::EnsureStoryboards_UIThread()
{
    // Both storyboards are made together, so testing one is enough.
    if (topStory)
        return;
    topStory = std::make_shared<platform::OverlayStoryboard>();
    bottomStory = std::make_shared<platform::OverlayStoryboard>();
    // Each storyboard starts the other when it completes, which keeps the cross-fade going. The
    // chain ends when the control has no canvas.
    topStory->Completed.Subscribe(control.WhileAlive("storyboard", [this] {
        if (control.Canvas() && bottomStory)
            bottomStory->Begin(*control.Canvas());
    }));
    bottomStory->Completed.Subscribe(control.WhileAlive("storyboard", [this] {
        if (control.Canvas() && topStory)
            topStory->Begin(*control.Canvas());
    }));
}

void InHouseBannerSource::Show_UIThread(const std::shared_ptr<promo::AdData>& data)
{
    auto* canvas = control.Canvas();
    if (!canvas)
        return;
    // Layers kept from an earlier answer go on showing their old texture until the new one is
    // decoded.
    LoadImage_UIThread(data);

    EnsureStoryboards_UIThread();
    if (!topControl || !bottomControl) {
        // Example: a 300 by 50 frame in a control 600 wide gives a scale of 2. The lower layer
        // clips the image from y = 50 and is moved up by 100, so that both frames appear in the
        // same place.
        const platform::Rectangle frame = DrovelAdControl::GetAdBounds(control.DrovelAdType);
        const auto s = static_cast<float>(control.Width / frame.Width);
        topControl = std::make_shared<platform::OverlayImage>();
        topControl->Name = "TopControl";
        topControl->SourceClip = frame;
        topControl->RenderScale = {s, s};
        bottomControl = std::make_shared<platform::OverlayImage>();
        bottomControl->Name = "BottomControl";
        bottomControl->SourceClip = platform::Rectangle{0, frame.Height, frame.Width, frame.Height};
        bottomControl->RenderScale = {s, s};
        bottomControl->RenderTranslate = {0, -(static_cast<float>(frame.Height) * s)};
        bottomControl->Opacity = 0;
        control.AddMainCanvasChild(bottomControl);
        control.AddMainCanvasChild(topControl);
        // The old numbers belonged to layers that are gone; used on the new ones, they could
        // remove the wrong handler.
        tappedSubscriptions = {};
    }
    // One Tapped handler per layer however many answers arrive.
    if (tappedSubscriptions.first)
        topControl->Clicked.Unsubscribe(tappedSubscriptions.first);
    if (tappedSubscriptions.second)
        bottomControl->Clicked.Unsubscribe(tappedSubscriptions.second);
    auto tapped = control.WhileAlive("tap", [this] { Tapped(); });
    tappedSubscriptions.second = bottomControl->Clicked.Subscribe(tapped);
    tappedSubscriptions.first = topControl->Clicked.Subscribe(tapped);
    if (control.IsPointerOver())
        platform::SetSystemCursor(platform::SystemCursor::Hand);

    const platform::TimeSpan begin = platform::TimeSpan::FromSeconds(4.5);
    const platform::TimeSpan duration = platform::TimeSpan::FromSeconds(0.5);
    // Each storyboard holds its picture for 4.5 seconds and fades for 0.5, so a full round through
    // both frames takes ten seconds.
    topStory->Children = {{topControl, 1.0f, 0.0f, begin, duration},
                          {bottomControl, 0.0f, 1.0f, begin, duration}};
    bottomStory->Children = {{bottomControl, 1.0f, 0.0f, begin, duration},
                             {topControl, 0.0f, 1.0f, begin, duration}};
    // A new answer starts from the upper frame; the other storyboard must not fight it.
    bottomStory->Stop();
    // A storyboard stopped in mid-fade may leave partial opacities, so both are set afresh.
    topControl->Opacity = 1;
    bottomControl->Opacity = 0;
    topStory->Begin(*canvas);
    // Reported as soon as the layers are set up; the image may still be loading.
    DrovelAdControl::Report(Provider::Drovel, true, true, false, false);
    if (control.BannerLoadedFunction)
        control.BannerLoadedFunction();
}

void InHouseBannerSource::LoadImage_UIThread(const std::shared_ptr<promo::AdData>& data)
{
    // If a second answer arrives while the first image loads, the first carries 1, the member is
    // 2, and the first is dropped at its next poll.
    const uint64_t generation = ++bitmapGeneration;
    // The download must not keep the control alive; only its delivery needs it.
    auto deliver = control.WhileAlive(
        "image texture", [this, generation](const std::shared_ptr<platform::PendingImage>& pending) {
            PollImage_UIThread(pending, generation);
        });
    // The worker gets copies of the environment and the address, so it never reaches into this
    // object.
    const auto environment = DrovelAdControl::Environment();
    environment.RunOnWorker([url = data->ImageUrl.value_or(""), deliver, environment] {
        platform::Guarded("banner control", "image", [&] {
            auto bytes = environment.FetchImage(url);
            // Without bytes nothing is delivered, and the layers keep the texture they had.
            if (!bytes)
                return;
            auto pending = platform::PendingImage::Start(std::move(*bytes), "drovel/banner",
                                                         platform::WorkerPool::Shared());
            environment.PostToUi([deliver, pending] { deliver(pending); });
        });
    });
}

void InHouseBannerSource::PollImage_UIThread(const std::shared_ptr<platform::PendingImage>& pending,
                                             uint64_t generation)
{
    auto* canvas = control.Canvas();
    // Returning here also ends the polling, since only the Decoding case posts another look.
    if (!canvas || generation != bitmapGeneration)
        return;
    switch (pending->Poll(canvas->Device())) {
    case platform::PendingImage::Status::Decoding:
        // Looked at again after the next frame.
        control.PostToUi("image texture",
                         [this, pending, generation] { PollImage_UIThread(pending, generation); });
        return;
    case platform::PendingImage::Status::Ready:
        // Both layers share one texture; each one's SourceClip picks its frame.
        if (topControl)
            topControl->Texture = pending->Texture();
        if (bottomControl)
            bottomControl->Texture = pending->Texture();
        return;
    case platform::PendingImage::Status::Failed:
        platform::Log::Write("banner control: image: " + pending->Error());
        return;
    }
}

// With a market id the click address is only pinged and the store page opens; without one the
// click address itself opens. An empty market id counts as none. The answer is read at the time of
// the tap, and IsEngagedChanged is raised even if no link could be opened.
void InHouseBannerSource::Tapped()
{
    DrovelAdControl::Report(Provider::Drovel, false, false, false, true);
    if (DrovelLib::IsDebugModeEnabled())
        platform::Guarded("banner control", "set-up check",
                          [] { DrovelLib::AssertThatDrovelWasFullySetup(); });
    auto data = control.CurrentAdData();
    const std::string clickUrl = data && data->ClickUrl ? *data->ClickUrl : "";
    const auto environment = DrovelAdControl::Environment();
    if (data && data->MarketId && !data->MarketId->empty()) {
        // An address the launcher refuses is not pinged either, but the store page is still tried.
        if (!clickUrl.empty() && !platform::Launcher::RefusalReason(clickUrl))
            environment.Ping(clickUrl);
        std::string why;
        if (auto page = promo::DrovelLinks::StoreProductPage(*data->MarketId, &why))
            environment.LaunchUri(*page);
        else
            platform::Log::Write("banner control: link not opened: " + why);
    } else if (clickUrl.empty()) {
        platform::Log::Write("banner control: the banner has no click address");
    } else if (auto reason = platform::Launcher::RefusalReason(clickUrl)) {
        platform::Log::Write("banner control: click address not opened: " + *reason);
    } else {
        environment.LaunchUri(clickUrl);
    }
    control.IsEngagedChanged.Raise();
}

void InHouseBannerSource::Hide_UIThread()
{
    // Read before the layers are reset, because the cursor step at the end depends on it.
    const bool hadLayers = HasLayers();
    if (topControl) {
        topControl->Clicked.Unsubscribe(tappedSubscriptions.first);
        control.RemoveMainCanvasChild(topControl.get());
        topControl.reset();
    }
    if (bottomControl) {
        bottomControl->Clicked.Unsubscribe(tappedSubscriptions.second);
        control.RemoveMainCanvasChild(bottomControl.get());
        bottomControl.reset();
    }
    tappedSubscriptions = {};
    // Makes an image still being fetched or decoded stale, so it cannot reach layers created by a
    // later show.
    ++bitmapGeneration;
    if (topStory)
        topStory->Stop();
    if (bottomStory)
        bottomStory->Stop();
    // The arrow returns only if this source had layers, as it sets the hand only when showing
    // them.
    if (hadLayers && control.IsPointerOver())
        platform::SetSystemCursor(platform::SystemCursor::Arrow);
}

} // namespace promo::ads
