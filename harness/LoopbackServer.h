#pragma once
#include <httplib.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace testsupport {

// A cpp-httplib server on 127.0.0.1 at a port the system picks (or a fixed one),
// serving on its own thread until the object goes away. Register handlers on
// Server() first, then call Start(), which throws when it cannot listen.
class LoopbackServer {
public:
    LoopbackServer() = default;
    ~LoopbackServer() { Stop(); }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    httplib::Server& Server() { return server; }

    void Start(int fixedPort = 0)
    {
        port = fixedPort > 0 ? (server.bind_to_port("127.0.0.1", fixedPort) ? fixedPort : -1)
                             : server.bind_to_any_port("127.0.0.1");
        if (port <= 0)
            throw std::runtime_error("a loopback server cannot listen");
        thread = std::thread([this] { server.listen_after_bind(); });
        // Stop() stops only a running server: wait for it, however loaded the machine.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!server.is_running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    void Stop()
    {
        if (thread.joinable()) {
            server.stop();
            thread.join();
        }
    }
    int Port() const { return port; }
    std::string Url(const std::string& path = "") const
    {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }

private:
    httplib::Server server;
    int port = -1;
    std::thread thread;
};

} // namespace testsupport
