#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/controls/OverlayCanvas.h"

namespace platform {

// A modal text-entry panel: a title, labelled fields (plain or secret), and an
// accept and a reject button, over a dimmed window. Enter accepts, Escape
// rejects, Tab moves between fields. It only reports answers; whoever opened it
// closes it.
class TextEntryPanel : public OverlayControl {
public:
    struct Field {
        std::string Label;
        bool Secret = false;
        std::string Value;
    };

    static constexpr int INPUT_WIDTH = 250;
    static constexpr int MARGIN = 10;
    static constexpr int BUTTON_WIDTH = 100;

    std::string Title; // empty: no title line
    std::string PositiveLabel = "OK";
    std::string NegativeLabel = "Cancel";
    std::string TitleFont = "fonts/calibribold";
    std::string TextFont = "fonts/segoeui22";
    std::string ButtonFont = "fonts/chunkfive40";
    // The game's art, stretched with fixed corners; without it the panel draws flat.
    std::string PanelImage = "mainmenu/clearstatsdialog";
    std::string AcceptImage = "mainmenu/yesbutton";
    std::string RejectImage = "mainmenu/nobutton";

    // Called with the panel's field values at an answer.
    std::function<void(const std::vector<std::string>&)> OnAccept;
    std::function<void(const std::vector<std::string>&)> OnReject;

    explicit TextEntryPanel(std::vector<Field> fields);

    const std::vector<Field>& Fields() const { return fields; }
    std::vector<std::string> Values() const;
    int FocusedField() const { return focused; }

    bool HitTest(Vector2) const override { return true; }
    bool IsModal() const override { return true; }
    void Draw(OverlayCanvas& canvas, SpriteBatch& batch) override;
    void OnPointer(const OverlayPointer& pointer) override;
    void OnKeyboard(const KeyboardState& now, const KeyboardState& previous,
                    const std::string& text) override;

    // Laid out at each draw from the window size; exposed for pointer tests.
    Rectangle ContentBounds() const { return content; }
    Rectangle FieldBounds(size_t index) const;
    Rectangle PositiveButtonBounds() const { return positive; }
    Rectangle NegativeButtonBounds() const { return negative; }

    void Accept();
    void Reject();

private:
    void Layout(OverlayCanvas& canvas);
    static void EraseLastCodePoint(std::string& s);
    std::string Shown(const Field& f) const;

    std::vector<Field> fields;
    std::vector<bool> replaceOnType; // content is selected in full until edited
    int focused = 0;
    Rectangle content, positive, negative;
    std::vector<Rectangle> fieldRects;
    std::vector<Vector2> labelPositions;
    Vector2 titlePosition;
    float titleScale = 25.0f / 28.0f;
    float textScale = 20.0f / 22.0f;
    int pressedButton = 0; // 1 positive, -1 negative
};

} // namespace platform
