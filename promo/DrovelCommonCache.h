#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "promo/ABTest.h"
#include "promo/Mediation.h"

namespace promo {

// What the last successful session start delivered, kept across runs in
// "drovelcache.dat" so that a failed start can still hand the game its
// configuration. Count and values change together under one lock.
class DrovelCommonCache {
public:
    static constexpr const char* CACHE_DATAFILE = "drovelcache.dat";
    static constexpr const char* JSON_NAME_SESSION_COUNT = "sessionCount";

    struct Snapshot {
        int32_t SessionCount = 0;
        std::shared_ptr<const Mediation::AdMediationConfig> MediationConfig;
        std::shared_ptr<const TestOption> AbTestData;
    };

    int32_t SessionCount() const { return Get().SessionCount; }
    std::shared_ptr<const Mediation::AdMediationConfig> AdMediationConfig() const
    {
        return Get().MediationConfig;
    }
    std::shared_ptr<const TestOption> AbTestData() const { return Get().AbTestData; }
    Snapshot Get() const;
    void Replace(Snapshot snapshot);

    // Counts the start and stores both values, none included (a start without
    // them clears the cached ones). Returns what a save should write.
    Snapshot
    OnNewSessionStartedSuccessfully(std::shared_ptr<const Mediation::AdMediationConfig> configuration,
                                    std::shared_ptr<const TestOption> assignment);

    // Despite their names, both run on the calling thread (the client's
    // worker) and return when the file is read or written.
    // The file's content; an empty cache for a missing, "null" or unreadable
    // file. A value the reader refuses is dropped alone, and logged. Throws
    // ParseStopped when the client stops during the read.
    static Snapshot LoadCacheAsync(const std::string& fileName);
    // Writes the snapshot over the file; a failure is swallowed (and logged).
    static void SaveCachAsync(const std::string& fileName, const Snapshot& snapshot);

    // One compact JSON object: the three fields, then the same three values
    // again under their view names.
    static std::string ToJson(const Snapshot& snapshot);
    // Throws for text it cannot read (bad JSON, nesting past the limit, not
    // an object, a count that is none), ParseStopped once `stopping` holds;
    // "null" gives an empty cache. A configuration or assignment that its
    // reader refuses (past a cap, of the wrong form) is left out alone, the
    // rest kept, and why is added to dropped.
    static Snapshot FromJson(const std::string& text, std::vector<std::string>* dropped = nullptr,
                             const std::function<bool()>& stopping = {});

private:
    mutable std::mutex lock;
    Snapshot data;
};

} // namespace promo
