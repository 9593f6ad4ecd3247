/*
 * Trims text and cuts it into lines; SplitLines copies what LineRange yields as views.
 */
#include "platform/drawing/Text.h"

namespace platform {

std::string_view Trim(std::string_view text, std::string_view whitespace)
{
    const std::size_t first = text.find_first_not_of(whitespace);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(whitespace) - first + 1);
}

void LineRange::Iterator::Next()
{
    // Set one call after the last line was taken, so that line is still delivered.
    if (rest.empty()) {
        done = true;
        return;
    }
    const std::size_t end = rest.find_first_of("\r\n");
    if (end == std::string_view::npos) {
        line = rest;
        rest = {};
        return;
    }
    line = rest.substr(0, end);
    // CRLF counts as one break: "a", CR, LF, "b" drops 1 + 2 characters and leaves "b".
    const bool crlf = rest[end] == '\r' && end + 1 < rest.size() && rest[end + 1] == '\n';
    rest.remove_prefix(end + (crlf ? 2 : 1));
}

std::vector<std::string> SplitLines(std::string_view text)
{
    std::vector<std::string> lines;
    for (std::string_view line : LineRange(text))
        lines.emplace_back(line);
    return lines;
}

} // namespace platform
