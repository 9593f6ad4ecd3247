/*
 * Turns the key lines of an ad answer into fields, judges whether they make something to show, and
 * hands them on to an AdData. Parse only collects; Failure applies the rules afterwards, so the
 * order of the lines matters only for repeated keys and for a bad "type:" line, which ends the
 * reading. Lines with an unknown key are ignored.
 */
#include "promo/AdAnswer.h"

#include "promo/AnswerLines.h"
#include "promo/DrovelHttp.h"
#include "promo/StringUtil.h"

namespace promo {

AdAnswer AdAnswer::Parse(std::string_view body)
{
    AdAnswer answer;
    for (const AnswerLine& line : ReadAnswerLines(body)) {
        if (line.BeginsWith("result:")) {
            // The service's own status word: the other lines say everything.
        } else if (line.BeginsWith("error:")) {
            answer.Error = line.Value;
        } else if (line.BeginsWith("type:")) {
            auto kind = TryParseInt32(line.Value);
            if (!kind) {
                answer.Malformed = true;
                return answer;
            }
            // The number is not checked against the known kinds; one that Failure does not list
            // ends as NO_AD.
            answer.ResponseType = static_cast<promo::ResponseType>(*kind);
        } else if (line.BeginsWith("url:")) {
            answer.ClickUrl = line.Value;
        } else if (line.BeginsWith("image:")) {
            answer.ImageUrl = line.Value;
        } else if (line.BeginsWith("marketid:")) {
            answer.MarketId = line.Value;
        } else if (line.BeginsWith("somapublisherid:")) {
            // An unreadable id becomes 0, the same as a missing line, and does not make the answer
            // malformed.
            answer.SomaPublisherId = TryParseInt32(line.Value).value_or(0);
        } else if (line.BeginsWith("somaadspaceid:")) {
            answer.SomaAdSpaceId = TryParseInt32(line.Value).value_or(0);
        } else if (line.BeginsWith("velistag:")) {
            answer.VelisKey = DrovelHttp::UnescapeDataString(line.Value);
        } else if (line.BeginsWith("fallback:")) {
            answer.Fallback = Capability::ParseCapabilityString(std::string(line.Value));
        }
    }
    return answer;
}

std::optional<std::string> AdAnswer::Failure() const
{
    // Comes first, so a malformed answer hides an "error:" line read before it.
    if (Malformed)
        return std::string(REQUEST_EXCEPTION);
    if (Error)
        return Error;
    const bool ownBanner = ResponseType == promo::ResponseType::StandardWPBanner ||
                           ResponseType == promo::ResponseType::FallbackToStandardWPBanner;
    // An own banner without an "image:" line falls through to NO_AD, while hidden ads need no
    // image.
    if ((ownBanner && ImageUrl) || ResponseType == promo::ResponseType::AdsHidden)
        return std::nullopt;
    return std::string(NO_AD);
}

// Overwrites with absent values too, so nothing from an earlier answer stays in these fields. It
// does not consult Failure.
void AdAnswer::CopyTo(AdData& data) const
{
    data.ClickUrl = ClickUrl;
    data.ImageUrl = ImageUrl;
    data.ResponseType = ResponseType;
    data.MarketId = MarketId;
    data.Fallback = Fallback;
    data.SomaPublisherId = SomaPublisherId;
    data.SomaAdSpaceId = SomaAdSpaceId;
    data.VelisKey = VelisKey;
}

} // namespace promo
