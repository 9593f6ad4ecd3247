/*
 * Runs a loopback HTTP server that answers GET requests from a table of registered bodies and
 * journals what it was asked. Test code fills the table through Serve or ServeBanners, while
 * Handle reads it for incoming requests, so one mutex guards the table, the journal and the two
 * release flags. One condition variable serves both sides: it wakes tests waiting for a request
 * count and handlers holding back a delayed answer.
 */
#include "harness/FakeImageHost.h"

#include "harness/PngBytes.h"

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace testsupport {

std::string FakeImageHost::TwoFrameBannerPng(int width, int frameHeight)
{
    // Rows from frameHeight on belong to the lower frame, and fy is the row within its own frame.
    // The band shift grows with fy: halfway down a 300x250 frame it is 150, so x from 137 to 163
    // is pale. The abs keeps the bands going where the remainder turns negative.
    const auto bytes = PngBytes(width, frameHeight * 2, [&](int x, int y) {
        const bool upper = y < frameHeight;
        const int fy = upper ? y : y - frameHeight;
        platform::Color c;
        if (upper)
            c = std::abs((x - fy * width / frameHeight) % 60) < 14 ? platform::Color(255, 236, 160, 255)
                                                                   : platform::Color(214, 92, 36, 255);
        else
            c = (x > width / 5 && x < width * 4 / 5 && fy > frameHeight / 5 && fy < frameHeight * 4 / 5)
                    ? platform::Color(220, 250, 255, 255)
                    : platform::Color(24, 110, 150, 255);
        if (x < 3 || y < 3 || x >= width - 3 || fy >= frameHeight - 3)
            c = platform::Color(20, 20, 20, 255);
        return c;
    });
    return std::string(bytes.begin(), bytes.end());
}

FakeImageHost::FakeImageHost()
{
    // The catch-all route is set before the server starts, so an unregistered path also reaches
    // Handle and is journalled before its 404.
    http.Server().Get(".*",
                      [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); });
    http.Start();
}

FakeImageHost::~FakeImageHost()
{
    Stop();
}

void FakeImageHost::Stop()
{
    {
        std::lock_guard guard(lock);
        stopping = true;
    }
    // Held handlers are woken before the server stops, so that none sits out its full Delay.
    changed.notify_all();
    http.Stop();
}

void FakeImageHost::ReleaseHeld()
{
    {
        std::lock_guard guard(lock);
        // The flag is never cleared, so later delays are skipped too.
        released = true;
    }
    changed.notify_all();
}

std::string FakeImageHost::Url(const std::string& path) const
{
    return http.Url(path);
}

void FakeImageHost::Serve(const std::string& path, Resource resource)
{
    std::lock_guard guard(lock);
    // Replaces an earlier resource at this path; a request already being answered keeps its own
    // copy.
    resources[path] = std::move(resource);
}

void FakeImageHost::ServeBanners()
{
    for (const auto& [w, h] : FakePromoService::BannerFrameSizes()) {
        std::string png = TwoFrameBannerPng(w, h);
        if (png.empty())
            throw std::runtime_error("cannot make the " + std::to_string(w) + "x" + std::to_string(h) +
                                     " banner");
        Serve(FakePromoService::BannerImagePath(w, h), {200, std::move(png)});
    }
}

std::vector<FakeRequest> FakeImageHost::Journal() const
{
    std::lock_guard guard(lock);
    return journal;
}

bool FakeImageHost::WaitForRequests(const std::string& path, size_t count,
                                    std::chrono::milliseconds timeout) const
{
    std::unique_lock guard(lock);
    // Counts from the host's construction, not from this call, and gives false if the timeout
    // passes first.
    return changed.wait_for(guard, timeout, [&] { return CountRequests(journal, path) >= count; });
}

void FakeImageHost::Handle(const httplib::Request& req, httplib::Response& res)
{
    FakeRequest record;
    record.Method = req.method;
    record.Path = req.path;
    record.RawQuery =
        req.target.find('?') == std::string::npos ? "" : req.target.substr(req.target.find('?') + 1);
    for (const auto& [name, value] : req.headers)
        record.Headers.emplace_back(name, value);
    Resource resource;
    bool found = false;
    {
        std::lock_guard guard(lock);
        journal.push_back(record);
        auto it = resources.find(req.path);
        if (it != resources.end()) {
            resource = it->second;
            found = true;
        }
    }
    // Notified before any delay, so a test can see a held request arrive and then release it.
    changed.notify_all();
    if (!found) {
        res.status = 404;
        return;
    }
    if (resource.Delay.count() > 0) {
        std::unique_lock guard(lock);
        changed.wait_for(guard, resource.Delay, [this] { return stopping || released; });
    }
    res.status = resource.Status;
    if (!resource.Drop) {
        res.set_content(resource.Body, resource.ContentType);
        return;
    }
    // The provider runs after Handle has returned, so it shares ownership of the body instead of
    // pointing into the local resource.
    auto body = std::make_shared<std::string>(resource.Body);
    res.set_content_provider(body->size(), resource.ContentType,
                             [body](size_t offset, size_t, httplib::DataSink& sink) {
                                 // For 1000 bytes the first call sends 500, and the next, at
                                 // offset 500, ends the transfer.
                                 if (offset > 0)
                                     return false; // close mid-body
                                 sink.write(body->data(), body->size() / 2);
                                 return true;
                             });
}

} // namespace testsupport
