/*
 * Sends the offer libraries' GET requests and shows the errors found in their log replies. Get
 * builds the whole address first, since the header step takes the finished address, and turns a
 * failed answer into an exception. ShowErrorLines works on the reply text it is given and needs no
 * earlier call to Get.
 */
#include "promo/OfferExchange.h"

#include <stdexcept>

#include "platform/system/Log.h"
#include "platform/drawing/Text.h"
#include "promo/DrovelHttp.h"
#include "promo/DrovelLib.h"
#include "promo/StringUtil.h"

namespace promo {

std::string OfferExchange::Get(const std::string& endpoint, const std::vector<QueryPart>& parts, int nonce,
                               const char* what)
{
    if (endpoint.empty())
        throw std::runtime_error("no service address");
    std::string url =
        endpoint + "?session=" + DrovelHttp::EscapeDataString(std::to_string(DrovelLib::GetSessionId()));
    // Names are added as they are. A value sent unescaped must already be fit for a query, since
    // an ampersand in it would start another parameter.
    for (const QueryPart& part : parts)
        url += "&" + part.Name + "=" + (part.Escape ? DrovelHttp::EscapeDataString(part.Value) : part.Value);
    url += "&nonce=" + std::to_string(nonce);
    DrovelHttpRequest request;
    request.Url = url;
    DrovelLib::SetRequestHeaders(request.Headers, url);
    DrovelHttpAnswer answer = DrovelHttp::Send(request);
    if (!answer.Ok)
        throw std::runtime_error(std::string(what) + " failed: " + LoggableText(answer.Error));
    return std::move(answer.Body);
}

void OfferExchange::ShowErrorLines(std::string_view reply, const std::string& prefix)
{
    // Each notice is a desktop notification: a reply of many error lines
    // shows its first few, and the rest are only counted in the log.
    platform::LogLineBudget shown;
    for (std::string_view line : platform::LineRange(reply)) {
        // The budget is asked last, so lines without an error use none of it.
        if (ToLower(line).find("error") != std::string::npos && shown.Take())
            DrovelLib::ShowPlatformPopupMessage(prefix + LoggableText(line));
    }
    if (shown.Dropped())
        platform::Log::Write(prefix + shown.Rest("error lines not shown"));
}

} // namespace promo
