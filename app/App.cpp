#include "app/App.h"

#include "BuildConfig.h"
#include "app/GamePage.h"
#include "platform/net/BackgroundWork.h"
#include "platform/host/GameHost.h"
#include "promo/DrovelTasks.h"

#include <iostream>
#include <stdexcept>

namespace app {

namespace {

// "scheme:..." with a scheme of letters, digits, "+", "-" or "." after a letter.
bool IsAddress(const std::string& arg)
{
    size_t colon = arg.find(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!letter(arg[0]))
        return false;
    for (size_t i = 1; i < colon; ++i) {
        char c = arg[i];
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

} // namespace

App::App(GameFactory factory) : factory(std::move(factory)) {}

App::~App() = default;

App::Activation App::ClassifyArguments(const std::vector<std::string>& args)
{
    for (const auto& arg : args) {
        if (!IsAddress(arg))
            continue;
        return arg.find(config::STORE_PRODUCT_ID) != std::string::npos ? Activation::Protocol
                                                                       : Activation::Ignored;
    }
    return Activation::Launch;
}

bool App::StartGameWindow(platform::GameServices& services)
{
    if (page)
        return false;
    try {
        page = std::make_unique<GamePage>(services, factory);
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("Failed to load Page app::GamePage: ") + e.what());
    }
    return true;
}

int App::Main(const std::vector<std::string>& args)
{
    if (ClassifyArguments(args) == Activation::Ignored)
        return 0; // an address not meant for us: no window
    platform::SdlGameHost host;
    // However the run ends, the page goes before the window it draws in,
    // and the workers stop before what they use goes.
    struct LetsThePageGo {
        std::unique_ptr<GamePage>& page;
        ~LetsThePageGo() { page.reset(); }
    } letsThePageGo{page};
    struct StopsBackgroundWork {
        ~StopsBackgroundWork() { StopBackgroundWork(); }
    } stopsBackgroundWork;
    StartGameWindow(host.Services());
    int code = host.Run(page->Game()); // the game has saved as it was deactivated
    OnSuspending();
    StopBackgroundWork();
    page.reset();
    return code;
}

void App::StopBackgroundWork()
{
    // The client's tasks may post to the shared pool while their queue runs
    // out, so the client's threads go first.
    promo::DrovelTasks::Shutdown();
    platform::BackgroundWork::Shared().Shutdown();
}

} // namespace app
