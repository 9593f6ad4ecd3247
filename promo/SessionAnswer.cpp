/*
 * Turns the text answer for a session into a SessionAnswer, taking the lines in order and choosing
 * a field by each line's prefix. A bad session id, a refused key or a mediation value that fails
 * to decode ends the reading at once, and the fields read so far are returned with it. Other bad
 * values are passed over or read as none or false. A stop leaves as an exception, so no partial
 * answer is returned for it.
 */
#include "promo/SessionAnswer.h"

#include "framework/services/QuarloJsonHelpers.h"
#include "framework/services/StoppableJson.h"
#include "platform/system/Crypto.h"
#include "platform/system/Log.h"
#include "platform/drawing/Text.h"
#include "promo/AnswerLines.h"
#include "promo/StringUtil.h"

namespace promo {
namespace {

using Json = nlohmann::ordered_json;

// Both limits are accepted, and a value outside them is ignored, not clamped: 1200 is taken, 1201
// leaves RefreshTime as it was.
constexpr int32_t MIN_REFRESH_SECONDS = 30;
constexpr int32_t MAX_REFRESH_SECONDS = 1200;

std::string DecodeBase64Text(const std::string& value)
{
    auto bytes = platform::Crypto::Base64Decode(platform::Trim(value));
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

std::shared_ptr<TestOption> SessionAnswer::ReadAssignment(const std::optional<std::string>& base64Text,
                                                           const std::function<bool()>& stopping)
{
    using framework::services::QuarloJsonHelpers;
    if (!base64Text || *base64Text == "error")
        return nullptr;
    Json json;
    // Declared after `json`, so it is destroyed first and still finds the value there, on each way
    // out of the function.
    const framework::services::LetGoAtEnd release(json, stopping);
    try {
        json = QuarloJsonHelpers::ParseBounded(DecodeBase64Text(*base64Text), QuarloJsonHelpers::MAX_NESTING_DEPTH,
                                               QuarloJsonHelpers::MAX_TEXT_BYTES, stopping);
        return ReadTestOption(json);
    } catch (const framework::services::ParseStopped&) {
        throw; // not an assignment that reads as none: the start must not save one
    } catch (...) {
        return nullptr;
    }
}

SessionAnswer SessionAnswer::Parse(std::string_view body, const std::function<bool()>& stopping)
{
    SessionAnswer answer;
    size_t lines = 0;
    for (const AnswerLine& line : ReadAnswerLines(body)) {
        framework::services::ThrowIfStopping(stopping, lines++);
        if (line.BeginsWith("session:")) {
            auto id = TryParseInt64(line.Value);
            if (!id) {
                answer.Failure = "session id does not parse";
                return answer;
            }
            answer.SessionId = *id;
        } else if (line.BeginsWith("error:")) {
            // The line is lower-cased before the search, so the text searched for must stay in
            // lower case.
            if (ToLower(line.Text).find("invalid_drovel_app_key") != std::string::npos) {
                answer.KeyRefused = true;
                return answer;
            }
            // Each of these errors is counted, but only the first MAX_LOGGED_LINES are stored;
            // LastError still follows the newest.
            if (++answer.ErrorCount <= platform::MAX_LOGGED_LINES)
                answer.Errors.emplace_back(line.Value);
            if (!answer.LastError)
                answer.LastError.emplace();
            answer.LastError->assign(line.Value); // reuses its buffer through a flood
        } else if (line.BeginsWith("abtest:")) {
            // A later line replaces an earlier assignment, even with none.
            answer.Assignment = ReadAssignment(std::string(line.Value), stopping);
        } else if (line.BeginsWith("refresh:")) {
            auto refresh = TryParseInt32(line.Value);
            if (refresh && *refresh >= MIN_REFRESH_SECONDS && *refresh <= MAX_REFRESH_SECONDS)
                answer.RefreshTime = *refresh;
        } else if (line.BeginsWith("mediation:")) {
            try {
                answer.MediationText = DecodeBase64Text(std::string(line.Value));
            } catch (const std::exception& e) {
                answer.Failure = std::string("mediation value: ") + e.what();
                return answer;
            }
        } else if (line.BeginsWith("donrecreatebannercontrols:")) {
            // Only a number above 0 gives true; text that does not parse counts as 0.
            answer.DontDestroyBannerControls = TryParseInt32(line.Value).value_or(0) > 0;
        } else if (line.BeginsWith("mediationlog:")) {
            answer.LogBannerAdImpressions = TryParseInt32(line.Value).value_or(0) > 0;
        }
    }
    return answer;
}

} // namespace promo
