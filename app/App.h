#pragma once
#include <memory>
#include <string>
#include <vector>

#include "app/GameFactory.h"

namespace app {

class GamePage;

// The application object: reacts to the launch or a protocol activation by
// showing the game page, once.
class App {
public:
    enum class Activation { Launch, Protocol, Ignored };

    explicit App(GameFactory factory);
    ~App();

    // The command line as an activation: an address that contains the store
    // product identifier is a protocol activation, any other address is
    // ignored, and no address is a plain launch.
    static Activation ClassifyArguments(const std::vector<std::string>& args);

    // Runs the application in an SDL window; returns the exit code.
    int Main(const std::vector<std::string>& args);

    // Creates the page on the first call (true); later calls find it in place.
    // A failing page raises "Failed to load Page app::GamePage: ...".
    bool StartGameWindow(platform::GameServices& services);
    GamePage* Page() const { return page.get(); }

    // Nothing is saved here: the game saves when it is deactivated.
    void OnSuspending() {}
    // At quit, after the game's save: stops the promotion client's and the
    // platform's workers (no new work, exchanges aborted, threads joined), so
    // nothing runs while the page and the program's objects go. Idempotent.
    static void StopBackgroundWork();

private:
    GameFactory factory;
    std::unique_ptr<GamePage> page;
};

} // namespace app
