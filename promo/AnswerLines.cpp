#include "promo/AnswerLines.h"

namespace promo {
namespace {

// A byte-order mark is not part of the first key.
std::string_view WithoutByteOrderMark(std::string_view body)
{
    if (body.starts_with("\xEF\xBB\xBF"))
        body.remove_prefix(3);
    return body;
}

} // namespace

AnswerLines::AnswerLines(std::string_view body) : lines(WithoutByteOrderMark(body)) {}

void AnswerLines::Iterator::Read()
{
    while (at != std::default_sentinel && (*at).empty())
        ++at;
    if (at == std::default_sentinel)
        return;
    const std::string_view text = *at;
    const size_t colon = text.find(':');
    line = {text, colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1)};
}

} // namespace promo
