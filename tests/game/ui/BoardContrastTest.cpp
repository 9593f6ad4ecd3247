// The board must read on every table in every tile style: the target slots of a drag
// stand out from what lies under them (the table, or the tile held over a slot), and a
// greyed hand tile is told from a playable one. Measured on the software renderer with
// the WCAG contrast ratio.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "BoardSession.h"
#include "harness/LateBoard.h"
#include "framework/services/AppSettings.h"
#include "platform/graphics/SdlGraphicsDevice.h"

using namespace game::model;
using boardtest::BoardSession;
using game::ui::GameModelUI;
using platform::Rectangle;
using platform::Vector2;

namespace {

constexpr double MIN_CONTRAST = 3.0;

struct Frame {
    int Width = 0;
    std::vector<uint32_t> Pixels;
};

Frame Capture(BoardSession& s)
{
    auto& device = *s.Host().Sdl();
    Frame f;
    f.Width = device.BackBufferWidth();
    f.Pixels = device.ReadPixels({0, 0, device.BackBufferWidth(), device.BackBufferHeight()});
    return f;
}

double Linear(uint32_t channel)
{
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Mean relative luminance of a rectangle of the frame.
double Luminance(const Frame& f, Rectangle r)
{
    double sum = 0;
    int n = 0;
    for (int y = r.Y; y < r.Y + r.Height; ++y) {
        for (int x = r.X; x < r.X + r.Width; ++x) {
            const uint32_t p = f.Pixels.at(static_cast<size_t>(y) * f.Width + x);
            sum += 0.2126 * Linear(p & 0xFF) + 0.7152 * Linear((p >> 8) & 0xFF) +
                   0.0722 * Linear((p >> 16) & 0xFF);
            ++n;
        }
    }
    return n ? sum / n : 0;
}

double Contrast(double a, double b)
{
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// The middle of a rectangle centred on c, `fraction` of its size: clear of anti-aliased edges.
Rectangle Inner(Vector2 c, float w, float h, float fraction)
{
    const int iw = static_cast<int>(w * fraction), ih = static_cast<int>(h * fraction);
    return {static_cast<int>(c.X) - iw / 2, static_cast<int>(c.Y) - ih / 2, iw, ih};
}

Rectangle SlotArea(const GameModelUI& m, const TilePosition& p)
{
    const float unit = 24 * m.screenScale;
    const bool vertical = p.Orientation == TileOrientation::Vertical;
    return Inner(m.BoardToScreen(p.Position), (vertical ? 1 : 2) * unit, (vertical ? 2 : 1) * unit, 0.6f);
}

Rectangle HandTileArea(const GameModelUI& m, int slot)
{
    return Inner(Vector2(m.HandStartPosition().X + 55.0f * slot, 708), 50, 100, 0.8f);
}

struct Case {
    int Style;
    int Table;
};

std::string Name(const testing::TestParamInfo<Case>& info)
{
    return "Style" + std::to_string(info.param.Style) + "Table" + std::to_string(info.param.Table);
}

class BoardContrast : public testing::TestWithParam<Case> {};

TEST_P(BoardContrast, TargetsAndGreyedTilesStandOut)
{
    const Case c = GetParam();
    GameSettings settings;
    settings.GameType = VelmoraGameType::Muggins;
    settings.PlayerCount = 2;
    BoardSession session(settings, 5, 1366, 768, false);
    auto& prefs = *framework::services::AppSettingsManager::AppSettings();
    prefs.DominoStyleIndex = c.Style;
    prefs.BackgroundStyleIndex = c.Table;
    session.Game().SetBackgroundImage("background" + std::to_string(c.Table));
    session.StartGame();
    GameModelUI& m = session.Board();
    // A hand of two playable tiles, then unplayable ones where the set has them.
    lateboard::LateBoard late = lateboard::Build(3, true, 12);
    const auto fits = [&](const Tile& t) {
        for (TileChainEnd end :
             {TileChainEnd::Left, TileChainEnd::Right, TileChainEnd::Top, TileChainEnd::Bottom})
            if (late.Board.CanPlace(t, end))
                return true;
        return false;
    };
    auto split = std::stable_partition(late.Rest.begin(), late.Rest.end(), fits);
    ASSERT_GE(split - late.Rest.begin(), 2);
    std::rotate(late.Rest.begin() + 2, split, late.Rest.end());
    lateboard::ApplyTo(m, late);
    session.Frame({}, 1000); // the table's cross-fade has ended
    ASSERT_EQ(session.Game().BackgroundImage(), "background" + std::to_string(c.Table));
    ASSERT_TRUE(m.IsHumanPlayer());
    ASSERT_GE(m.availableHumanPlayerTiles.size(), 2u) << "the fixture needs a second playable tile";

    // Drag the playable tile with the most targets and hold it right over one of them.
    const int dragged = boardtest::MostTargetedTile(m);
    ASSERT_GE(dragged, 0);
    const Tile draggedTile = m.players[0].hand[dragged];
    const auto targets = m.GetTileAvailablePositions(draggedTile);
    const Vector2 from(m.HandStartPosition().X + 55.0f * dragged, 708);
    const Vector2 held = m.BoardToScreen(targets.front().Position);
    session.Frame(session.Mouse(from, true));
    for (int i = 1; i <= 4; ++i)
        session.Frame(session.Mouse(from + (held - from) * (i / 4.0f), true));
    ASSERT_TRUE(m.hightlightPosition.has_value());
    ASSERT_EQ(m.hightlightPosition->Position, targets.front().Position);
    const Frame lit = Capture(session);

    // The same picture without the targets: what each slot lies on.
    const auto slots = m.tileAvailablePositions;
    m.tileAvailablePositions.clear();
    m.hightlightPosition.reset();
    m.addToChainEnd.reset();
    session.Frame(session.Mouse(held, true));
    ASSERT_TRUE(m.draggingTile.has_value());
    const Frame unlit = Capture(session);
    for (const TilePosition& slot : slots) {
        const Rectangle area = SlotArea(m, slot);
        const double ratio = Contrast(Luminance(lit, area), Luminance(unlit, area));
        EXPECT_GE(ratio, MIN_CONTRAST)
            << "slot at (" << slot.Position.X << ", " << slot.Position.Y << ")"
            << (slot.Position == targets.front().Position ? ", under the held tile" : "");
    }

    // Drop it there: the computer is to move and the whole hand turns grey.
    std::vector<std::pair<Tile, double>> playable;
    for (int index : m.availableHumanPlayerTiles)
        if (index != dragged)
            playable.emplace_back(m.players[0].hand[index], Luminance(lit, HandTileArea(m, index)));
    m.tileAvailablePositions = slots;
    session.Frame(session.Mouse(held + Vector2(1, 0), true));
    session.Frame(session.Mouse(held, false));
    ASSERT_TRUE(m.availableHumanPlayerTiles.empty());
    ASSERT_EQ(m.players[0].IndexOf(draggedTile), -1) << "the tile was not played";
    session.Frame();
    const Frame grey = Capture(session);
    for (const auto& [tile, white] : playable) {
        const int at = m.players[0].IndexOf(tile);
        ASSERT_GE(at, 0);
        EXPECT_GE(Contrast(white, Luminance(grey, HandTileArea(m, at))), MIN_CONTRAST)
            << "tile " << tile.Top().Value() << "-" << tile.Bottom().Value();
    }
}

std::vector<Case> AllCases()
{
    std::vector<Case> cases;
    for (int table = 0; table < 3; ++table)
        for (int style = 0; style < 5; ++style)
            cases.push_back({style, table});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryStyleOnEveryTable, BoardContrast, testing::ValuesIn(AllCases()), Name);

} // namespace
