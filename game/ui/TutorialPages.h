#pragma once
#include <functional>
#include <string>
#include <vector>

#include "framework/WrappedTextCall.h"
#include "game/model/GameModel.h"
#include "platform/system/Math.h"

namespace framework {
class QuarloSpriteBatch;
}

namespace game::ui {

// The tutorial page drawn over the board screen while the game shows a tutorial: a header
// pinned to the window's top edge (progress trough, bar and step counter), the page's texts
// and, on three pages, swaying arrows. Everything is worked out anew each frame from the
// game's own state, its variant included, whatever the settings say now.
class TutorialPages {
public:
    static constexpr const char* FONT = "fonts/calibribold";
    static constexpr const char* PROGRESS_BACK = "gamemodel/progressback";
    static constexpr const char* PROGRESS_BAR = "gamemodel/progressbar";
    static constexpr const char* ARROW = "gamemodel/arrow";

    // Texts drawn by one call: a group shares the smallest scale any of its items needs, the
    // items of other pages (drawn fully transparent) included; a single text fits alone.
    struct TextBlock {
        bool Group;
        std::vector<framework::WrappedTextCall> Items;
    };
    struct Arrow {
        platform::Vector2 Position; // the texture's top-left corner
        float Rotation;             // radians, clockwise
        float Scale;
        bool Mirrored;
    };
    struct Page {
        bool Shown = false;     // only while the game state is ShowTutorial
        float Top = 0;          // the window's top edge in design units
        std::string Counter;    // "step  /  total"
        int BarSourceWidth = 0; // columns of the bar texture shown, 0 to its width
        std::vector<TextBlock> Blocks;
        std::vector<Arrow> Arrows;
    };
    using Lookup = std::function<std::string(const std::string& key)>;

    // top: -Translate.Y / Scale.Y of the board screen's design resolution.
    static Page Layout(const game::model::GameModel& model, float top, platform::TimeSpan totalTime,
                       const Lookup& text, int barTextureWidth);
    // Draws the page; a texture or font that is not loaded is left out.
    static void Draw(framework::QuarloSpriteBatch& batch, const Page& page);

    // Columns of the bar for step of total, truncated and kept within the texture.
    static int ProgressWidth(int step, int total, int textureWidth);

    // The NEXT button's pulse on the first and the last page: white with alpha
    // 215 + 40 sin(pi t), t in seconds since the page appeared.
    static platform::Color NextPulseColor(platform::TimeSpan timer);
};

} // namespace game::ui
