#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/InputDialog.h"

namespace platform {
class OverlayCanvas;
class TextEntryPanel;
class UiDispatcher;
} // namespace platform

namespace framework::services {

// The input dialog as a modal panel on the overlay canvas. The panel is built
// anew by every Show, on the UI queue, from the stored title, captions, labels
// and values; answers copy the panel's texts back before raising the events.
class WindowsInputDialog : public InputDialog {
public:
    struct InputLabel {
        std::string Label;
        bool Secret = false;
        std::optional<std::string> Value;
    };

    // A null canvas gives a dialog that never opens (logged at Show).
    explicit WindowsInputDialog(platform::OverlayCanvas* canvas);
    WindowsInputDialog(platform::OverlayCanvas* canvas, platform::UiDispatcher& dispatcher);
    ~WindowsInputDialog() override;

    bool Visible() const override { return _visible; }
    std::optional<std::string> Title() const override { return title; }
    void SetTitle(std::optional<std::string> value) override { title = std::move(value); }
    std::string PositiveButtonLabel() const override { return positiveLabel; }
    void SetPositiveButtonLabel(std::string label) override { positiveLabel = std::move(label); }
    std::string NegativeButtonLabel() const override { return negativeLabel; }
    void SetNegativeButtonLabel(std::string label) override { negativeLabel = std::move(label); }
    void AddPlainInput(std::string label) override { AddInput(std::move(label), false); }
    void AddSecretInput(std::string label) override { AddInput(std::move(label), true); }
    void AddInput(std::string label, bool secret);
    void SetInputValue(int inputIndex, std::optional<std::string> value) override;
    std::optional<std::string> GetInputValue(int inputIndex) const override;
    void Show() override;
    void Hide() override;

    // The open panel, or null.
    platform::TextEntryPanel* Panel() const { return panel.get(); }

private:
    void Build(int generation);
    void Close();
    void CopyInputValues(const std::vector<std::string>& values);

    platform::OverlayCanvas* canvas;
    platform::UiDispatcher& dispatcher;
    std::vector<InputLabel> inputLabels;
    std::optional<std::string> title;
    std::string positiveLabel = "OK";
    std::string negativeLabel = "Cancel";
    bool _visible = false;
    bool shown = false; // between Show and Hide, whether or not the panel is built yet
    int generation = 0;
    std::shared_ptr<platform::TextEntryPanel> panel;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace framework::services
