#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "framework/GameButtonWithCallback.h"
#include "platform/input/Input.h"

namespace framework {

class QuarloGame;
class QuarloGameComponent;
class QuarloSpriteBatch;

// The callback buttons of one screen component, in registration order (which
// is also their keyboard order): touches, hover and the keyboard focus.
class CallbackButtonManager {
public:
    // The navigation keys that went down this frame.
    struct KeyInput {
        bool Back = false;    // Left or Up
        bool Forward = false; // Right or Down
        bool Tab = false;
        bool Shift = false;  // held
        bool Select = false; // Space or Enter
    };

    // This frame's navigation keys from the game's keyboard.
    static KeyInput ReadKeys(QuarloGame& game);

    void RegisterButton(std::shared_ptr<GameButtonWithCallback> button);
    void UnregisterButton(const std::shared_ptr<GameButtonWithCallback>& button);

    void Update(QuarloGame& game, bool areKeyboardButtonsEnabled, const platform::TouchCollection& touches,
                const QuarloGameComponent* activeChild, platform::Vector2 gameMouseVec);
    void UpdateButtonTouches(QuarloGame& game, const platform::TouchCollection& touches,
                             const QuarloGameComponent* activeChild, platform::Vector2 mouseVec);
    void UpdateKeyboardButtonSelection(QuarloGame& game);
    void UpdateKeyboardButtonSelection(const KeyInput& keys);

    void DrawButton(const GameButtonWithCallback& button, QuarloGame& game, QuarloSpriteBatch& batch,
                    platform::Vector2 mouseVec, const QuarloGameComponent* activeChild) const;
    void DrawAllButtons(QuarloGame& game, QuarloSpriteBatch& batch, platform::Vector2 mouseVec,
                        const QuarloGameComponent* activeChild) const;
    void DrawButtonsWithGroupID(QuarloGame& game, QuarloSpriteBatch& batch, platform::Vector2 mouseVec,
                                const QuarloGameComponent* activeChild, int groupId) const;
    void DrawSpecifiedButtons(QuarloGame& game, QuarloSpriteBatch& batch, platform::Vector2 mouseVec,
                              const QuarloGameComponent* activeChild,
                              const std::vector<std::shared_ptr<GameButtonWithCallback>>& buttons) const;

    int CurrentKeyboardButton() const { return _curKeyboardButton; }
    const std::vector<std::shared_ptr<GameButtonWithCallback>>& Buttons() const { return _buttons; }

private:
    void RecomputeKeyboardButtonIndexes();
    bool IsFocusStop(int index) const;

    int _curKeyboardButton = -1;
    std::vector<std::shared_ptr<GameButtonWithCallback>> _buttons;
};

// The keyboard focus walk of both kinds of buttons. Without focus (-1) the
// first navigation key focuses the first stop (or the last index when there is
// none); then Left/Up or Shift+Tab step back and Right/Down or Tab forward to
// the next stop, and Space or Enter selects the focused index when it exists.
void MoveKeyboardFocus(int& current, int count, const CallbackButtonManager::KeyInput& keys,
                       const std::function<bool(int)>& isStop, const std::function<void(int)>& select);

} // namespace framework
