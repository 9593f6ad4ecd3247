#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/Event.h"
#include "platform/controls/OverlayCanvas.h"

namespace platform {

// The outside ad kit the game may show banners of. It has no build for this
// platform, so the kit is an interface: the null kit the game runs with, and
// a scripted kit for tests.

struct KorvaneEventArg {
    std::string AdId;
    std::string AdType;
    int Width = 0;
    int Height = 0;
};

struct KorvaneBannerErrorEventArg : KorvaneEventArg {
    int32_t ErrorCode = 0;
    std::string ErrorMessage;
};

struct KorvaneSDKErrorEventArg {
    int32_t ErrorCode = 0;
    std::string ErrorMessage;
};

struct KorvaneStatus {
    bool IsInitialized = false;
    std::optional<KorvaneSDKErrorEventArg> Error;
};

struct KorvanePellomarInitializationParameters {
    std::string PrivacySettingsDigitalPropertiesUrl;
    std::string PrivacySettingsLogoUrl;
    std::string PrivacySettingsPublisherCountryCode;
};

struct KorvaneInitializationParameters {
    std::string AppKey;
    std::string OptionalPublisherSharedFolderName;
    KorvanePellomarInitializationParameters PellomarInitializationParameters;
};

// The kit's banner: a control on the banner control's canvas. UI thread;
// its events are raised on the UI thread.
class KorvaneBannerControl : public OverlayControl {
public:
    // While set, the kit treats the window as focused (and so does the banner control).
    static std::atomic<bool> DEBUG_FORCE_DISABLE_MINIMIZE_CHECK;

    double Left = 0;
    double Top = 0;

    virtual void SetupAd(const std::string& placementId, int width, int height, bool bUseAutoRefresh) = 0;
    virtual int GetAutorefreshIntervalSeconds() const = 0;

    Event<const KorvaneEventArg*> AdRequestEvent;
    Event<const KorvaneEventArg*> AdImpressionEvent;
    Event<const KorvaneEventArg*> AdClickedEvent;
    // The argument may be none.
    Event<const KorvaneBannerErrorEventArg*> AdErrorEvent;

    bool HitTest(Vector2) const override { return false; }
    void Draw(OverlayCanvas&, SpriteBatch&) override {}
};

// The kit's singleton. Status handlers are kept under a lock (any thread
// subscribes); they run on the UI thread.
class KorvaneKit {
public:
    virtual ~KorvaneKit() = default;

    virtual void Initialize(const KorvaneInitializationParameters& parameters) = 0;
    virtual bool HasInitializationFinishedSuccessfully() const = 0;
    virtual std::string Version() const = 0;
    // UI thread.
    virtual std::shared_ptr<KorvaneBannerControl> CreateBannerControl() = 0;

    int SubscribeStatus(std::function<void(const KorvaneStatus&)> handler);
    void UnsubscribeStatus(int id);
    int StatusSubscriberCount() const;
    void RaiseStatus(const KorvaneStatus& status);

private:
    mutable std::mutex statusLock;
    std::vector<std::pair<int, std::function<void(const KorvaneStatus&)>>> statusHandlers;
    int nextId = 1;
};

class Korvane {
public:
    // The null kit unless one was installed.
    static KorvaneKit& GetInstance();
    // None puts the null kit back (tests).
    static void SetInstance(std::shared_ptr<KorvaneKit> kit);
};

// Initialises, reports its status, and answers every banner with a no-fill
// error; each report goes through the UI queue.
class NullKorvaneKit : public KorvaneKit {
public:
    static constexpr int32_t NO_FILL = 204;

    void Initialize(const KorvaneInitializationParameters& parameters) override;
    bool HasInitializationFinishedSuccessfully() const override { return initialized; }
    std::string Version() const override { return "0.0.0-null"; }
    std::shared_ptr<KorvaneBannerControl> CreateBannerControl() override;

private:
    std::atomic<bool> initialized{false};
};

// A kit for tests: it keeps every banner it made and every SetupAd call, and
// raises events only when the test says so (on the calling thread).
class ScriptedKorvaneKit : public KorvaneKit {
public:
    class Banner : public KorvaneBannerControl {
    public:
        struct Setup {
            std::string PlacementId;
            int Width = 0;
            int Height = 0;
            bool AutoRefresh = false;
        };
        std::vector<Setup> Setups;
        // Raised after SetupAd returns, when set (say, an error at once).
        std::function<void(Banner&)> OnSetup;

        void SetupAd(const std::string& placementId, int width, int height, bool bUseAutoRefresh) override;
        int GetAutorefreshIntervalSeconds() const override { return 0; }
        void RaiseError(int32_t code, const std::string& message);
        void RaiseImpression();
    };

    void Initialize(const KorvaneInitializationParameters& parameters) override;
    bool HasInitializationFinishedSuccessfully() const override { return initialized; }
    std::string Version() const override { return "scripted"; }
    std::shared_ptr<KorvaneBannerControl> CreateBannerControl() override;

    std::vector<KorvaneInitializationParameters> Initializations;
    std::vector<std::shared_ptr<Banner>> Banners;
    // Given to every new banner.
    std::function<void(Banner&)> OnSetup;

private:
    bool initialized = false;
};

} // namespace platform
