#pragma once
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/system/Log.h"
#include "promo/DrovelPopupLib.h"
#include "promo/DrovelPromoLib.h"
#include "harness/FakeImageHost.h"
#include "promo/PromoTestFixture.h"
#include "support/TestSupport.h"

namespace testsupport {

// While it lives, the program's log goes to a file of its own.
class LogFile {
public:
    explicit LogFile(std::filesystem::path path) : path(std::move(path)), previous(platform::Log::FilePath())
    {
        platform::Log::SetFile(this->path.string());
    }
    ~LogFile() { platform::Log::SetFile(previous); }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;
    bool Holds(const std::string& text) const { return ReadFile(path).find(text) != std::string::npos; }

private:
    std::filesystem::path path;
    std::string previous;
};

// A client against the fake service with a second loopback host for images;
// opened links are recorded instead of launched.
class OfferTest : public PromoClientTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Serves a small PNG at each path; returns its bytes.
    std::string ServeImage(const std::string& path, int seed = 0);
    // Serves every image of the offers.
    void ServeImagesOf(const std::vector<FakePromo>& promos);
    // The common cache with this many earlier sessions (so the next start counts one more).
    void SeedSessionCount(int count);
    // The promotions' cache file holding these records, each newer than the one before.
    void WriteCachedPromos(const std::vector<FakePromo>& promos);
    // Starts the client, completes the game's set-up and waits for its workers.
    void StartAndSettle();
    bool Settle();
    std::filesystem::path ImagesDir() const;
    // The cached file of an image that the image host serves at path.
    std::filesystem::path ImageFile(const std::string& path) const;
    std::filesystem::path CacheFile(const std::string& name) const;
    // A promotion with a grid and a landscape image on the image host, named after id.
    FakePromo Offer(const std::string& id, int priority) const;
    std::vector<std::string> Opened();
    // Whether a recent notice to the player reads exactly text (tests use texts of their own).
    bool HasToast(const std::string& text);

    FakeImageHost images;

private:
    std::mutex openedLock;
    std::vector<std::string> opened;
};

} // namespace testsupport
