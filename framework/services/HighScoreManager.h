#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/services/IAppSettings.h"
#include "framework/services/SettingsValue.h"

namespace platform {
class HttpCall;
struct HttpResponse;
} // namespace platform

namespace framework::services {

// One score of the local list or of a leaderboard window.
struct ScoreRecord {
    std::optional<std::string> PlayerId;
    std::optional<std::string> Name;
    int64_t Score = 0;
    SettingsDateTime Time;
    int32_t Rank = 0;

    ScoreRecord();
    ScoreRecord(std::optional<std::string> name, int64_t score);
    // Higher scores first.
    static bool Comparer(const ScoreRecord& a, const ScoreRecord& b) { return b.Score < a.Score; }
    SettingsValue ToSettings() const;
    // None when the value is not a score record.
    static std::optional<ScoreRecord> FromSettings(const SettingsValue& value);
};

// The player's standing on the score server.
struct RankingRecord {
    int32_t WeeeklyRank = 0; // the stored name has three e's
    int32_t AllTimeRank = 0;
    int64_t HighScore = 0;
    int32_t GamesPlayed = 0;
    int32_t TotalScores = 0;
    SettingsDateTime LastUpdated;

    RankingRecord() = default;
    RankingRecord(int64_t highScore, int32_t gamesPlayed, int32_t weeklyRank, int32_t alltimeRank,
                  int32_t totalScores);
    SettingsValue ToSettings() const;
    static std::optional<RankingRecord> FromSettings(const SettingsValue& value);
};

enum class PeriodicMode : int32_t { Weekly = 0, Monthly = 1 };

// A game's 25 best local scores and the client of the score server: score
// submissions, leaderboard windows and the player's ranking record. Callers
// poll the flags and copy pages out; answers are applied on the main thread
// (through PostToMainThread), so the manager's fields belong to that thread.
// Each kind of request has one slot with a generation number: an answer to a
// request that a newer one replaced changes nothing.
class HighScoreManager : public IAppSettings {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int MAX_LOCAL_SCORES = 25;
    static constexpr std::chrono::milliseconds SAVE_TIMEOUT{6000};
    static constexpr std::chrono::milliseconds LOAD_TIMEOUT{6000};
    static constexpr const char* GENERAL_ERROR_TEXT = "High Score Server Offline";

    HighScoreManager(std::string game, bool rankMode);
    ~HighScoreManager() override;
    HighScoreManager(const HighScoreManager&) = delete;
    HighScoreManager& operator=(const HighScoreManager&) = delete;

    // Scheme and host of the score server; empty means offline. From the build setting.
    std::string ServerAddress;
    std::chrono::milliseconds ConnectTimeout{5000};
    std::chrono::milliseconds TotalTimeout{15000};
    // Runs an answer's effects on the main thread; the UI dispatcher by default.
    std::function<void(std::function<void()>)> PostToMainThread;
    std::function<Clock::time_point()> Now = [] { return Clock::now(); };

    void SaveScore(const ScoreRecord& record, bool online,
                   const std::vector<std::optional<std::string>>& meta);
    void SavePeriodicScore(const std::map<std::chrono::year_month_day, int64_t>& scores,
                           const std::string& name);
    // Throws std::out_of_range for a negative topIndex with a positive count.
    bool GetLocalScores(int topIndex, int count, std::vector<ScoreRecord>& result);
    int GetLocalScoreCount() const { return int(localScores.size()); }

    void RequestGlobalScore(int topIndex, int count, bool weekly, const std::optional<std::string>& playerId);
    void RequestGlobalPeriodicScore(int topIndex, int count, const std::optional<std::string>& playerId,
                                    PeriodicMode mode);
    std::optional<std::string> GetGlobalScores(int topIndex, int count,
                                               std::vector<ScoreRecord>& result) const;
    int GetGlobalIndex() const { return globalTopIndex; }
    int GetGlobalCount() const { return int(curGlobalScores.size()); }
    bool GlobalCanGoLeft(int topIndex);
    bool GlobalCanGoRight(int topIndex, int count);
    bool GlobalCorrectIndex(int& newTopIndex) const;
    void RefreshRankingRecord(const std::optional<std::string>& playerId);

    // Reading clears a flag whose time-out has passed.
    bool IsSaving();
    void SetIsSaving(bool value) { isSaving = value; }
    bool IsLoading();
    void SetIsLoading(bool value) { isLoading = value; }
    std::optional<std::string> GetVersion() const;

    void SaveSettings(SettingsDictionary& dictionary) override;
    void LoadSettings(const SettingsDictionary& dictionary) override;

    // The check value the server verifies: score × multiplier modulo modulus.
    static int64_t CheckValue(int64_t score, bool ranked);
    // Milliseconds of local time since the year 1, modulo 100000.
    static int Nonce();

    std::optional<RankingRecord> Ranking; // the player's last known standing
    bool LoadingRankingRecord = false;
    bool RankingsOffline = false;
    std::optional<std::string> GlobalError() const { return globalError; }
    bool GlobalScoresLoaded() const { return globalScoresLoaded; }
    const std::vector<ScoreRecord>& LocalScores() const { return localScores; }

private:
    struct Slot {
        std::shared_ptr<platform::HttpCall> call;
        uint64_t generation = 0;
    };
    void BeginLeaderboard(int topIndex, const std::optional<std::string>& playerId);
    void StartLeaderboard(const std::string& address);
    void Submit(const std::string& path, const std::string& body);
    void Get(Slot& slot, const std::string& address,
             std::function<void(const platform::HttpResponse&)> onAnswer);
    // A completion for a worker that applies the answer on the main thread,
    // unless the manager is gone by then.
    std::function<void(const platform::HttpResponse&)>
    OnMainThread(std::function<void(const platform::HttpResponse&)> apply);
    void ApplyLeaderboard(const platform::HttpResponse& response);
    void ApplyRanking(const platform::HttpResponse& response);
    std::string PlayerIdForServer() const;

    std::vector<ScoreRecord> localScores;
    std::optional<std::string> globalError;
    std::optional<std::string> globalPlayerId;
    bool globalScoresLoaded = false;
    int globalTopIndex = 0;
    bool globalWeekly = false;
    std::vector<ScoreRecord> curGlobalScores;
    std::string gameName;
    bool rankMode;
    bool isSaving = false;
    bool isLoading = false;
    Clock::time_point saveStart;
    Clock::time_point loadStart;
    Slot leaderboardSlot;
    Slot rankingSlot;
    uint64_t submitGeneration = 0;
    // Answers posted to the main thread check it, so none runs after destruction.
    std::shared_ptr<HighScoreManager*> alive;
};

} // namespace framework::services
