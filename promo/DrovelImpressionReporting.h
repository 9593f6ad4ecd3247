#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace promo {

// Counts ad events per ad network and uploads the banner counts to the
// service's mediation log, at most once every 10 minutes (checked when a
// record arrives) and at once when the game is suspended, only while the
// session has switched the upload on. Each attempt and the first lines of the
// reply go to "MediationProviderLog.txt", rotated once past
// platform::MAX_LOG_FILE_BYTES. Every operation is callable from any thread.
class DrovelImpressionReporting {
public:
    // The member name is the network's name in every text and on the wire.
    enum class Provider : int32_t {
        ADREQUEST = 0,
        Microsoft,
        Lifestreet,
        Drovel,
        Vungle,
        Korvane,
        Smaato,
        Microsoft_Video,
        Lifestreet_Video,
        Vungle_Video,
        Korvane_Video,
        Amazon_Video,
        Google_Video,
        Facebook_Video,
        AppLovinVideoEndpoint_Video,
        IronSource_Video,
        Leadbolt_Video,
        Microsoft_Interstitial,
        Lifestreet_Interstitial,
        Vungle_Interstitial,
        Korvane_Interstitial,
        Amazon_Interstitial,
        Google_Interstitial,
        Facebook_Interstitial,
        AppLovinVideoEndpoint_Interstitial,
        IronSource_Interstitial,
        Leadbolt_Interstitial,
    };
    static const char* ProviderName(Provider provider);

    static constexpr const char* Postfix_Video = "_Video";
    static constexpr const char* Postfix_Interstitial = "_Interstitial";
    static constexpr const char* Postfix_Native = "_Native";
    static constexpr const char* DebugFileNameForDebugActivation = "zvq_ad_debug.txt";
    static constexpr const char* LogFileName = "MediationProviderLog.txt";
    static constexpr int NumMinutesBetweenServerDataSending = 10;

    // One ad event; the sixteen flags in counter order.
    struct ImpressionInfo {
        enum Flag {
            AdRequest, SuccessfulImpression, AdError, AdClick,
            VideoAdRequest, VideoLoaded, VideoNoFill, VideoFinished, VideoAdError, VideoAdClick,
            InterstitialAdRequest, InterstitialLoaded, InterstitialNoFill, InterstitialFinished,
            InterstitialAdError, InterstitialAdClick,
            FlagCount
        };
        Provider _provider = Provider::ADREQUEST;
        int64_t _timestamp = 0;
        std::array<bool, FlagCount> Flags{};

        ImpressionInfo() = default;
        ImpressionInfo(Provider provider, bool bIsBannerAdRequest, bool bIsBannerSuccessfulImpression,
                       bool bBannerAdError, bool bABannerdClick);
        static ImpressionInfo CreateForVideo(Provider provider, bool bIsVideoAdRequest, bool bIsVideoLoaded,
                                             bool bIsVideoNoFill, bool bIsVideoFinished, bool bVideoAdError,
                                             bool bVideoAdClick);
        static ImpressionInfo CreateForInterstitial(Provider provider, bool bIsInterstitialAdRequest,
                                                    bool bIsInterstitialLoaded, bool bIsInterstitialNoFill,
                                                    bool bIsInterstitialFinished, bool bInterstitialAdError,
                                                    bool bInterstitialAdClick);
    };

    struct ProviderAggregator {
        std::array<int32_t, ImpressionInfo::FlagCount> Counters{};
        std::string ToStringDebug_Banner() const;
        std::string ToStringDebug_Video() const;
        std::string ToStringDebug_Interstitial() const;
    };
    // Network names in the order they first occur, with their counters.
    using Aggregate = std::vector<std::pair<std::string, ProviderAggregator>>;

    // Records one event and returns at once; never throws.
    static void ReportImpression(const ImpressionInfo& info);

    static int64_t GetTimestamp();
    static bool IsBannerProvider(const std::string& providerString);
    static Aggregate AggregateOnly(const std::vector<ImpressionInfo>& source);
    // The upload lines of an aggregate: "name@ts:requests,impressions,errors" CRLF each.
    static std::string BuildUploadBody(const Aggregate& aggregate, int64_t timestamp);
    // The mediation-log address with its query, every value percent-encoded.
    static std::string BuildUploadUrl();

    // Sends when forced or when 10 minutes have passed since the last send.
    static void TrySendingToServer(bool bForceSend);
    // The suspension: the pending records go at once, in a bounded exchange.
    static void OnAppSuspend();

    // Statistics texts of the banner debug overlay (totals of the run).
    static std::string GetDataForDebugText();
    static std::string GetDataForDebugText_VideosAndInterstitials();
    // -1 until checked, then 0 (absent) or 1 (present) for the run.
    static int DoesDebugLogFileExist();
    static bool DoesZvqDebugFileExist();
    static bool DoesDebugDrawFileExist() { return DoesDebugLogFileExist() > 0; }

    // Called after every record, on the reporting thread; a new one replaces the old.
    static void SetOnImpressionReported(std::function<void()> callback);
    // Run on the UI queue 500 ms after every record (the overlays' refresh).
    static void SetDelayedOverlayRefresh(std::function<void()> refresh);

    // Appends a line to "MediationProviderLog.txt".
    static void Log(const std::string& text);

    // Seams for tests: where timed and background work goes, and the
    // exchange's time limits. Empty functions restore the defaults.
    struct Hooks {
        std::function<void(std::function<void()>)> RunInBackground;
        std::function<void(std::chrono::milliseconds, std::function<void()>)> RunAfter;
        std::chrono::milliseconds ConnectTimeout{15000};
        std::chrono::milliseconds TotalTimeout{60000};
        std::chrono::milliseconds SuspendTimeout{3000};
    };
    static void SetHooksForTesting(Hooks hooks);
    // Empties the records, restarts the 10-minute window from now and forgets the marker check.
    static void ResetForTesting();
    // Blocks until the background send work queued so far has ended (tests).
    static void WaitForIdleForTesting();
};

} // namespace promo
