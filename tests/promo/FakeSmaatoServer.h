#pragma once
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "harness/LoopbackServer.h"
#include "support/RequestRecorder.h"

namespace testsupport {

// The Smaato ad server on 127.0.0.1: "/oapi/reqAd.jsp" answers the scripted
// XML (status 200 unless set), every "/beacon/..." path answers 200 and is
// counted, and every request is recorded with its raw target.
class FakeSmaatoServer {
public:
    FakeSmaatoServer();

    std::string Base() const { return server.Url(); }
    std::string Url(const std::string& path) const { return server.Url(path); }
    void SetAnswer(std::string xml, int status = 200);

    RequestRecorder& Requests() { return requests; }
    // Raw request targets, in arrival order.
    std::vector<std::string> Targets();
    int BeaconCount(const std::string& path);
    bool WaitForBeacons(size_t total, std::chrono::milliseconds limit);

private:
    LoopbackServer server;
    RequestRecorder requests;
    std::mutex lock;
    std::condition_variable changed;
    std::string answer = "<response/>";
    int status = 200;
    std::vector<std::string> targets;
    std::map<std::string, int> beacons;
    size_t beaconTotal = 0;
};

// Answers in the server's XML form.
std::string SmaatoImageAnswer(const std::string& image, const std::string& click,
                              const std::vector<std::string>& beacons = {});
std::string SmaatoTextAnswer(const std::string& text, const std::vector<std::string>& lines,
                             const std::string& click);
std::string SmaatoRichMediaAnswer(const std::string& html, const std::string& click);
std::string SmaatoErrorAnswer(const std::string& desc);

} // namespace testsupport
