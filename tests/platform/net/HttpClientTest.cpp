/*
 * Runs an HttpClient against an HTTP server on loopback in the same process, covering redirects,
 * size caps, time-outs, aborts and shutdown, with smaller checks of escaping and of the worker
 * pool. The routes answer at once except /slow, whose handler waits on a Gate, so a slow exchange
 * that ends early was ended by the client. Send gives the response back directly, while SendAsync
 * passes it to a callback on a pool thread and returns a call to wait on. Tests whose callbacks
 * write to local variables wait for the call before those variables go out of scope.
 */
#include "platform/net/BackgroundWork.h"
#include "platform/net/HttpClient.h"
#include "platform/system/WorkerPool.h"

#include "harness/LoopbackServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;
using platform::HttpClient;
using platform::HttpRequest;
using platform::HttpResponse;

namespace {

// Holds handlers that wait until the test lets them go, so no exchange ends
// by itself and the server can still stop promptly.
class Gate {
public:
    void WaitOpen(std::chrono::milliseconds limit)
    {
        // The predicate covers a gate that is already open and wake-ups without a cause. When the
        // limit passes, the handler simply goes on and answers.
        std::unique_lock lock(mutex);
        cv.wait_for(lock, limit, [this] { return open; });
    }
    void Open()
    {
        {
            // The flag changes under the mutex, or a waiter that had just tested it could go to
            // sleep and miss the notification. The inner block ends the lock first, so woken
            // threads need not wait for it.
            std::lock_guard lock(mutex);
            open = true;
        }
        cv.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable cv;
    // Nothing sets it back to false, so one Open also lets through handlers that arrive later.
    bool open = false;
};

// Each test gets its own server, gate, pool and client, so an abort or an opened gate cannot
// affect the next test.
class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto& s = server.Server();
        // A header that is absent reads as an empty string, so a request without both X- headers
        // is answered with "GET" and two spaces. Several tests recognise dropped headers by that.
        s.Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("GET " + req.get_header_value("X-Test") + " " + req.get_header_value("X-Other"),
                            "text/plain");
        });
        s.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("POST " + req.get_header_value("Content-Type") + " " + req.body, "text/plain");
        });
        s.Put("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("PUT " + req.body, "text/plain");
        });
        s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("not here", "text/plain");
        });
        s.Get("/broken", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
        // The address is built when the request arrives, not here, because the server has not been
        // started yet. Without a status argument the redirect is a 302, the status that refused
        // redirects report further down.
        s.Get("/to-echo", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(server.Url("/echo"));
        });
        // "localhost" is the same server under another host name.
        s.Get("/to-other-host", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("http://localhost:" + std::to_string(server.Port()) + "/echo");
        });
        // 307 obliges the client to repeat the method and the body at the new address, so /echo
        // must see a POST.
        s.Post("/post-to-other-host", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("http://localhost:" + std::to_string(server.Port()) + "/echo", 307);
        });
        // 303 asks for a GET at the new address whatever the first method was.
        s.Post("/see-other", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(server.Url("/echo"), 303);
        });
        s.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
        s.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("file:///etc/passwd");
        });
        s.Get("/to-ftp",
              [](const httplib::Request&, httplib::Response& res) { res.set_redirect("ftp://127.0.0.1/x"); });
        // The length is known when this answer starts, so it is announced in a header. The chunked
        // route below sends the same number of bytes without announcing it, which forces the
        // client to count while receiving.
        s.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(5000, 'x'), "text/plain");
        });
        s.Get("/big-chunked", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
                // Each call adds 500 bytes: the offsets 0 to 4500 make ten parts, 5000 bytes in
                // all, and the call at offset 5000 ends the answer.
                if (offset >= 5000) {
                    sink.done();
                    return true;
                }
                std::string part(500, 'y');
                sink.write(part.data(), part.size());
                return true;
            });
        });
        s.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            gate.WaitOpen(testsupport::WAIT_DEADLINE);
            res.set_content("late", "text/plain");
        });
        // Comes after the routes so that no request can meet a half-filled table.
        server.Start();
    }
    void TearDown() override
    {
        // Opened before the stop, so that no handler is still being held while the server shuts
        // down.
        gate.Open();
        server.Stop();
    }

    HttpRequest Request(const std::string& method, const std::string& path)
    {
        HttpRequest r;
        r.Method = method;
        r.Url = server.Url(path);
        // Far longer than a loaded machine takes on loopback; the held answers end by an abort.
        r.ConnectTimeout = 30s;
        r.TotalTimeout = 30s;
        return r;
    }

    testsupport::LoopbackServer server;
    Gate gate;
    // Declared before the client, which is built on it. Members are destroyed in reverse order, so
    // the client goes first.
    platform::WorkerPool pool{2, "http test"};
    HttpClient client{pool};
};

struct ExchangeCase {
    const char* name;
    const char* method;
    const char* path;
    std::string body;
    bool ok;
    long status;
    const char* expectedBody; // nullptr: not checked
    // Defaults to false, so just the rows where the client itself turns a redirect down have to
    // name it.
    bool redirectRefused = false;
};

TEST_F(HttpClientTest, ExchangesReportStatusBodyAndFailure)
{
    const ExchangeCase cases[] = {
        {"get with headers", "GET", "/echo", "", true, 200, "GET one two"},
        {"post with body", "POST", "/echo", "a=1&b=2", true, 200,
         "POST application/x-www-form-urlencoded a=1&b=2"},
        {"put with body", "PUT", "/echo", "{\"k\":1}", true, 200, "PUT {\"k\":1}"},
        {"not found is a failure", "GET", "/missing", "", false, 404, "not here"},
        {"server error is a failure", "GET", "/broken", "", false, 500, nullptr},
        {"redirect to http is followed", "GET", "/to-echo", "", true, 200, "GET one two"},
        {"headers stay behind on another host", "GET", "/to-other-host", "", true, 200, "GET  "},
        {"a kept body keeps its type on another host", "POST", "/post-to-other-host", "a=1", true, 200,
         "POST application/x-www-form-urlencoded a=1"},
        {"see other turns a post into a get", "POST", "/see-other", "a=1", true, 200, "GET one two"},
        {"a redirect loop ends", "GET", "/loop", "", false, 302, nullptr},
        {"redirect to file is refused", "GET", "/to-file", "", false, 302, nullptr, true},
        {"redirect to ftp is refused", "GET", "/to-ftp", "", false, 302, nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = Request(c.method, c.path);
        r.Headers = {{"X-Test", "one"}, {"X-Other", "two"}};
        r.Body = c.body;
        if (std::string(c.method) == "POST")
            r.Headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
        HttpResponse res = client.Send(r);
        EXPECT_EQ(res.Ok, c.ok) << res.Error;
        EXPECT_EQ(res.Status, c.status);
        // Error is filled exactly when the exchange failed. A failure can still carry a status and
        // a body, as the 404 row shows.
        EXPECT_EQ(res.Error.empty(), c.ok);
        EXPECT_EQ(res.RedirectRefused, c.redirectRefused) << res.Error;
        if (c.expectedBody) {
            EXPECT_EQ(res.Body, c.expectedBody);
        }
    }
}

TEST_F(HttpClientTest, RefusesBadRequestsWithoutSending)
{
    // Covers schemes other than http, an empty address, a method the client does not support and a
    // raw space in the address. Status 0 means that no answer was received.
    const std::pair<const char*, const char*> cases[] = {
        {"GET", "file:///etc/passwd"}, {"GET", "ftp://127.0.0.1/"},     {"GET", ""},
        {"GET", "gopher://x"},         {"DELETE", "http://127.0.0.1/"}, {"GET", "http://127.0.0.1/a b"},
    };
    for (auto [method, url] : cases) {
        SCOPED_TRACE(url);
        HttpRequest r;
        r.Method = method;
        r.Url = url;
        HttpResponse res = client.Send(r);
        EXPECT_FALSE(res.Ok);
        EXPECT_EQ(res.Status, 0);
        EXPECT_FALSE(res.Error.empty());
    }
    auto r = Request("GET", "/echo");
    // A line break inside a value would end this header and start a second one, so the whole
    // request has to be refused. The address is a good one, which leaves the header as the cause.
    r.Headers = {{"X-Bad", "a\r\nInjected: yes"}};
    EXPECT_FALSE(client.Send(r).Ok);
}

TEST_F(HttpClientTest, AnswerLongerThanTheCapFails)
{
    for (const char* path : {"/big", "/big-chunked"}) {
        SCOPED_TRACE(path);
        auto r = Request("GET", path);
        r.MaxResponseBytes = 1000;
        HttpResponse res = client.Send(r);
        EXPECT_FALSE(res.Ok);
        EXPECT_TRUE(res.TooLarge) << res.Error;
        // The part received before the cap was hit is not handed out, so a caller cannot mistake
        // it for the whole answer.
        EXPECT_TRUE(res.Body.empty());

        // The cap is inclusive: 5000 bytes pass a cap of 5000.
        r.MaxResponseBytes = 5000;
        res = client.Send(r);
        EXPECT_TRUE(res.Ok) << res.Error;
        EXPECT_EQ(res.Body.size(), 5000u);
    }
}

TEST_F(HttpClientTest, TotalTimeoutEndsASlowExchange)
{
    auto r = Request("GET", "/slow");
    // Overrides the fixture's 30 s. The gate stays shut, so the time-out is what has to end this
    // exchange.
    r.TotalTimeout = 200ms;
    auto start = std::chrono::steady_clock::now();
    HttpResponse res = client.Send(r);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << "ended by the time-out, not the held answer";
    EXPECT_FALSE(res.Ok);
    EXPECT_TRUE(res.TimedOut) << res.Error;
}

TEST_F(HttpClientTest, NoServerIsAFailureWithoutStatus)
{
    // Starting and stopping a server yields a loopback port on which nothing listens any more, so
    // the connection fails without relying on a fixed number.
    testsupport::LoopbackServer closed;
    closed.Start();
    std::string url = closed.Url("/x");
    closed.Stop();
    HttpRequest r;
    r.Url = url;
    r.ConnectTimeout = 1s;
    r.TotalTimeout = 2s;
    HttpResponse res = client.Send(r);
    EXPECT_FALSE(res.Ok);
    EXPECT_EQ(res.Status, 0);
    EXPECT_FALSE(res.Error.empty());
}

TEST_F(HttpClientTest, AsyncCompletionRunsOnAWorkerThread)
{
    std::mutex m;
    std::thread::id completionThread;
    HttpResponse seen;
    auto call = client.SendAsync(Request("GET", "/echo"), [&](const HttpResponse& res) {
        std::lock_guard lock(m);
        completionThread = std::this_thread::get_id();
        seen = res;
    });
    // Has to return after the callback is done, because the checks below read what it wrote.
    call->Wait();
    std::lock_guard lock(m);
    EXPECT_NE(completionThread, std::this_thread::get_id());
    // A default id belongs to no thread. Without this check the line above would pass even if the
    // callback had not run.
    EXPECT_NE(completionThread, std::thread::id());
    EXPECT_TRUE(seen.Ok);
    EXPECT_EQ(seen.Body, "GET  ");
}

TEST_F(HttpClientTest, AbortEndsAWaitingExchangeOnce)
{
    std::atomic<int> completions{0};
    std::atomic<bool> aborted{false};
    auto call = client.SendAsync(Request("GET", "/slow"), [&](const HttpResponse& res) {
        ++completions;
        aborted = res.Aborted && !res.Ok;
    });
    // Gives the exchange time to reach the held handler, so that the abort meets it in flight.
    std::this_thread::sleep_for(100ms);
    auto start = std::chrono::steady_clock::now();
    call->Abort();
    call->Wait();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << "ended by the abort, not the held answer";
    // Wait returns for the first completion. Letting the pool run dry as well gives a mistaken
    // second one the chance to be counted.
    pool.WaitIdle();
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(aborted);
}

TEST_F(HttpClientTest, AbortAllEndsEveryCallAndACallAbortedBeforeItRunsSendsNothing)
{
    std::atomic<int> abortedCount{0};
    std::vector<std::shared_ptr<platform::HttpCall>> calls;
    // Two workers: the third call is still queued when everything is aborted.
    for (int i = 0; i < 3; ++i)
        calls.push_back(client.SendAsync(Request("GET", "/slow"), [&](const HttpResponse& res) {
            if (res.Aborted)
                ++abortedCount;
        }));
    // Time for the two workers to take up a call each, which leaves the third in the queue. All
    // three must report an abort, whether they had started or not.
    std::this_thread::sleep_for(100ms);
    client.AbortAll();
    for (auto& c : calls)
        c->Wait();
    EXPECT_EQ(abortedCount, 3);
}

TEST_F(HttpClientTest, ThrowingCompletionLeavesThePoolWorking)
{
    auto call = client.SendAsync(Request("GET", "/echo"),
                                 [](const HttpResponse&) { throw std::runtime_error("boom"); });
    // Must return although the callback threw, otherwise the test would hang here.
    call->Wait();
    EXPECT_TRUE(client.Send(Request("GET", "/echo")).Ok);
    std::atomic<bool> ok{false};
    // Another call through the pool shows that it still runs tasks and callbacks after the
    // exception.
    client.SendAsync(Request("GET", "/echo"), [&](const HttpResponse& res) { ok = res.Ok; })->Wait();
    EXPECT_TRUE(ok);
}

TEST_F(HttpClientTest, ShutdownDropsTimersAbortsExchangesAndJoinsAfterTheQueueRanOut)
{
    platform::BackgroundWork work(1, "shutdown test");
    std::atomic<int> delayedRan{0}, sends{0}, aborted{0};
    std::atomic<bool> sending{false};
    // Ten minutes away, so a Shutdown that waited for timers instead of dropping them would stall
    // the test.
    work.Timer().RunAfter(10min, [&] { ++delayedRan; });
    auto send = [&] {
        HttpResponse r = work.Http().Send(Request("GET", "/slow"));
        ++sends;
        aborted += r.Aborted ? 1 : 0;
    };
    // One exchange after another, as the offers' processing makes them, and
    // one more waiting in the queue of the single thread.
    work.Pool().Post([&] {
        // Set before the first exchange. The test waits for it, so Shutdown starts while the loop
        // is running and the second task is still behind it.
        sending = true;
        for (int i = 0; i < 20; ++i)
            send();
    });
    work.Pool().Post(send);
    ASSERT_TRUE(testsupport::WaitFor([&] { return sending.load(); }));
    work.Shutdown();

    // Every exchange, the one in flight and each one asked for afterwards, ended aborted.
    EXPECT_EQ(sends, 21);
    EXPECT_EQ(aborted, 21);
    EXPECT_EQ(delayedRan, 0);
    EXPECT_FALSE(work.Pool().Post([] {}));
    // A timer set after the shutdown is dropped, even with no delay.
    work.Timer().RunAfter(0ms, [&] { ++delayedRan; });
    EXPECT_EQ(work.Timer().PendingCount(), 0u);
    // The /echo route would answer at once, so the abort comes from the shut-down client and not
    // from a slow server.
    EXPECT_TRUE(work.Http().Send(Request("GET", "/echo")).Aborted);
    work.Shutdown(); // again: nothing left to do
}

TEST(HttpClientStoppingTest, ACallRefusedByAStoppingPoolStillCompletes)
{
    auto pool = std::make_unique<platform::WorkerPool>(1, "stopping");
    // The task needs a pointer of its own, because reset clears the unique_ptr before it destroys
    // the pool.
    platform::WorkerPool* stopping = pool.get();
    HttpClient client(*pool);
    std::atomic<int> completions{0};
    std::string error;
    pool->Post([&] {
        // Still alive while its destructor waits for this task.
        while (!stopping->IsStopping())
            std::this_thread::sleep_for(1ms);
        // The pool is stopping by now: the call cannot be queued.
        HttpRequest r;
        r.Url = "http://127.0.0.1:9/";
        client.SendAsync(r, [&](const HttpResponse& res) {
            error = res.Error;
            // Adding 100 for a completion that is not an abort lets one number check both things:
            // 1 means exactly one completion, and that one aborted.
            completions += res.Aborted ? 1 : 100;
        });
    });
    // Starts the destructor, which sets the stopping state the task is polling for and then waits
    // for the task. Once it returns, the results can be read without a lock.
    pool.reset();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(error, "worker pool stopped");
}

TEST(HttpEscapeTest, EscapesAllButUnreservedCharacters)
{
    EXPECT_EQ(HttpClient::EscapeDataString("aZ09-._~"), "aZ09-._~");
    // A space becomes %20 and not a plus sign. In the next check each UTF-8 byte is escaped
    // separately, in upper-case hex.
    EXPECT_EQ(HttpClient::EscapeDataString(" My Game/&=?%"), "%20My%20Game%2F%26%3D%3F%25");
    EXPECT_EQ(HttpClient::EscapeDataString("\xc3\xa9"), "%C3%A9");
}

TEST(WorkerPoolTest, ThrowingTasksAreContainedAndQueuedTasksRunBeforeJoin)
{
    std::atomic<int> ran{0};
    {
        platform::WorkerPool pool(2, "test pool");
        for (int i = 0; i < 20; ++i) {
            pool.Post([&ran, i] {
                // Counted before any throw, so all 20 tasks add to the total. Multiples of 3 throw
                // a standard exception; 5 and 10 go on to throw an int, which a handler for
                // std::exception alone would miss.
                ++ran;
                if (i % 3 == 0)
                    throw std::runtime_error("task failure");
                if (i % 5 == 0)
                    throw 42;
            });
        }
        // An empty function is refused instead of being queued. The block then ends, and the
        // pool's destructor runs what is left before the count is read.
        EXPECT_FALSE(pool.Post(nullptr));
    }
    EXPECT_EQ(ran, 20);
}

} // namespace
