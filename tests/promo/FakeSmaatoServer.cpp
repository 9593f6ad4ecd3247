/*
 * Plays an ad server for tests: one handler returns the XML set by SetAnswer, the other counts
 * beacon calls. Handlers run on server threads, so the answer, targets and beacon counts are
 * guarded by one lock, and WaitForBeacons sleeps until the count is reached. The free functions at
 * the end build answers, three of them through Wrap.
 */
#include "promo/FakeSmaatoServer.h"

namespace testsupport {

namespace {

// Puts the pieces in unescaped, so callers pass text that is already valid XML, for example
// "&amp;" for an ampersand in a click address.
std::string Wrap(const std::string& type, const std::string& inner, const std::string& click,
                 const std::vector<std::string>& beacons)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<response xmlns=\"http://soma.example/ns\"><status>success</status><ads><ad type=\"" +
                      type + "\">" + inner + "<action target=\"" + click + "\"/>";
    // With no beacons the element is left out altogether.
    if (!beacons.empty()) {
        xml += "<beacons>";
        for (const auto& b : beacons)
            xml += "<beacon>" + b + "</beacon>";
        xml += "</beacons>";
    }
    return xml + "</ad></ads></response>";
}

} // namespace

FakeSmaatoServer::FakeSmaatoServer()
{
    server.Server().Get("/oapi/reqAd.jsp", [this](const httplib::Request& req, httplib::Response& res) {
        {
            // Body and status are read under the lock SetAnswer takes, so they belong to the same
            // answer.
            std::lock_guard guard(lock);
            targets.push_back(req.target);
            res.status = status;
            res.set_content(answer, "text/xml");
        }
        // Counted once its answer is taken: a test that sees the count and
        // then sets a new answer never changes this one.
        requests.Record(req);
    });
    // Beacon calls go into the targets but not into the request recorder.
    server.Server().Get(R"(/beacon/.*)", [this](const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard guard(lock);
            targets.push_back(req.target);
            // Keyed by path without the query: "/beacon/a?x=1" counts under "/beacon/a".
            ++beacons[req.path];
            ++beaconTotal;
        }
        changed.notify_all();
        res.status = 200;
    });
    server.Start();
}

void FakeSmaatoServer::SetAnswer(std::string xml, int newStatus)
{
    std::lock_guard guard(lock);
    answer = std::move(xml);
    status = newStatus;
}

std::vector<std::string> FakeSmaatoServer::Targets()
{
    std::lock_guard guard(lock);
    return targets;
}

int FakeSmaatoServer::BeaconCount(const std::string& path)
{
    std::lock_guard guard(lock);
    // Looks before indexing, since indexing a map adds a missing key.
    return beacons.count(path) ? beacons[path] : 0;
}

bool FakeSmaatoServer::WaitForBeacons(size_t total, std::chrono::milliseconds limit)
{
    std::unique_lock guard(lock);
    // The total covers all beacon paths since construction, so earlier calls count too.
    return changed.wait_for(guard, limit, [&] { return beaconTotal >= total; });
}

std::string SmaatoImageAnswer(const std::string& image, const std::string& click,
                              const std::vector<std::string>& beacons)
{
    return Wrap("IMG", "<link>" + image + "</link>", click, beacons);
}

std::string SmaatoTextAnswer(const std::string& text, const std::vector<std::string>& lines, const std::string& click)
{
    std::string inner = "<adtext>" + text + "</adtext>";
    for (const auto& l : lines)
        inner += "<descrptionline>" + l + "</descrptionline>";
    return Wrap("TXT", inner, click, {});
}

std::string SmaatoRichMediaAnswer(const std::string& html, const std::string& click)
{
    // CDATA lets the HTML keep its tags and ampersands as they are, as long as it does not contain
    // "]]>".
    return Wrap("RICHMEDIA", "<mediadata><![CDATA[" + html + "]]></mediadata>", click, {});
}

// Built without Wrap, because an error answer has no ads element.
std::string SmaatoErrorAnswer(const std::string& desc)
{
    return "<?xml version=\"1.0\"?><response xmlns=\"http://soma.example/ns\"><status>error</status>"
           "<error><code>42</code><desc>" + desc + "</desc></error></response>";
}

} // namespace testsupport
