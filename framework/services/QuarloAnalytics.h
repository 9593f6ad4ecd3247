/*
 * Declares an analytics facade that separates what the application reports from how a back end
 * sends it. Callers use the public family members, such as Screen or Custom, and these pass their
 * values through the protected Queue and QueueScreen into message objects. The enqueuer keeps the
 * messages until OnAnalyticsInitialized has been called, then calls Execute on each, which leads
 * back to the virtual functions a derived class supplies. Families and enqueuer hold references to
 * the facade that contains them, so it has to stay at one address for its whole life.
 */
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class DrawableGameComponent;
}

namespace framework::services {

// Declared ahead because the messages and the enqueuer refer to the facade before its definition,
// while the facade holds the enqueuer by value.
class QuarloAnalytics;

// One queued happening, delivered to the facade's back end.
class AnalyticsMessageBase {
public:
    // Messages are owned and destroyed through pointers to this base, which requires a virtual
    // destructor.
    virtual ~AnalyticsMessageBase() = default;
    // May throw: the enqueuer catches the exception and goes on with the next message.
    virtual void Execute(QuarloAnalytics& backEnd) = 0;
};

// Category, action, label (each optional) and an optional number.
class AnalyticsMessageSimple : public AnalyticsMessageBase {
public:
    AnalyticsMessageSimple(std::optional<std::string> param1, std::optional<std::string> param2,
                           std::optional<std::string> param3, std::optional<int32_t> numeric);
    void Execute(QuarloAnalytics& backEnd) override;

private:
    // Absent and empty are different here: an empty string is still delivered, an absent one
    // changes which overload is called.
    std::optional<std::string> _param1, _param2, _param3;
    std::optional<int32_t> _numeric;
};

// A screen view, kept apart from the simple message because it goes to LogEventScreenView and not
// to a LogEvent overload.
class AnalyticsMessageScreen : public AnalyticsMessageBase {
public:
    explicit AnalyticsMessageScreen(std::string screenName);
    void Execute(QuarloAnalytics& backEnd) override;

private:
    // An own copy, since the message may wait long after the caller's string is gone.
    std::string _screenName;
};

// Holds messages until the back end reports ready; then delivers them in order,
// outside the lock so a back end may queue again without deadlocking.
class QuarloAnalyticsMessageEnqueuer {
public:
    // The largest number of messages that may remain after an add; one more empties the queue
    // instead of dropping just the oldest.
    static constexpr size_t MAX_WAITING = 100;

    explicit QuarloAnalyticsMessageEnqueuer(QuarloAnalytics& backEnd);
    // Takes ownership of the message. May be called from several threads, and delivery then runs
    // on the calling thread.
    void AddNewAnalyticsMessageAndTryExecuting(std::unique_ptr<AnalyticsMessageBase> message);
    // One-way: there is no call that makes the enqueuer hold messages again.
    void MarkInitialized();
    size_t WaitingCount() const;

private:
    // Both helpers take _lock themselves, so neither may be called while it is held.
    void TryExecutingEnqueuedMessages();
    void ForceClearMessageQueueIfToManyEnququedMessages();

    QuarloAnalytics& backEnd;
    // Guards the message list and the ready flag. It is mutable so that the const WaitingCount can
    // lock it.
    mutable std::mutex _lock;
    std::vector<std::unique_ptr<AnalyticsMessageBase>> _enquedMessages;
    bool _wasAnalyticsInitialized = false;
};

// The analytics facade: event families that turn happenings into queued
// messages for an abstract back end.
class QuarloAnalytics {
public:
    using Component = platform::DrawableGameComponent;

    // Reports screens as they become visible; a screen that is hidden produces no message.
    class ScreenEvents {
    public:
        explicit ScreenEvents(QuarloAnalytics& owner) : owner(owner) {}
        // Written by LogScreenChangeEvent and read by the dialog family both when a dialog opens
        // and when it closes.
        std::string LastVisibleScreen = "None";
        void OnScreenVisibilityChanged(const Component& screen, const std::string& niceScreenName);
        void LogScreenChangeEvent(const std::string& niceScreenName);

    private:
        QuarloAnalytics& owner;
    };
    // Reports dialogs, and on closing the screen beneath them. It relies on the Screen family of
    // the same owner for the current screen.
    class DialogEvents {
    public:
        explicit DialogEvents(QuarloAnalytics& owner) : owner(owner) {}
        // The initial value differs from the "None" of LastVisibleScreen on purpose of the
        // comparison made on closing: a hide reported before any dialog or screen was shown finds
        // no match and queues nothing.
        std::string LastVisibleScreenActiveWhenDialogShown = "NoneDialog";
        void OnDialogVisibilityChanged(const Component& dialog, const std::string& niceScreenName);

    private:
        QuarloAnalytics& owner;
    };
    class AppCoreEvents {
    public:
        explicit AppCoreEvents(QuarloAnalytics& owner) : owner(owner) {}
        void OnActivated();
        void OnDeactivated();

    private:
        QuarloAnalytics& owner;
    };
    class CrossPromotionPopupsEvents {
    public:
        explicit CrossPromotionPopupsEvents(QuarloAnalytics& owner) : owner(owner) {}
        void Impressions(const std::string& appMarketedInPopup, const std::string& popupId);
        void Click(const std::string& appMarketedInPopup, const std::string& popupId);

    private:
        QuarloAnalytics& owner;
    };
    class CrossPromotionGridEvents {
    public:
        // The first value of every message in this family, for the small button and homepage
        // clicks as well as for the large ad.
        static constexpr const char* categoryLargeAd = "CrossPromoGrid";
        explicit CrossPromotionGridEvents(QuarloAnalytics& owner) : owner(owner) {}
        void SmallGridButtonClick(const std::string& appMarketedInAd, const std::string& promoId);
        void LargeAdImpression(const std::string& appMarketedInAd, const std::string& promoId);
        void LargeAdclick(const std::string& appMarketedInAd, const std::string& promoId);
        void ZVQHomepageClick();

    private:
        QuarloAnalytics& owner;
    };
    class DrovelEvents {
    public:
        explicit DrovelEvents(QuarloAnalytics& owner) : owner(owner) {}
        void SessionStarted();
        void MediationLoaded();

    private:
        QuarloAnalytics& owner;
    };
    // Passes the caller's own values on unchanged, one overload for each shape that the back end's
    // LogEvent accepts. ValidateParamName is not called on this path, so a caller that needs the
    // check makes it beforehand.
    class CustomEvents {
    public:
        explicit CustomEvents(QuarloAnalytics& owner) : owner(owner) {}
        void LogCustomEvent(const std::string& category);
        void LogCustomEvent(const std::string& category, const std::string& param2);
        void LogCustomEvent(const std::string& category, const std::string& param2,
                            const std::string& param3);
        void LogCustomEvent(const std::string& category, int32_t numeric);
        void LogCustomEvent(const std::string& category, const std::string& param2, int32_t numeric);
        void LogCustomEvent(const std::string& category, const std::string& param2, const std::string& param3,
                            int32_t numeric);

    private:
        QuarloAnalytics& owner;
    };
    // Reports the review dialog being shown and clicked; the impression depends on the dialog's
    // visibility at the time of the call.
    class ReviewEvents {
    public:
        explicit ReviewEvents(QuarloAnalytics& owner) : owner(owner) {}
        void ReviewGameDialogImpression(const Component& dialog);
        void ReviewGameDialogClicked();

    private:
        QuarloAnalytics& owner;
    };
    // The four ad families and purchases: category, name, description.
    class AdEvents {
    public:
        AdEvents(QuarloAnalytics& owner, const char* category, const char* debugName)
            : owner(owner), category(category), debugName(debugName)
        {
        }

    protected:
        // Protected, so that each ad family exposes it under its own method name with its category
        // already fixed.
        void Log(const std::string& name, const std::string& eventDescription);

    private:
        QuarloAnalytics& owner;
        // Only the pointers are kept, so the text must outlive the object; the derived families
        // pass string literals, which last for the whole program.
        const char* category;
        const char* debugName;
    };
    class VideoAdEvents : public AdEvents {
    public:
        explicit VideoAdEvents(QuarloAnalytics& owner) : AdEvents(owner, "VideoAd", "OnVideoEvent") {}
        void OnVideoEvent(const std::string& videoName, const std::string& eventDescription)
        {
            Log(videoName, eventDescription);
        }
    };
    class InterstitialAdEvents : public AdEvents {
    public:
        explicit InterstitialAdEvents(QuarloAnalytics& owner)
            : AdEvents(owner, "InterstitialAd", "OnInterstitialEvent")
        {
        }
        void OnInterstitialEvent(const std::string& name, const std::string& eventDescription)
        {
            Log(name, eventDescription);
        }
    };
    class BannerAdEvents : public AdEvents {
    public:
        explicit BannerAdEvents(QuarloAnalytics& owner) : AdEvents(owner, "BannerAd", "OnBannerEvent") {}
        void OnBannerEvent(const std::string& bannerName, const std::string& eventDescription)
        {
            Log(bannerName, eventDescription);
        }
    };
    class NativeAdEvents : public AdEvents {
    public:
        explicit NativeAdEvents(QuarloAnalytics& owner) : AdEvents(owner, "NativeAd", "OnNativeEvent") {}
        void OnNativeEvent(const std::string& bannerName, const std::string& eventDescription)
        {
            Log(bannerName, eventDescription);
        }
    };
    class IAPEvents {
    public:
        explicit IAPEvents(QuarloAnalytics& owner) : owner(owner) {}
        void OnIAPConsumed(const std::string& iapName);

    private:
        QuarloAnalytics& owner;
    };

    QuarloAnalytics();
    virtual ~QuarloAnalytics() = default;
    // A copy would carry family members and a queue whose references still point to the original
    // object.
    QuarloAnalytics(const QuarloAnalytics&) = delete;
    QuarloAnalytics& operator=(const QuarloAnalytics&) = delete;

    // The process's one facade, a QuarloAnalyticsUWP, created on first use.
    static QuarloAnalytics& Instance();
    // Where debug lines go; discards them unless replaced (tests capture them).
    static std::function<void(const std::string&)> DebugSink;

    // The families receive *this while the facade is still under construction. That works because
    // their constructors only store the reference; calling a back-end function there would come
    // before the derived class exists.
    ScreenEvents Screen{*this};
    DialogEvents Dialog{*this};
    AppCoreEvents AppCore{*this};
    CrossPromotionPopupsEvents Popups{*this};
    CrossPromotionGridEvents GridPromos{*this};
    DrovelEvents AdDrovel{*this};
    CustomEvents Custom{*this};
    ReviewEvents Review{*this};
    VideoAdEvents VideoAd{*this};
    InterstitialAdEvents InterstitialAd{*this};
    BannerAdEvents BannerAd{*this};
    NativeAdEvents NativeAd{*this};
    IAPEvents IAP{*this};
    // The name last reported by the Screen or Dialog family, empty until the first one. When a
    // dialog closes over its own screen, it returns to that screen's name.
    std::string LastSetScreenOrDialogName;

    // The back end is ready: waiting messages go out with the next one queued.
    void OnAnalyticsInitialized();
    // Bypasses the bookkeeping of the Screen family and only queues the view.
    void LogEventScreenView_DangerousDoNotUse(const std::string& screenName);
    size_t WaitingMessageCount() const;

    // Enables analytics for about percent runs in a hundred; 0 enables none.
    static void SetAnalyticsEnabledBasedOnPercent(int32_t percent);
    // Reads the flag shared by the whole process, not a setting of one facade.
    static bool AreAnalyticsEnabled();
    // Throws std::invalid_argument when param is not a valid event parameter name.
    static void ValidateParamName(const std::optional<std::string>& param);

    // The back end.
    virtual void LogEventScreenView(const std::string& screenName) = 0;
    // The overloads below are reached from the messages' Execute, on the thread that queued and
    // without the queue's lock, so an implementation may itself queue further messages.
    virtual void LogEvent(const std::string& param1) = 0;
    virtual void LogEvent(const std::string& param1, const std::string& param2) = 0;
    virtual void LogEvent(const std::string& param1, const std::string& param2,
                          const std::string& param3) = 0;
    virtual void LogEvent(const std::string& param1, int32_t numeric) = 0;
    virtual void LogEvent(const std::string& param1, const std::string& param2, int32_t numeric) = 0;
    virtual void LogEvent(const std::string& param1, const std::string& param2, const std::string& param3,
                          int32_t numeric) = 0;
    virtual void FlushAsync() = 0;

protected:
    // Protected, yet open to the families, because nested classes have the access rights of the
    // class around them.
    void Debug(const std::string& line);
    // The defaults let a family give only the leading values. A third value needs a second, or the
    // message is discarded on delivery.
    void Queue(std::optional<std::string> p1, std::optional<std::string> p2 = std::nullopt,
               std::optional<std::string> p3 = std::nullopt, std::optional<int32_t> numeric = std::nullopt);
    void QueueScreen(const std::string& screenName);

private:
    // Declared last and so destroyed first among the members. Messages still waiting at that point
    // are destroyed without being delivered.
    QuarloAnalyticsMessageEnqueuer queue{*this};
};

} // namespace framework::services
