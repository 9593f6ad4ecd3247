/*
 * Shows one page at a time through an inner viewer and reports how its loading went. The
 * navigation methods all end in Show, which fills the viewer and queues the completion event; the
 * load notification is queued by the next draw. Queued jobs carry the navigation count they were
 * made under and do nothing once it has moved on. Drawing fits the viewer into Bounds, and pointer
 * and wheel input is passed on to it.
 */
#include "platform/controls/WebView.h"

#include "AdSourceConfig.h"
#include "platform/net/Launcher.h"
#include "platform/files/ContentFile.h"
#include "platform/files/Paths.h"
#include "platform/host/UiDispatcher.h"

namespace platform {

namespace {

constexpr size_t MAX_PAGE_BYTES = 256 * 1024;

// Turns a throwing read into false, leaving html as it was.
bool ReadPage(const std::filesystem::path& path, std::string& html)
{
    try {
        html = ContentFile::Read(path, MAX_PAGE_BYTES);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

WebView::WebView()
{
    viewer.Background = DefaultBackgroundColor;
    viewer.MeasureCharacters = 0; // a banner page is laid out to the view's width
    viewer.LinkClicked.Subscribe([this](const std::string& href) {
        // A link with a refusal reason is ignored, before either way of opening it is tried.
        if (Launcher::RefusalReason(href))
            return;
        if (OpenLink)
            OpenLink(href);
        else
            Launcher().LaunchUri(href);
    });
}

bool WebView::IsSafePageName(const std::string& name)
{
    // ".." is refused anywhere in the name, so "a..b.html" fails too.
    if (name.empty() || name == "." || name.find("..") != std::string::npos)
        return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == '\0')
            return false;
    return true;
}

void WebView::NavigateToString(const std::string& html)
{
    lastHtml = html;
    // A page over 262144 bytes counts as unreadable, though LastHtml still returns it.
    Show(html, html.size() <= MAX_PAGE_BYTES);
}

void WebView::NavigateToPackagedPage(const std::string& folder, const std::string& name)
{
    std::string html;
    // Both names are checked before the path is built, so a refused one never reaches the disk.
    bool readable =
        IsSafePageName(name) && IsSafePageName(folder) &&
        ReadPage((ContentRoot.empty() ? platform::ContentRoot() : ContentRoot) / folder / name, html);
    Show(readable ? html : std::string(), readable);
}

void WebView::Navigate(const std::string& uri)
{
    if (!Launcher::RefusalReason(uri)) {
        if (OpenLink)
            OpenLink(uri);
        else
            Launcher().LaunchUri(uri);
    }
    // Runs even when the address was opened elsewhere, so listeners get a completion of false and
    // the error notification.
    Show({}, false);
}

void WebView::Show(const std::string& html, bool readable)
{
    // Raised first, so jobs still queued for the earlier page find themselves out of date.
    ++navigation;
    viewer.LoadHtml(readable ? html : std::string());
    viewer.ScrollTo(0);
    // A page counts as laid out at its first draw; one that is never drawn
    // (a hidden view) is laid out on the UI queue.
    loadPending = readable;
    Complete(readable);
}

void WebView::Complete(bool readable)
{
    int current = navigation;
    UiDispatcher::Main().RunAsync([this, token = std::weak_ptr<int>(alive), current, readable] {
        // The token is tested first because navigation can't be read once the view is destroyed.
        if (token.expired() || current != navigation)
            return; // a newer navigation replaced this page
        NavigationCompleted.Raise(readable);
        if (!readable)
            ScriptNotify.Raise(ERROR_NOTIFICATION);
    });
}

void WebView::InvokeScriptAsync(const std::string& name, const std::vector<std::string>&,
                                std::function<void(const ScriptResult&)> done)
{
    ScriptResult result;
    if (name == "GetUserAgent") {
        result.Ok = true;
        result.Value = config::USER_AGENT;
    } else if (name == "eval") {
        result.Ok = true; // accepted, never run: the view runs no scripts
    } else {
        result.Error = "no script function " + name;
    }
    // The answer is known already but still goes through the queue, as the navigation events do.
    UiDispatcher::Main().RunAsync([done = std::move(done), result] {
        if (done)
            done(result);
    });
}

bool WebView::HitTest(Vector2 position) const
{
    // Right and bottom edges are excluded, so views lying side by side don't both claim a point on
    // the shared edge.
    return Visible && position.X >= Bounds.X && position.Y >= Bounds.Y && position.X < Bounds.Right() &&
           position.Y < Bounds.Bottom();
}

void WebView::Draw(OverlayCanvas& canvas, SpriteBatch& batch)
{
    if (!Visible || Bounds.IsEmpty())
        return;
    Rectangle window = canvas.Bounds();
    viewer.Background = DefaultBackgroundColor;
    // Margins are insets, so the far sides are measured back from the window: Bounds from 100 to
    // 400 in a window 800 wide gives a right margin of 400.
    viewer.SetMargins(Bounds.X, Bounds.Y, window.Width - Bounds.Right(), window.Height - Bounds.Bottom());
    viewer.Draw(canvas, batch);
    if (loadPending) {
        // Cleared before queueing, so later draws don't raise it again. A hidden or empty view
        // returns above and keeps it pending.
        loadPending = false;
        int current = navigation;
        UiDispatcher::Main().RunAsync([this, token = std::weak_ptr<int>(alive), current] {
            if (!token.expired() && current == navigation)
                ScriptNotify.Raise(LOAD_NOTIFICATION);
        });
    }
}

void WebView::OnPointer(const OverlayPointer& pointer)
{
    viewer.OnPointer(pointer);
}

void WebView::OnWheel(int delta)
{
    viewer.OnWheel(delta);
}

} // namespace platform
