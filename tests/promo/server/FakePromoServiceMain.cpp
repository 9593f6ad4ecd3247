// The fake promotion service as a program, for a loopback build of the game:
//   fake_promo_service [--port PORT] [--hold-session SECONDS]
// prints its base address, then one line per request, until it is stopped.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <thread>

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
    std::cout << fake.BaseUrl() << std::endl;
    size_t shown = 0;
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
    }
    fake.Stop();
    return 0;
}
