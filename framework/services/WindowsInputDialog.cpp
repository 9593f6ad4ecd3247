/*
 * Runs a text input dialog whose state lives here and whose panel exists only while it is open.
 * Show and Hide change the flags at once and queue the panel work on the dispatcher, where Build
 * and Close do it. Two guards protect queued work: the alive flag, checked before the object is
 * touched, and the generation number, which makes an outdated Build return.
 */
#include "framework/services/WindowsInputDialog.h"

#include "platform/controls/OverlayCanvas.h"
#include "platform/controls/TextEntryPanel.h"
#include "platform/host/UiDispatcher.h"

#include <iostream>
#include <stdexcept>

namespace framework::services {

WindowsInputDialog::WindowsInputDialog(platform::OverlayCanvas* canvas)
    : WindowsInputDialog(canvas, platform::UiDispatcher::Main())
{
}

WindowsInputDialog::WindowsInputDialog(platform::OverlayCanvas* canvas, platform::UiDispatcher& dispatcher)
    : canvas(canvas), dispatcher(dispatcher)
{
}

// Queued calls and panel handlers hold only a weak pointer to alive, so from here on they return
// without using this object. The canvas must still exist if a panel is open.
WindowsInputDialog::~WindowsInputDialog()
{
    *alive = false;
    if (panel && canvas)
        canvas->Remove(panel.get());
}

void WindowsInputDialog::AddInput(std::string label, bool secret)
{
    inputLabels.push_back({std::move(label), secret, std::nullopt});
}

// Build copies the values into the panel, so a value set while the panel is open does not reach it
// and is overwritten by the answer.
void WindowsInputDialog::SetInputValue(int inputIndex, std::optional<std::string> value)
{
    if (inputIndex < 0 || static_cast<size_t>(inputIndex) >= inputLabels.size())
        throw std::out_of_range("InputDialog: input index " + std::to_string(inputIndex) + " out of range");
    inputLabels[inputIndex].Value = std::move(value);
}

std::optional<std::string> WindowsInputDialog::GetInputValue(int inputIndex) const
{
    if (inputIndex < 0 || static_cast<size_t>(inputIndex) >= inputLabels.size())
        throw std::out_of_range("InputDialog: input index " + std::to_string(inputIndex) + " out of range");
    return inputLabels[inputIndex].Value;
}

void WindowsInputDialog::Show()
{
    // A second Show while open would stack a second panel that Hide could not reach.
    if (shown)
        return;
    if (!canvas) {
        std::cerr << "InputDialog: no overlay canvas to show the dialog on\n";
        return;
    }
    // Set here and not in Build, so that a second Show made before the queued build has run
    // returns early.
    shown = true;
    int gen = ++generation;
    std::weak_ptr<bool> weak = alive;
    dispatcher.RunAsync([this, weak, gen] {
        if (auto a = weak.lock(); a && *a)
            Build(gen);
    });
}

void WindowsInputDialog::Hide()
{
    if (!shown)
        return;
    shown = false;
    // Visible turns false at once, though the panel stays on the canvas until the queued Close
    // runs.
    _visible = false;
    ++generation; // a build still queued is dropped
    std::weak_ptr<bool> weak = alive;
    dispatcher.RunAsync([this, weak] {
        if (auto a = weak.lock(); a && *a)
            Close();
    });
}

void WindowsInputDialog::Build(int gen)
{
    // Show, Hide, Show from a new dialog raises generation to 1, 2 and 3: Build(1) finds 3 and
    // returns, and Build(3) makes the panel.
    if (gen != generation)
        return;
    std::vector<platform::TextEntryPanel::Field> fields;
    for (const auto& input : inputLabels)
        fields.push_back({input.Label, input.Secret, input.Value.value_or("")});
    // Takes down a panel left from an earlier Show while the pointer to it is still held.
    Close();
    panel = std::make_shared<platform::TextEntryPanel>(std::move(fields));
    panel->Title = title.value_or("");
    panel->PositiveLabel = positiveLabel;
    panel->NegativeLabel = negativeLabel;
    std::weak_ptr<bool> weak = alive;
    panel->OnAccept = [this, weak](const std::vector<std::string>& values) {
        if (auto a = weak.lock(); !a || !*a)
            return;
        CopyInputValues(values);
        Accept();
    };
    panel->OnReject = [this, weak](const std::vector<std::string>& values) {
        if (auto a = weak.lock(); !a || !*a)
            return;
        CopyInputValues(values);
        Reject();
    };
    canvas->Add(panel);
    _visible = true;
}

// Does nothing without a panel, so a Hide that came before the build is harmless.
void WindowsInputDialog::Close()
{
    if (panel) {
        canvas->Remove(panel.get());
        panel.reset();
    }
}

// Stops at the shorter list: an input added after the panel was built keeps its value. An unset
// value was shown as empty text, so an untouched field comes back as an empty string and not as
// nullopt.
void WindowsInputDialog::CopyInputValues(const std::vector<std::string>& values)
{
    for (size_t i = 0; i < inputLabels.size() && i < values.size(); ++i)
        inputLabels[i].Value = values[i];
}

} // namespace framework::services
