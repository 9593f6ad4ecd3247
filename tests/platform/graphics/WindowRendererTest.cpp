#include <gtest/gtest.h>

#include <SDL.h>

#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/system/Log.h"
#include "platform/graphics/SdlGraphicsDevice.h"
#include "support/TestSupport.h"

namespace platform {
namespace {

// A request for a renderer, with the hints SDL looks at while it is made.
struct Request {
    Uint32 Flags = 0;
    std::string RenderDriver;            // SDL_RENDER_DRIVER
    std::string FramebufferAcceleration; // what a software renderer's window pixels are
    bool operator==(const Request&) const = default;
};

void PrintTo(const Request& r, std::ostream* os)
{
    *os << "{flags 0x" << std::hex << r.Flags << std::dec << ", driver \"" << r.RenderDriver
        << "\", framebuffer \"" << r.FramebufferAcceleration << "\"}";
}

constexpr Uint32 SOFTWARE = SDL_RENDERER_SOFTWARE;
constexpr Uint32 ACCELERATED = SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC;

std::string HintText(const char* name)
{
    const char* value = SDL_GetHint(name);
    return value ? value : ""; // unset and empty name no driver alike
}

struct ChoiceCase {
    const char* Name;
    const char* Named; // SDL_RENDER_DRIVER, or none
    bool SoftwareFails;
    bool AcceleratedFails;
    bool GlOnTheCpu; // what the accelerated renderer's GL turns out to be
    std::vector<Request> Expected;
    int Taken; // which request's renderer the device draws with; -1: it throws
    std::vector<std::string> Logged;
    // The driver SDL answers a named request with: SDL 2.26 makes another
    // when the named one is not in the build. Null: the one named.
    const char* Answers = nullptr;
    bool OnlyCpuGl = false; // the display can have no GL but one on the CPU
};

void PrintTo(const ChoiceCase& c, std::ostream* os)
{
    *os << c.Name;
}

// A window on the dummy driver, a factory that records each request and answers
// with SDL's software renderer (an accelerated one cannot be made there) or the
// scripted failure, a scripted answer to whether the GL draws on the CPU, and
// the log in a file.
class WindowRendererChoice : public ::testing::TestWithParam<ChoiceCase> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("renderer", 0, 0, 64, 48, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        ASSERT_TRUE(Log::SetFile(logPath.string()));
        SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
        SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
        if (GetParam().Named)
            SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, GetParam().Named, SDL_HINT_OVERRIDE);
    }
    void TearDown() override
    {
        if (window)
            SDL_DestroyWindow(window);
        SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
        SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
        Log::SetFile("");
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    SdlRendererFactory Factory()
    {
        SdlRendererFactory factory;
        factory.DrawsOnTheCpu = [this](SDL_Renderer* r) {
            EXPECT_TRUE(!made.empty() && r == made.back()) << "asked of the renderer just made";
            return GetParam().GlOnTheCpu;
        };
        factory.OnlyCpuGl = [this](SDL_Window* w) {
            EXPECT_EQ(w, window);
            return GetParam().OnlyCpuGl;
        };
        // What each renderer stands for: the software one is itself.
        factory.DriverName = [this](SDL_Renderer* r) { return drivers.at(r); };
        factory.Create = [this](SDL_Window* w, int index, Uint32 flags) -> SDL_Renderer* {
            EXPECT_EQ(w, window);
            EXPECT_EQ(index, -1) << "SDL picks the driver";
            requests.push_back(
                {flags, HintText(SDL_HINT_RENDER_DRIVER), HintText(SDL_HINT_FRAMEBUFFER_ACCELERATION)});
            const bool software = (flags & SDL_RENDERER_SOFTWARE) != 0;
            if (software ? GetParam().SoftwareFails : GetParam().AcceleratedFails) {
                SDL_SetError(software ? "no window pixels here" : "no GL here");
                made.push_back(nullptr);
                return nullptr;
            }
            // By its index, so no hint can turn it into another driver.
            SDL_Renderer* r = SDL_CreateRenderer(w, SoftwareDriverIndex(), SDL_RENDERER_SOFTWARE);
            EXPECT_NE(r, nullptr) << SDL_GetError();
            made.push_back(r);
            const std::string named = HintText(SDL_HINT_RENDER_DRIVER);
            drivers[r] = software        ? "software"
                         : named.empty() ? "opengl"
                                         : (GetParam().Answers ? GetParam().Answers : named);
            return r;
        };
        return factory;
    }

    static int SoftwareDriverIndex()
    {
        for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
            SDL_RendererInfo info;
            if (SDL_GetRenderDriverInfo(i, &info) == 0 && std::string(info.name) == "software")
                return i;
        }
        return -1;
    }

    testsupport::TempDir dir;
    std::filesystem::path logPath = dir.Path() / "log.txt";
    SDL_Window* window = nullptr;
    std::vector<Request> requests;
    std::vector<SDL_Renderer*> made;
    std::map<SDL_Renderer*, std::string> drivers;
};

TEST_P(WindowRendererChoice, TakesTheNamedDriverElseAcceleratedElseSoftware)
{
    const ChoiceCase& c = GetParam();
    const std::string namedBefore = HintText(SDL_HINT_RENDER_DRIVER);
    if (c.Taken < 0) {
        try {
            SdlGraphicsDevice device(window, Factory());
            ADD_FAILURE() << "a device without a renderer";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("no window pixels here"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("no GL here"), std::string::npos) << e.what();
        }
    } else {
        SdlGraphicsDevice device(window, Factory());
        ASSERT_LT(static_cast<size_t>(c.Taken), made.size());
        EXPECT_EQ(device.Renderer(), made[c.Taken]);
    }
    EXPECT_EQ(requests, c.Expected);
    // Set aside only while the renderer is made.
    EXPECT_EQ(HintText(SDL_HINT_RENDER_DRIVER), namedBefore);
    EXPECT_EQ(HintText(SDL_HINT_FRAMEBUFFER_ACCELERATION), "");
    const std::string log = testsupport::ReadFile(logPath);
    for (const std::string& line : c.Logged)
        EXPECT_NE(log.find(line), std::string::npos) << "no \"" << line << "\" in the log:\n" << log;
}

// The software renderer is asked for with the driver hint set aside (SDL looks
// at it before the flags) and on the window's own pixels, not a GL texture.
const Request SOFTWARE_ON_WINDOW_PIXELS{SOFTWARE, "", "0"};

INSTANTIATE_TEST_SUITE_P(
    Table, WindowRendererChoice,
    ::testing::Values(
        ChoiceCase{
            "NothingNamed", nullptr, false, false, false, {{ACCELERATED, "", ""}}, 0, {"window renderer: "}},
        ChoiceCase{"NothingNamedGlOnTheCpu",
                   nullptr,
                   false,
                   false,
                   true,
                   {{ACCELERATED, "", ""}, SOFTWARE_ON_WINDOW_PIXELS},
                   1,
                   {"window renderer: software (flags 0x", "draws on the CPU"}},
        ChoiceCase{"GlOnTheCpuAndNoWindowPixels",
                   nullptr,
                   true,
                   false,
                   true,
                   {{ACCELERATED, "", ""}, SOFTWARE_ON_WINDOW_PIXELS, {ACCELERATED, "", ""}},
                   2,
                   {"draws on the CPU", "software renderer could not be made: no window pixels here"}},
        ChoiceCase{"NoAccelerated",
                   nullptr,
                   false,
                   true,
                   false,
                   {{ACCELERATED, "", ""}, SOFTWARE_ON_WINDOW_PIXELS},
                   1,
                   {"window renderer: software (flags 0x"}},
        // Taken as named even where its GL draws on the CPU, and made once.
        ChoiceCase{"OpenGlNamed",
                   "opengl",
                   false,
                   false,
                   true,
                   {{ACCELERATED, "opengl", ""}},
                   0,
                   {"window renderer: software (flags 0x", "SDL_RENDER_DRIVER=opengl"}},
        ChoiceCase{"OpenGlEs2Named",
                   "opengles2",
                   false,
                   false,
                   true,
                   {{ACCELERATED, "opengles2", ""}},
                   0,
                   {"SDL_RENDER_DRIVER=opengles2"}},
        ChoiceCase{"SoftwareNamed",
                   "software",
                   false,
                   false,
                   false,
                   {SOFTWARE_ON_WINDOW_PIXELS},
                   0,
                   {"window renderer: software"}},
        ChoiceCase{"NamedDriverCannotBeMade",
                   "opengl",
                   false,
                   true,
                   false,
                   {{ACCELERATED, "opengl", ""}, {ACCELERATED, "", ""}, SOFTWARE_ON_WINDOW_PIXELS},
                   2,
                   {"window renderer: software (flags 0x",
                    "SDL_RENDER_DRIVER=opengl could not be made: no GL here"}},
        // SDL 2.26 answers a name it cannot make with the driver its flags
        // find; that one is judged as if nothing had been named.
        ChoiceCase{"NamedDriverNotInThisSdl",
                   "nosuchdriver",
                   false,
                   false,
                   true,
                   {{ACCELERATED, "nosuchdriver", ""}, SOFTWARE_ON_WINDOW_PIXELS},
                   1,
                   {"window renderer: software (flags 0x", "SDL_RENDER_DRIVER=nosuchdriver is not available",
                    "draws on the CPU"},
                   "opengl"},
        ChoiceCase{"NamedDriverNotInThisSdlOnAGpu",
                   "opengles",
                   false,
                   false,
                   false,
                   {{ACCELERATED, "opengles", ""}},
                   0,
                   {"SDL_RENDER_DRIVER=opengles is not available"},
                   "opengl"},
        // Known from the display alone: no GL renderer is made to find it out.
        ChoiceCase{"DisplayWithOnlyACpuGl",
                   nullptr,
                   false,
                   false,
                   true,
                   {SOFTWARE_ON_WINDOW_PIXELS},
                   0,
                   {"window renderer: software (flags 0x", "the display's GL draws on the CPU"},
                   nullptr,
                   true},
        ChoiceCase{"DisplayWithOnlyACpuGlAndNoWindowPixels",
                   nullptr,
                   true,
                   false,
                   true,
                   {SOFTWARE_ON_WINDOW_PIXELS, {ACCELERATED, "", ""}},
                   1,
                   {"the display's GL draws on the CPU", "software renderer could not be made"},
                   nullptr,
                   true},
        // A name the player gives is taken as given, whatever the display.
        ChoiceCase{"OpenGlNamedOnADisplayWithOnlyACpuGl",
                   "opengl",
                   false,
                   false,
                   true,
                   {{ACCELERATED, "opengl", ""}},
                   0,
                   {"SDL_RENDER_DRIVER=opengl"},
                   nullptr,
                   true},
        ChoiceCase{"NoneCanBeMade",
                   nullptr,
                   true,
                   true,
                   false,
                   {{ACCELERATED, "", ""}, SOFTWARE_ON_WINDOW_PIXELS},
                   -1,
                   {}}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace platform
