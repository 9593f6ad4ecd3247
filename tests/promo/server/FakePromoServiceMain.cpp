// The fake promotion service as a program, for a loopback build of the game:
//   fake_promo_service [--port PORT] [--hold-session SECONDS] [--promos N]
//                      [--image-delay MILLISECONDS] [--no-popup]
// prints its base address, then one line per request, until it is stopped.
// Every banner request is answered with the service's own two-frame image
// banner of the requested size. It also offers N promotions (default 3; past
// five the offers repeat under new ids, sharing their images) and a pop-up. A
// second loopback host, standing for a foreign image host, serves every image
// (each held the given time). The game shows the pop-up from its second session on.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <thread>

#include "harness/FakeImageHost.h"
#include "harness/FakePromoService.h"

namespace {
volatile std::sig_atomic_t stopRequested = 0;

void PrintRequests(const std::vector<testsupport::FakeRequest>& journal, size_t& shown, const char* host)
{
    for (; shown < journal.size(); ++shown) {
        const auto& r = journal[shown];
        // The query carries the key: only its parameter names are shown.
        std::string names;
        for (const auto& [name, value] : r.QueryParts())
            names += (names.empty() ? "" : ",") + name;
        std::cout << host << r.Method << " " << r.Path << " [" << names
                  << "] X-ZVQ-LibVer=" << r.Header("X-ZVQ-LibVer") << std::endl;
    }
}
} // namespace

int main(int argc, char** argv)
{
    int holdSeconds = 0;
    int port = 0;
    int promoCount = 3;
    std::chrono::milliseconds imageDelay{0};
    bool popup = true;
    for (int i = 1; i < argc; ++i) {
        bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--hold-session") == 0 && hasValue)
            holdSeconds = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--port") == 0 && hasValue)
            port = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--promos") == 0 && hasValue)
            promoCount = std::max(0, std::min(100000, std::atoi(argv[++i])));
        else if (std::strcmp(argv[i], "--image-delay") == 0 && hasValue)
            imageDelay = std::chrono::milliseconds(std::max(0, std::atoi(argv[++i])));
        else if (std::strcmp(argv[i], "--no-popup") == 0)
            popup = false;
    }
    std::signal(SIGINT, [](int) { stopRequested = 1; });
    std::signal(SIGTERM, [](int) { stopRequested = 1; });
    using testsupport::FakePromoService;
    FakePromoService fake(port);
    testsupport::FakeImageHost images;
    if (holdSeconds > 0) {
        auto held = FakePromoService::DefaultSession();
        held.Delay = std::chrono::seconds(holdSeconds);
        fake.SetDefault(FakePromoService::SESSION, held);
    }
    try {
        images.ServeBanners();
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return 1;
    }
    testsupport::FakeAnswer ad;
    ad.Lines = {"result:ok", "type:3", "url:https://velmora.example/click?id=5"};
    fake.AnswerBannersBySize(images.Url(""));
    fake.SetDefault(FakePromoService::ADREQUEST, ad);
    auto promos = FakePromoService::SamplePromos(images.Url(""), promoCount);
    auto offer = FakePromoService::SamplePopup(images.Url(""));
    for (auto& [path, body] : FakePromoService::SampleImages(promos, offer)) {
        testsupport::FakeImageHost::Resource r;
        r.Body = body;
        r.Delay = imageDelay;
        images.Serve(path, r);
    }
    fake.SetDefault(FakePromoService::PROMO, FakePromoService::PromoAnswer(promos));
    if (popup)
        fake.SetDefault(FakePromoService::POPUP, FakePromoService::PopupAnswer(offer));
    std::cout << fake.BaseUrl() << std::endl;
    std::cout << "images at " << images.Url("/") << std::endl;
    size_t shown = 0, shownImages = 0;
    while (!stopRequested) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        PrintRequests(fake.Journal(), shown, "");
        PrintRequests(images.Journal(), shownImages, "image host: ");
    }
    fake.Stop();
    images.Stop();
    return 0;
}
