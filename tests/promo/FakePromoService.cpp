#include "promo/FakePromoService.h"

#include <thread>

#include "platform/Crypto.h"
#include "promo/ABTest.h"
#include "promo/Mediation.h"

namespace testsupport {

using namespace promo;

// The name must match exactly, letter case included.
bool FakeRequest::HasHeader(const std::string& name) const
{
    for (const auto& h : Headers)
        if (h.first == name)
            return true;
    return false;
}

// Gives the first match when a header is repeated. A missing header and one with no value both
// read as an empty string; HasHeader tells them apart.
std::string FakeRequest::Header(const std::string& name) const
{
    for (const auto& h : Headers)
        if (h.first == name)
            return h.second;
    return {};
}

// Splits the raw query in order, keeping duplicates and leaving percent escapes undecoded. "a=1&b"
// gives ("a","1") and ("b",""), and "a=b=c" gives ("a","b=c").
std::vector<std::pair<std::string, std::string>> FakeRequest::QueryParts() const
{
    std::vector<std::pair<std::string, std::string>> parts;
    size_t start = 0;
    // The bound includes the size itself, so a trailing "&" still yields a last pair of empty
    // strings. An empty query yields no pairs.
    while (start <= RawQuery.size() && !RawQuery.empty()) {
        size_t amp = RawQuery.find('&', start);
        std::string part = RawQuery.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        size_t eq = part.find('=');
        parts.emplace_back(part.substr(0, eq), eq == std::string::npos ? "" : part.substr(eq + 1));
        if (amp == std::string::npos)
            break;
        start = amp + 1;
    }
    return parts;
}

FakePromoService::FakePromoService(int fixedPort)
{
    // Filled before the server listens, so no lock is needed yet.
    defaults[SESSION] = DefaultSession();
    defaults[ADREQUEST] = DefaultAdRequest();
    defaults[ABTEST_LOG] = DefaultAbTestLog();
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); };
    // Paths without a default of their own answer an empty 200.
    for (const char* path : {MEDIATION_LOG, PROMO, PROMO_LOG, POPUP, POPUP_LOG})
        defaults[path] = FakeAnswer{};
    for (const char* path : {SESSION, ADREQUEST, ABTEST_LOG, MEDIATION_LOG, PROMO, PROMO_LOG, POPUP, POPUP_LOG}) {
        server.Get(path, handler);
        server.Post(path, handler);
    }
    // A positive port is taken as given; otherwise the system picks a free one, which is written
    // back into fixedPort so that both branches end in the same assignment.
    if (fixedPort > 0 ? server.bind_to_port("127.0.0.1", fixedPort)
                      : (fixedPort = server.bind_to_any_port("127.0.0.1")) > 0)
        port = fixedPort;
    if (port <= 0)
        throw std::runtime_error("the fake promotion service cannot listen");
    // listen_after_bind blocks until the server stops, so it needs its own thread. Binding came
    // first, so the port is already known here.
    serving = std::thread([this] { server.listen_after_bind(); });
    // Waits up to about a second (500 times 2 ms) for the server to run, then returns either way.
    for (int i = 0; i < 500 && !server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

FakePromoService::~FakePromoService()
{
    Stop();
}

void FakePromoService::Stop()
{
    // Must come before the join: a handler still sitting out its delay would otherwise keep the
    // server thread busy until that delay ran out.
    ReleaseHeld();
    // Makes a second call harmless, as when a test stops the service itself and the destructor
    // follows.
    if (serving.joinable()) {
        server.stop();
        serving.join();
    }
}

void FakePromoService::Script(const std::string& path, FakeAnswer answer)
{
    std::lock_guard guard(lock);
    scripts[path].push_back(std::move(answer));
}

void FakePromoService::SetDefault(const std::string& path, FakeAnswer answer)
{
    std::lock_guard guard(lock);
    defaults[path] = std::move(answer);
}

void FakePromoService::ReleaseHeld()
{
    {
        std::lock_guard guard(lock);
        released = true;
    }
    // Wakes the handlers held in Handle. While the flag stays set, later delays end at once too.
    changed.notify_all();
}

std::vector<FakeRequest> FakePromoService::Journal() const
{
    std::lock_guard guard(lock);
    return journal;
}

std::vector<FakeRequest> FakePromoService::Journal(const std::string& path) const
{
    std::vector<FakeRequest> matching;
    // Filters a copy, so the lock is not held during the search.
    for (auto& r : Journal())
        if (r.Path == path)
            matching.push_back(r);
    return matching;
}

bool FakePromoService::WaitForRequests(const std::string& path, size_t count,
                                       std::chrono::milliseconds timeout) const
{
    std::unique_lock guard(lock);
    // Counts from the start of the journal, so requests that came before the call count as well.
    // Returns false if the time runs out first.
    return changed.wait_for(guard, timeout, [&] {
        size_t n = 0;
        for (const auto& r : journal)
            n += r.Path == path;
        return n >= count;
    });
}

// Takes no lock itself; Handle calls it with the lock held. Scripted answers are used up in the
// order they were added, while the default is copied and can serve again.
FakeAnswer FakePromoService::Next(const std::string& path)
{
    auto& queue = scripts[path];
    if (!queue.empty()) {
        FakeAnswer a = std::move(queue.front());
        queue.pop_front();
        return a;
    }
    return defaults[path];
}

void FakePromoService::Handle(const httplib::Request& req, httplib::Response& res)
{
    FakeRequest record;
    record.Method = req.method;
    record.Path = req.path;
    size_t q = req.target.find('?');
    record.RawQuery = q == std::string::npos ? "" : req.target.substr(q + 1);
    for (const auto& [name, value] : req.headers)
        record.Headers.emplace_back(name, value);
    record.Body = req.body;
    FakeAnswer answer;
    {
        // Recording and choosing the answer happen under one lock, so journal order matches the
        // order in which scripts are used up.
        std::unique_lock guard(lock);
        journal.push_back(std::move(record));
        answer = Next(req.path);
        // Sent before the delay, so a test can see that a request has arrived while its answer is
        // still held back.
        changed.notify_all();
        // The wait gives up the lock, so other requests and the test's own calls go on meanwhile.
        if (answer.Delay.count() > 0)
            changed.wait_for(guard, answer.Delay, [this] { return released; });
    }
    std::string body;
    for (const auto& line : answer.Lines)
        body += line + answer.LineEnd;
    res.status = answer.Status;
    if (answer.Drop) {
        // Promise more than is sent, then give up: the client sees the
        // connection close in the middle of the answer.
        size_t half = body.size() / 2;
        // For a body of 100 bytes, 164 are announced and 50 sent; the next call has offset 50 and
        // returns false, which ends the connection.
        res.set_content_provider(body.size() + 64, "text/plain",
                                 [body, half](size_t offset, size_t, httplib::DataSink& sink) {
                                     if (offset < half) {
                                         sink.write(body.data(), half);
                                         return true;
                                     }
                                     return false;
                                 });
        return;
    }
    res.set_content(body, "text/plain");
}

std::string FakePromoService::Base64(const std::string& text)
{
    return platform::Crypto::Base64Encode(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::string FakePromoService::MediationLine(const Mediation::AdMediationConfig& config)
{
    return "mediation:" + Base64(Mediation::WriteConfig(&config).dump());
}

std::string FakePromoService::AbTestLine(const TestOption& option)
{
    return "abtest:" + Base64(WriteTestOption(&option).dump());
}

Mediation::AdMediationConfig FakePromoService::SampleConfig()
{
    using namespace Mediation;
    ProviderList first{std::make_shared<AdMediationProvider>("Korvane", false),
                       std::make_shared<AdMediationProvider>("Drovel", true)};
    ProviderList second{std::make_shared<AdMediationProvider>("Drovel", true)};
    auto a = std::make_shared<AdMediationGroup>(first, 70.0f);
    a->enabled = true;
    auto b = std::make_shared<AdMediationGroup>(second, 30.0f);
    b->enabled = true;
    AdMediationConfig config(GroupList{a, b});
    config.countryCode = "US";
    return config;
}

TestOption FakePromoService::SampleTest()
{
    TestOption option;
    option.optkey = "opt-7";
    option.name = "KorKey_._kor123_/_UseMin_._1_/_Ad300_._unit300";
    // An explicit empty object, since a default-constructed JSON value would be null.
    option.variables = nlohmann::ordered_json::object();
    return option;
}

FakeAnswer FakePromoService::DefaultSession(long long sessionId)
{
    FakeAnswer a;
    a.Lines = {"result:ok",
               "session:" + std::to_string(sessionId),
               "refresh:45",
               MediationLine(SampleConfig()),
               AbTestLine(SampleTest()),
               "donrecreatebannercontrols:0",
               "mediationlog:0"};
    return a;
}

FakeAnswer FakePromoService::DefaultAdRequest()
{
    FakeAnswer a;
    a.Lines = {"result:ok", "type:3", "url:http://127.0.0.1/click?id=5",
               "image:http://127.0.0.1/banner_300x250.png", "marketid:9NBLACKDOMINO"};
    return a;
}

FakeAnswer FakePromoService::DefaultAbTestLog()
{
    FakeAnswer a;
    a.Lines = {"status:ok"};
    return a;
}

} // namespace testsupport
