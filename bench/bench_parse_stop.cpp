// The quit during a wide read: each of the client's readers is given a text
// holding an array of a million empty objects (the session's mediation, a
// promotion's button data, a pop-up's title data and the three cache files),
// on a worker pool of its own; half way through the read (the half of a whole
// read timed just before) the stop is requested and the pool shut down, as
// the quit does. Reported: the time from the request to the pool's end, for
// the readers as they are (they see the request) beside the same readers
// given no stop request (today's quit before they saw it: the read, then the
// freeing, ran to their end), in the same run and on the same texts.
// Median and longest of the runs. Run by hand from a Release build:
//     build/rel/bench/bench_parse_stop [runs] [busy threads] [part of a reader's name]
// (5 runs by default; busy threads load the machine as a loaded desktop does.)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/Crypto.h"
#include "platform/system/WorkerPool.h"
#include "promo/DrovelCommonCache.h"
#include "promo/DrovelPopupLib.h"
#include "promo/DrovelPromoLib.h"
#include "promo/DrovelTasks.h"
#include "promo/Mediation.h"
#include "promo/PromoRecords.h"

namespace {

using Clock = std::chrono::steady_clock;
using Stop = std::function<bool()>;

constexpr int OBJECTS = 1000000;

std::string Wide()
{
    std::string t = "[{}";
    t.reserve(3 * OBJECTS);
    for (int i = 1; i < OBJECTS; ++i)
        t += ",{}";
    return t + "]";
}

std::string Base64(const std::string& text)
{
    return platform::Crypto::Base64Encode({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

struct Case {
    const char* Name;
    std::string Text;
    std::function<void(const std::string&, const Stop&)> Read;
};

std::vector<Case> Cases()
{
    using namespace promo;
    const std::string wide = Wide(), encoded = Base64(wide);
    std::vector<Case> cases;
    cases.push_back({"session mediation", wide,
                     [](const std::string& t, const Stop& s) { Mediation::ParseConfig(t, s); }});
    cases.push_back(
        {"promotion's button data",
         "result:ok\r\n,id:1\r\n,marketId:m\r\n,portraitButtonData:" + encoded + "\r\n:done\r\n",
         [](const std::string& t, const Stop& s) { PromoResult::ParseAnswer(t, OfferTime::UtcNow(), s); }});
    cases.push_back({"pop-up's title data",
                     "result:ok\r\n,id:1\r\n,marketId:m\r\n,titleTextData:" + encoded + "\r\n",
                     [](const std::string& t, const Stop& s) { PopupResult::ParseAnswer(t, s); }});
    // The cache files hold members after the wide one, as their writers put them.
    cases.push_back({"promoscache.dat",
                     R"({"readyPromos":[{"portraitButtonHtml":)" + wide +
                         R"(,"landscapeButtonHtml":null,"_retrievedTime":"0"}],"lastSessionId":"1"})",
                     [](const std::string& t, const Stop& s) {
                         // The load then asks whether each record fits today's bound.
                         for (const auto& record : DrovelPromoLib::ReadPromoCache(t, s))
                             record->FitsCache(s);
                     }});
    cases.push_back({"popupscache.dat",
                     R"({"cachedPopup":{"titleTextData":)" + wide +
                         R"(,"subtitleTextData":null,"impressionCap":1,"_numImpressionsMadeByUser":0}})",
                     [](const std::string& t, const Stop& s) { DrovelPopupLib::ReadPopupCache(t, s); }});
    cases.push_back(
        {"drovelcache.dat",
         R"({"_sessionCount":3,"_mediationConfig":null,"_abTestData":)" + wide +
             R"(,"SessionCount":3,"AdMediationConfig":null,"AbTestData":null})",
         [](const std::string& t, const Stop& s) { DrovelCommonCache::FromJson(t, nullptr, s); }});
    return cases;
}

void Run(const Case& c, const Stop& stopping)
{
    try {
        c.Read(c.Text, stopping);
    } catch (const std::exception&) {
        // Stopped, or refused once read whole: either way the read is over.
    }
}

// Seconds of a whole read, its freeing included, with no stop.
double WholeRead(const Case& c)
{
    const auto start = Clock::now();
    Run(c, {});
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Seconds from the stop request, `after` into the read, to the pool's end.
double QuitDuring(const Case& c, bool seesTheStop, std::chrono::duration<double> after)
{
    std::atomic<bool> stop{false}, started{false};
    const Stop stopping = [&stop] { return stop.load(); };
    platform::WorkerPool pool(1, "bench");
    pool.Post([&] {
        started = true;
        Run(c, seesTheStop ? stopping : Stop{});
    });
    while (!started)
        std::this_thread::yield();
    std::this_thread::sleep_for(after);
    const auto request = Clock::now();
    stop = true;
    if (seesTheStop)
        promo::DrovelTasks::SetStoppingForTesting(true); // the records' let-go asks the client's own
    pool.Shutdown();
    const double seconds = std::chrono::duration<double>(Clock::now() - request).count();
    promo::DrovelTasks::SetStoppingForTesting(false);
    return seconds;
}

struct Summary {
    double median = 0, longest = 0;
};

Summary Summarise(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? Summary{} : Summary{values[values.size() / 2], values.back()};
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int busy = argc > 2 ? std::max(0, std::atoi(argv[2])) : 0;
    const std::string only = argc > 3 ? argv[3] : ""; // a part of one reader's name
    std::atomic<bool> done{false};
    std::vector<std::thread> hogs;
    for (int i = 0; i < busy; ++i)
        hogs.emplace_back([&done] {
            volatile unsigned long spin = 0;
            while (!done.load(std::memory_order_relaxed))
                spin = spin + 1;
        });

    std::printf(
        "a million empty objects a text; %d runs, %d busy threads; quit in ms after the stop request\n", runs,
        busy);
    std::printf("%-26s %10s | %10s %10s | %10s %10s\n", "", "whole read", "today med", "longest", "now med",
                "longest");
    for (const Case& c : Cases()) {
        if (std::string(c.Name).find(only) == std::string::npos)
            continue;
        std::vector<double> whole, today, now;
        for (int i = 0; i < runs; ++i) {
            // The variants take turns, so a change of load hits both alike.
            const double read = WholeRead(c);
            whole.push_back(read);
            const std::chrono::duration<double> half(read / 2);
            today.push_back(QuitDuring(c, false, half));
            now.push_back(QuitDuring(c, true, half));
        }
        const Summary w = Summarise(whole), t = Summarise(today), n = Summarise(now);
        std::printf("%-26s %10.1f | %10.1f %10.1f | %10.2f %10.2f\n", c.Name, w.median * 1000,
                    t.median * 1000, t.longest * 1000, n.median * 1000, n.longest * 1000);
    }
    done = true;
    for (auto& h : hogs)
        h.join();
    return 0;
}
