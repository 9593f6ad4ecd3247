#pragma once
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <httplib.h>

#include "harness/FakePromoService.h"

namespace testsupport {

// A second loopback host standing for a foreign image or ad server: it serves
// registered bodies by path and keeps every request (headers included), so a
// test can check that the service's identification headers never reach it.
class FakeImageHost {
public:
    struct Resource {
        int Status = 200;
        std::string Body;
        std::string ContentType = "image/png";
        // Announces the whole body, sends half of it, then closes.
        bool Drop = false;
        // Held this long before it is answered (ReleaseHeld or Stop end the wait early).
        std::chrono::milliseconds Delay{0};
    };

    FakeImageHost();
    ~FakeImageHost();
    FakeImageHost(const FakeImageHost&) = delete;
    FakeImageHost& operator=(const FakeImageHost&) = delete;

    // A PNG of two frames stacked: the upper warm with diagonal bands, the
    // lower cool with a pale box, each with a dark border.
    static std::string TwoFrameBannerPng(int width, int frameHeight);

    // "http://127.0.0.1:<port><path>"
    std::string Url(const std::string& path) const;
    void Serve(const std::string& path, Resource resource);
    // Every in-house banner image of FakePromoService::BannerFrameSizes at its path.
    void ServeBanners();
    void Stop();
    // Lets every held answer go now, and answers later ones without delay.
    void ReleaseHeld();

    std::vector<FakeRequest> Journal() const;
    bool WaitForRequests(const std::string& path, size_t count, std::chrono::milliseconds timeout) const;

private:
    void Handle(const httplib::Request& req, httplib::Response& res);

    LoopbackServer http;
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::map<std::string, Resource> resources;
    std::vector<FakeRequest> journal;
    bool stopping = false;
    bool released = false;
};

} // namespace testsupport
