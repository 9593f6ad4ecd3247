// Frames at the window's size changes on the main menu: the game as main runs
// it, in whatever window SDL opens (x11 with DISPLAY), held on its main menu;
// once the menu shows, CYCLES times: a resize to 1366x768 and back, a
// maximise and a restore, a fullscreen toggle and back, each change given
// STEP to settle. With --cold every content file's cached pages are dropped
// (posix_fadvise DONTNEED, which needs no root) before each change, as after
// a long while in another program. Each frame goes to LOG, one line a frame:
// "<frame ms> <draw ms> <change> <width>x<height>": the frame's length (from
// one draw's end to the next one's), the time of the game's Draw in it (where
// a picture's file is read and decoded), the change whose STEP it falls in
// ("-" before the first) and the window's size. Then the game quits as a
// window close does.
//     bench_resize_frames CYCLES LOG [--cold]
// bench/resize_frames.py runs it for builds side by side and reads the logs.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/App.h"
#include "framework/QuarloGameComponent.h"
#include "game/ui/VelmoraGame.h"

#include <SDL.h>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto STEP = 1500ms;

struct Frame {
    double Ms;
    double DrawMs;
    std::string Change;
    int Width, Height;
};

// The game's own window: the one shown.
SDL_Window* ShownWindow()
{
    for (Uint32 id = 1; id < 64; ++id)
        if (SDL_Window* w = SDL_GetWindowFromID(id); w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN))
            return w;
    return nullptr;
}

// Drops the page cache's copy of every content file.
void DropContentPages(const std::filesystem::path& root)
{
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(root, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

class ResizeProbe : public game::ui::VelmoraGame {
public:
    ResizeProbe(platform::GameServices& services, int cycles, bool cold, std::vector<Frame>& frames)
        : VelmoraGame(services), cycles(cycles), cold(cold), frames(frames)
    {
    }
    void Draw(const platform::GameTime& gameTime) override
    {
        const auto start = Clock::now();
        VelmoraGame::Draw(gameTime);
        const auto end = Clock::now();
        const platform::Rectangle bounds = Window().ClientBounds();
        if (last)
            frames.push_back({std::chrono::duration<double, std::milli>(end - *last).count(),
                              std::chrono::duration<double, std::milli>(end - start).count(), change,
                              bounds.Width, bounds.Height});
        last = end;
        Drive(end);
    }

private:
    void Drive(Clock::time_point now)
    {
        auto* menu = Item("mainMenu");
        if (!menu || !menu->Visible())
            return;
        if (!since) {
            since = now;
            return;
        }
        if (now - *since < STEP)
            return;
        SDL_Window* window = ShownWindow();
        if (!window)
            return;
        static const char* const CHANGES[] = {"resize",  "resize-back", "maximise",
                                              "restore", "fullscreen",  "windowed"};
        if (step == 0 && (SDL_GetWindowFlags(window) & SDL_WINDOW_MAXIMIZED)) {
            SDL_RestoreWindow(window); // a start maximised: from its own size
            since = now;
            return;
        }
        if (step == 0)
            SDL_GetWindowSize(window, &ownW, &ownH);
        if (step >= cycles * 6) {
            if (!quitting)
                Exit();
            quitting = true;
            return;
        }
        if (cold)
            DropContentPages(Content().RootDirectory());
        change = CHANGES[step % 6];
        switch (step % 6) {
        case 0:
            SDL_SetWindowSize(window, 1366, 768);
            break;
        case 1:
            SDL_SetWindowSize(window, ownW, ownH);
            break;
        case 2:
            SDL_MaximizeWindow(window);
            break;
        case 3:
            SDL_RestoreWindow(window);
            break;
        case 4:
            SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
            break;
        case 5:
            SDL_SetWindowFullscreen(window, 0);
            break;
        }
        ++step;
        since = now;
    }

    const int cycles;
    const bool cold;
    std::vector<Frame>& frames;
    std::optional<Clock::time_point> last, since;
    std::string change = "-";
    int step = 0;
    int ownW = 0, ownH = 0;
    bool quitting = false;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4 || std::atoi(argv[1]) <= 0 || (argc == 4 && std::string(argv[3]) != "--cold")) {
        std::cerr << "usage: bench_resize_frames CYCLES LOG [--cold]\n";
        return 2;
    }
    if (!std::getenv("VELMORA_CONTENT_DIR"))
        setenv("VELMORA_CONTENT_DIR", VELMORA_CONTENT_DIR, 1);
    const int cycles = std::atoi(argv[1]);
    const bool cold = argc == 4;
    std::vector<Frame> frames;
    int code = 0;
    try {
        app::App application([&](platform::GameServices& services) -> std::unique_ptr<platform::Game> {
            return std::make_unique<ResizeProbe>(services, cycles, cold, frames);
        });
        code = application.Main({});
    } catch (const std::exception& e) {
        std::cerr << "bench_resize_frames: " << e.what() << '\n';
        return 1;
    }
    FILE* log = std::fopen(argv[2], "w");
    if (!log) {
        std::cerr << "bench_resize_frames: cannot write " << argv[2] << '\n';
        return 1;
    }
    for (const Frame& f : frames)
        std::fprintf(log, "%.3f %.3f %s %dx%d\n", f.Ms, f.DrawMs, f.Change.c_str(), f.Width, f.Height);
    std::fclose(log);
    return code;
}
