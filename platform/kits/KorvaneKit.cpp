/*
 * Keeps the list of status subscribers that every ad kit shares, holds the one kit in use behind a
 * lock, and implements two kits. The null kit posts its reports to the UI queue, so they arrive
 * after the call that caused them. The scripted kit records each call and raises events before the
 * call returns, on the caller's thread. Callers reach a kit through Korvane::GetInstance,
 * subscribe for its status, initialise it, then create banners and set them up.
 */
#include "platform/kits/KorvaneKit.h"

#include "platform/host/UiDispatcher.h"

namespace platform {

std::atomic<bool> KorvaneBannerControl::DEBUG_FORCE_DISABLE_MINIMIZE_CHECK{false};

int KorvaneKit::SubscribeStatus(std::function<void(const KorvaneStatus&)> handler)
{
    // Ids only count up and are not handed out again, so a late or repeated UnsubscribeStatus
    // cannot remove somebody else's handler.
    std::lock_guard lock(statusLock);
    int id = nextId++;
    statusHandlers.emplace_back(id, std::move(handler));
    return id;
}

void KorvaneKit::UnsubscribeStatus(int id)
{
    std::lock_guard lock(statusLock);
    std::erase_if(statusHandlers, [id](const auto& h) { return h.first == id; });
}

int KorvaneKit::StatusSubscriberCount() const
{
    std::lock_guard lock(statusLock);
    return static_cast<int>(statusHandlers.size());
}

void KorvaneKit::RaiseStatus(const KorvaneStatus& status)
{
    // The handlers run from a copy with the lock released, because statusLock is not recursive and
    // a handler may itself subscribe or unsubscribe. The price is that a handler removed during a
    // raise can still be called once more from the copy.
    decltype(statusHandlers) copy;
    {
        std::lock_guard lock(statusLock);
        copy = statusHandlers;
    }
    for (auto& h : copy)
        h.second(status);
}

namespace {

// Guards the slot, including its first construction; take it before calling InstanceSlot.
std::mutex instanceLock;
// Never destroyed: a banner's diagnostic text, itself let go during static
// destruction, gives its status subscription back to the kit then.
std::shared_ptr<KorvaneKit>& InstanceSlot()
{
    static auto* kit = new std::shared_ptr<KorvaneKit>(std::make_shared<NullKorvaneKit>());
    return *kit;
}

// The null kit's banner: shows nothing, and each set-up ends in no-fill.
class NullBanner : public KorvaneBannerControl, public std::enable_shared_from_this<NullBanner> {
public:
    void SetupAd(const std::string& placementId, int width, int height, bool) override
    {
        // The queued task holds the banner weakly, so one released before the queue reaches it
        // raises nothing.
        std::weak_ptr<NullBanner> weak = weak_from_this();
        UiDispatcher::Main().RunAsync([weak, placementId, width, height] {
            auto self = weak.lock();
            if (!self)
                return;
            KorvaneEventArg request{placementId, "banner", width, height};
            // The request event comes before the error, and both arguments live on this stack: a
            // handler must copy what it wants to keep.
            self->AdRequestEvent.Raise(&request);
            KorvaneBannerErrorEventArg error;
            error.AdId = placementId;
            error.AdType = "banner";
            error.Width = width;
            error.Height = height;
            error.ErrorCode = NullKorvaneKit::NO_FILL;
            error.ErrorMessage = "no fill: the ad kit is not available on this platform";
            self->AdErrorEvent.Raise(&error);
        });
    }
    int GetAutorefreshIntervalSeconds() const override { return 0; }
};

} // namespace

KorvaneKit& Korvane::GetInstance()
{
    // The lock covers the lookup only. The returned reference does not own the kit, so it must not
    // be kept across a SetInstance that may release it.
    std::lock_guard lock(instanceLock);
    return *InstanceSlot();
}

void Korvane::SetInstance(std::shared_ptr<KorvaneKit> kit)
{
    std::lock_guard lock(instanceLock);
    InstanceSlot() = kit ? std::move(kit) : std::make_shared<NullKorvaneKit>();
}

void NullKorvaneKit::Initialize(const KorvaneInitializationParameters&)
{
    // Set before the report is queued, so a status handler already sees the initialisation as
    // finished.
    initialized = true;
    UiDispatcher::Main().RunAsync([this] { RaiseStatus({true, std::nullopt}); });
}

std::shared_ptr<KorvaneBannerControl> NullKorvaneKit::CreateBannerControl()
{
    return std::make_shared<NullBanner>();
}

void ScriptedKorvaneKit::Banner::SetupAd(const std::string& placementId, int width, int height,
                                         bool bUseAutoRefresh)
{
    // Recorded before the hook runs, inside this same call, so a RaiseError made from OnSetup
    // reports this set-up's placement and size.
    Setups.push_back({placementId, width, height, bUseAutoRefresh});
    if (OnSetup)
        OnSetup(*this);
}

void ScriptedKorvaneKit::Banner::RaiseError(int32_t code, const std::string& message)
{
    KorvaneBannerErrorEventArg error;
    // The error describes the latest set-up: after A at 320x50 and B at 300x250 it carries B, 300
    // and 250. With no set-up yet the id is empty and the size 0x0.
    error.AdId = Setups.empty() ? "" : Setups.back().PlacementId;
    error.AdType = "banner";
    if (!Setups.empty()) {
        error.Width = Setups.back().Width;
        error.Height = Setups.back().Height;
    }
    error.ErrorCode = code;
    error.ErrorMessage = message;
    AdErrorEvent.Raise(&error);
}

void ScriptedKorvaneKit::Banner::RaiseImpression()
{
    KorvaneEventArg arg;
    AdImpressionEvent.Raise(&arg);
}

void ScriptedKorvaneKit::Initialize(const KorvaneInitializationParameters& parameters)
{
    Initializations.push_back(parameters);
    initialized = true;
    RaiseStatus({true, std::nullopt});
}

std::shared_ptr<KorvaneBannerControl> ScriptedKorvaneKit::CreateBannerControl()
{
    auto banner = std::make_shared<Banner>();
    // Copied at creation, so changing the kit's OnSetup later does not affect banners already
    // made.
    banner->OnSetup = OnSetup;
    Banners.push_back(banner);
    return banner;
}

} // namespace platform
