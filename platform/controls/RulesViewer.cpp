/*
 * Turns an HTML page into a scrollable column of text on the overlay canvas. LoadHtml parses the
 * markup into blocks of styled runs, and Layout turns the blocks that are not hidden into
 * positioned words, the pieces. Draw calls Layout first, then advances the scroll physics and
 * paints the pieces in view. Changes to text, visibility or margins only set the dirty flag, so
 * their effect on geometry waits for the next Draw. Hit tests, taps and scroll limits work from
 * the view, pieces and maxScroll that the last Layout left behind.
 */
#include "platform/controls/RulesViewer.h"

#include <chrono>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>

#include "platform/system/Utf8.h"

namespace platform {

namespace {

std::string Lower(std::string s)
{
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // UTF-8 bytes have where char is signed.
    for (auto& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Decodes the character references our pages use; an unknown one stays as written.
std::string DecodeEntities(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out.push_back(s[i]);
            continue;
        }
        // A reference must end within ten characters of its ampersand, otherwise the ampersand is
        // plain text. The limit also leaves at most eight digits for a numeric reference, so
        // std::stoul below cannot overflow.
        size_t semi = s.find(';', i);
        if (semi == std::string::npos || semi - i > 10) {
            out.push_back('&');
            continue;
        }
        std::string name = s.substr(i + 1, semi - i - 1);
        if (name == "amp")
            out += "&";
        else if (name == "lt")
            out += "<";
        else if (name == "gt")
            out += ">";
        else if (name == "quot")
            out += "\"";
        else if (name == "apos" || name == "#39")
            out += "'";
        else if (name == "nbsp")
            out += "\xC2\xA0";
        else if (name == "middot")
            out += "\xC2\xB7";
        else if (name == "ndash")
            out += "\xE2\x80\x93";
        else if (name == "mdash")
            out += "\xE2\x80\x94";
        else if (name.size() > 1 && name[0] == '#') {
            // Numeric references come in two forms: "#8226" is decimal with digits "8226", and
            // "#x2022" is hexadecimal with digits "2022".
            bool hex = name[1] == 'x' || name[1] == 'X';
            std::string digits = name.substr(hex ? 2 : 1);
            // Checked before the conversion because std::stoul throws when there are no digits,
            // and would accept a sign or leading blanks.
            if (digits.empty() || digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") !=
                                      std::string::npos) {
                out.push_back('&');
                continue;
            }
            // Values above the Unicode range are clamped to 0x110000, one past the last code
            // point, before the narrowing to char32_t.
            const auto cp =
                static_cast<char32_t>(std::min(std::stoul(digits, nullptr, hex ? 16 : 10), 0x110000ul));
            // A reference to NUL stands for the replacement character, as in HTML.
            AppendUtf8(out, cp == 0 ? REPLACEMENT_CHARACTER : cp);
        } else {
            // Only the ampersand is emitted and i stays on it, so the loop copies the rest of the
            // name as ordinary text: "&foo;" comes out as "&foo;".
            out.push_back('&');
            continue;
        }
        // Continues after the semicolon, since the loop's own increment steps over it.
        i = semi;
    }
    return out;
}

// One parsed tag. Element and attribute names are lowercase and attribute values have their
// character references decoded. An attribute without a value is present with an empty string, and
// a repeated one keeps its last value.
struct Tag {
    std::string Name;
    bool Closing = false;
    std::map<std::string, std::string> Attributes;
};

// Parses the text between the angle brackets by moving one index forward through it. A slash ends
// a name just as a space does, so "br/" yields the name "br".
Tag ParseTag(const std::string& body)
{
    Tag tag;
    size_t i = 0;
    if (i < body.size() && body[i] == '/') {
        tag.Closing = true;
        ++i;
    }
    size_t start = i;
    while (i < body.size() && !std::isspace(static_cast<unsigned char>(body[i])) && body[i] != '/')
        ++i;
    tag.Name = Lower(body.substr(start, i - start));
    while (i < body.size()) {
        while (i < body.size() && (std::isspace(static_cast<unsigned char>(body[i])) || body[i] == '/'))
            ++i;
        size_t ns = i;
        while (i < body.size() && body[i] != '=' && !std::isspace(static_cast<unsigned char>(body[i])) &&
               body[i] != '/')
            ++i;
        std::string name = Lower(body.substr(ns, i - ns));
        // An empty name means the end of the text or a stray "=". Stepping over it is what keeps
        // the loop from standing still.
        if (name.empty()) {
            ++i;
            continue;
        }
        std::string value;
        if (i < body.size() && body[i] == '=') {
            ++i;
            if (i < body.size() && (body[i] == '"' || body[i] == '\'')) {
                char q = body[i++];
                // A quoted value may contain spaces and slashes. Without its closing quote it runs
                // to the end of the tag, and i then ends up past the end, which the loop
                // conditions allow for.
                size_t end = body.find(q, i);
                if (end == std::string::npos)
                    end = body.size();
                value = body.substr(i, end - i);
                i = end + 1;
            } else {
                // An unquoted value ends only at white space, so slashes stay part of it, as in
                // href=a/b.
                size_t vs = i;
                while (i < body.size() && !std::isspace(static_cast<unsigned char>(body[i])))
                    ++i;
                value = body.substr(vs, i - vs);
            }
        }
        tag.Attributes[name] = DecodeEntities(value);
    }
    return tag;
}

// Looks at this tag's own attributes only; LoadHtml combines the result with the enclosing
// elements.
bool IsHiddenBy(const Tag& tag)
{
    if (tag.Attributes.count("hidden"))
        return true;
    auto it = tag.Attributes.find("style");
    if (it == tag.Attributes.end())
        return false;
    // Case and white space are removed first, so "Visibility: Hidden" is found as
    // "visibility:hidden".
    std::string style;
    for (char c : Lower(it->second))
        if (!std::isspace(static_cast<unsigned char>(c)))
            style.push_back(c);
    return style.find("visibility:hidden") != std::string::npos ||
           style.find("display:none") != std::string::npos;
}

} // namespace

// Replaces the whole page, including a footer set earlier and any visibility changed by
// SetElementVisible, so both have to be applied again after loading. A single pass over the markup
// fills the current block, and block and list tags flush it. Unknown tags are ignored while their
// text is kept.
void RulesViewer::LoadHtml(const std::string& html)
{
    blocks.clear();
    struct Open {
        std::string Name, Id;
        bool Hidden;
    };
    // The block elements not closed yet, outermost first. They supply the id and visibility of the
    // text inside them.
    std::vector<Open> open;
    struct List {
        bool Ordered;
        int Next;
    };
    // Open lists, innermost last. Next is the number the following item of an ordered list
    // receives.
    std::vector<List> lists;
    Block current;
    // A depth rather than a flag, so that in nested b and strong elements the inner closing tag
    // does not end the bold text.
    int bold = 0;
    std::string href;
    int skip = 0; // inside head, style, script or title

    // Finishes the current block and prepares an empty one. Trailing spaces are trimmed, and a
    // block left without runs is dropped, so white space between tags adds no empty paragraphs. A
    // line break counts as content and is kept.
    auto flush = [&] {
        while (!current.Runs.empty() && current.Runs.back().Text.find_first_not_of(' ') == std::string::npos)
            current.Runs.pop_back();
        if (!current.Runs.empty()) {
            auto& last = current.Runs.back().Text;
            last.erase(last.find_last_not_of(' ') + 1);
            blocks.push_back(current);
        }
        current = Block{};
        // Text after a closed block keeps the id and visibility of an enclosing element.
        for (auto it = open.rbegin(); it != open.rend(); ++it)
            if (!it->Id.empty()) {
                current.Id = it->Id;
                break;
            }
        current.Hidden = std::any_of(open.begin(), open.end(), [](const Open& o) { return o.Hidden; });
    };
    // Appends text with each stretch of white space reduced to one space, also across run borders:
    // "Hello " followed by a bold " world" gives the runs "Hello " and "world". A non-breaking
    // space is not treated as white space here, so it survives.
    auto addText = [&](std::string text) {
        std::string collapsed;
        for (char c : text) {
            bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f';
            if (space) {
                // A space is dropped at the start of a block, after a line break, and after a run
                // that already ends in a space.
                bool atStart =
                    collapsed.empty() &&
                    (current.Runs.empty() || current.Runs.back().Text.empty() ||
                     current.Runs.back().Text.back() == ' ' || current.Runs.back().Text.back() == '\n');
                if (!atStart && (collapsed.empty() || collapsed.back() != ' '))
                    collapsed.push_back(' ');
            } else {
                collapsed.push_back(c);
            }
        }
        if (collapsed.empty())
            return;
        // Text with the same weight and link joins the previous run. That run may be a line break,
        // so "\n" can sit at the front of a longer run; Layout therefore looks for it inside the
        // text.
        if (!current.Runs.empty() && current.Runs.back().Bold == (bold > 0) &&
            current.Runs.back().Href == href)
            current.Runs.back().Text += collapsed;
        else
            current.Runs.push_back({collapsed, bold > 0, href});
    };

    size_t i = 0;
    while (i < html.size()) {
        if (html[i] != '<') {
            size_t end = html.find('<', i);
            if (end == std::string::npos)
                end = html.size();
            if (!skip)
                addText(DecodeEntities(html.substr(i, end - i)));
            i = end;
            continue;
        }
        if (html.compare(i, 4, "<!--") == 0) {
            size_t end = html.find("-->", i + 4);
            i = end == std::string::npos ? html.size() : end + 3;
            continue;
        }
        size_t end = html.find('>', i);
        if (end == std::string::npos)
            break;
        Tag tag = ParseTag(html.substr(i + 1, end - i - 1));
        i = end + 1;
        if (tag.Name.empty() || tag.Name[0] == '!' || tag.Name[0] == '?')
            continue;
        if (tag.Name == "head" || tag.Name == "style" || tag.Name == "script" || tag.Name == "title") {
            // Counted because these elements nest: a title inside the head raises it to 2, and
            // text is read again only when the head closes and it is back at 0.
            skip = std::max(0, skip + (tag.Closing ? -1 : 1));
            continue;
        }
        if (skip)
            continue;
        const std::string& n = tag.Name;
        const bool isBlock = n == "h1" || n == "h2" || n == "h3" || n == "p" || n == "div" || n == "li";
        if (n == "b" || n == "strong") {
            bold = std::max(0, bold + (tag.Closing ? -1 : 1));
        } else if (n == "a") {
            href = tag.Closing ? std::string()
                               : (tag.Attributes.count("href") ? tag.Attributes["href"] : std::string());
        } else if (n == "br") {
            current.Runs.push_back({"\n", bold > 0, href});
        } else if (n == "ul" || n == "ol") {
            flush();
            if (tag.Closing) {
                if (!lists.empty())
                    lists.pop_back();
            } else {
                // An ordered list with start="5" numbers its items "5.", "6." and so on.
                int start = 1;
                if (tag.Attributes.count("start"))
                    start = std::atoi(tag.Attributes["start"].c_str());
                lists.push_back({n == "ol", start});
            }
        } else if (isBlock) {
            if (tag.Closing) {
                flush();
                // Removes the innermost open element of this name together with everything opened
                // inside it and left unclosed. A closing tag with no match removes nothing.
                for (auto it = open.rbegin(); it != open.rend(); ++it)
                    if (it->Name == n) {
                        open.erase(std::next(it).base(), open.end());
                        break;
                    }
                // The second flush has no text to store. It recomputes the id and visibility now
                // that the element is off the stack; the first had to run while it was still open.
                flush();
            } else {
                flush();
                std::string id = tag.Attributes.count("id") ? tag.Attributes["id"] : std::string();
                open.push_back({n, id, IsHiddenBy(tag)});
                current = Block{};
                current.Type = n == "h1"   ? Block::Kind::Heading1
                               : n == "h2" ? Block::Kind::Heading2
                               : n == "h3" ? Block::Kind::Heading3
                               : n == "li" ? Block::Kind::ListItem
                                           : Block::Kind::Paragraph;
                // The nearest id wins, so a paragraph without one belongs to the enclosing div's
                // id, while one with its own id is addressed separately.
                for (auto it = open.rbegin(); it != open.rend(); ++it)
                    if (!it->Id.empty()) {
                        current.Id = it->Id;
                        break;
                    }
                current.Hidden =
                    std::any_of(open.begin(), open.end(), [](const Open& o) { return o.Hidden; });
                // The item takes its number when it opens, so an item that ends up without text
                // still uses one.
                if (n == "li") {
                    if (!lists.empty() && lists.back().Ordered)
                        current.Marker = std::to_string(lists.back().Next++) + ".";
                    else
                        current.Marker = "\xE2\x80\xA2";
                }
            }
        }
    }
    flush();
    // The pieces are rebuilt at the next Draw, and the new page starts without the old scroll
    // state.
    dirty = true;
    physics.Reset();
}

// Replaces any earlier footer and appends the new one after the present blocks. Unlike LoadHtml it
// leaves the scroll position alone. An empty text still takes up the footer's line and spacing.
void RulesViewer::SetFooter(const std::string& text)
{
    blocks.erase(
        std::remove_if(blocks.begin(), blocks.end(), [](const Block& b) { return b.Id == FOOTER_ID; }),
        blocks.end());
    Block footer;
    footer.Id = FOOTER_ID;
    footer.Runs.push_back({text.empty() ? " " : text, false, ""});
    blocks.push_back(footer);
    dirty = true;
}

// Changes every block tagged with the id, which includes nested blocks that inherited it but not
// those with an id of their own. Returns false when no block matches; an empty id matches nothing.
bool RulesViewer::SetElementVisible(const std::string& id, bool visible)
{
    bool found = false;
    for (auto& b : blocks)
        if (!id.empty() && b.Id == id) {
            b.Hidden = !visible;
            found = true;
        }
    dirty = dirty || found;
    return found;
}

// One visible block with the id is enough.
bool RulesViewer::IsElementVisible(const std::string& id) const
{
    return std::any_of(blocks.begin(), blocks.end(), [&](const Block& b) { return b.Id == id && !b.Hidden; });
}

void RulesViewer::SetMargins(double left, double top, double right, double bottom)
{
    margins[0] = left;
    margins[1] = top;
    margins[2] = right;
    margins[3] = bottom;
    dirty = true;
}

// Negative margins count as 0 and the rest are rounded to whole pixels. A window 800 wide with
// margins 20 and 30 gives a view 750 wide; margins larger than the window give a size of 0, not a
// negative one.
Rectangle RulesViewer::ViewBounds(Rectangle window) const
{
    int l = static_cast<int>(std::lround(std::max(0.0, margins[0])));
    int t = static_cast<int>(std::lround(std::max(0.0, margins[1])));
    int r = static_cast<int>(std::lround(std::max(0.0, margins[2])));
    int b = static_cast<int>(std::lround(std::max(0.0, margins[3])));
    return {window.X + l, window.Y + t, std::max(0, window.Width - l - r),
            std::max(0, window.Height - t - b)};
}

// The default clock counts seconds on a monotonic source, so setting the system time cannot
// disturb frame and drag intervals.
RulesViewer::RulesViewer()
    : Clock([] {
          return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
      })
{
}

// Jumps to an offset and ends any coasting. The limit comes from the last Layout, so after a
// content change it is still that of the old page until the next Draw.
void RulesViewer::ScrollTo(float offset)
{
    physics.Offset = std::clamp(offset, 0.0f, maxScroll);
    physics.Velocity = 0;
}

bool RulesViewer::HitTest(Vector2 position) const
{
    return view.Contains(position);
}

// Wraps the visible blocks into words placed relative to the column's top left corner, without the
// scroll offset. Scrolling therefore needs no new layout.
void RulesViewer::Layout(OverlayCanvas& canvas)
{
    Rectangle newView = ViewBounds(canvas.Bounds());
    // Only the view rectangle and the dirty flag are compared. Any other input of the layout has
    // to set dirty to take effect.
    if (!dirty && newView.Width == laidOutWidth && newView.X == view.X && newView.Y == view.Y &&
        newView.Height == view.Height)
        return;
    view = newView;
    laidOutWidth = view.Width;
    dirty = false;
    pieces.clear();

    IOverlayText* text = canvas.Text();
    auto measure = [&](const std::string& font, const std::string& s, float scale) {
        return text ? text->Measure(font, s) * scale : Vector2(s.size() * 11.0f * scale, 26.0f * scale);
    };
    auto lineHeightOf = [&](const std::string& font, float scale) {
        return (text ? text->LineHeight(font) : 26.0f) * scale;
    };
    auto baselineOf = [&](const std::string& font, float scale) {
        return (text ? text->Baseline(font) : 21.0f) * scale;
    };

    float width = static_cast<float>(view.Width - 2 * PADDING);
    // Limits the line length to about MeasureCharacters characters. With the fallback width of 11,
    // a value of 60 caps the column at 660 pixels.
    if (MeasureCharacters > 0) {
        // An average character from a sentence of ordinary text.
        static constexpr std::string_view SAMPLE = "The quick brown fox jumps over the lazy dog.";
        const float average = measure(BodyFont, std::string(SAMPLE), 1.0f).X / SAMPLE.size();
        width = std::min(width, average * MeasureCharacters);
    }
    // Centers the column: a 600 pixel column in an 800 pixel view starts at 100. Without a cap
    // this comes out as PADDING.
    columnLeft = std::floor((static_cast<float>(view.Width) - width) / 2); // on whole pixels
    const float bodyLine = lineHeightOf(BodyFont, 1.0f);
    float y = 0;
    bool first = true;
    for (const auto& block : blocks) {
        if (block.Hidden)
            continue;
        std::string font = BodyFont;
        float scale = 1.0f;
        float spaceBefore = bodyLine * 0.5f;
        Color tint = Foreground;
        bool heading = false;
        switch (block.Type) {
        case Block::Kind::Heading1:
            font = HeadingFont;
            scale = 1.0f;
            spaceBefore = bodyLine;
            heading = true;
            break;
        case Block::Kind::Heading2:
            font = HeadingFont;
            scale = 0.8f;
            spaceBefore = bodyLine * 0.9f;
            heading = true;
            break;
        case Block::Kind::Heading3:
            font = BoldFont;
            scale = 0.9f;
            spaceBefore = bodyLine * 0.7f;
            heading = true;
            break;
        case Block::Kind::ListItem:
            spaceBefore = bodyLine * 0.2f;
            break;
        case Block::Kind::Paragraph:
            break;
        }
        const bool footer = block.Id == FOOTER_ID;
        // Comes after the switch so that the footer's look overrides that of its block type.
        if (footer) {
            scale = 0.75f;
            tint = Color(190, 190, 190);
            spaceBefore = bodyLine;
        }
        if (!first)
            y += spaceBefore;
        first = false;
        const float indent = block.Type == Block::Kind::ListItem ? 34.0f : 0.0f;
        // Bold words inside body text use BoldFont at 0.8 of the block's scale. Headings keep
        // their own face and scale for bold runs too.
        const float boldScale = scale * (heading ? 1.0f : 0.8f);
        const float lineHeight = lineHeightOf(font, scale);
        const float baseline = baselineOf(font, scale);
        if (!block.Marker.empty()) {
            Vector2 size = measure(font, block.Marker, scale);
            // The marker is right-aligned to end 8 pixels before the text: one 12 pixels wide
            // starts at 34 - 8 - 12 = 14. Numbers of different widths thus line up at their right
            // edge.
            pieces.push_back({{indent - 8 - size.X, y}, size, block.Marker, font, scale, tint, "", block.Id});
        }
        float x = indent;
        float lineTop = y;
        auto newLine = [&] {
            x = indent;
            lineTop += lineHeight;
        };
        for (const auto& run : block.Runs) {
            const std::string& runFont = (run.Bold && !heading) ? BoldFont : font;
            const float runScale = (run.Bold && !heading) ? boldScale : scale;
            const Color runTint = run.Href.empty() ? tint : LinkColor;
            // The width a space adds between two letters, taken as a difference so that it
            // includes any spacing the font applies there. The fallback gives 33 - 22 = 11.
            const float spaceWidth = measure(runFont, "a a", runScale).X - measure(runFont, "aa", runScale).X;
            size_t p = 0;
            const std::string& s = run.Text;
            while (p < s.size()) {
                if (s[p] == '\n') {
                    newLine();
                    ++p;
                    continue;
                }
                if (s[p] == ' ') {
                    // Spaces only move the pen and make no piece. At the start of a line they are
                    // ignored.
                    if (x > indent)
                        x += spaceWidth;
                    ++p;
                    continue;
                }
                size_t e = s.find_first_of(" \n", p);
                if (e == std::string::npos)
                    e = s.size();
                std::string word = s.substr(p, e - p);
                Vector2 size = measure(runFont, word, runScale);
                // The first word of a line is placed even if it is wider than the column; wrapping
                // it would only leave an empty line above.
                if (x > indent && x + size.X > width)
                    newLine();
                // Every face of the line stands on the block face's baseline.
                const float dy = baseline - baselineOf(runFont, runScale);
                pieces.push_back(
                    {{x, lineTop + dy}, size, word, runFont, runScale, runTint, run.Href, block.Id});
                x += size.X;
                p = e;
            }
        }
        // Each block takes at least one line, even if it produced no words.
        y = lineTop + lineHeight;
    }
    contentHeight = y;
    maxScroll = std::max(0.0f, contentHeight + 2 * PADDING - static_cast<float>(view.Height));
    physics.MaxOffset = maxScroll;
    // A page that became shorter, or a view that became taller, must not stay scrolled past its
    // new end.
    physics.Offset = std::clamp(physics.Offset, 0.0f, maxScroll);
}

// Layout has to come before the physics step, which needs the current scroll limit, and before
// painting, which needs the current pieces.
void RulesViewer::Draw(OverlayCanvas& canvas, SpriteBatch& batch)
{
    Layout(canvas);
    // One step of coasting and spring per frame; a long pause counts as one frame.
    const double now = Clock();
    // A negative lastFrame means no frame has been drawn yet, so the first step has length 0.
    const double frame = lastFrame < 0 ? 0 : std::min(now - lastFrame, 0.1);
    lastFrame = now;
    physics.Step(frame);
    if (view.Width <= 0 || view.Height <= 0)
        return;
    GraphicsDevice& device = canvas.Device();
    // The clip to the view keeps partly scrolled lines from painting outside it. The old rectangle
    // is put back only after End, because a deferred batch draws its sprites there.
    Rectangle oldScissor = device.ScissorRectangle();
    device.SetScissorRectangle(view);
    RasterizerState clip;
    clip.ScissorTestEnable = true;
    batch.Begin(SpriteSortMode::Deferred, BlendState::AlphaBlend, clip, Matrix::Identity());
    canvas.FillRectangle(batch, view, Background);
    // Window position of the column's origin. Tap applies the inverse, so a change here must be
    // made there too.
    const float ox = static_cast<float>(view.X) + columnLeft;
    const float oy = static_cast<float>(view.Y + PADDING) - physics.Offset;
    for (const auto& piece : pieces) {
        float top = oy + piece.Position.Y;
        // Skips pieces entirely above or below the view; those crossing an edge are drawn and
        // clipped.
        if (top + piece.Size.Y < view.Y || top > view.Bottom())
            continue;
        if (canvas.Text())
            canvas.Text()->Draw(batch, piece.Font, piece.Text, {ox + piece.Position.X, top}, piece.Tint,
                                piece.Scale);
        // Links are underlined word by word with a line one pixel high. A word 26 high at 100 gets
        // its line at 123.
        if (!piece.Href.empty())
            canvas.FillRectangle(batch,
                                 {static_cast<int>(ox + piece.Position.X),
                                  static_cast<int>(top + piece.Size.Y - 3), static_cast<int>(piece.Size.X),
                                  1},
                                 piece.Tint);
    }
    if (maxScroll > 0) {
        // Scroll position indicator along the right edge.
        float visible = static_cast<float>(view.Height) / (contentHeight + 2 * PADDING);
        // The thumb's share of the track equals the visible share of the page, but is at least 24
        // pixels. A view 400 high on a page 1600 high gives a thumb of 100 and 300 pixels of
        // travel.
        int thumb = std::max(24, static_cast<int>(view.Height * visible));
        int travel = view.Height - thumb;
        int thumbY = view.Y + static_cast<int>(travel * physics.BarPosition());
        canvas.FillRectangle(batch, {view.Right() - 8, thumbY, 5, thumb}, Color(200, 200, 200, 160));
    }
    batch.End();
    device.SetScissorRectangle(oldScissor);
}

// Follows one pointer from press to release and decides between a scroll and a tap. Events of
// other pointers are ignored until it is released.
void RulesViewer::OnPointer(const OverlayPointer& pointer)
{
    switch (pointer.State) {
    case TouchLocationState::Pressed:
        if (dragging)
            return; // one pointer drives the page at a time
        dragging = true;
        dragId = pointer.Id;
        dragStart = dragLast = pointer.Position;
        dragMoved = false;
        physics.Press(); // a touch stops the coasting
        lastPointer = Clock();
        break;
    case TouchLocationState::Moved:
        if (!dragging || pointer.Id != dragId)
            return;
        // Once set, this stays set until the next press, so a finger that wanders off and comes
        // back does not end in a tap.
        if ((pointer.Position - dragStart).Length() > TAP_SLOP)
            dragMoved = true;
        if (dragMoved) {
            const double now = Clock();
            // Moving the finger up gives a positive distance, which scrolls further down the page.
            physics.Drag(dragLast.Y - pointer.Position.Y, now - lastPointer);
            lastPointer = now;
        }
        // Updated below the slop as well, so the page does not jump by the slop distance when
        // dragging begins.
        dragLast = pointer.Position;
        break;
    case TouchLocationState::Released:
        if (!dragging || pointer.Id != dragId)
            return;
        dragging = false;
        physics.Release();
        // The distance is tested again because the pointer may be released far away without a
        // Moved event in between. A cancelled press ends the drag but never taps.
        if (!pointer.Cancelled && !dragMoved && (pointer.Position - dragStart).Length() <= TAP_SLOP)
            Tap(pointer.Position);
        break;
    default:
        break;
    }
}

// One notch of 120 scrolls by WHEEL_STEP, and turning the wheel up moves towards the top. A delta
// of -60 goes half a step down.
void RulesViewer::OnWheel(int delta)
{
    ScrollTo(physics.Offset - delta / 120.0f * WHEEL_STEP);
}

// Finds the word under the pointer and raises its link, its element's notification, or both. Gaps
// between words belong to no piece, so a tap there does nothing.
void RulesViewer::Tap(Vector2 position)
{
    const Vector2 local(position.X - view.X - columnLeft, position.Y - view.Y - PADDING + physics.Offset);
    for (const auto& piece : pieces) {
        bool inside = local.X >= piece.Position.X && local.X < piece.Position.X + piece.Size.X &&
                      local.Y >= piece.Position.Y && local.Y < piece.Position.Y + piece.Size.Y;
        if (!inside)
            continue;
        if (!piece.Href.empty())
            LinkClicked.Raise(piece.Href);
        // The piece is still read after the link handler has run. A handler may load another page,
        // since that only marks the layout dirty, but it must not cause the pieces to be rebuilt
        // before returning.
        auto it = ClickNotifications.find(piece.Id);
        if (!piece.Id.empty() && it != ClickNotifications.end())
            ScriptNotify.Raise(it->second);
        return;
    }
}

} // namespace platform
