#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/system/Notifier.h"
#include "promo/DrovelLib.h"
#include "harness/FakePromoService.h"
#include "support/TestSupport.h"

namespace testsupport {

// A fresh client against a fresh fake service, with the client's folders in
// a scratch directory, the client's own HTTP time-outs, a manual wall clock and
// a fresh record of the notices shown.
class PromoClientTest : public ::testing::Test {
public:
    static constexpr const char* KEY = "ABCDEFGHIJ0123456789abcdefghij01";

protected:
    void SetUp() override;
    void TearDown() override;

    // A new client state talking to base (empty: no service).
    void Reset(const std::string& base);
    // The game's start: the builder with recording callbacks.
    void Start(bool withAbTag = true, bool withAbCallback = true, bool withBanners = true);
    // Update until pred holds (false after the time-out).
    bool PumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = WAIT_DEADLINE);
    // Update until the callbacks of one session start have arrived.
    bool PumpUntilDelivered(size_t events);
    void AdvanceClock(std::chrono::seconds by);

    std::vector<std::string> Events();
    // The notices shown since this case began (the notifier keeps only the latest few of every case).
    std::vector<platform::Toast> Toasts() const { return toasts->Shown(); }
    std::shared_ptr<const promo::Mediation::AdMediationConfig> LastConfig();
    std::shared_ptr<const promo::TestOption> LastTest();

    TempDir dir;
    std::unique_ptr<FakePromoService> fake;
    std::atomic<long long> clockSeconds{1'800'000'000};

private:
    platform::InMemorySchedule* toasts = nullptr; // the notifier's
    std::mutex eventsLock;
    std::vector<std::string> events;
    std::shared_ptr<const promo::Mediation::AdMediationConfig> lastConfig;
    std::shared_ptr<const promo::TestOption> lastTest;
};

// Collects ad answers from any thread.
class AdAnswers {
public:
    promo::AdReceiver Receiver(int tag);
    bool WaitFor(size_t count, std::chrono::milliseconds timeout = WAIT_DEADLINE);
    struct Answer {
        int Tag;
        bool Success;
        std::shared_ptr<promo::AdData> Data;
    };
    std::vector<Answer> All();

private:
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Answer> answers;
};

} // namespace testsupport
