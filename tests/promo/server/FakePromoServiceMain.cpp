// The fake promotion service as a program, for a loopback build of the game:
//   fake_promo_service [--port PORT] [--hold-session SECONDS] [--promos N]
//                      [--image-delay MILLISECONDS] [--no-popup] [--image-tag TAG]
//                      [--image-status CODE] [--promo-image-name NAME]
//                      [--mediation-providers N] [--answer PATH FILE]...
// prints its base address, then one line per request, until it is stopped.
// Every banner request is answered with the service's own two-frame image
// banner of the requested size. It also offers N promotions (default 3; past
// five the offers repeat under new ids, sharing their images) and a pop-up. A
// second loopback host, standing for a foreign image host, serves every image
// (each held the given time). The game shows the pop-up from its second session on.
// With a tag, the promotions come under new ids and new image names (one tag a
// start gives each start new images); the promotions' images can answer an
// error status instead, and their grid images can all end in one name (each
// under a path of its own). The session's mediation configuration can hold
// one group of N empty providers instead (a million make a 4 MB answer). An
// answer file replaces a path's answer (say
// "/session" or "/promo") with its text, line by line, for hostile answers;
// "{images}" in it stands for the image host's address.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "harness/FakeImageHost.h"
#include "harness/FakePromoService.h"
#include "promo/Mediation.h"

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
    std::string imageTag, promoImageName;
    int imageStatus = 200;
    long mediationProviders = -1;
    std::vector<std::pair<std::string, std::string>> answerFiles; // path, file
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
        else if (std::strcmp(argv[i], "--image-tag") == 0 && hasValue)
            imageTag = argv[++i];
        else if (std::strcmp(argv[i], "--image-status") == 0 && hasValue)
            imageStatus = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--promo-image-name") == 0 && hasValue)
            promoImageName = argv[++i];
        else if (std::strcmp(argv[i], "--mediation-providers") == 0 && hasValue)
            mediationProviders = std::max(0L, std::min(2000000L, std::atol(argv[++i])));
        else if (std::strcmp(argv[i], "--answer") == 0 && i + 2 < argc) {
            answerFiles.emplace_back(argv[i + 1], argv[i + 2]);
            i += 2;
        }
    }
    std::signal(SIGINT, [](int) { stopRequested = 1; });
    std::signal(SIGTERM, [](int) { stopRequested = 1; });
    using testsupport::FakePromoService;
    FakePromoService fake(port);
    testsupport::FakeImageHost images;
    auto session = FakePromoService::DefaultSession();
    if (holdSeconds > 0)
        session.Delay = std::chrono::seconds(holdSeconds);
    if (mediationProviders >= 0) {
        std::string config = std::string(R"({"adGroupsByAdType":{")") +
                             promo::Mediation::AdTypeName(promo::Mediation::AdType::BannerAd) +
                             R"(":{"groups":[{"providersByPriority":[)";
        for (long n = 0; n < mediationProviders; ++n)
            config += n == 0 ? "{}" : ",{}";
        config += "]}]}}}";
        for (auto& line : session.Lines)
            if (line.starts_with("mediation:"))
                line = "mediation:" + FakePromoService::Base64(config);
    }
    fake.SetDefault(FakePromoService::SESSION, session);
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
    auto pathOf = [](const std::string& url) { return url.substr(url.find('/', url.find("//") + 2)); };
    std::map<std::string, std::string> extra; // path, the path whose picture it shows
    std::set<std::string> promoPaths;
    for (size_t i = 0; i < promos.size(); ++i) {
        auto& p = promos[i];
        if (!imageTag.empty())
            p.Id += "-" + imageTag;
        for (auto* url : {&p.GridUrl, &p.LandscapeUrl, &p.PortraitUrl}) {
            if (*url && !imageTag.empty())
                (*url)->insert((*url)->rfind('/') + 1, imageTag + "_");
            if (*url)
                promoPaths.insert(pathOf(**url));
        }
        if (!promoImageName.empty() && p.GridUrl) {
            const std::string path = "/promo/" + std::to_string(i) + "/" + promoImageName;
            extra[path] = pathOf(*p.GridUrl);
            promoPaths.insert(path);
        }
    }
    auto sample = FakePromoService::SampleImages(promos, offer);
    for (const auto& [path, shows] : extra)
        sample[path] = sample[shows];
    for (size_t i = 0; i < promos.size() && !promoImageName.empty(); ++i)
        promos[i].GridUrl = images.Url("/promo/" + std::to_string(i) + "/" + promoImageName);
    for (auto& [path, body] : sample) {
        testsupport::FakeImageHost::Resource r;
        r.Body = body;
        r.Delay = imageDelay;
        if (promoPaths.contains(path))
            r.Status = imageStatus;
        images.Serve(path, r);
    }
    fake.SetDefault(FakePromoService::PROMO, FakePromoService::PromoAnswer(promos));
    if (popup)
        fake.SetDefault(FakePromoService::POPUP, FakePromoService::PopupAnswer(offer));
    for (const auto& [path, file] : answerFiles) {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            std::cerr << "cannot read " << file << std::endl;
            return 1;
        }
        testsupport::FakeAnswer answer;
        for (std::string line; std::getline(in, line);) {
            for (size_t at; (at = line.find("{images}")) != std::string::npos;)
                line.replace(at, 8, images.Url(""));
            answer.Lines.push_back(line);
        }
        fake.SetDefault(path, answer);
    }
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
