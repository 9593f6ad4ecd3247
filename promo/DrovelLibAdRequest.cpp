#include "promo/DrovelLib.h"

#include "promo/AdAnswer.h"
#include "promo/DrovelHttp.h"
#include "promo/DrovelImpressionReporting.h"
#include "promo/DrovelLibState.h"
#include "promo/DrovelTasks.h"

// The ad request protocol: held until the session is known, then sent.
namespace promo {
namespace detail {

void DoRequestAd(const AdReceiver& receiver, DrovelAdType type, int64_t sessionId)
{
    if (!S().wasInitialized && DrovelLib::IsDebugModeEnabled())
        raise<DrovelNotInitializedException>("drovel not initialized 2");
    auto data = AdData::ForRequestor(receiver);
    // Counted here, where it is sent, whoever asked: a held request that a
    // failed session start answers is never counted.
    DrovelImpressionReporting::ReportImpression(DrovelImpressionReporting::ImpressionInfo(
        DrovelImpressionReporting::Provider::ADREQUEST, true, false, false, false));
    std::optional<std::string> failure;
    try {
        std::string url = DrovelLib::GetURLs().ADREQ_URL;
        if (url.empty())
            throw std::runtime_error("no service address");
        url += "?session=" + DrovelHttp::EscapeDataString(std::to_string(sessionId)) +
               "&appkey=" + DrovelHttp::EscapeDataString(DrovelLib::GetApplicationKey().value_or("")) +
               "&type=" + std::to_string(static_cast<int>(type));
        if (const CapabilityList* caps = BannerAdCapabilities(type)) {
            url += "&cap=";
            for (size_t i = 0; i < caps->size(); ++i)
                url += (i ? "," : "") + (*caps)[i]->Code;
        }
        url += "&nonce=" + std::to_string(NextNonce());
        DrovelHttpRequest request;
        request.Url = url;
        DrovelLib::SetRequestHeaders(request.Headers, url);
        DrovelHttpAnswer answer = DrovelHttp::Send(request);
        if (!answer.Ok) {
            failure = "WebException while requesting ad, check internet connection";
        } else {
            const AdAnswer read = AdAnswer::Parse(answer.Body);
            read.CopyTo(*data);
            failure = read.Failure();
            if (read.Error && !read.Malformed) {
                std::lock_guard guard(S().configLock);
                S().activeError = *read.Error;
            }
        }
    } catch (...) {
        failure = AdAnswer::REQUEST_EXCEPTION;
    }
    // Delivered once, outside the exchange: a throwing receiver is the task's
    // to log and never turns into a second answer.
    if (failure)
        data->FinishAndFallback(*failure);
    else
        data->Finish();
}

} // namespace detail

using namespace detail;

void DrovelLib::RequestAd(AdReceiver dataReceiver, DrovelAdType type)
{
    State& s = S();
    if (!s.wasInitialized && IsDebugModeEnabled())
        raise<DrovelNotInitializedException>("drovel not initialized 1");
    if (!s.loadBannerAds)
        return;
    int64_t sessionId;
    {
        std::lock_guard guard(s.adRequestLock);
        sessionId = s.sessionId;
        if (sessionId == UNKNOWN_SESSION)
            s.adRequestQueue.push_back({dataReceiver, type});
    }
    if (sessionId == INVALID_SESSION) {
        // After the lock: the receiver may ask again.
        if (dataReceiver)
            dataReceiver(AdData::WithError(CANNOT_CONNECT), false);
    } else if (sessionId != UNKNOWN_SESSION) {
        DrovelTasks::Run("ad request", [dataReceiver = std::move(dataReceiver), type, sessionId] {
            DoRequestAd(dataReceiver, type, sessionId);
        });
    }
}

} // namespace promo
