#pragma once
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace testsupport {

// What a loopback server received, for tests of clients that send and do not
// wait (or do not read the answer).
class RequestRecorder {
public:
    struct Received {
        std::string Method;
        std::string Path;
        std::map<std::string, std::string> Query;
        std::map<std::string, std::string> Headers; // the first value of each name
        std::string Body;
    };

    void Record(const httplib::Request& req)
    {
        Received r{req.method, req.path, {}, {}, req.body};
        for (auto& [k, v] : req.params)
            r.Query.emplace(k, v);
        for (auto& [k, v] : req.headers)
            r.Headers.emplace(k, v);
        {
            std::lock_guard lock(mutex);
            received.push_back(std::move(r));
        }
        cv.notify_all();
    }
    // True when at least n requests arrived in time.
    bool WaitFor(size_t n, std::chrono::milliseconds limit = WAIT_DEADLINE)
    {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, limit, [&] { return received.size() >= n; });
    }
    std::vector<Received> All()
    {
        std::lock_guard lock(mutex);
        return received;
    }
    size_t Count()
    {
        std::lock_guard lock(mutex);
        return received.size();
    }

private:
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<Received> received;
};

} // namespace testsupport
