#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace platform {
class OverlayCanvas;
class OverlayControl;
class OverlayRectangle;
} // namespace platform

namespace promo::ads {

struct DrovelAdControlPerBannerAdProviderInstanceData;

// The diagnostic text of one banner provider: which source was asked last,
// the refresh times, the ad kit's state and the impression statistics. It is
// shown in yellow, 50 pixels below the canvas's top-left corner, only while
// the marker file "zvq_ad_debug.txt" exists in the local folder. The texts are
// built on any thread; the canvas is touched only on the UI thread.
class DrovelBannerDebugText : public std::enable_shared_from_this<DrovelBannerDebugText> {
public:
    // The text block's fixed size; text beyond it is cut off.
    static constexpr int TEXT_BLOCK_WIDTH = 2000;
    static constexpr int TEXT_BLOCK_HEIGHT = 1500;
    static constexpr const char* Font = "fonts/segoeui22";

    // Where the text sits on the canvas: left and top offset it; (0, 50, 0, 0) at start.
    struct Thickness {
        double Left = 0, Top = 0, Right = 0, Bottom = 0;
        bool operator==(const Thickness&) const = default;
    };
    static Thickness DebugProviderTextMargin();
    // Shared by every overlay; nothing in the game calls it.
    static void SetDebugProviderTextMargin(Thickness margin);

    explicit DrovelBannerDebugText(std::weak_ptr<DrovelAdControlPerBannerAdProviderInstanceData> record);
    ~DrovelBannerDebugText();

    // Records the source asked last ("ADREQUEST" for a request to the service)
    // and refreshes; any thread.
    void SetDebugProviderText(const std::string& providerOnly);
    void OnImpressionReportingEvent();
    // Builds the text and, with the marker file and a parent, has it shown; any thread.
    void UpdateOnlyDebugProviderText();
    // The whole overlay text as it stands now.
    std::string BuildText();

    void SetLastKorvaneBannerAdError(const std::string& text);
    std::string LastKorvaneBannerAdError() const;
    std::string LastKorvaneSDKError() const;
    std::string LastDebugProvider() const;
    // -1 until this object looked for the marker file, then 0 or 1.
    int DoesDebugDrawAdProviderFileExist() const { return doesDebugDrawFileExist.load(); }

    // UI thread: the canvas that holds the banner control, none when unloaded.
    void SetParentOfDrovelControl(platform::OverlayCanvas* parent);
    platform::OverlayCanvas* ParentOfDrovelControl() const;

    // Word wrap at 100 characters; every line ends in CRLF.
    static std::string SplitLineIntoMultipleLines(const std::string& text);

    // The text block all overlays share, none before the first showing (UI thread).
    static std::shared_ptr<platform::OverlayControl> SharedTextBlock();

private:
    void SubscribeToKorvaneSDKError();
    // Shows the text unless a newer one (a higher number) is shown already.
    void Show_UIThread(const std::string& text, uint64_t number);

    std::weak_ptr<DrovelAdControlPerBannerAdProviderInstanceData> record;
    mutable std::mutex textLock;
    std::string lastDebugProvider;
    bool useAutorefresh = false;
    std::string lastKorvaneBannerAdError;
    std::string lastKorvaneSDKError;
    std::atomic<int> doesDebugDrawFileExist{-1};
    std::atomic<platform::OverlayCanvas*> parent{nullptr};
    int statusSubscription = 0; // under textLock
    std::shared_ptr<platform::OverlayRectangle> backgroundRectangle; // UI thread

    // Texts are numbered as they are built: the workers that look for the
    // marker may post them out of order.
    std::atomic<uint64_t> builtTexts{0};
    uint64_t shownText = 0; // UI thread
};

} // namespace promo::ads
