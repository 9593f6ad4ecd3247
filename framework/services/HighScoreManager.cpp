/*
 * Keeps a game's sorted local score list and talks to the score server over HTTP. A finished score
 * goes through SaveScore, which updates the list and then posts a form body with a check value
 * through Submit. Leaderboards and the ranking record go through Get, whose answers come back by
 * way of OnMainThread to ApplyLeaderboard or ApplyRanking, which parse plain text lines into the
 * fields that callers poll. The loading and saving flags are set when a request starts and cleared
 * by its answer or, for leaderboards and submissions, by a time-out noticed on reading. The local
 * list and the ranking record persist through SaveSettings and LoadSettings.
 */
#include "framework/services/HighScoreManager.h"

#include "framework/QuarloGame.h"
#include "framework/services/AppSettingsManager.h"
#include "framework/services/PlatformHelper.h"
#include "framework/services/QuarloEncryptionHelpers.h"
#include "framework/services/QuarloSettings.h"
#include "framework/services/SettingsContracts.h"
#include "platform/net/HttpClient.h"
#include "platform/system/Log.h"
#include "platform/drawing/Text.h"
#include "platform/host/UiDispatcher.h"

#include "BuildConfig.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <stdexcept>

namespace framework::services {

namespace {

using C = SettingsContracts;

SettingsDateTime NowForSettings()
{
    return std::chrono::time_point_cast<SettingsTicks>(std::chrono::system_clock::now());
}

// A decimal integer with optional white space around it and a leading sign.
template <typename T> std::optional<T> ParseNumber(std::string_view text)
{
    // from_chars takes neither white space nor a plus sign, so both are removed first: " +42 "
    // becomes 42.
    std::string t(platform::Trim(text));
    if (!t.empty() && t[0] == '+')
        t.erase(0, 1);
    T value{};
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    // from_chars stops quietly at the first character it can't use, so the end check is what
    // rejects "12x". A value too large for T sets ec and also gives none.
    if (t.empty() || ec != std::errc() || end != t.data() + t.size())
        return std::nullopt;
    return value;
}

// Empty fields are kept so that positions stay fixed: "a||b" gives three parts with an empty
// middle one, and an empty string gives one empty part.
std::vector<std::string> Split(const std::string& s, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = s.find(separator, start);
        parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

std::string Escape(const std::optional<std::string>& s)
{
    return platform::HttpClient::EscapeDataString(s.value_or(""));
}

// None is stored as a null value rather than as empty text, so TextMember can tell the two apart
// when it reads the entry back.
SettingsValue OptionalText(const std::optional<std::string>& s)
{
    return s ? SettingsValue(*s) : SettingsValue();
}

std::optional<std::string> TextMember(const SettingsObject& o, std::string_view name)
{
    const SettingsValue* v = o.Find(name);
    if (v && v->Is<std::string>())
        return *v->As<std::string>();
    return std::nullopt;
}

// A missing member, or one held under a different type, gives zero instead of failing, so an
// incomplete stored record still loads.
template <typename T> T NumberMember(const SettingsObject& o, std::string_view name)
{
    const SettingsValue* v = o.Find(name);
    if (v && v->Is<T>())
        return *v->As<T>();
    return T{};
}

SettingsDateTime TimeMember(const SettingsObject& o, std::string_view name)
{
    const SettingsValue* v = o.Find(name);
    if (v && v->Is<SettingsDateTime>())
        return *v->As<SettingsDateTime>();
    return {};
}

} // namespace

// ---- records ----

ScoreRecord::ScoreRecord() : Time(NowForSettings()) {}

ScoreRecord::ScoreRecord(std::optional<std::string> name, int64_t score)
    : Name(std::move(name)), Score(score), Time(NowForSettings())
{
}

SettingsValue ScoreRecord::ToSettings() const
{
    SettingsObject o{"ScoreRecord", C::NS_QUARLO, {}};
    o.Set("Name", OptionalText(Name));
    o.Set("PlayerId", OptionalText(PlayerId));
    o.Set("Rank", Rank);
    o.Set("Score", Score);
    o.Set("Time", Time);
    return o;
}

// Only the type name decides whether the value is accepted. Members that are absent fall back to
// none or zero, and Time falls back to the clock's epoch, not to the current time the constructor
// put there.
std::optional<ScoreRecord> ScoreRecord::FromSettings(const SettingsValue& value)
{
    const SettingsObject* o = value.As<SettingsObject>();
    if (!o || o->TypeName != "ScoreRecord")
        return std::nullopt;
    ScoreRecord r;
    r.Name = TextMember(*o, "Name");
    r.PlayerId = TextMember(*o, "PlayerId");
    r.Rank = NumberMember<int32_t>(*o, "Rank");
    r.Score = NumberMember<int64_t>(*o, "Score");
    r.Time = TimeMember(*o, "Time");
    return r;
}

RankingRecord::RankingRecord(int64_t highScore, int32_t gamesPlayed, int32_t weeklyRank, int32_t alltimeRank,
                             int32_t totalScores)
    : WeeeklyRank(weeklyRank), AllTimeRank(alltimeRank), HighScore(highScore), GamesPlayed(gamesPlayed),
      TotalScores(totalScores)
{
}

SettingsValue RankingRecord::ToSettings() const
{
    SettingsObject o{"RankingRecord", C::NS_QUARLO, {}};
    o.Set("AllTimeRank", AllTimeRank);
    o.Set("GamesPlayed", GamesPlayed);
    o.Set("HighScore", HighScore);
    o.Set("LastUpdated", LastUpdated);
    o.Set("TotalScores", TotalScores);
    // FromSettings looks the member up under this exact spelling; changing it in one place would
    // make the weekly rank read back as 0.
    o.Set("WeeeklyRank", WeeeklyRank);
    return o;
}

std::optional<RankingRecord> RankingRecord::FromSettings(const SettingsValue& value)
{
    const SettingsObject* o = value.As<SettingsObject>();
    if (!o || o->TypeName != "RankingRecord")
        return std::nullopt;
    RankingRecord r(NumberMember<int64_t>(*o, "HighScore"), NumberMember<int32_t>(*o, "GamesPlayed"),
                    NumberMember<int32_t>(*o, "WeeeklyRank"), NumberMember<int32_t>(*o, "AllTimeRank"),
                    NumberMember<int32_t>(*o, "TotalScores"));
    r.LastUpdated = TimeMember(*o, "LastUpdated");
    return r;
}

// ---- manager ----

HighScoreManager::HighScoreManager(std::string game, bool rankMode)
    : ServerAddress(config::SCORE_SERVER_ADDRESS), PostToMainThread([](std::function<void()> job) {
          platform::UiDispatcher::Main().RunAsync(std::move(job));
      }),
      gameName(std::move(game)), rankMode(rankMode), alive(std::make_shared<HighScoreManager*>(this))
{
}

HighScoreManager::~HighScoreManager()
{
    // The token goes first, so that an answer set off by the aborts below, or already queued,
    // finds it expired and leaves the dying manager alone. Submissions are not aborted, because
    // their calls are not kept; their answers are dropped the same way.
    alive.reset();
    for (Slot* slot : {&leaderboardSlot, &rankingSlot})
        if (slot->call)
            slot->call->Abort();
}

int64_t HighScoreManager::CheckValue(int64_t score, bool ranked)
{
    int64_t multiplier = ranked ? config::SCORE_RANKED_CHECK_MULTIPLIER : config::SCORE_CHECK_MULTIPLIER;
    int64_t modulus = ranked ? config::SCORE_RANKED_CHECK_MODULUS : config::SCORE_CHECK_MODULUS;
    // Wrapping multiplication, as the server computes it.
    auto product = static_cast<int64_t>(static_cast<uint64_t>(score) * static_cast<uint64_t>(multiplier));
    // The remainder takes the sign of the product, so a product that wraps to a negative number
    // gives a zero or negative check value.
    return product % modulus;
}

int HighScoreManager::Nonce()
{
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    // Unix milliseconds in local time, moved to the year-1 epoch (62135596800 s earlier).
    int64_t ms = duration_cast<milliseconds>(now.time_since_epoch()).count() +
                 int64_t(local.tm_gmtoff) * 1000 + 62135596800000LL;
    // Adding the modulus and reducing again keeps the result in 0 to 99999 even for a negative
    // time. The value repeats every 100 seconds.
    return int(((ms % 100000) + 100000) % 100000);
}

// A helper that throws is logged and treated like a missing one, so a submission goes out without
// its version field instead of failing.
std::optional<std::string> HighScoreManager::GetVersion() const
{
    try {
        if (QuarloGame::PlatformHelper)
            return QuarloGame::PlatformHelper->GetVersion();
    } catch (const std::exception& e) {
        platform::Log::Write(std::string("scores: no version: ") + e.what());
    }
    return std::nullopt;
}

std::string HighScoreManager::PlayerIdForServer() const
{
    QuarloSettings* settings = AppSettingsManager::QuarloSettings();
    return platform::HttpClient::EscapeDataString(settings ? settings->PlayerId : std::string());
}

std::function<void(const platform::HttpResponse&)>
HighScoreManager::OnMainThread(std::function<void(const platform::HttpResponse&)> apply)
{
    // Built on the caller's thread; the worker touches only these copies.
    std::weak_ptr<HighScoreManager*> token = alive;
    // Copied because the worker may finish after the manager, and its PostToMainThread member, are
    // gone.
    auto post = PostToMainThread;
    return [token, post, apply = std::move(apply)](const platform::HttpResponse& response) {
        auto job = [token, apply, response] {
            if (token.lock())
                apply(response);
        };
        if (post)
            post(std::move(job));
        else
            job();
    };
}

// ---- submissions ----

void HighScoreManager::SaveScore(const ScoreRecord& record, bool online,
                                 const std::vector<std::optional<std::string>>& meta)
{
    // The load state is held as a seeded hash, so it is compared with the hash for true under the
    // same seed. On a mismatch the score is neither listed nor sent, and isSaving keeps its value.
    if (AppSettingsManager::WasEncryptedSaveLoadedInitialyOrNoSaveGameExisted() !=
        QuarloEncryptionHelpers::SimpleRandomHash(AppSettingsManager::EncryptionSeed(), true))
        return;
    isSaving = true;
    saveStart = Now();
    // back() is the lowest score because the list is kept sorted, highest first. With 25 entries
    // and a lowest score of 100, a new 100 stays out and a 101 enters.
    bool enters = int(localScores.size()) < MAX_LOCAL_SCORES || record.Score > localScores.back().Score;
    if (enters) {
        localScores.push_back(record);
        // The new record was appended last and the sort is stable, so it lands behind older
        // records with the same score.
        std::stable_sort(localScores.begin(), localScores.end(), ScoreRecord::Comparer);
        if (int(localScores.size()) > MAX_LOCAL_SCORES)
            localScores.pop_back();
    }
    if (!online)
        return;
    std::string body = "game=" + gameName + "&playerid=" + PlayerIdForServer() +
                       "&name=" + Escape(record.Name) + "&score=" + std::to_string(record.Score);
    if (auto version = GetVersion())
        body += "&version=" + Escape(version);
    // The field number is the position in meta, not a running count: with the second of three
    // values absent, meta0 and meta2 are sent.
    for (size_t i = 0; i < meta.size(); ++i)
        if (meta[i])
            body += "&meta" + std::to_string(i) + "=" + Escape(meta[i]);
    body += "&check=" + std::to_string(CheckValue(record.Score, rankMode));
    Submit("/scoresubmit", body);
}

// Sends several days' scores as one list in date order, which the map's ordering provides. Scores
// of 1200 and 900 on 7 and 8 March 2024 become "240307:1200,240308:900". The local list is not
// touched.
void HighScoreManager::SavePeriodicScore(const std::map<std::chrono::year_month_day, int64_t>& scores,
                                         const std::string& name)
{
    isSaving = true;
    saveStart = Now();
    std::string list;
    int64_t total = 0;
    for (const auto& [date, value] : scores) {
        char day[8];
        std::snprintf(day, sizeof day, "%02d%02u%02u", int(date.year()) % 100, unsigned(date.month()),
                      unsigned(date.day()));
        if (!list.empty())
            list += ",";
        list += std::string(day) + ":" + std::to_string(value);
        total += value;
    }
    std::string body =
        "game=" + gameName + "&playerid=" + PlayerIdForServer() + "&name=" + Escape(name) + "&score=" + list;
    if (auto version = GetVersion())
        body += "&version=" + Escape(version);
    // The check value covers the sum of the days, 2100 for scores of 1200 and 900, and uses the
    // ranked constants whatever rankMode is.
    body += "&check=" + std::to_string(CheckValue(total, true));
    Submit("/periodicsubmit", body);
}

void HighScoreManager::Submit(const std::string& path, const std::string& body)
{
    platform::HttpRequest request;
    request.Method = "POST";
    request.Url = ServerAddress + path + "?nonce=" + std::to_string(Nonce());
    request.Headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.Body = body;
    request.ConnectTimeout = ConnectTimeout;
    request.TotalTimeout = TotalTimeout;
    request.MaxResponseBytes = 64 * 1024;
    // Submissions may overlap, since a newer one does not abort an older one. The number makes
    // sure that only the latest one's answer clears isSaving.
    uint64_t generation = ++submitGeneration;
    platform::HttpClient::Shared().SendAsync(
        std::move(request), OnMainThread([this, generation](const platform::HttpResponse& r) {
            // The answer is not examined; a failed submission leaves the flag to its time-out.
            if (r.Ok && generation == submitGeneration)
                isSaving = false;
        }));
}

// ---- leaderboards ----

void HighScoreManager::Get(Slot& slot, const std::string& address,
                           std::function<void(const platform::HttpResponse&)> onAnswer)
{
    if (slot.call)
        slot.call->Abort();
    // An aborted or late answer may still arrive after its replacement has started. It carries the
    // older number, so the comparison in the callback discards it.
    uint64_t generation = ++slot.generation;
    platform::HttpRequest request;
    request.Url = address;
    request.ConnectTimeout = ConnectTimeout;
    request.TotalTimeout = TotalTimeout;
    request.MaxResponseBytes = 1024 * 1024;
    // The slot is a member of the manager, so this pointer is valid whenever OnMainThread lets the
    // callback run.
    Slot* target = &slot;
    slot.call = platform::HttpClient::Shared().SendAsync(
        std::move(request),
        OnMainThread([target, generation, onAnswer](const platform::HttpResponse& response) {
            // Superseded (and so aborted by us): the newer request owns the state.
            if (generation != target->generation)
                return;
            // Released before the answer is applied, so a later Get or the destructor does not
            // abort a call that has already finished.
            target->call.reset();
            onAnswer(response);
        }));
}

void HighScoreManager::StartLeaderboard(const std::string& address)
{
    Get(leaderboardSlot, address, [this](const platform::HttpResponse& r) { ApplyLeaderboard(r); });
}

// Asks for one entry more than a page holds. GlobalCanGoRight uses the extra entry to tell whether
// another page follows.
static std::string WindowQuery(const std::optional<std::string>& playerId, int top, int count)
{
    std::string q;
    if (playerId)
        q += "&playerid=" + Escape(playerId);
    return q + "&top=" + std::to_string(top) + "&count=" + std::to_string(count + 1);
}

// Shared start of both leaderboard requests. It must run before the address is built, because the
// query uses the globalTopIndex clamped here: a topIndex of -3 is requested as 0. An earlier error
// stays readable until an answer replaces or clears it.
void HighScoreManager::BeginLeaderboard(int topIndex, const std::optional<std::string>& playerId)
{
    isLoading = true;
    globalScoresLoaded = false;
    loadStart = Now();
    globalTopIndex = std::max(0, topIndex);
    globalPlayerId = playerId;
}

void HighScoreManager::RequestGlobalScore(int topIndex, int count, bool weekly,
                                          const std::optional<std::string>& playerId)
{
    BeginLeaderboard(topIndex, playerId);
    globalWeekly = weekly;
    std::string address = ServerAddress + (rankMode ? "/ranks?game=" : "/scores?game=") + gameName +
                          "&nonce=" + std::to_string(Nonce());
    if (weekly)
        address += "&mode=weekly";
    StartLeaderboard(address + WindowQuery(playerId, globalTopIndex, count));
}

void HighScoreManager::RequestGlobalPeriodicScore(int topIndex, int count,
                                                  const std::optional<std::string>& playerId,
                                                  PeriodicMode mode)
{
    BeginLeaderboard(topIndex, playerId);
    std::string address =
        ServerAddress + "/periodicranks?game=" + gameName + "&nonce=" + std::to_string(Nonce());
    if (mode == PeriodicMode::Weekly)
        address += "&mode=periodic_weekly";
    else if (mode == PeriodicMode::Monthly)
        address += "&mode=periodic_monthly";
    StartLeaderboard(address + WindowQuery(playerId, globalTopIndex, count));
}

// Reads the answer line by line: "top:" gives the index of the window's first entry, "error:"
// gives a message, and anything else must be an entry of the form rank|player id|name|score. One
// malformed line ends the parse with the general error and leaves globalScoresLoaded false.
void HighScoreManager::ApplyLeaderboard(const platform::HttpResponse& response)
{
    curGlobalScores.clear();
    isLoading = false;
    if (response.Aborted) {
        // Only the destructor aborts a request that is still current: not an error.
        return;
    }
    if (!response.Ok) {
        globalError = GENERAL_ERROR_TEXT;
        return;
    }
    bool answeredError = false;
    for (std::string_view line : platform::LineRange(response.Body)) {
        if (platform::StartsWithNoCase(line, "top:")) {
            auto top = ParseNumber<int32_t>(line.substr(4));
            if (!top) {
                globalError = GENERAL_ERROR_TEXT;
                return;
            }
            // The server's index replaces the requested one, and GlobalCorrectIndex hands it to
            // callers that asked for a player's window.
            globalTopIndex = *top;
        } else if (platform::StartsWithNoCase(line, "error:")) {
            auto parts = Split(std::string(line), ':');
            // Only the text up to the next colon is kept: "error:Busy:retry" gives "Busy".
            globalError = parts.size() > 1 ? parts[1] : std::string();
            // The index -1 marks a window without a position, which makes GlobalCanGoRight answer
            // false.
            globalTopIndex = -1;
            answeredError = true;
        } else {
            auto fields = Split(std::string(line), '|');
            std::optional<int32_t> rank;
            std::optional<int64_t> score;
            // Fields beyond the fourth are ignored, while a shorter line leaves rank and score
            // unset and is rejected below.
            if (fields.size() >= 4) {
                rank = ParseNumber<int32_t>(fields[0]);
                score = ParseNumber<int64_t>(fields[3]);
            }
            if (!rank || !score) {
                globalError = GENERAL_ERROR_TEXT;
                return;
            }
            ScoreRecord record(fields[2], *score);
            record.Rank = *rank;
            record.PlayerId = fields[1];
            curGlobalScores.push_back(std::move(record));
        }
    }
    // Only a whole, well-formed answer clears the error: entries win over an "error:" line,
    // and an empty answer keeps the error it gave.
    if (!curGlobalScores.empty() || !answeredError)
        globalError.reset();
    globalScoresLoaded = true;
}

std::optional<std::string> HighScoreManager::GetGlobalScores(int topIndex, int count,
                                                             std::vector<ScoreRecord>& result) const
{
    result.clear();
    // Turns a leaderboard index into a position in the loaded window: with a window starting at
    // 20, topIndex 25 begins at element 5. A page that starts before the window gives no entries,
    // and one that runs past its end is cut short.
    for (int k = 0, i = topIndex - globalTopIndex; k < count; ++k, ++i) {
        if (i < 0 || i >= int(curGlobalScores.size()))
            break;
        result.push_back(curGlobalScores[i]);
    }
    return globalError;
}

bool HighScoreManager::GlobalCanGoLeft(int topIndex)
{
    return !IsLoading() && topIndex > 0;
}

// With 11 entries loaded from index 0, a page of 10 at index 0 passes, since 10 < 11. With exactly
// 10 entries it does not, because nothing follows the page.
bool HighScoreManager::GlobalCanGoRight(int topIndex, int count)
{
    if (IsLoading() || topIndex == -1 || globalTopIndex == -1)
        return false;
    return topIndex >= globalTopIndex && topIndex + count < globalTopIndex + int(curGlobalScores.size());
}

// Gives the position the server chose, but only when the last request named a player and its
// answer has been read in full. Otherwise the index is set to 0 and the result is false.
bool HighScoreManager::GlobalCorrectIndex(int& newTopIndex) const
{
    if (globalPlayerId && globalScoresLoaded) {
        newTopIndex = globalTopIndex;
        return true;
    }
    newTopIndex = 0;
    return false;
}

// ---- ranking record ----

void HighScoreManager::RefreshRankingRecord(const std::optional<std::string>& playerId)
{
    // A call during a pending request is dropped, whereas a new leaderboard request replaces the
    // one in progress.
    if (LoadingRankingRecord)
        return;
    RankingsOffline = false;
    LoadingRankingRecord = true;
    std::string address = ServerAddress + "/scores?game=" + gameName + "&nonce=" + std::to_string(Nonce());
    if (playerId)
        address += "&playerid=" + Escape(playerId);
    address += "&mode=rank";
    Get(rankingSlot, address, [this](const platform::HttpResponse& r) { ApplyRanking(r); });
}

void HighScoreManager::ApplyRanking(const platform::HttpResponse& response)
{
    LoadingRankingRecord = false;
    if (response.Aborted)
        return;
    if (!response.Ok) {
        RankingsOffline = true;
        return;
    }
    // -1 stands for a line the answer did not contain. Everything is collected in locals first, so
    // an answer that is cut off by a bad line leaves Ranking as it was.
    int64_t highScore = -1;
    int32_t gamesPlayed = -1, weekly = -1, allTime = -1, total = -1;
    // Exactly one of the two pointers is set in each row, and it selects the width used for
    // parsing. A number too large for a 32-bit field therefore counts as malformed.
    struct Field {
        const char* prefix;
        int64_t* wide;
        int32_t* narrow;
    };
    const Field fields[] = {{"highScore:", &highScore, nullptr},
                            {"gamesPlayed:", nullptr, &gamesPlayed},
                            {"weeklyRank:", nullptr, &weekly},
                            {"alltimeRank:", nullptr, &allTime},
                            {"totalScores:", nullptr, &total}};
    for (std::string_view line : platform::LineRange(response.Body)) {
        // The server did answer, so RankingsOffline stays false and the previous standing is kept.
        if (platform::StartsWithNoCase(line, "error:"))
            return;
        for (const Field& f : fields) {
            if (!platform::StartsWithNoCase(line, f.prefix))
                continue;
            std::string_view rest = line.substr(std::char_traits<char>::length(f.prefix));
            bool ok = f.wide ? bool(ParseNumber<int64_t>(rest)) : bool(ParseNumber<int32_t>(rest));
            if (!ok) {
                RankingsOffline = true;
                return;
            }
            if (f.wide)
                *f.wide = *ParseNumber<int64_t>(rest);
            else
                *f.narrow = *ParseNumber<int32_t>(rest);
        }
    }
    if (highScore == -1 || gamesPlayed == -1)
        return;
    QuarloSettings* settings = AppSettingsManager::QuarloSettings();
    if (weekly != -1 && allTime != -1) {
        RankingRecord record(highScore, gamesPlayed, weekly, allTime, total);
        if (Ranking && settings) {
            // A smaller rank is a better one: going from 8 to 5 sets the flag to 1, and going from
            // 5 to 8 sets it to -1. An earlier rank below 1 counts as an improvement, and an
            // unchanged rank leaves the flag alone.
            auto flag = [](int previous, int now, int32_t& target) {
                if (previous < 1 || now < previous)
                    target = 1;
                else if (now > previous)
                    target = -1;
            };
            flag(Ranking->WeeeklyRank, weekly, settings->WeeklyRankFlag);
            flag(Ranking->AllTimeRank, allTime, settings->AllTimeRankFlag);
        }
        // Replaced only after the flags are worked out, since they compare the new ranks with the
        // old record.
        Ranking = record;
    } else if (weekly == -1 && allTime != -1 && settings) {
        settings->WeeklyRankFlag = 0;
    }
}

// ---- flags and pages ----

bool HighScoreManager::IsSaving()
{
    if (isSaving && Now() - saveStart >= SAVE_TIMEOUT)
        isSaving = false;
    return isSaving;
}

// This only stops the waiting, not the request. With the default limits, an answer arriving after
// 8 seconds is still applied and can clear the time-out text set at 6 seconds. An error that is
// already present is not overwritten.
bool HighScoreManager::IsLoading()
{
    if (isLoading && Now() - loadStart >= LOAD_TIMEOUT) {
        isLoading = false;
        if (!globalError)
            globalError = "Request Timed Out";
    }
    return isLoading;
}

bool HighScoreManager::GetLocalScores(int topIndex, int count, std::vector<ScoreRecord>& result)
{
    if (topIndex < 0 && count > 0)
        throw std::out_of_range("topIndex is negative");
    result.clear();
    for (int i = topIndex; i < topIndex + count && i < int(localScores.size()); ++i) {
        // Ranks are not kept up to date as scores enter; they are written into the stored list
        // when a page is read. The entry at index 10 gets rank 11.
        localScores[i].Rank = i + 1;
        result.push_back(localScores[i]);
    }
    return true;
}

// ---- settings ----

void HighScoreManager::SaveSettings(SettingsDictionary& dictionary)
{
    SettingsList list{"ArrayOfScoreRecord", C::NS_QUARLO, {}};
    for (const auto& r : localScores)
        list.Items.push_back(r.ToSettings());
    dictionary.Set("localScores", std::move(list));
    // A null is written when there is no record, so that loading the entry clears Ranking instead
    // of leaving an old value.
    dictionary.Set("RankingRecord", Ranking ? Ranking->ToSettings() : SettingsValue());
}

void HighScoreManager::LoadSettings(const SettingsDictionary& dictionary)
{
    if (const SettingsValue* v = dictionary.Find("localScores")) {
        const SettingsList* list = v->As<SettingsList>();
        if (list && list->TypeName == "ArrayOfScoreRecord") {
            std::vector<ScoreRecord> restored;
            for (const auto& item : list->Items)
                if (auto r = ScoreRecord::FromSettings(item))
                    restored.push_back(*r);
            // Replaced only when the entry is a score list; otherwise the current scores stay.
            // Items that are not score records are skipped, and the stored order is kept without
            // sorting again.
            localScores = std::move(restored);
        }
    }
    if (const SettingsValue* v = dictionary.Find("RankingRecord"))
        Ranking = RankingRecord::FromSettings(*v);
}

} // namespace framework::services
