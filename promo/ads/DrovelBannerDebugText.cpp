/*
 * Builds a multi-line status text about banner provider, kit and impression reports, and shows it
 * as an overlay on the canvas. An update takes a number, builds the text on the calling thread,
 * lets a worker check whether the debug file exists, and then posts the showing to the UI queue.
 * Texts can arrive there out of order, so the number decides whether one is still fresh enough.
 * Provider name and error strings sit behind textLock because callbacks write them, while one text
 * block is shared by all instances. Queued work and callbacks hold weak references, so the object
 * must be owned by a shared_ptr.
 */
#include "promo/ads/DrovelBannerDebugText.h"

#include <regex>
#include <sstream>
#include <vector>

#include "platform/kits/KorvaneKit.h"
#include "platform/system/Log.h"
#include "platform/controls/OverlayCanvas.h"
#include "platform/drawing/Text.h"
#include "promo/ABTest.h"
#include "promo/DrovelFileLogger.h"
#include "promo/DrovelImpressionReporting.h"
#include "promo/DrovelLib.h"
#include "promo/ads/DrovelAdControl.h"

namespace promo::ads {

namespace {

// Yellow lines in the bitmap font, one below the other, in a block of a fixed
// size that cuts off whatever lies beyond it.
class DebugTextBlock : public platform::OverlayControl {
public:
    std::string Text;
    // Placed at the margin when shown.
    platform::Rectangle Bounds;

    bool HitTest(platform::Vector2) const override { return false; }

    void Draw(platform::OverlayCanvas& canvas, platform::SpriteBatch& batch) override
    {
        // A canvas without a text renderer, or an empty text, leaves the device state untouched.
        auto* text = canvas.Text();
        if (!text || Text.empty())
            return;
        const float lineHeight = text->LineHeight(DrovelBannerDebugText::Font);
        platform::GraphicsDevice& device = canvas.Device();
        const platform::Rectangle oldScissor = device.ScissorRectangle();
        device.SetScissorRectangle(Bounds);
        platform::RasterizerState clip;
        clip.ScissorTestEnable = true;
        batch.Begin(platform::SpriteSortMode::Deferred, platform::BlendState::AlphaBlend, clip,
                    platform::Matrix::Identity());
        float y = static_cast<float>(Bounds.Y);
        for (const auto& l : platform::SplitLines(Text)) {
            // A line that starts inside the block is still drawn and the scissor cuts it. With Y
            // 50, height 100 and line height 30, lines start at 50, 80, 110 and 140; the fourth is
            // cut at 150, and the fifth, at 170, ends the loop.
            if (y >= static_cast<float>(Bounds.Bottom()))
                break;
            text->Draw(batch, DrovelBannerDebugText::Font, l, {static_cast<float>(Bounds.X), y},
                       platform::Color(255, 255, 0, 255), 1.0f);
            y += lineHeight;
        }
        batch.End();
        // Restored only after End, since a deferred batch may issue its drawing there and would
        // otherwise lose the clip.
        device.SetScissorRectangle(oldScissor);
    }
};

// Guards the pointer below, so SharedTextBlock can copy it while a showing replaces it.
std::mutex sharedBlockLock;
std::shared_ptr<DebugTextBlock> sharedTextBlock; // UI thread

std::mutex marginLock;
DrovelBannerDebugText::Thickness debugProviderTextMargin{0, 50, 0, 0};

std::string Bool(bool value)
{
    return value ? "True" : "False";
}

} // namespace

DrovelBannerDebugText::Thickness DrovelBannerDebugText::DebugProviderTextMargin()
{
    std::lock_guard guard(marginLock);
    return debugProviderTextMargin;
}

// A block already on the canvas keeps its place; the new margin counts from the next showing.
void DrovelBannerDebugText::SetDebugProviderTextMargin(Thickness margin)
{
    std::lock_guard guard(marginLock);
    debugProviderTextMargin = margin;
}

DrovelBannerDebugText::DrovelBannerDebugText(std::weak_ptr<DrovelAdControlPerBannerAdProviderInstanceData> record)
    : record(std::move(record))
{
}

DrovelBannerDebugText::~DrovelBannerDebugText()
{
    // Zero means no subscription was made. A status callback still under way finds its weak
    // reference expired and does nothing.
    if (statusSubscription)
        platform::Korvane::GetInstance().UnsubscribeStatus(statusSubscription);
}

void DrovelBannerDebugText::SetDebugProviderText(const std::string& providerOnly)
{
    std::weak_ptr<DrovelBannerDebugText> weak = weak_from_this();
    DrovelImpressionReporting::SetOnImpressionReported([weak] {
        if (auto self = weak.lock())
            self->OnImpressionReportingEvent();
    });
    {
        // The scope ends before the update below, because BuildText takes textLock itself.
        std::lock_guard guard(textLock);
        lastDebugProvider = providerOnly;
        useAutorefresh = false; // the control never refreshes by itself
    }
    UpdateOnlyDebugProviderText();
}

void DrovelBannerDebugText::OnImpressionReportingEvent()
{
    UpdateOnlyDebugProviderText();
}

std::string DrovelBannerDebugText::BuildText()
{
    // Runs again on each build while the flag is positive, replacing the earlier subscription.
    if (doesDebugDrawFileExist.load() > 0)
        SubscribeToKorvaneSDKError();
    // Stays 0 when the record is gone, has no kit, or the kit throws.
    int kitRefresh = 0;
    if (auto r = record.lock())
        if (auto kit = r->Kit()) {
            try {
                kitRefresh = kit->GetAutorefreshIntervalSeconds();
            } catch (...) {
                kitRefresh = 0;
            }
        }
    // The kit's flag disables the check, so it is inverted here: a flag of true prints "Use
    // Minimize Fix: False".
    const bool useMin = !platform::KorvaneBannerControl::DEBUG_FORCE_DISABLE_MINIMIZE_CHECK.load();
    std::string provider, sdkError, adError;
    bool autorefresh;
    {
        // The strings are copied under the lock so that the kit and report calls below run without
        // it.
        std::lock_guard guard(textLock);
        provider = lastDebugProvider;
        sdkError = lastKorvaneSDKError;
        adError = lastKorvaneBannerAdError;
        autorefresh = useAutorefresh;
    }
    std::string kitPart;
    // If a later getter throws, the part already joined is kept and the error note follows it; if
    // the first expression throws, only the note remains.
    try {
        kitPart = "Korvane Init: " + Bool(platform::Korvane::GetInstance().HasInitializationFinishedSuccessfully()) +
                  " | KorSDKErr: " + sdkError + " | KorAdErr: " + adError + "\n | Use Minimize Fix: " + Bool(useMin);
        const std::string keyText = ABTestStringParser::DebugText_KorvaneId();
        const std::string unitsText = ABTestStringParser::DebugText_AdUnits();
        kitPart += " | AB Test Data: " + std::string(ABTestStringParser::WasTestParseDataRecieved() ? "Yes" : "No") +
                   " | AB Test Korva App Key: " + keyText + "\n | AB Test Ad Units: " + unitsText;
    } catch (...) {
        kitPart += " | Error reading korvane appkey and banner IDs";
    }
    const std::string wrapped = SplitLineIntoMultipleLines(kitPart);
    std::string text = provider + ", AAR: " + Bool(autorefresh) + DrovelImpressionReporting::GetDataForDebugText() +
                       "\r\nDrovel Banner Refresh Time: " + std::to_string(DrovelLib::RefreshTime()) +
                       " | Korvane Banner Autorefresh Timer: " + std::to_string(kitRefresh) + "\r\n" + wrapped;
    if (DrovelImpressionReporting::DoesDebugLogFileExist() == 1)
        text += "\n" + DrovelImpressionReporting::GetDataForDebugText_VideosAndInterstitials();
    return text;
}

void DrovelBannerDebugText::UpdateOnlyDebugProviderText()
{
    try {
        // Taken before building, so numbers follow the order in which updates began.
        const uint64_t number = ++builtTexts;
        std::string text = BuildText();
        if (!parent.load())
            return;
        std::weak_ptr<DrovelBannerDebugText> weak = weak_from_this();
        DrovelAdControl::Environment().RunOnWorker([weak, text = std::move(text), number] {
            try {
                auto self = weak.lock();
                if (!self)
                    return;
                // A negative value means the file has not been looked for yet. The answer is then
                // kept, so a file created later is not noticed by this object.
                if (self->doesDebugDrawFileExist.load() < 0)
                    self->doesDebugDrawFileExist = DrovelImpressionReporting::DoesZvqDebugFileExist() ? 1 : 0;
                if (self->doesDebugDrawFileExist.load() > 0)
                    DrovelAdControl::Environment().PostToUi([weak, text, number] {
                        if (auto s = weak.lock())
                            s->Show_UIThread(text, number);
                    });
            } catch (...) {
                // the overlay is best effort
            }
        });
    } catch (const std::exception& e) {
        platform::Log::Write(std::string("banner debug text: ") + e.what());
    } catch (...) {
        platform::Log::Write("banner debug text failed");
    }
}

void DrovelBannerDebugText::Show_UIThread(const std::string& text, uint64_t number)
{
    try {
        // Read again here, as the canvas may have been changed or cleared while the text was
        // queued.
        auto* canvas = parent.load();
        // If text 5 is shown before text 4 arrives, 4 < 5 and the older one is dropped.
        if (!canvas || number < shownText)
            return;
        shownText = number;
        DrovelFileLogger::LogToConsoleAndFileAsync("Korvane",
                                                   "UpdateOnlyDebugProviderText: " + text + "\r\n ##########", true);
        std::lock_guard guard(sharedBlockLock);
        // Removed from the canvas it is attached to, which can differ from this object's own when
        // another instance showed it last.
        if (sharedTextBlock && sharedTextBlock->AttachedCanvas())
            sharedTextBlock->AttachedCanvas()->Remove(sharedTextBlock.get());
        if (backgroundRectangle && backgroundRectangle->AttachedCanvas())
            backgroundRectangle->AttachedCanvas()->Remove(backgroundRectangle.get());
        // Made anew at every showing, the rectangle under the text.
        auto block = std::make_shared<DebugTextBlock>();
        // Takes marginLock while sharedBlockLock is held; code needing both must keep this order.
        // Fractions are cut off below, so a left margin of 12.7 becomes 12.
        const Thickness margin = DebugProviderTextMargin();
        block->Bounds = {static_cast<int>(margin.Left), static_cast<int>(margin.Top), TEXT_BLOCK_WIDTH,
                         TEXT_BLOCK_HEIGHT};
        block->Text = text;
        backgroundRectangle = std::make_shared<platform::OverlayRectangle>();
        backgroundRectangle->Fill = platform::Color::Transparent();
        backgroundRectangle->Bounds = block->Bounds;
        sharedTextBlock = block;
        canvas->Add(backgroundRectangle);
        canvas->Add(block);
    } catch (...) {
        // the overlay is best effort
    }
}

// Only stores the text; it appears with the next build.
void DrovelBannerDebugText::SetLastKorvaneBannerAdError(const std::string& text)
{
    std::lock_guard guard(textLock);
    lastKorvaneBannerAdError = text;
}

std::string DrovelBannerDebugText::LastKorvaneBannerAdError() const
{
    std::lock_guard guard(textLock);
    return lastKorvaneBannerAdError;
}

std::string DrovelBannerDebugText::LastKorvaneSDKError() const
{
    std::lock_guard guard(textLock);
    return lastKorvaneSDKError;
}

std::string DrovelBannerDebugText::LastDebugProvider() const
{
    std::lock_guard guard(textLock);
    return lastDebugProvider;
}

// A plain pointer without ownership: it must be cleared before the canvas is destroyed. While it
// is null, texts are built but not shown.
void DrovelBannerDebugText::SetParentOfDrovelControl(platform::OverlayCanvas* value)
{
    parent = value;
}

platform::OverlayCanvas* DrovelBannerDebugText::ParentOfDrovelControl() const
{
    return parent.load();
}

std::string DrovelBannerDebugText::SplitLineIntoMultipleLines(const std::string& text)
{
    try {
        // Takes up to 100 characters that end at whitespace or the end of the text, and puts a
        // line break in place of that whitespace. An unbroken run of 120 characters stays whole:
        // the match starts at its 21st character, and the first 20 are copied unchanged.
        static const std::regex pattern("(.{1,100})(?:\\s|$)");
        std::string out = std::regex_replace(text, pattern, "$1\r\n");
        return out;
    } catch (...) {
        return text;
    }
}

// Null until the first showing.
std::shared_ptr<platform::OverlayControl> DrovelBannerDebugText::SharedTextBlock()
{
    std::lock_guard guard(sharedBlockLock);
    return sharedTextBlock;
}

void DrovelBannerDebugText::SubscribeToKorvaneSDKError()
{
    auto& kit = platform::Korvane::GetInstance();
    std::weak_ptr<DrovelBannerDebugText> weak = weak_from_this();
    // textLock also guards the subscription id, so two builds at once cannot both replace the same
    // one.
    std::lock_guard guard(textLock);
    if (statusSubscription)
        kit.UnsubscribeStatus(statusSubscription);
    statusSubscription = kit.SubscribeStatus([weak](const platform::KorvaneStatus& status) {
        auto self = weak.lock();
        if (!self)
            return;
        std::string s;
        try {
            if (status.Error)
                s = "| KorvaErr: " + std::to_string(status.Error->ErrorCode) + " " + status.Error->ErrorMessage;
            s += " | Korvane SDK is init: " + Bool(status.IsInitialized);
        } catch (...) {
            s = "OnKorvaneSDKError_ManualCall exception";
        }
        if (self->doesDebugDrawFileExist.load() > 0)
            DrovelFileLogger::LogToConsoleAndFileAsync("Korvane", "Korvane SDK Error: " + s + "\r\n ##########", true);
        // Locked only for the assignment, after formatting and logging are done.
        std::lock_guard g(self->textLock);
        self->lastKorvaneSDKError = s;
    });
}

} // namespace promo::ads
