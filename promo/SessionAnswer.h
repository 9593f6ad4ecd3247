#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "promo/ABTest.h"

namespace promo {

// What a "/session" answer says, read without touching the client: the
// session start applies it. Reading stops at a line that fails the start;
// what was read before it is kept, as the start applies it line by line.
struct SessionAnswer {
    // -1 (DrovelLib::INVALID_SESSION) until a "session:" line is read.
    int64_t SessionId = -1;
    // The first "error:" values in answer order, as many as a log shows
    // (platform::MAX_LOGGED_LINES); the others are only counted.
    std::vector<std::string> Errors;
    // Every "error:" line but a refused key's, kept above or not.
    size_t ErrorCount = 0;
    // The last "error:" value: the session error.
    std::optional<std::string> LastError;
    // Set by an "abtest:" line (the last one wins; a value that does not read
    // gives none).
    std::shared_ptr<TestOption> Assignment;
    // The decoded "mediation:" text, not yet read as JSON.
    std::optional<std::string> MediationText;
    // The last "refresh:" value from 30 to 1200; others leave it.
    std::optional<int32_t> RefreshTime;
    std::optional<bool> DontDestroyBannerControls;
    std::optional<bool> LogBannerAdImpressions;
    // An "error:" line naming invalid_drovel_app_key: the key was refused.
    bool KeyRefused = false;
    // Why the answer fails the start: a session id that does not parse or a
    // mediation value that is not Base64.
    std::optional<std::string> Failure;

    // Throws ParseStopped once `stopping` holds: the start then applies nothing.
    static SessionAnswer Parse(std::string_view body, const std::function<bool()>& stopping = {});
    // An "abtest:" value: Base64 of the assignment's JSON; "error", none or
    // a value that does not decode or read gives none. Throws ParseStopped
    // once `stopping` holds.
    static std::shared_ptr<TestOption> ReadAssignment(const std::optional<std::string>& base64Text,
                                                      const std::function<bool()>& stopping = {});
};

} // namespace promo
