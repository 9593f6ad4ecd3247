/*
 * Lays out, draws and drives a modal form of text fields with an accept and a reject button. Each
 * draw recomputes the rectangles from the window and font sizes, and pointer input is tested
 * against those of the last draw, so a draw has to come first. Keyboard input edits the focused
 * field, where a per-field flag decides whether the next edit replaces the whole value or
 * continues at its end. Answers leave through the two callbacks, which get a copy of the values.
 */
#include "platform/controls/TextEntryPanel.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "platform/system/Utf8.h"

namespace platform {

namespace {

// True only when the key is down now and was up in the previous state, so a held Backspace erases
// once and a held Enter accepts once.
bool Pressed(const KeyboardState& now, const KeyboardState& previous, Keys k)
{
    return now.IsKeyDown(k) && !previous.IsKeyDown(k);
}

// The game's colours: its deep blue, gold and parchment.
const Color DIMMING(0, 0, 0, 120);
const Color PANEL(29, 42, 101, 240);
const Color TITLE(244, 204, 124, 255);
const Color FIELD(252, 247, 232, 255);
const Color FIELD_TEXT(29, 42, 101, 255);
const Color FIELD_RIM(150, 122, 76, 255);
const Color FOCUS(232, 184, 88, 255);
const Color SELECTION(240, 212, 148, 255);
const Color BUTTON(52, 72, 156, 255);
const Color PRESSED(190, 190, 190, 255);

// Corners of the art kept at their own size when it is stretched.
constexpr int PANEL_CORNER = 32;
constexpr int BUTTON_CORNER = 18;
// The art's transparent edge (its shadow) lies outside the laid-out rectangle.
constexpr int PANEL_BLEED = 6;

// A texture stretched over a rectangle with its corners unscaled and its edges
// stretched one way only, so rounded art keeps its shape at any size.
void DrawStretched(SpriteBatch& batch, const Texture2D& texture, Rectangle to, int corner, Color color)
{
    // The corner is limited to half of the texture and half of the target, so opposite corners
    // can't overlap: a corner of 32 drawn 40 pixels high shrinks to 20. The outer max keeps a
    // negative size from giving a negative corner.
    const int c = std::max(
        0, std::min({corner, texture.Width() / 2, texture.Height() / 2, to.Width / 2, to.Height / 2}));
    // Four cuts on each axis bound three bands. A texture 100 wide with c = 32 is cut at 0, 32, 68
    // and 100. Source and target use the same c, so corner cells are copied at their own size and
    // only the middle bands stretch.
    const int sx[4] = {0, c, texture.Width() - c, texture.Width()};
    const int sy[4] = {0, c, texture.Height() - c, texture.Height()};
    const int dx[4] = {to.X, to.X + c, to.Right() - c, to.Right()};
    const int dy[4] = {to.Y, to.Y + c, to.Bottom() - c, to.Bottom()};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            const Rectangle source{sx[i], sy[j], sx[i + 1] - sx[i], sy[j + 1] - sy[j]};
            const Rectangle dest{dx[i], dy[j], dx[i + 1] - dx[i], dy[j + 1] - dy[j]};
            // A middle band is empty when the corners take up the whole side; such cells are
            // skipped.
            if (source.Width > 0 && source.Height > 0 && dest.Width > 0 && dest.Height > 0)
                batch.Draw(texture, dest, source, color);
        }
}

} // namespace

// The parameter has been moved from by the time the flags are sized, hence this->fields. It relies
// on fields being declared before replaceOnType. Every field starts with its preset value
// selected.
TextEntryPanel::TextEntryPanel(std::vector<Field> fields)
    : fields(std::move(fields)), replaceOnType(this->fields.size(), true)
{
}

std::vector<std::string> TextEntryPanel::Values() const
{
    std::vector<std::string> v;
    for (const auto& f : fields)
        v.push_back(f.Value);
    return v;
}

Rectangle TextEntryPanel::FieldBounds(size_t index) const
{
    // Before the first layout, or past the last field, the answer is an empty rectangle.
    return index < fieldRects.size() ? fieldRects[index] : Rectangle{};
}

void TextEntryPanel::Accept()
{
    if (OnAccept)
        OnAccept(Values());
}

void TextEntryPanel::Reject()
{
    // A rejection hands over the values too, as typed so far. Both callbacks are optional.
    if (OnReject)
        OnReject(Values());
}

std::string TextEntryPanel::Shown(const Field& f) const
{
    if (!f.Secret)
        return f.Value;
    // The mask is as long as Utf8Length says, not as the byte count, so a multi-byte character
    // doesn't show as several stars.
    return std::string(Utf8Length(f.Value), '*');
}

void TextEntryPanel::EraseLastCodePoint(std::string& s)
{
    // Bytes are popped until one that isn't a UTF-8 continuation byte (10xxxxxx) has gone. For
    // "aé", bytes 61 C3 A9, A9 goes and the loop continues, then C3 goes and it stops, leaving
    // "a". An empty string stays empty.
    while (!s.empty()) {
        unsigned char c = static_cast<unsigned char>(s.back());
        s.pop_back();
        if ((c & 0xC0) != 0x80)
            break;
    }
}

void TextEntryPanel::Layout(OverlayCanvas& canvas)
{
    IOverlayText* text = canvas.Text();
    // Without a text service the sizes are estimates, 10 pixels per byte and 24 high before
    // scaling, so the rectangles still get laid out.
    auto measure = [&](const std::string& font, const std::string& s, float scale) {
        return text ? text->Measure(font, s) * scale : Vector2(s.size() * 10.0f * scale, 24.0f * scale);
    };
    const float lineHeight = text ? text->LineHeight(TextFont) * textScale : 20.0f;
    const int rowHeight = static_cast<int>(std::ceil(lineHeight)) + 2 * MARGIN;

    int labelWidth = 0;
    for (const auto& f : fields)
        labelWidth =
            std::max(labelWidth, static_cast<int>(std::ceil(measure(TextFont, f.Label, textScale).X)));
    // Both stay 0 without a title, so the fields move up and no gap is left.
    int titleHeight = 0, titleWidth = 0;
    if (!Title.empty()) {
        auto size = measure(TitleFont, Title, titleScale);
        titleHeight = static_cast<int>(std::ceil(size.Y)) + 2 * MARGIN;
        titleWidth = static_cast<int>(std::ceil(size.X)) + 2 * MARGIN;
    }
    // With labels 80 wide this is 20 + 80 + 20 + 250 + 20 = 390.
    const int gridWidth =
        2 * MARGIN + (fields.empty() ? 0 : labelWidth + 2 * MARGIN + INPUT_WIDTH + 2 * MARGIN);
    const int buttonsWidth = 2 * MARGIN + 2 * BUTTON_WIDTH + 5;
    // The widest part decides, so the two buttons fit even when there are no fields.
    const int width = std::max({gridWidth, buttonsWidth, titleWidth});
    const int gridHeight = 2 * MARGIN + static_cast<int>(fields.size()) * rowHeight;
    const int buttonHeight = rowHeight;
    const int height = titleHeight + (fields.empty() ? 0 : gridHeight) + buttonHeight + 2 * MARGIN;

    Rectangle window = canvas.Bounds();
    content = {window.X + (window.Width - width) / 2, window.Y + (window.Height - height) / 2, width, height};
    // titleWidth includes a margin on both sides; it is taken off again to centre the text itself.
    titlePosition =
        Vector2(content.X + (width - (titleWidth - 2 * MARGIN)) / 2.0f, content.Y + float(MARGIN));

    fieldRects.clear();
    labelPositions.clear();
    int y = content.Y + titleHeight + MARGIN;
    for (size_t i = 0; i < fields.size(); ++i) {
        int rowY = y + static_cast<int>(i) * rowHeight;
        labelPositions.emplace_back(float(content.X + 2 * MARGIN), float(rowY + MARGIN));
        // The box is MARGIN shorter than its row and starts half a margin down, which leaves 10
        // pixels between neighbours: in rows of 44 a box covers 5 to 39 and the next starts at 49.
        fieldRects.push_back({content.X + 2 * MARGIN + labelWidth + 2 * MARGIN, rowY + MARGIN / 2,
                              INPUT_WIDTH, rowHeight - MARGIN});
    }
    int buttonsY = content.Y + titleHeight + (fields.empty() ? 0 : gridHeight) + MARGIN;
    // Buttons are placed from the right edge: with the panel ending at 500, reject starts at 390
    // and accept at 285, 5 pixels apart.
    negative = {content.Right() - MARGIN - BUTTON_WIDTH, buttonsY, BUTTON_WIDTH, buttonHeight};
    positive = {negative.X - 5 - BUTTON_WIDTH, buttonsY, BUTTON_WIDTH, buttonHeight};
}

void TextEntryPanel::Draw(OverlayCanvas& canvas, SpriteBatch& batch)
{
    // Must come first: everything below draws from these rectangles, and redoing them each time
    // follows a resized window.
    Layout(canvas);
    IOverlayText* text = canvas.Text();
    // Null, from a missing text service or an empty key, makes the callers below fall back to flat
    // rectangles.
    const auto image = [&](const std::string& key) {
        return text && !key.empty() ? text->Image(key) : nullptr;
    };
    batch.Begin();
    canvas.FillRectangle(batch, canvas.Bounds(), DIMMING);
    if (auto panel = image(PanelImage))
        DrawStretched(batch, *panel,
                      {content.X - PANEL_BLEED, content.Y - PANEL_BLEED, content.Width + 2 * PANEL_BLEED,
                       content.Height + 2 * PANEL_BLEED},
                      PANEL_CORNER, Color::White());
    else
        canvas.FillRectangle(batch, content, PANEL);
    for (size_t i = 0; i < fieldRects.size(); ++i) {
        Rectangle r = fieldRects[i];
        const bool focus = static_cast<int>(i) == focused;
        const int rim = focus ? 2 : 1;
        // The rim is a larger rectangle under the field's own fill, so the fill has to be drawn
        // after it.
        canvas.FillRectangle(batch, {r.X - rim, r.Y - rim, r.Width + 2 * rim, r.Height + 2 * rim},
                             focus ? FOCUS : FIELD_RIM);
        canvas.FillRectangle(batch, r, FIELD);
    }
    // The signs match the values of pressedButton, so only the button on which the press began is
    // tinted.
    for (auto [b, key, sign] :
         {std::tuple{positive, &AcceptImage, 1}, std::tuple{negative, &RejectImage, -1}}) {
        const Color tint = pressedButton == sign ? PRESSED : Color::White();
        if (auto art = image(*key)) {
            DrawStretched(batch, *art, b, BUTTON_CORNER, tint);
        } else {
            canvas.FillRectangle(batch, b, FOCUS);
            canvas.FillRectangle(batch, {b.X + 1, b.Y + 1, b.Width - 2, b.Height - 2}, BUTTON);
        }
    }
    if (text) {
        if (!Title.empty())
            text->Draw(batch, TitleFont, Title, titlePosition, TITLE, titleScale);
        for (size_t i = 0; i < fields.size(); ++i) {
            text->Draw(batch, TextFont, fields[i].Label, labelPositions[i], Color::White(), textScale);
            Rectangle r = fieldRects[i];
            std::string shown = Shown(fields[i]);
            Vector2 size = text->Measure(TextFont, shown) * textScale;
            // Long values show their end, where the caret is.
            float x = r.X + 5.0f;
            if (size.X > r.Width - 10)
                x = r.Right() - 5.0f - size.X;
            float y = r.Y + (r.Height - text->LineHeight(TextFont) * textScale) / 2.0f;
            // The highlight marks a value the next typed text will replace. It is filled before
            // the text is drawn, or it would cover it.
            if (static_cast<int>(i) == focused && replaceOnType[i] && !shown.empty())
                canvas.FillRectangle(
                    batch, {static_cast<int>(x), r.Y + 3, static_cast<int>(size.X), r.Height - 6}, SELECTION);
            text->Draw(batch, TextFont, shown, {x, y}, FIELD_TEXT, textScale);
            if (static_cast<int>(i) == focused && !replaceOnType[i])
                canvas.FillRectangle(batch, {static_cast<int>(x + size.X) + 1, r.Y + 4, 2, r.Height - 8},
                                     FIELD_TEXT);
        }
        // Captions in the game's button font, as large as fits the face (its lower edge is shadow).
        for (auto [b, label] : {std::pair{positive, &PositiveLabel}, std::pair{negative, &NegativeLabel}}) {
            const Vector2 natural = text->Measure(ButtonFont, *label);
            const float line = text->LineHeight(ButtonFont);
            // A caption without a measurable size is skipped, as both numbers are divisors below.
            if (natural.X <= 0 || line <= 0)
                continue;
            const float face = b.Height - 9.0f;
            // The smallest of three limits: natural size, 10 pixels free at either side, and 80%
            // of the face's height. A caption measuring 120 by 40 on a button of 100 by 44 gets
            // min(1, 80/120, 28/40), about 0.67.
            const float scale = std::min({1.0f, (b.Width - 20.0f) / natural.X, face * 0.8f / line});
            text->Draw(batch, ButtonFont, *label,
                       {b.X + (b.Width - natural.X * scale) / 2.0f, b.Y + 2 + (face - line * scale) / 2.0f},
                       Color::White(), scale);
        }
    }
    batch.End();
}

void TextEntryPanel::OnPointer(const OverlayPointer& pointer)
{
    if (pointer.State == TouchLocationState::Pressed) {
        // A press only arms a button; the answer comes at the release. A press outside the fields
        // leaves the focus where it was.
        pressedButton = positive.Contains(pointer.Position)   ? 1
                        : negative.Contains(pointer.Position) ? -1
                                                              : 0;
        for (size_t i = 0; i < fieldRects.size(); ++i)
            if (fieldRects[i].Contains(pointer.Position))
                focused = static_cast<int>(i);
        return;
    }
    if (pointer.State != TouchLocationState::Released)
        return;
    // The armed button is cleared before the cancel check, so a cancelled touch doesn't leave it
    // tinted or armed.
    int button = pressedButton;
    pressedButton = 0;
    if (pointer.Cancelled)
        return;
    // The release must land on the button that was pressed, so sliding off it gives no answer.
    if (button == 1 && positive.Contains(pointer.Position))
        Accept();
    else if (button == -1 && negative.Contains(pointer.Position))
        Reject();
}

void TextEntryPanel::OnKeyboard(const KeyboardState& now, const KeyboardState& previous,
                                const std::string& text)
{
    // Tested before the check for fields, so a panel without any can still be dismissed from the
    // keyboard.
    if (Pressed(now, previous, Keys::Escape)) {
        Reject();
        return;
    }
    if (fields.empty())
        return; // with no field, Enter has nothing to accept
    // Keeps the index valid for the two vectors indexed below.
    focused = std::clamp(focused, 0, static_cast<int>(fields.size()) - 1);
    if (Pressed(now, previous, Keys::Tab)) {
        bool back = now.IsKeyDown(Keys::LeftShift) || now.IsKeyDown(Keys::RightShift);
        int n = static_cast<int>(fields.size());
        // Adding n - 1 steps back without going negative: with 3 fields, Shift+Tab on field 0
        // gives (0 + 2) % 3 = 2. Text arriving in the same call is dropped by the return.
        focused = (focused + (back ? n - 1 : 1)) % n;
        return;
    }
    Field& field = fields[focused];
    if (Pressed(now, previous, Keys::Back)) {
        // The first Backspace on a selected value clears all of it; later ones take one code point
        // each.
        if (replaceOnType[focused])
            field.Value.clear();
        else
            EraseLastCodePoint(field.Value);
        replaceOnType[focused] = false;
    }
    if (!text.empty()) {
        std::string clean;
        // Drops control characters and DEL but keeps bytes from 0x80 up, so UTF-8 sequences pass
        // whole. The byte must be unsigned, since a negative char would fail the first test.
        for (unsigned char c : text)
            if (c >= 0x20 && c != 0x7f)
                clean.push_back(static_cast<char>(c));
        // Input made up only of control characters must not wipe a selected value.
        if (!clean.empty()) {
            if (replaceOnType[focused])
                field.Value.clear();
            replaceOnType[focused] = false;
            field.Value += clean;
        }
    }
    // Comes last so that text arriving in the same call is part of the accepted values.
    if (Pressed(now, previous, Keys::Enter))
        Accept();
}

} // namespace platform
