#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/Event.h"
#include "platform/controls/RulesViewer.h"

namespace platform {

// The stand-in for an embedded browser: a page in the rules viewer's HTML
// subset, drawn inside Bounds. Scripts never run and nothing is fetched; a tap
// on an http or https link goes to the desktop's browser. A page the viewer
// cannot read or lay out raises ScriptNotify("error"); a page that was laid
// out raises ScriptNotify("load") once.
class WebView : public OverlayControl {
public:
    static constexpr const char* LOAD_NOTIFICATION = "load";
    static constexpr const char* ERROR_NOTIFICATION = "error";

    struct ScriptResult {
        bool Ok = false;
        std::string Value;
        std::string Error;
    };

    // Where the control lies, in window pixels.
    Rectangle Bounds;
    Color DefaultBackgroundColor = Color(0, 0, 0, 0);

    Event<std::string> ScriptNotify;
    // After each navigation, with whether a page could be read.
    Event<bool> NavigationCompleted;

    WebView();

    void NavigateToString(const std::string& html);
    // A packaged page: a file name below the content root's folder; a name
    // that is empty or holds a separator, ".." or NUL is refused.
    void NavigateToPackagedPage(const std::string& folder, const std::string& name);
    // Remote pages are not framed: an http or https address goes to the
    // desktop's browser, anything else is refused. Either way the view shows nothing.
    void Navigate(const std::string& uri);

    // "GetUserAgent" answers the build's user agent; "eval" accepts its text
    // without running it; any other name fails. Answers on the UI queue.
    void InvokeScriptAsync(const std::string& name, const std::vector<std::string>& arguments,
                           std::function<void(const ScriptResult&)> done);

    // The page's blocks (tests).
    const RulesViewer& Viewer() const { return viewer; }
    // The html of the last string navigation (tests).
    const std::string& LastHtml() const { return lastHtml; }
    // Opens link taps (tests replace it); the default hands http and https to xdg-open.
    std::function<void(const std::string&)> OpenLink;
    // Where packaged pages are looked for (tests); default: the content root.
    std::filesystem::path ContentRoot;

    bool HitTest(Vector2 position) const override;
    void Draw(OverlayCanvas& canvas, SpriteBatch& batch) override;
    void OnPointer(const OverlayPointer& pointer) override;
    void OnWheel(int delta) override;

    static bool IsSafePageName(const std::string& name);

private:
    void Show(const std::string& html, bool readable);
    void Complete(bool readable);

    RulesViewer viewer;
    // Queued jobs hold it weakly, so none runs on a destroyed view.
    std::shared_ptr<int> alive = std::make_shared<int>(0);
    std::string lastHtml;
    int navigation = 0;
    bool loadPending = false;
};

} // namespace platform
