#include "promo/AnswerLines.h"

#include "platform/Text.h"

namespace promo {

std::vector<AnswerLine> ReadAnswerLines(std::string_view body)
{
    // A byte-order mark is not part of the first key.
    if (body.starts_with("\xEF\xBB\xBF"))
        body.remove_prefix(3);
    std::vector<AnswerLine> lines;
    for (std::string& text : platform::SplitLines(body)) {
        const size_t colon = text.find(':');
        std::string value = colon == std::string::npos ? std::string() : text.substr(colon + 1);
        lines.push_back({std::move(text), std::move(value)});
    }
    return lines;
}

} // namespace promo
