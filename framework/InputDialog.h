#pragma once
#include <optional>
#include <string>

#include "platform/host/Event.h"

namespace framework {

// A text-entry dialog: a title, labelled inputs (plain or secret), an accept
// and a reject button. Screens keep one, set values before Show and read them
// in their OnAccepted/OnRejected handlers, which then call Hide.
class InputDialog {
public:
    virtual ~InputDialog() = default;

    // Raised on the main thread with the dialog as sender.
    platform::Event<InputDialog*> OnAccepted;
    platform::Event<InputDialog*> OnRejected;

    virtual bool Visible() const = 0;
    virtual std::optional<std::string> Title() const = 0;
    virtual void SetTitle(std::optional<std::string> title) = 0;
    virtual std::string PositiveButtonLabel() const = 0;
    virtual void SetPositiveButtonLabel(std::string label) = 0;
    virtual std::string NegativeButtonLabel() const = 0;
    virtual void SetNegativeButtonLabel(std::string label) = 0;
    virtual void AddPlainInput(std::string label) = 0;
    virtual void AddSecretInput(std::string label) = 0;
    // Both throw std::out_of_range for an index outside the inputs.
    virtual void SetInputValue(int inputIndex, std::optional<std::string> value) = 0;
    virtual std::optional<std::string> GetInputValue(int inputIndex) const = 0;
    // Ignored while the dialog is shown.
    virtual void Show() = 0;
    // Does nothing before a Show.
    virtual void Hide() = 0;

    void Accept() { OnAccepted.Raise(this); }
    void Reject() { OnRejected.Raise(this); }
};

} // namespace framework
