/*
 * Keeps the count of successful session starts and the values the last one delivered, and converts
 * them to and from a JSON file. Loading and saving work on snapshots and do not touch the cache
 * object: a loaded snapshot takes effect through Replace, and a session start returns the one to
 * save. Copies are made under the lock, while file access and JSON work happen outside it.
 * Snapshots share their configuration and assignment objects, which are const.
 */
#include "promo/DrovelCommonCache.h"

#include <limits>
#include <stdexcept>

#include "framework/services/QuarloJsonHelpers.h"
#include "framework/services/StoppableJson.h"
#include "promo/DrovelFileLogger.h"
#include "promo/DrovelFilePlatformHelpers.h"
#include "promo/DrovelTasks.h"
#include "promo/StringUtil.h"

namespace promo {

using Json = nlohmann::ordered_json;

DrovelCommonCache::Snapshot DrovelCommonCache::Get() const
{
    std::lock_guard guard(lock);
    return data;
}

// Overwrites the count too, so a loaded snapshot has to go in before a session start is counted,
// or that start is lost.
void DrovelCommonCache::Replace(Snapshot snapshot)
{
    std::lock_guard guard(lock);
    data = std::move(snapshot);
}

DrovelCommonCache::Snapshot DrovelCommonCache::OnNewSessionStartedSuccessfully(
    std::shared_ptr<const Mediation::AdMediationConfig> configuration,
    std::shared_ptr<const TestOption> assignment)
{
    DrovelFileLogger::LogToConsoleAndFileAsync("drovel_core", "OnNewSessionStartedSuccessfully", true);
    std::lock_guard guard(lock);
    // Stops at 2147483647: one more would be signed overflow, and FromJson refuses a larger count.
    if (data.SessionCount < std::numeric_limits<int32_t>::max())
        ++data.SessionCount;
    data.MediationConfig = std::move(configuration);
    data.AbTestData = std::move(assignment);
    return data;
}

DrovelCommonCache::Snapshot DrovelCommonCache::LoadCacheAsync(const std::string& fileName)
{
    try {
        std::vector<std::string> dropped;
        // Reasons are collected first and logged after the read, so a dropped part does not end
        // the load.
        Snapshot s = FromJson(DrovelFilePlatformHelpers::ReadFile(fileName), &dropped, DrovelTasks::IsStopping);
        for (const std::string& why : dropped)
            DrovelFileLogger::LogToConsoleAndFileAsync("drovel_core",
                                                       "cache part dropped: " + LoggableText(why), true);
        return s;
    } catch (const framework::services::ParseStopped&) {
        throw; // the count was not read: an empty cache would be saved over it
    } catch (...) {
        return {};
    }
}

void DrovelCommonCache::SaveCachAsync(const std::string& fileName, const Snapshot& snapshot)
{
    try {
        // The text is complete before the file is touched: when dump throws, as it does for
        // invalid UTF-8, the old file stays as it was.
        DrovelFilePlatformHelpers::WriteContentsToFile(fileName, ToJson(snapshot));
    } catch (const std::exception& e) {
        DrovelFileLogger::LogToConsoleAndFileAsync("drovel_core", std::string("cache not saved: ") + e.what(),
                                                   true);
    }
}

std::string DrovelCommonCache::ToJson(const Snapshot& snapshot)
{
    // The ordered type writes keys in the order they are assigned. FromJson reads back only the
    // three names with an underscore; a count of 3 is written under both _sessionCount and
    // SessionCount.
    Json j = Json::object();
    Json config = Mediation::WriteConfig(snapshot.MediationConfig.get());
    Json test = WriteTestOption(snapshot.AbTestData.get());
    j["_sessionCount"] = snapshot.SessionCount;
    j["_mediationConfig"] = config;
    j["_abTestData"] = test;
    j["SessionCount"] = snapshot.SessionCount;
    j["AdMediationConfig"] = config;
    j["AbTestData"] = test;
    return j.dump();
}

DrovelCommonCache::Snapshot DrovelCommonCache::FromJson(const std::string& text,
                                                        std::vector<std::string>* dropped,
                                                        const std::function<bool()>& stopping)
{
    using framework::services::QuarloJsonHelpers;
    // Each value sits one level down, in the file's object: room for a value
    // that its answer was read with at the full limit.
    Json j;
    // Declared after j, so it is destroyed while j still exists, and before the parse, so that
    // also holds when parsing throws.
    const framework::services::LetGoAtEnd release(j, stopping);
    j = QuarloJsonHelpers::ParseBounded(text, QuarloJsonHelpers::MAX_NESTING_DEPTH + 1,
                                        QuarloJsonHelpers::MAX_TEXT_BYTES, stopping);
    Snapshot s;
    if (j.is_null())
        return s;
    if (!j.is_object())
        throw std::runtime_error("cache is not an object");
    if (auto it = j.find("_sessionCount"); it != j.end()) {
        // The range is checked in 64 bits before narrowing: 2147483648 is refused, not wrapped,
        // and so is 3.0, which is no integer. A missing count stays 0, but a bad one rejects the
        // whole file.
        if (!it->is_number_integer() || it->get<int64_t>() < 0 ||
            it->get<int64_t>() > std::numeric_limits<int32_t>::max())
            throw std::runtime_error("cache count is not a count");
        s.SessionCount = it->get<int32_t>();
    }
    // A value an earlier version kept past today's caps goes alone: the next
    // answer brings it again, while the count is the player's history.
    const auto readPart = [&](const char* key, auto read, auto& into) {
        auto it = j.find(key);
        if (it == j.end())
            return;
        try {
            // Assigned only when the reader returns, so a refused value leaves the pointer null.
            into = read(*it);
        } catch (const framework::services::ParseStopped&) {
            // Stands ahead of the general handler so that a stop ends the whole read and is not
            // noted as a dropped part.
            throw;
        } catch (const std::exception& e) {
            if (dropped)
                dropped->push_back(std::string(key) + ": " + e.what());
        }
    };
    readPart("_mediationConfig", Mediation::ReadConfig, s.MediationConfig);
    readPart("_abTestData", ReadTestOption, s.AbTestData);
    return s;
}

} // namespace promo
