#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace promo {

// One line of the service's key:value answers (session, ad, promotion and
// pop-up answers).
struct AnswerLine {
    // The whole line, without its line break.
    std::string Text;
    // Everything after the first colon; empty when there is none.
    std::string Value;

    // Exact, case-sensitive matches.
    bool BeginsWith(std::string_view key) const { return Text.starts_with(key); }
    bool Contains(std::string_view key) const { return Text.find(key) != std::string::npos; }
};

// The lines of an answer, split at CR, LF or CRLF, after a leading UTF-8
// byte-order mark; a last line without a break counts, an empty text has none.
std::vector<AnswerLine> ReadAnswerLines(std::string_view body);

} // namespace promo
