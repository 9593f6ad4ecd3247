// The fake promotion service as a program, for a loopback build of the game:
//   fake_promo_service [--port PORT] [--hold-session SECONDS]
// prints its base address, then one line per request, until it is stopped.
// Every banner request is answered with the service's own two-frame image
// banner (300x250 frames), served from a second loopback port that stands for
// a foreign image host.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <thread>

#include "promo/FakeImageHost.h"
#include "promo/FakePromoService.h"

namespace {
volatile std::sig_atomic_t stopRequested = 0;
}

int main(int argc, char** argv)
{
    int holdSeconds = 0;
    int port = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--hold-session") == 0)
            holdSeconds = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--port") == 0)
            port = std::atoi(argv[i + 1]);
    }
    std::signal(SIGINT, [](int) { stopRequested = 1; });
    std::signal(SIGTERM, [](int) { stopRequested = 1; });
    testsupport::FakePromoService fake(port);
    if (holdSeconds > 0) {
        auto held = testsupport::FakePromoService::DefaultSession();
        held.Delay = std::chrono::seconds(holdSeconds);
        fake.SetDefault(testsupport::FakePromoService::SESSION, held);
    }
    testsupport::FakeImageHost images;
    const std::string banner = testsupport::FakeImageHost::TwoFrameBannerPng(300, 250);
    if (banner.empty()) {
        std::cerr << "cannot make the banner image" << std::endl;
        return 1;
    }
    images.Serve("/banner_300x250.png", {200, banner});
    testsupport::FakeAnswer ad;
    ad.Lines = {"result:ok", "type:3", "url:https://velmora.example/click?id=5",
                "image:" + images.Url("/banner_300x250.png")};
    fake.SetDefault(testsupport::FakePromoService::ADREQUEST, ad);
    std::cout << fake.BaseUrl() << std::endl;
    std::cout << "images at " << images.Url("/") << std::endl;
    size_t shown = 0, shownImages = 0;
    while (!stopRequested) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        auto journal = fake.Journal();
        for (; shown < journal.size(); ++shown) {
            const auto& r = journal[shown];
            // The query carries the key: only its parameter names are shown.
            std::string names;
            for (const auto& [name, value] : r.QueryParts())
                names += (names.empty() ? "" : ",") + name;
            std::cout << r.Method << " " << r.Path << " [" << names
                      << "] X-ZVQ-LibVer=" << r.Header("X-ZVQ-LibVer") << std::endl;
        }
        auto fetched = images.Journal();
        for (; shownImages < fetched.size(); ++shownImages) {
            const auto& r = fetched[shownImages];
            std::cout << "image " << r.Method << " " << r.Path << " service headers: "
                      << (r.HasHeader("X-ZVQ-AppKey") || r.HasHeader("X-ZVQ-LibVer") ? "yes" : "none") << std::endl;
        }
    }
    fake.Stop();
    images.Stop();
    return 0;
}
