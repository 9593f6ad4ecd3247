#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <optional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <httplib.h>


#include "harness/LoopbackServer.h"

namespace promo {
struct TestOption;
namespace Mediation {
struct AdMediationConfig;
}
} // namespace promo

namespace testsupport {

// One scripted answer of the fake service.
struct FakeAnswer {
    int Status = 200;
    std::vector<std::string> Lines;
    std::string LineEnd = "\n";
    // Held this long before it is sent (ReleaseHeld or Stop end the wait early).
    std::chrono::milliseconds Delay{0};
    // The connection closes in the middle of the body.
    bool Drop = false;
};

// One cross-promotion offer as the service sends it.
struct FakePromo {
    std::string Id;
    int Priority = 0;
    std::optional<std::string> MarketId;
    std::optional<std::string> ClickUrl, GridUrl, LandscapeUrl, PortraitUrl;
    // JSON texts, sent as Base64; empty: the line is left out.
    std::string LandscapeButtonJson, PortraitButtonJson;
};

// One pop-up offer as the service sends it.
struct FakePopup {
    long long Id = 1;
    std::optional<std::string> MarketId = "9NPOPUPGAME";
    std::optional<std::string> ClickUrl, ImageUrl;
    std::string DateStart = "2020-01-01", DateEnd = "2030-01-01";
    int ImpressionCap = 3;
    std::string TitleJson, SubtitleJson, YesJson, NoJson;
};

// What the fake received.
struct FakeRequest {
    std::string Method;
    std::string Path;
    std::string RawQuery;
    std::vector<std::pair<std::string, std::string>> Headers;
    std::string Body;

    bool HasHeader(const std::string& name) const;
    std::string Header(const std::string& name) const;
    // The query's parameter names and raw values, in order.
    std::vector<std::pair<std::string, std::string>> QueryParts() const;
};

// How many requests of a journal went to path.
size_t CountRequests(const std::vector<FakeRequest>& journal, const std::string& path);

// The promotion service on 127.0.0.1 at a free port: "/session",
// "/adrequest", "/abtest/v1/log", "/mediation/v1/log", "/promo", "/promolog",
// "/popup" and "/popuplog" answer from scripts (queued answers first,
// then the path's default) and every request is kept in a journal.
class FakePromoService {
public:
    static constexpr const char* SESSION = "/session";
    static constexpr const char* ADREQUEST = "/adrequest";
    static constexpr const char* ABTEST_LOG = "/abtest/v1/log";
    static constexpr const char* MEDIATION_LOG = "/mediation/v1/log";
    static constexpr const char* PROMO = "/promo";
    static constexpr const char* PROMO_LOG = "/promolog";
    static constexpr const char* POPUP = "/popup";
    static constexpr const char* POPUP_LOG = "/popuplog";

    // port 0: one the system picks.
    explicit FakePromoService(int port = 0);
    ~FakePromoService();
    FakePromoService(const FakePromoService&) = delete;
    FakePromoService& operator=(const FakePromoService&) = delete;

    // "http://127.0.0.1:<port>"
    std::string BaseUrl() const { return http.Url(); }
    // Releases held answers and stops serving.
    void Stop();

    // The next answer of the path (answers queue up in order).
    void Script(const std::string& path, FakeAnswer answer);
    // The answer once the queue is empty.
    void SetDefault(const std::string& path, FakeAnswer answer);
    // Lets every held answer go now, and answers later ones without delay.
    void ReleaseHeld();

    std::vector<FakeRequest> Journal() const;
    std::vector<FakeRequest> Journal(const std::string& path) const;
    bool WaitForRequests(const std::string& path, size_t count, std::chrono::milliseconds timeout) const;

    // Live-like answers.
    static FakeAnswer DefaultSession(long long sessionId = 4711);
    static FakeAnswer DefaultAdRequest();
    static FakeAnswer DefaultAbTestLog();
    // "mediation:" and "abtest:" lines carrying these records as Base64 JSON.
    static std::string MediationLine(const promo::Mediation::AdMediationConfig& config);
    static std::string AbTestLine(const promo::TestOption& option);
    static std::string Base64(const std::string& text);
    static promo::Mediation::AdMediationConfig SampleConfig();
    static promo::TestOption SampleTest();
    // "/promo" and "/popup" answers: one record per offer, closed by ":done".
    static std::vector<std::string> PromoLines(const FakePromo& promo);
    static FakeAnswer PromoAnswer(const std::vector<FakePromo>& promos);
    static FakeAnswer PopupAnswer(const FakePopup& popup);
    // The service's in-house banners: one image per frame size, two frames
    // stacked. The frame size of an ad request's "type" (250x250 for types
    // without a size of their own), every distinct size, and the image's path.
    static std::pair<int, int> BannerFrameSize(int type);
    static std::vector<std::pair<int, int>> BannerFrameSizes();
    static std::string BannerImagePath(int width, int frameHeight);
    // From now on an ad request answered by the path's default names, in
    // place of the default's "image:" line, imageBase + BannerImagePath of
    // the requested type's frame size. Queued answers are sent as scripted.
    void AnswerBannersBySize(const std::string& imageBase);

    // Three offers (up to five distinct ones; more repeat them under new ids,
    // sharing their images) and a pop-up whose images lie below imageBase (e.g.
    // "http://127.0.0.1:8081"): /img/<id>_grid.png, _landscape.png, _portrait.png
    // and /img/popup.png.
    static std::vector<FakePromo> SamplePromos(const std::string& imageBase, int count = 3);
    static FakePopup SamplePopup(const std::string& imageBase);
    // Finished-looking PNG art for every image of the samples, by path ("/img/...").
    static std::map<std::string, std::string> SampleImages(const std::vector<FakePromo>& promos,
                                                           const FakePopup& popup);

private:
    FakeAnswer Next(const std::string& path);
    void Handle(const httplib::Request& req, httplib::Response& res);

    LoopbackServer http;
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::map<std::string, std::deque<FakeAnswer>> scripts;
    std::map<std::string, FakeAnswer> defaults;
    std::vector<FakeRequest> journal;
    bool released = false;
    std::optional<std::string> bannerImageBase;
};

} // namespace testsupport
