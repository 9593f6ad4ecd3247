#pragma once
#include <iterator>
#include <string_view>

#include "platform/drawing/Text.h"

namespace promo {

// One line of the service's key:value answers (session, ad, promotion and
// pop-up answers), as views into the answer.
struct AnswerLine {
    // The whole line, without its line break.
    std::string_view Text;
    // Everything after the first colon; empty when there is none.
    std::string_view Value;

    // Exact, case-sensitive matches.
    bool BeginsWith(std::string_view key) const { return Text.starts_with(key); }
    bool Contains(std::string_view key) const { return Text.find(key) != std::string_view::npos; }
};

// The non-empty lines of an answer, split at CR, LF or CRLF, after a leading
// UTF-8 byte-order mark; a last line without a break counts. They are read one
// at a time and view `body`, which must outlive the range, so an answer costs
// no more than its own bytes whatever its shape (an empty line names no key).
class AnswerLines {
public:
    explicit AnswerLines(std::string_view body);
    template <platform::TemporaryString T> explicit AnswerLines(T&&) = delete;

    class Iterator {
    public:
        using value_type = AnswerLine;
        using difference_type = std::ptrdiff_t;

        const AnswerLine& operator*() const { return line; }
        Iterator& operator++()
        {
            ++at;
            Read();
            return *this;
        }
        void operator++(int) { ++*this; }
        bool operator==(std::default_sentinel_t) const { return at == std::default_sentinel; }

    private:
        friend class AnswerLines;
        explicit Iterator(platform::LineRange::Iterator at) : at(at) { Read(); }
        void Read();

        platform::LineRange::Iterator at;
        AnswerLine line;
    };

    Iterator begin() const { return Iterator(lines.begin()); }
    std::default_sentinel_t end() const { return {}; }

private:
    platform::LineRange lines;
};

inline AnswerLines ReadAnswerLines(std::string_view body)
{
    return AnswerLines(body);
}
template <platform::TemporaryString T> AnswerLines ReadAnswerLines(T&&) = delete;

} // namespace promo
