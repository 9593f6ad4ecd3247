#pragma once
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace promo {

// The service's A/B-test assignment.
struct TestOption {
    std::optional<std::string> optkey;
    // The key and value string that the game parses.
    std::optional<std::string> name;
    std::optional<nlohmann::ordered_json> variables;
};

// The most an assignment's JSON form may take: the cache keeps it twice, and
// must stay within what its reader accepts.
inline constexpr size_t MAX_TEST_OPTION_BYTES = 1024 * 1024;

// JSON form: "optkey", "name", "variables", each optional. The reader throws
// for a text it cannot read or whose form would pass MAX_TEST_OPTION_BYTES,
// and gives none for null.
std::shared_ptr<TestOption> ReadTestOption(const nlohmann::ordered_json& json);
nlohmann::ordered_json WriteTestOption(const TestOption* option);

struct ABTestEvent {
    std::string EventName;
    std::string EventTimeStamp;
    // Name@Time:1
    std::string ToString() const;
};

// The events of the current test and their upload. One lock guards the list,
// the counters and the upload mark; the exchange runs on a worker.
class ABTestHelper {
public:
    static constexpr const char* HttpMethod = "POST";
    static constexpr const char* ContentType = "application/json";
    static constexpr const char* Path = "/abtest/v1/log";

    static void LogEvent(const std::string& parameter);
    // Starts an upload unless one is under way or there is no current test.
    static void SendABTestAnalytics();
    static void IncreaseSessionTime(int64_t delta);
    static bool IsTestOptionAvailable(const std::string& testOption);
    static bool IsClientInTest();

    static std::shared_ptr<const TestOption> CurrentTest();
    static void SetCurrentTest(std::shared_ptr<const TestOption> test);

    static std::vector<ABTestEvent> PendingEvents();
    static int64_t SessionTimeSinceLastSend();
    static int32_t AppStarts();
    static bool IsSendingInProgress();
    static void ResetForTesting();
};

class ABTestStringParser {
public:
    static constexpr const char* ABTest_KeySeparator = "_/_";
    static constexpr const char* ABTest_AssignmentSeparator = "_._";
    static constexpr const char* ABTest_Key_KorvaneId = "KorKey";
    static constexpr const char* ABTest_Key_UseMininimizationFix = "UseMin";
    static constexpr const char* ABTest_Event_UsesMinimize_True = "UsesMinimize_True";
    static constexpr const char* ABTest_Event_UsesMinimize_False = "UsesMinimize_False";

    // Pairs joined by "_/_", key and value by "_._". On success logs the
    // minimisation event, starts an upload and returns true; any malformed
    // pair makes the whole parse false, with nothing logged or sent.
    static bool ParseTestStringAndLogToBackend(const std::optional<std::string>& testString,
                                               std::optional<std::string>& outKorvaneId,
                                               bool& outUseMinimizationFix,
                                               std::map<std::string, std::string>& other);
    // Replaces inOut with dict[key] when that exists and is not empty.
    // A null key throws std::invalid_argument.
    static void GetValueFromDictOrDefault(const std::map<std::string, std::string>* dict, const char* key,
                                          std::string& inOutResultOrDefault);

    // What the banner debug overlay shows.
    static std::string DebugText_KorvaneId();
    static std::string DebugText_AdUnits();
    static bool WasTestParseDataRecieved();
    static void ResetForTesting();
};

} // namespace promo
