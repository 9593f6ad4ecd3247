#pragma once
#include <concepts>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace platform {

// ASCII case-insensitive prefix test (schemes, protocol words).
inline bool StartsWithNoCase(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char a = s[i], b = prefix[i];
        if (a >= 'A' && a <= 'Z')
            a = char(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = char(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

// The white space of the C locale: space, tab, LF, VT, FF, CR.
inline constexpr std::string_view ASCII_WHITESPACE = " \t\n\v\f\r";

// The text without leading and trailing characters of `whitespace`; a view
// into `text`, so it lives no longer than what it views.
std::string_view Trim(std::string_view text, std::string_view whitespace = ASCII_WHITESPACE);

// A std::string that dies at the end of the full expression: what a view of
// it keeps would dangle.
template <class T>
concept TemporaryString = std::same_as<std::remove_cvref_t<T>, std::string> && !std::is_lvalue_reference_v<T>;

// Lines as a text reader gives them: ended by CRLF, LF or a lone CR; a last
// line without an end counts, but a final break starts no empty line.
std::vector<std::string> SplitLines(std::string_view text);

// The same lines read one at a time, as views into `text`, which must outlive
// the range: a large answer costs no copy of its lines.
class LineRange {
public:
    explicit LineRange(std::string_view text) : text(text) {}
    template <TemporaryString T> explicit LineRange(T&&) = delete;

    class Iterator {
    public:
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;

        std::string_view operator*() const { return line; }
        Iterator& operator++()
        {
            Next();
            return *this;
        }
        void operator++(int) { Next(); }
        bool operator==(std::default_sentinel_t) const { return done; }

    private:
        friend class LineRange;
        explicit Iterator(std::string_view text) : rest(text) { Next(); }
        void Next();

        std::string_view rest;
        std::string_view line;
        bool done = false;
    };

    Iterator begin() const { return Iterator(text); }
    std::default_sentinel_t end() const { return {}; }

private:
    std::string_view text;
};

} // namespace platform
