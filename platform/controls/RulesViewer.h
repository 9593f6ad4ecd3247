#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/host/Event.h"
#include "platform/controls/OverlayCanvas.h"
#include "platform/input/ScrollPhysics.h"

namespace platform {

// A page viewer over the game for our rules pages, written in a small HTML
// subset: h1-h3, p, div, ul, ol, li, b/strong, a href, br, character
// references, and an id on any block. Scripts and styles are not run; a block
// hidden with `hidden` or style="visibility:hidden" (or display:none) stays out
// of the layout until SetElementVisible shows it. Scrolls with the wheel and by
// dragging (coasting on after a fling); a tap on a link raises LinkClicked, a tap on a block whose id is in
// ClickNotifications raises ScriptNotify with that id's value.
class RulesViewer : public OverlayControl {
public:
    struct Run {
        std::string Text;
        bool Bold = false;
        std::string Href;
    };
    struct Block {
        enum class Kind { Heading1, Heading2, Heading3, Paragraph, ListItem };
        Kind Type = Kind::Paragraph;
        std::vector<Run> Runs;
        std::string Id;
        bool Hidden = false;
        std::string Marker; // "•" or "3." for list items
    };

    static constexpr const char* FOOTER_ID = "INSTRUCTIONS_VERSION_TEXT_DIV";
    static constexpr int PADDING = 24;
    static constexpr int WHEEL_STEP = 60; // pixels per notch
    static constexpr int TAP_SLOP = 8;

    std::string BodyFont = "fonts/segoeui22";
    std::string BoldFont = "fonts/calibribold";
    std::string HeadingFont = "fonts/calibribold40";
    Color Background = Color(16, 24, 56, 235);
    Color Foreground = Color::White();
    Color LinkColor = Color(120, 190, 255);
    // The text column's measure in characters of the body font, centred in a
    // wider view; 0 lets the lines run the view's whole width.
    int MeasureCharacters = 80;

    Event<std::string> ScriptNotify;
    Event<std::string> LinkClicked;
    // Element id -> the notification a tap on it raises.
    std::map<std::string, std::string> ClickNotifications;

    RulesViewer();

    // Replaces the page. Never throws for bad markup: unknown tags are skipped.
    void LoadHtml(const std::string& html);
    const std::vector<Block>& Blocks() const { return blocks; }
    // Replaces any footer with one block of plain text (never parsed as markup).
    void SetFooter(const std::string& text);
    // False when no block has the id.
    bool SetElementVisible(const std::string& id, bool visible);
    bool IsElementVisible(const std::string& id) const;

    // Insets from the window's edges, in window pixels.
    void SetMargins(double left, double top, double right, double bottom);
    Rectangle ViewBounds(Rectangle window) const;

    // Drags move the page with coasting after release and a spring back from
    // either end; the wheel steps it within its range.
    float ScrollOffset() const { return physics.Offset; }
    // Stops any coasting.
    void ScrollTo(float offset);
    // Seconds on a steady clock; drags and frames are timed with it (tests replace it).
    std::function<double()> Clock;
    float MaxScroll() const { return maxScroll; }

    bool HitTest(Vector2 position) const override;
    void Draw(OverlayCanvas& canvas, SpriteBatch& batch) override;
    void OnPointer(const OverlayPointer& pointer) override;
    void OnWheel(int delta) override;

    // Lays the page out for a window (Draw does this too).
    void Layout(OverlayCanvas& canvas);

private:
    struct Piece {
        Vector2 Position; // relative to the content's top-left, unscrolled
        Vector2 Size;
        std::string Text;
        std::string Font;
        float Scale = 1;
        Color Tint;
        std::string Href;
        std::string Id;
    };
    void Tap(Vector2 position);

    std::vector<Block> blocks;
    double margins[4] = {0, 0, 0, 0};
    Rectangle view;
    std::vector<Piece> pieces;
    float columnLeft = PADDING; // the text column's left edge in the view
    float contentHeight = 0;
    ScrollPhysics physics;
    float maxScroll = 0;
    double lastFrame = -1;
    double lastPointer = -1;
    int laidOutWidth = -1;
    bool dirty = true;

    int dragId = 0;
    bool dragging = false;
    Vector2 dragStart, dragLast;
    bool dragMoved = false;
};

} // namespace platform
