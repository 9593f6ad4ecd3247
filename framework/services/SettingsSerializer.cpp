/*
 * Converts the two settings objects to and from one XML document, guided by the contracts in
 * SettingsContracts. On writing, ToObject turns each settings class into a generic value tree, and
 * Writer walks it by contract, checking types and declaring namespaces as they are needed. On
 * reading, pugixml parses the text, Reader rebuilds the tree with checks on types, depth and
 * attribute counts, and the FromObject methods copy it into settings objects that already hold
 * defaults. Bad input raises SettingsFormatError, except that a damaged saved game is replaced by
 * an empty one and reported beside the result. Strings pass through the same character filter in
 * both directions.
 */
#include "framework/services/SettingsSerializer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <pugixml.hpp>
#include <unordered_set>

#include "platform/drawing/Text.h"

namespace framework::services {
namespace {

using C = SettingsContracts;
using Contract = SettingsContracts::Contract;
using Kind = SettingsContracts::Kind;

// Both names must equal those registered for the dictionary contract, since values built here are
// matched against it by name.
constexpr const char* DICTIONARY_CONTRACT = "ArrayOfKeyValueOfstringanyType";
constexpr const char* DICTIONARY_ITEM = "KeyValueOfstringanyType";
// An element with 32 attributes is accepted; the 33rd is an error.
constexpr std::size_t MAX_ATTRIBUTES = 32;

const Contract& Require(std::string_view name)
{
    const Contract* c = C::ByName(name);
    if (c == nullptr) {
        // An unknown name here is a mistake in the program's own tables, not in the file. It is
        // thrown as a different type from SettingsFormatError, so the handler that forgives a
        // damaged saved game does not hide it.
        throw std::logic_error("unknown settings contract " + std::string(name));
    }
    return *c;
}

// ---------------------------------------------------------------- text

// Appends the code point at text[i] when it is valid UTF-8 and a character
// XML 1.0 allows; returns the length of the sequence consumed (at least 1).
std::size_t CopyXmlChar(std::string_view text, std::size_t i, std::string& out)
{
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
        // Tab, line feed and carriage return are the control characters XML 1.0 permits. Others
        // are consumed without being copied.
        if (b0 >= 0x20 || b0 == '\t' || b0 == '\n' || b0 == '\r') {
            out += static_cast<char>(b0);
        }
        return 1;
    }
    std::size_t length;
    uint32_t cp;
    // The high bits of the first byte give the sequence length, and the remaining bits start the
    // code point. A stray continuation byte, or a lead of 0xF8 and above, matches none of the
    // patterns and is dropped alone.
    if ((b0 & 0xE0) == 0xC0) {
        length = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4;
        cp = b0 & 0x07;
    } else {
        return 1;
    }
    if (i + length > text.size()) {
        return 1;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        // A broken sequence gives up just its first byte, so the byte that broke it is looked at
        // afresh. In E2 41 42 the E2 is dropped and "AB" survives.
        if ((b & 0xC0) != 0x80) {
            return 1;
        }
        // Each continuation byte adds six bits: C3 A9 starts with 3 and becomes (3 << 6) | 0x29 =
        // 0xE9.
        cp = (cp << 6) | (b & 0x3F);
    }
    // An overlong form spells a character in more bytes than it needs, as C0 AF does for 0x2F.
    // Surrogates, U+FFFE, U+FFFF and values above 0x10FFFF are refused as well. Such a sequence is
    // well formed in its bits, so it is skipped whole.
    const bool overlong =
        (length == 2 && cp < 0x80) || (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
    const bool allowed = !(cp >= 0xD800 && cp <= 0xDFFF) && cp != 0xFFFE && cp != 0xFFFF && cp <= 0x10FFFF;
    if (!overlong && allowed) {
        out.append(text.substr(i, length));
    }
    return length;
}

// Filters the text first, then escapes it, so the entities added here are not filtered again. The
// attribute flag adds the escapes that matter just inside quotes.
void AppendEscaped(std::string& out, std::string_view text, bool attribute)
{
    std::string safe = SettingsSerializer::XmlSafe(text);
    for (char ch : safe) {
        switch (ch) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\r':
            // A parser turns a literal carriage return into a line feed, so it has to be written
            // as a character reference to come back unchanged.
            out += "&#xD;";
            break;
        case '"':
            if (attribute) {
                out += "&quot;";
            } else {
                out += ch;
            }
            break;
        case '\n':
        case '\t':
            if (attribute) {
                // Attribute values have line feeds and tabs normalized to spaces on reading; a
                // reference keeps them.
                out += ch == '\n' ? "&#xA;" : "&#x9;";
            } else {
                out += ch;
            }
            break;
        default:
            out += ch;
        }
    }
}

// XML's white space is these four alone.
std::string_view TrimXml(std::string_view s)
{
    return platform::Trim(s, " \t\n\r");
}

bool IsWhitespace(std::string_view s)
{
    return TrimXml(s).empty();
}

// Character data that is more than layout whitespace.
bool IsText(pugi::xml_node node)
{
    // CDATA counts as text too, but a section holding nothing except white space passes as layout.
    return (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) &&
           !IsWhitespace(node.value());
}

// ---------------------------------------------------------------- numbers and times

template <class Float> std::string FormatFloat(Float v)
{
    // XML Schema spells the special values NaN, INF and -INF, which to_chars does not produce.
    // ParseFloat accepts exactly these spellings.
    if (std::isnan(v)) {
        return "NaN";
    }
    if (std::isinf(v)) {
        return v > 0 ? "INF" : "-INF";
    }
    char buffer[64];
    // Without a precision argument to_chars gives the shortest text that parses back to the same
    // value, so 0.1f becomes "0.1" and not a long expansion. It also ignores the locale, which
    // keeps the decimal point a point.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    std::string s(buffer, end);
    for (char& ch : s) {
        // Exponents are written with a capital letter: 1e+20 becomes 1E+20.
        if (ch == 'e') {
            ch = 'E';
        }
    }
    return s;
}

// Reads the whole trimmed text as one integer. Trailing characters ("12a"), empty text and values
// outside Int's range (2147483648 for int32_t) all raise SettingsFormatError. The message quotes
// at most 32 characters of the input, so a huge value cannot swell it.
template <class Int> Int ParseInteger(std::string_view text, const char* what)
{
    std::string_view s = TrimXml(text);
    // from_chars does not accept a leading plus, so one is removed. The check for a minus after it
    // is needed because "+-5" would otherwise read as -5.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && s.front() == '-') {
            throw SettingsFormatError(std::string("not a valid ") + what);
        }
    }
    Int value{};
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || ec != std::errc() || ptr != s.data() + s.size()) {
        throw SettingsFormatError(std::string("not a valid ") + what + ": \"" + std::string(s.substr(0, 32)) +
                                  "\"");
    }
    return value;
}

// Accepts the three special spellings first, then a plain finite number that uses up the whole
// trimmed text.
template <class Float> Float ParseFloat(std::string_view text)
{
    std::string_view s = TrimXml(text);
    if (s == "INF") {
        return std::numeric_limits<Float>::infinity();
    }
    if (s == "-INF") {
        return -std::numeric_limits<Float>::infinity();
    }
    if (s == "NaN") {
        return std::numeric_limits<Float>::quiet_NaN();
    }
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
    }
    Float value{};
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // from_chars also understands spellings such as "inf" and "nan". The isfinite test refuses
    // them, which leaves the exact forms above as the one way to store a special value.
    if (s.empty() || ec != std::errc() || ptr != s.data() + s.size() || !std::isfinite(value)) {
        throw SettingsFormatError("not a valid number: \"" + std::string(s.substr(0, 32)) + "\"");
    }
    return value;
}

bool ParseBoolean(std::string_view text)
{
    std::string_view s = TrimXml(text);
    // Matching is case-sensitive: "True" is an error.
    if (s == "true" || s == "1") {
        return true;
    }
    if (s == "false" || s == "0") {
        return false;
    }
    throw SettingsFormatError("not a valid boolean: \"" + std::string(s.substr(0, 32)) + "\"");
}

std::string FormatDateTime(SettingsDateTime t)
{
    using namespace std::chrono;
    const SettingsDateTime lowest = sys_days(year(1) / January / 1);
    const SettingsDateTime highest = sys_days(year(9999) / December / 31) + hours(24) - SettingsTicks(1);
    // Times outside the years 1 to 9999 are pulled to the nearest end, because the format has four
    // year digits and ParseDateTime reads exactly four.
    t = std::clamp(t, lowest, highest);
    // floor, unlike a truncating cast, rounds towards the past, so the time of day is not negative
    // even for dates before 1970.
    const auto day = floor<days>(t);
    const year_month_day ymd(day);
    const hh_mm_ss<SettingsTicks> tod(t - day);
    const int64_t fraction = (tod.subseconds()).count();
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d", int(ymd.year()),
                  unsigned(ymd.month()), unsigned(ymd.day()), int(tod.hours().count()),
                  int(tod.minutes().count()), int(tod.seconds().count()));
    std::string s = buffer;
    if (fraction != 0) {
        char digits[16];
        // The fraction is padded to seven digits before its trailing zeros are cut: 5000000 ticks
        // give ".5", and 1230 ticks give "0001230" and then ".000123". Without the padding the
        // leading zeros would be lost. A zero fraction writes no point at all.
        std::snprintf(digits, sizeof digits, "%07lld", static_cast<long long>(fraction));
        std::string f = digits;
        while (!f.empty() && f.back() == '0') {
            f.pop_back();
        }
        s += "." + f;
    }
    s += "Z";
    return s;
}

// Parses the fixed form yyyy-MM-ddTHH:mm:ss with an optional fraction and an optional Z or offset,
// and returns UTC. Any deviation, including text left over at the end, raises SettingsFormatError.
// A time without a suffix is taken as UTC.
SettingsDateTime ParseDateTime(std::string_view text)
{
    using namespace std::chrono;
    const std::string_view s = TrimXml(text);
    auto fail = [&]() -> SettingsFormatError {
        return SettingsFormatError("not a valid date and time: \"" + std::string(s.substr(0, 40)) + "\"");
    };
    // The cursor shared by both helpers below: digits and expect move it forward just when they
    // succeed and throw otherwise, so the calls must follow the order of the text.
    std::size_t pos = 0;
    auto digits = [&](std::size_t count) {
        if (pos + count > s.size()) {
            throw fail();
        }
        int v = 0;
        for (std::size_t k = 0; k < count; ++k) {
            char ch = s[pos + k];
            if (ch < '0' || ch > '9') {
                throw fail();
            }
            v = v * 10 + (ch - '0');
        }
        pos += count;
        return v;
    };
    auto expect = [&](char ch) {
        if (pos >= s.size() || s[pos] != ch) {
            throw fail();
        }
        ++pos;
    };
    const int y = digits(4);
    expect('-');
    const int mo = digits(2);
    expect('-');
    const int d = digits(2);
    expect('T');
    const int h = digits(2);
    expect(':');
    const int mi = digits(2);
    expect(':');
    const int se = digits(2);
    int64_t ticks = 0;
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        std::size_t count = 0;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
            // Digits after the seventh are stepped over but do not count, as a tick is the
            // smallest unit kept.
            if (count < 7) {
                ticks = ticks * 10 + (s[pos] - '0');
            }
            ++count;
            ++pos;
        }
        if (count == 0) {
            throw fail();
        }
        // Scales a short fraction up to ticks: ".5" gives 5 after one digit, and six
        // multiplications make it 5000000.
        for (std::size_t k = count; k < 7; ++k) {
            ticks *= 10;
        }
    }
    int offsetMinutes = 0;
    if (pos < s.size()) {
        if (s[pos] == 'Z') {
            ++pos;
        } else if (s[pos] == '+' || s[pos] == '-') {
            const int sign = s[pos] == '-' ? -1 : 1;
            ++pos;
            const int oh = digits(2);
            expect(':');
            const int om = digits(2);
            if (oh > 14 || om > 59) {
                throw fail();
            }
            offsetMinutes = sign * (oh * 60 + om);
        }
    }
    if (pos != s.size()) {
        throw fail();
    }
    // ok() refuses days the month does not have, such as 30 February. Hour 24 and second 60 are
    // refused too.
    const year_month_day ymd{year(y), month(unsigned(mo)), day(unsigned(d))};
    if (y < 1 || !ymd.ok() || h > 23 || mi > 59 || se > 59) {
        throw fail();
    }
    // The offset is subtracted to reach UTC: 10:00:00+02:00 has an offset of 120 minutes and
    // becomes 08:00:00.
    return SettingsDateTime(sys_days(ymd)) + hours(h) + minutes(mi) + seconds(se) + SettingsTicks(ticks) -
           minutes(offsetMinutes);
}

// ---------------------------------------------------------------- default values

SettingsValue DefaultFor(const Contract& c)
{
    // Supplies the value written for a contract member that the object lacks and that may not be
    // nil. Strings, lists, dictionaries and anyType fall to the last case and give none, which
    // their contracts allow.
    switch (c.ContractKind) {
    case Kind::Boolean:
        return false;
    case Kind::Int:
        return int32_t{0};
    case Kind::Long:
        return int64_t{0};
    case Kind::Float:
        return 0.0f;
    case Kind::Double:
        return 0.0;
    case Kind::DateTime:
        return SettingsDateTime{};
    case Kind::Enum:
        // front() needs a non-empty member list, so each enumeration contract must have at least
        // one name.
        return SettingsEnum{c.Name, c.Namespace, c.EnumMembers.front()};
    case Kind::Object:
        // A nullable object defaults to none. One that is not nullable is built member by member,
        // recursively: Vector2 becomes X = 0 and Y = 0.
        if (!c.Nullable) {
            SettingsObject o{c.Name, c.Namespace, {}};
            for (const C::Member& m : c.Members) {
                o.Members.push_back({m.Name, m.Nullable ? SettingsValue{} : DefaultFor(Require(m.Type))});
            }
            return o;
        }
        return {};
    default:
        return {};
    }
}

// ---------------------------------------------------------------- writer

class Writer {
public:
    // The document so far. An exception can leave it cut off in the middle of an element, but
    // Write does not return it in that case.
    std::string Out;

    Writer()
    {
        Out.reserve(16384);
        // These two entries mirror the declarations that Root writes by hand on the root element:
        // NS_ARRAYS as the default namespace and NS_INSTANCE as "i". They are not removed while
        // the document is being written.
        bindings.push_back({C::NS_ARRAYS, ""});
        bindings.push_back({C::NS_INSTANCE, "i"});
    }

    void Root(const QuarloSettings* quarlo, const AppSettings* app)
    {
        Out += "<ArrayOfanyType xmlns=\"";
        Out += C::NS_ARRAYS;
        Out += "\" xmlns:i=\"";
        Out += C::NS_INSTANCE;
        Out += "\">";
        const Contract& any = Require("anyType");
        // Both items are written every time, with nil for a null pointer, because reading tells
        // them apart by position and requires two. Declaring them as anyType makes Element add the
        // i:type that the reader needs. Depth starts at 2, since the root element is level 1.
        Element("anyType", C::NS_ARRAYS, 2,
                quarlo ? SettingsValue(SettingsSerializer::ToObject(*quarlo)) : SettingsValue{}, any);
        Element("anyType", C::NS_ARRAYS, 2,
                app ? SettingsValue(SettingsSerializer::ToObject(*app)) : SettingsValue{}, any);
        Out += "</ArrayOfanyType>";
    }

private:
    struct Binding {
        std::string Namespace;
        std::string Prefix;
    };
    // The namespaces in scope, innermost last. Each element remembers the size on entry and cuts
    // back to it on leaving, which matches the scope of xmlns declarations in XML.
    std::vector<Binding> bindings;

    const std::string* Lookup(std::string_view ns, bool allowDefault) const
    {
        // Searches from the innermost binding outwards. With allowDefault false the entry with an
        // empty prefix is passed over, so a type name in i:type gets an explicit prefix.
        for (auto it = bindings.rbegin(); it != bindings.rend(); ++it) {
            if (it->Namespace == ns && (allowDefault || !it->Prefix.empty())) {
                return &it->Prefix;
            }
        }
        return nullptr;
    }

    // Checks a value against its declared contract and returns the contract to write it by. For
    // anyType that is the contract of the value's own type; otherwise it is the declared one
    // itself, by reference, which lets Element detect the difference by address. Content
    // dereferences the value without checking it again, so this must run first.
    static const Contract& ContractOf(const SettingsValue& v, const Contract& declared)
    {
        if (declared.ContractKind == Kind::AnyType) {
            const Contract* c = nullptr;
            // Named types go through KnownType, the same lookup the reader uses for i:type. A
            // value the reader would refuse to load, such as an ArrayOfstring stored under
            // anyType, is therefore refused at writing.
            if (v.Is<bool>())
                c = C::ByName("boolean");
            else if (v.Is<int32_t>())
                c = C::ByName("int");
            else if (v.Is<int64_t>())
                c = C::ByName("long");
            else if (v.Is<float>())
                c = C::ByName("float");
            else if (v.Is<double>())
                c = C::ByName("double");
            else if (v.Is<std::string>())
                c = C::ByName("string");
            else if (v.Is<SettingsDateTime>())
                c = C::ByName("dateTime");
            else if (const auto* e = v.As<SettingsEnum>())
                c = C::KnownType(e->Namespace, e->TypeName);
            else if (const auto* o = v.As<SettingsObject>())
                c = C::KnownType(o->Namespace, o->TypeName);
            else if (const auto* l = v.As<SettingsList>())
                c = C::KnownType(l->Namespace, l->TypeName);
            if (c == nullptr) {
                throw std::invalid_argument("settings value of a type the serializer does not know");
            }
            if (const auto* e = v.As<SettingsEnum>();
                e &&
                std::find(c->EnumMembers.begin(), c->EnumMembers.end(), e->Member) == c->EnumMembers.end()) {
                throw std::invalid_argument("\"" + e->Member + "\" is not a member of " + c->Name);
            }
            return *c;
        }
        bool fits = false;
        switch (declared.ContractKind) {
        case Kind::Boolean:
            fits = v.Is<bool>();
            break;
        case Kind::Int:
            fits = v.Is<int32_t>();
            break;
        case Kind::Long:
            // Widening is allowed where nothing is lost: an int32_t for a long here, and a float
            // for a double below. Content has the matching conversions.
            fits = v.Is<int64_t>() || v.Is<int32_t>();
            break;
        case Kind::Float:
            fits = v.Is<float>();
            break;
        case Kind::Double:
            fits = v.Is<double>() || v.Is<float>();
            break;
        case Kind::String:
            fits = v.Is<std::string>();
            break;
        case Kind::DateTime:
            fits = v.Is<SettingsDateTime>();
            break;
        case Kind::Enum:
            if (const auto* e = v.As<SettingsEnum>()) {
                fits = e->TypeName == declared.Name &&
                       std::find(declared.EnumMembers.begin(), declared.EnumMembers.end(), e->Member) !=
                           declared.EnumMembers.end();
            }
            break;
        case Kind::Object:
            if (const auto* o = v.As<SettingsObject>())
                fits = o->TypeName == declared.Name;
            break;
        case Kind::List:
        case Kind::Dictionary:
            if (const auto* l = v.As<SettingsList>())
                fits = l->TypeName == declared.Name;
            break;
        case Kind::AnyType:
            break;
        }
        if (!fits) {
            throw std::invalid_argument("settings value does not fit its contract " + declared.Name);
        }
        return declared;
    }

    static std::string NewPrefix(int depth, int& count)
    {
        // Depth and a per-element count make the prefix: the first one declared at depth 3 is
        // "d3p1". With the depth in it, a nested element cannot redefine a prefix of an element
        // around it.
        return "d" + std::to_string(depth) + "p" + std::to_string(++count);
    }

    // Writes one element with its namespace declarations, nil or type attribute and content.
    // nullable carries the member's own permission to be nil, on top of what the contract allows.
    // For the first root item the result begins <anyType i:type="d2p1:QuarloSettings"
    // xmlns:d2p1="...">: the element name uses the default namespace, while the type's namespace
    // is new and gets a prefix.
    void Element(std::string_view name, const std::string& ns, int depth, const SettingsValue& v,
                 const Contract& declared, bool nullable = false)
    {
        const std::size_t mark = bindings.size();
        // Declarations are gathered here as prefixes turn out to be needed, and are written after
        // the nil or type attribute. XML allows a prefix to be used before its declaration within
        // the same tag.
        std::string declarations;
        int declared_count = 0;
        auto prefixFor = [&](const std::string& wanted, bool allowDefault) -> std::string {
            if (const std::string* p = Lookup(wanted, allowDefault)) {
                return *p;
            }
            std::string p = NewPrefix(depth, declared_count);
            bindings.push_back({wanted, p});
            declarations += " xmlns:" + p + "=\"" + wanted + "\"";
            return p;
        };
        const std::string elementPrefix = prefixFor(ns, true);
        std::string qualified =
            elementPrefix.empty() ? std::string(name) : elementPrefix + ":" + std::string(name);
        Out += '<';
        Out += qualified;
        if (v.IsNone()) {
            if (!declared.Nullable && !nullable) {
                throw std::invalid_argument("none where " + declared.Name + " needs a value");
            }
            Out += " i:nil=\"true\"";
            Out += declarations;
            Out += "/>";
            bindings.resize(mark);
            return;
        }
        const Contract& actual = ContractOf(v, declared);
        // Just a value declared as anyType gets here with a different contract, so i:type appears
        // only where the reader cannot know the type otherwise.
        if (&actual != &declared) {
            const std::string typePrefix = prefixFor(actual.Namespace, false);
            Out += " i:type=\"" + typePrefix + ":" + actual.Name + "\"";
        }
        // Bound on the container, the declaration serves all its children. Left to them, every
        // child would have to declare the namespace again.
        if (actual.ContractKind == Kind::Object || actual.ContractKind == Kind::List ||
            actual.ContractKind == Kind::Dictionary) {
            // Members and items live in the contract's namespace: bind it here.
            prefixFor(actual.Namespace, true);
        }
        Out += declarations;
        const std::size_t beforeContent = Out.size();
        Out += '>';
        Content(v, actual, depth);
        // If Content added nothing after the '>', that character is overwritten to close the tag
        // as "/>". An empty string or list is thus an empty element, distinct from nil, which
        // carries i:nil.
        if (Out.size() == beforeContent + 1) {
            Out.back() = '/';
            Out += '>';
        } else {
            Out += "</";
            Out += qualified;
            Out += '>';
        }
        bindings.resize(mark);
    }

    // Writes the inside of an element. It assumes that ContractOf has accepted the value for this
    // contract, which is why the pointers from As are used without a check.
    void Content(const SettingsValue& v, const Contract& c, int depth)
    {
        switch (c.ContractKind) {
        case Kind::Boolean:
            Out += *v.As<bool>() ? "true" : "false";
            break;
        case Kind::Int:
            Out += std::to_string(*v.As<int32_t>());
            break;
        case Kind::Long:
            Out += std::to_string(v.Is<int64_t>() ? *v.As<int64_t>() : int64_t(*v.As<int32_t>()));
            break;
        case Kind::Float:
            Out += FormatFloat(*v.As<float>());
            break;
        case Kind::Double:
            Out += FormatFloat(v.Is<double>() ? *v.As<double>() : double(*v.As<float>()));
            break;
        case Kind::String:
            AppendEscaped(Out, *v.As<std::string>(), false);
            break;
        case Kind::DateTime:
            Out += FormatDateTime(*v.As<SettingsDateTime>());
            break;
        case Kind::Enum:
            Out += v.As<SettingsEnum>()->Member;
            break;
        case Kind::Object: {
            const SettingsObject& o = *v.As<SettingsObject>();
            // The contract drives the loop, not the object. Members come out in the contract's
            // order, absent ones get nil or a default, and any the contract does not list are left
            // out.
            for (const C::Member& m : c.Members) {
                const Contract& type = Require(m.Type);
                const SettingsValue* mv = o.Find(m.Name);
                SettingsValue fallback;
                if (mv == nullptr) {
                    fallback = m.Nullable ? SettingsValue{} : DefaultFor(type);
                    mv = &fallback;
                }
                Element(m.Name, c.Namespace, depth + 1, *mv, type, m.Nullable);
            }
            break;
        }
        case Kind::List: {
            const Contract& item = Require(c.ItemType);
            for (const SettingsValue& iv : v.As<SettingsList>()->Items) {
                // Whether an item may be none depends on its contract alone: a string in
                // ArrayOfstring can be nil, an int in ArrayOfint cannot.
                Element(c.ItemName, c.Namespace, depth + 1, iv, item);
            }
            break;
        }
        case Kind::Dictionary: {
            const Contract& key = Require("string");
            const Contract& any = Require("anyType");
            std::unordered_set<std::string> written;
            for (const SettingsValue& entry : v.As<SettingsList>()->Items) {
                const auto* kv = entry.As<SettingsObject>();
                const SettingsValue* k = kv ? kv->Find("Key") : nullptr;
                const SettingsValue* value = kv ? kv->Find("Value") : nullptr;
                // A Value that is present but none is fine and is written as nil; an entry without
                // a Value member is an error.
                if (k == nullptr || !k->Is<std::string>() || value == nullptr) {
                    throw std::invalid_argument("malformed dictionary entry");
                }
                // Keys that differ only in characters XML cannot hold would
                // come back as one key twice: keep the first.
                if (!written.insert(SettingsSerializer::XmlSafe(*k->As<std::string>())).second) {
                    continue;
                }
                // An entry has no contract of its own, so its wrapping element is written by hand
                // with the same steps as in Element: find or declare the prefix, write, then cut
                // the bindings back. Key and Value sit one level below it, hence depth + 2.
                const std::size_t mark = bindings.size();
                int count = 0;
                std::string declarations;
                const std::string* p = Lookup(c.Namespace, true);
                std::string prefix;
                if (p) {
                    prefix = *p;
                } else {
                    prefix = NewPrefix(depth + 1, count);
                    bindings.push_back({c.Namespace, prefix});
                    declarations = " xmlns:" + prefix + "=\"" + c.Namespace + "\"";
                }
                const std::string qualified =
                    prefix.empty() ? DICTIONARY_ITEM : prefix + ":" + DICTIONARY_ITEM;
                Out += "<" + qualified + declarations + ">";
                Element("Key", c.Namespace, depth + 2, *k, key);
                Element("Value", c.Namespace, depth + 2, *value, any);
                Out += "</" + qualified + ">";
                bindings.resize(mark);
            }
            break;
        }
        case Kind::AnyType:
            break;
        }
    }
};

// ---------------------------------------------------------------- reader

std::string_view LocalName(std::string_view qualified)
{
    // "d2p1:PlayerId" gives "PlayerId". The reader matches elements by this local part, so the
    // prefixes a file happens to use do not matter.
    const std::size_t colon = qualified.rfind(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

// Finds the namespace a prefix stands for by walking from the element outwards, so the nearest
// declaration wins. An undeclared default namespace is valid and gives an empty view, while an
// undeclared named prefix gives nullopt, which callers treat as an error or as no match. The view
// points into the parsed document and must not outlive it.
std::optional<std::string_view> ResolvePrefix(pugi::xml_node node, std::string_view prefix)
{
    const std::string attributeName = prefix.empty() ? std::string("xmlns") : "xmlns:" + std::string(prefix);
    for (pugi::xml_node n = node; n && n.type() == pugi::node_element; n = n.parent()) {
        for (pugi::xml_attribute a : n.attributes()) {
            if (attributeName == a.name()) {
                return std::string_view(a.value());
            }
        }
    }
    if (prefix.empty()) {
        return std::string_view();
    }
    return std::nullopt;
}

// What an element says about itself. Type stays null when it names none, and the declared contract
// then applies.
struct InstanceAttributes {
    bool Nil = false;
    const Contract* Type = nullptr;
};

// Every element the reader passes holds few attributes: a prefix is resolved
// by walking the attributes of the element and of each one around it.
void RequireFewAttributes(pugi::xml_node node)
{
    std::size_t count = 0;
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        if (++count > MAX_ATTRIBUTES) {
            throw SettingsFormatError("too many attributes");
        }
    }
}

InstanceAttributes ReadInstanceAttributes(pugi::xml_node node)
{
    // Must come before the loop, whose prefix lookups walk these attributes again for each
    // candidate.
    RequireFewAttributes(node);
    InstanceAttributes result;
    for (pugi::xml_attribute a : node.attributes()) {
        const std::string_view name = a.name();
        const std::size_t colon = name.find(':');
        // An attribute without a prefix belongs to no namespace, so it cannot be the instance type
        // or nil.
        if (colon == std::string_view::npos) {
            continue;
        }
        const std::string_view prefix = name.substr(0, colon);
        const std::string_view local = name.substr(colon + 1);
        if (prefix == "xmlns" || (local != "type" && local != "nil")) {
            continue;
        }
        // The attribute is recognized by its namespace and not by the letter "i", so a file may
        // bind another prefix to it. The same local name in a foreign namespace is ignored.
        const auto ns = ResolvePrefix(node, prefix);
        if (!ns || *ns != C::NS_INSTANCE) {
            continue;
        }
        const std::string_view value = TrimXml(a.value());
        if (local == "nil") {
            result.Nil = ParseBoolean(value);
            continue;
        }
        const std::size_t typeColon = value.find(':');
        const std::string_view typePrefix =
            typeColon == std::string_view::npos ? "" : value.substr(0, typeColon);
        const std::string_view typeName =
            typeColon == std::string_view::npos ? value : value.substr(typeColon + 1);
        // A type name without a prefix is looked up in the default namespace in force at this
        // element.
        const auto typeNs = ResolvePrefix(node, typePrefix);
        if (!typeNs) {
            throw SettingsFormatError("undeclared prefix in type " + std::string(value.substr(0, 64)));
        }
        // KnownType limits what the file can ask for to the registered types; any other name stops
        // the read.
        result.Type = C::KnownType(*typeNs, typeName);
        if (result.Type == nullptr) {
            throw SettingsFormatError("unknown type " + std::string(typeName.substr(0, 64)));
        }
    }
    return result;
}

// Rebuilds the value tree from parsed XML, following the contracts in the same way as Writer. Read
// handles what surrounds a value (depth, nil, type) and Content what is inside it; they call each
// other for nested values.
class Reader {
public:
    // Empty unless the saved game could not be read; then it holds the reason, which
    // SettingsSerializer::Read passes on in the document.
    std::string GameDataError;

    // Reads one element as the declared contract. Nil is decided before the content, which is then
    // not looked at, though an unknown type name on the element has already been refused.
    SettingsValue Read(pugi::xml_node node, const Contract& declared, int depth, bool nullable = false)
    {
        if (depth > SettingsSerializer::MAX_DEPTH) {
            throw SettingsFormatError("settings nested too deeply");
        }
        const InstanceAttributes attributes = ReadInstanceAttributes(node);
        if (attributes.Nil) {
            if (!declared.Nullable && !nullable) {
                throw SettingsFormatError("nil where " + declared.Name + " needs a value");
            }
            return {};
        }
        const Contract* actual = &declared;
        if (attributes.Type != nullptr) {
            // A type attribute may repeat the declared type but not replace it. Under anyType it
            // is required, since nothing else tells how to read the content.
            if (declared.ContractKind != Kind::AnyType && attributes.Type->Name != declared.Name) {
                throw SettingsFormatError(attributes.Type->Name + " where " + declared.Name + " is expected");
            }
            actual = attributes.Type;
        } else if (declared.ContractKind == Kind::AnyType) {
            throw SettingsFormatError("value without a type");
        }
        return Content(node, *actual, depth);
    }

    // Indentation between elements passes; real text among them means the file does not have the
    // expected shape.
    static void RequireNoText(pugi::xml_node child)
    {
        if (IsText(child)) {
            throw SettingsFormatError("text where elements are expected");
        }
    }

private:
    static std::string Text(pugi::xml_node node)
    {
        std::string text;
        for (pugi::xml_node child : node.children()) {
            if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
                // Pieces are joined because a CDATA section splits one value into several nodes.
                // Spaces are kept, and the parsers of numbers, booleans, times and enumerations
                // trim for themselves.
                text += child.value();
            } else if (child.type() == pugi::node_element) {
                throw SettingsFormatError(std::string("element inside a simple value: ") + node.name());
            }
        }
        return text;
    }

    SettingsValue Content(pugi::xml_node node, const Contract& c, int depth)
    {
        switch (c.ContractKind) {
        case Kind::Boolean:
            return ParseBoolean(Text(node));
        case Kind::Int:
            return ParseInteger<int32_t>(Text(node), "integer");
        case Kind::Long:
            return ParseInteger<int64_t>(Text(node), "long integer");
        case Kind::Float:
            return ParseFloat<float>(Text(node));
        case Kind::Double:
            return ParseFloat<double>(Text(node));
        // Only text the writer can hold again comes in (pugixml does not check UTF-8).
        case Kind::String:
            return SettingsSerializer::XmlSafe(Text(node));
        case Kind::DateTime:
            return ParseDateTime(Text(node));
        case Kind::Enum: {
            const std::string text = std::string(TrimXml(Text(node)));
            // Names are compared exactly after trimming, and the stored value is the name.
            // Conversion to a number happens later, in EnumIndex.
            for (const std::string& member : c.EnumMembers) {
                if (member == text) {
                    return SettingsEnum{c.Name, c.Namespace, member};
                }
            }
            throw SettingsFormatError("\"" + text.substr(0, 32) + "\" is not a member of " + c.Name);
        }
        case Kind::Object:
            return Object(node, c, depth);
        case Kind::List: {
            SettingsList list{c.Name, c.Namespace, {}};
            const Contract& item = Require(c.ItemType);
            for (pugi::xml_node child : node.children()) {
                if (child.type() != pugi::node_element) {
                    RequireNoText(child);
                    continue;
                }
                // Unlike an unknown object member, a wrongly named list item is an error:
                // ArrayOfTile accepts Tile elements and nothing else.
                if (LocalName(child.name()) != c.ItemName) {
                    throw SettingsFormatError("unexpected item " +
                                              std::string(LocalName(child.name()).substr(0, 64)) + " in " +
                                              c.Name);
                }
                list.Items.push_back(Read(child, item, depth + 1));
            }
            return list;
        }
        case Kind::Dictionary:
            return Dictionary(node, c, depth);
        case Kind::AnyType:
            break;
        }
        throw SettingsFormatError("value without a type");
    }

    SettingsValue Object(pugi::xml_node node, const Contract& c, int depth)
    {
        // One slot for each contract member, in the same order. Elements may arrive in any order;
        // a repeated one overwrites the earlier value, and one with an unknown name is skipped
        // without being read.
        std::vector<std::optional<SettingsValue>> slots(c.Members.size());
        for (pugi::xml_node child : node.children()) {
            if (child.type() != pugi::node_element) {
                RequireNoText(child);
                continue;
            }
            const std::string_view local = LocalName(child.name());
            for (std::size_t i = 0; i < c.Members.size(); ++i) {
                const C::Member& m = c.Members[i];
                if (m.Name != local) {
                    continue;
                }
                const Contract& type = Require(m.Type);
                // AppSettings is read at depth 2, and CurrentGameData is its dictionary member, so
                // the condition picks out the saved game. The empty list put in its place lets the
                // remaining members load normally.
                if (type.ContractKind == Kind::Dictionary && depth == 2) {
                    // A saved game that cannot be read costs the saved game, not the settings.
                    try {
                        slots[i] = Read(child, type, depth + 1, m.Nullable);
                    } catch (const SettingsFormatError& e) {
                        GameDataError = e.what();
                        slots[i] = SettingsList{type.Name, type.Namespace, {}};
                    }
                } else {
                    slots[i] = Read(child, type, depth + 1, m.Nullable);
                }
                break;
            }
        }
        SettingsObject object{c.Name, c.Namespace, {}};
        for (std::size_t i = 0; i < slots.size(); ++i) {
            // Members absent from the file stay absent from the object, which lets the FromObject
            // methods keep their own defaults for them.
            if (slots[i]) {
                object.Members.push_back({c.Members[i].Name, std::move(*slots[i])});
            }
        }
        return object;
    }

    SettingsValue Dictionary(pugi::xml_node node, const Contract& c, int depth)
    {
        SettingsList list{c.Name, c.Namespace, {}};
        const Contract& key = Require("string");
        const Contract& any = Require("anyType");
        std::unordered_set<std::string> keys;
        for (pugi::xml_node child : node.children()) {
            if (child.type() != pugi::node_element) {
                RequireNoText(child);
                continue;
            }
            if (LocalName(child.name()) != c.ItemName) {
                throw SettingsFormatError("unexpected dictionary item");
            }
            RequireFewAttributes(child); // its key and value resolve prefixes through it
            // The entry's own element does not go through Read, so the level of its key and value
            // is checked here before they are visited.
            if (depth + 2 > SettingsSerializer::MAX_DEPTH) {
                throw SettingsFormatError("settings nested too deeply");
            }
            // Key and Value may come in either order, and other elements are ignored. The
            // optionals separate an absent Value, which is an error, from a nil one, which is
            // stored as none.
            std::optional<SettingsValue> k;
            std::optional<SettingsValue> v;
            for (pugi::xml_node part : child.children()) {
                if (part.type() != pugi::node_element) {
                    RequireNoText(part);
                    continue;
                }
                const std::string_view local = LocalName(part.name());
                if (local == "Key") {
                    k = Read(part, key, depth + 2);
                } else if (local == "Value") {
                    v = Read(part, any, depth + 2);
                }
            }
            if (!k || !k->Is<std::string>() || !v) {
                throw SettingsFormatError("dictionary entry without key or value");
            }
            const std::string& text = *k->As<std::string>();
            // Keys are compared after the character filter, because the string case of Content has
            // already applied it. The writer drops such duplicates, so a file it wrote does not
            // fail here.
            if (!keys.insert(text).second) {
                throw SettingsFormatError("dictionary key \"" + text.substr(0, 64) + "\" appears twice");
            }
            // The same shape that ToObject builds: Writer and AppFromObject both look up members
            // named "Key" and "Value".
            list.Items.push_back(SettingsObject{
                DICTIONARY_ITEM, c.Namespace, {{"Key", std::move(*k)}, {"Value", std::move(*v)}}});
        }
        return list;
    }
};

// Returns nullptr both when the member is absent and when it holds another type or none, so
// callers have a single test for keeping the default.
template <class T> const T* Member(const SettingsObject& o, std::string_view name)
{
    const SettingsValue* v = o.Find(name);
    return v ? v->As<T>() : nullptr;
}

int EnumIndex(const SettingsObject& o, std::string_view name, const char* contract, int fallback)
{
    const SettingsEnum* e = Member<SettingsEnum>(o, name);
    if (e == nullptr) {
        return fallback;
    }
    const Contract& c = Require(contract);
    // The position in the contract's list is the numeric value, the inverse of EnumValue. An
    // absent member yields the fallback.
    for (std::size_t i = 0; i < c.EnumMembers.size(); ++i) {
        if (c.EnumMembers[i] == e->Member) {
            return static_cast<int>(i);
        }
    }
    return fallback;
}

SettingsEnum EnumValue(const char* contract, int index, int fallback)
{
    const Contract& c = Require(contract);
    // An index outside the list is replaced by the fallback, so a stray number in memory still
    // produces a name that can be read back. The fallback itself is used unchecked and must be a
    // valid index.
    if (index < 0 || static_cast<std::size_t>(index) >= c.EnumMembers.size()) {
        index = fallback;
    }
    return SettingsEnum{c.Name, c.Namespace, c.EnumMembers[static_cast<std::size_t>(index)]};
}

} // namespace

std::string SettingsSerializer::XmlSafe(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        // CopyXmlChar consumes at least one byte, so the loop ends. Filtering text that has
        // already been filtered changes nothing, which is what lets the writer and the reader
        // agree on when two keys are equal.
        i += CopyXmlChar(text, i, out);
    }
    return out;
}

std::string SettingsSerializer::Write(const QuarloSettings* quarlo, const AppSettings* app)
{
    Writer writer;
    writer.Root(quarlo, app);
    // Out is a member of a local object and would be copied by a plain return; the move avoids
    // duplicating the document.
    return std::move(writer.Out);
}

SettingsDocument SettingsSerializer::Read(std::string_view xml)
{
    // Checked before parsing, so an oversized input costs neither memory nor time in the parser.
    if (xml.size() > MAX_DOCUMENT_BYTES) {
        throw SettingsFormatError("settings document too large");
    }
    pugi::xml_document doc;
    // parse_ws_pcdata keeps text made of spaces alone, so a string value of "  " survives.
    // parse_doctype keeps a document type declaration as a node; by default the parser would drop
    // it unseen, and the loop below could not refuse it.
    const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_doctype;
    const pugi::xml_parse_result parsed =
        doc.load_buffer(xml.data(), xml.size(), options, pugi::encoding_auto);
    if (!parsed) {
        throw SettingsFormatError(std::string("not XML: ") + parsed.description() + " at offset " +
                                  std::to_string(parsed.offset));
    }
    pugi::xml_node root;
    for (pugi::xml_node child : doc.children()) {
        if (child.type() == pugi::node_doctype) {
            throw SettingsFormatError("document type declarations are not accepted");
        }
        if (child.type() == pugi::node_element) {
            if (root) {
                throw SettingsFormatError("more than one root element");
            }
            root = child;
        } else if (IsText(child)) {
            throw SettingsFormatError("text outside the root element");
        }
    }
    if (!root || LocalName(root.name()) != "ArrayOfanyType") {
        throw SettingsFormatError("the root is not an array of objects");
    }
    const std::string_view rootName = root.name();
    const std::size_t colon = rootName.find(':');
    // The root has no declared contract to be read by, so its namespace is checked by hand,
    // whether it comes from a prefix or from the default declaration.
    const auto rootNs = ResolvePrefix(root, colon == std::string_view::npos ? "" : rootName.substr(0, colon));
    if (!rootNs || *rootNs != C::NS_ARRAYS) {
        throw SettingsFormatError("the root is not an array of objects");
    }
    // Called for its checks alone: too many attributes or an unknown type on the root stop the
    // read here.
    ReadInstanceAttributes(root);

    Reader reader;
    std::vector<SettingsValue> items;
    const Contract& any = Require("anyType");
    for (pugi::xml_node child : root.children()) {
        if (child.type() != pugi::node_element) {
            Reader::RequireNoText(child);
            continue;
        }
        if (LocalName(child.name()) != "anyType") {
            throw SettingsFormatError("unexpected item in the root array");
        }
        if (items.size() == 2) {
            break; // only the first two items mean anything
        }
        // Starts at depth 2, as Writer does; the rule for saved games in Reader::Object depends on
        // this number.
        items.push_back(reader.Read(child, any, 2));
    }
    if (items.size() < 2) {
        throw SettingsFormatError("the root array holds fewer than two items");
    }
    SettingsDocument document;
    // A nil item leaves its pointer in the document null, the counterpart of passing a null
    // pointer to Write. Any known type can appear under anyType, so the type name has to be
    // checked as well.
    if (!items[0].IsNone()) {
        const auto* o = items[0].As<SettingsObject>();
        if (o == nullptr || o->TypeName != "QuarloSettings") {
            throw SettingsFormatError("the first item is not QuarloSettings");
        }
        document.Quarlo = std::make_unique<QuarloSettings>(QuarloFromObject(*o));
    }
    if (!items[1].IsNone()) {
        const auto* o = items[1].As<SettingsObject>();
        if (o == nullptr || o->TypeName != "AppSettings") {
            throw SettingsFormatError("the second item is not AppSettings");
        }
        document.App = std::make_unique<AppSettings>(AppFromObject(*o));
    }
    document.GameDataError = reader.GameDataError;
    return document;
}

// Turns the fields into a tree for Writer. A name that differs from the contract's raises no
// error: Writer does not find the contract's member and writes nil or a default in its place. A
// new field therefore needs its entry in the contract, here and in QuarloFromObject.
SettingsObject SettingsSerializer::ToObject(const QuarloSettings& s)
{
    return SettingsObject{"QuarloSettings",
                          C::NS_QUARLO,
                          {{"AllTimeRankFlag", s.AllTimeRankFlag},
                           {"EncryptionValidationCheck", s.EncryptionValidationCheck},
                           {"MusicEnabled", s.MusicEnabled},
                           {"MusicVolume", s.MusicVolume},
                           {"PlayerId", s.PlayerId},
                           {"PlayerName", s.PlayerName},
                           {"SFXEnabled", s.SFXEnabled},
                           {"SFXVolume", s.SFXVolume},
                           {"WeeklyRankFlag", s.WeeklyRankFlag}}};
}

SettingsObject SettingsSerializer::ToObject(const AppSettings& s)
{
    SettingsList names{"ArrayOfstring", C::NS_ARRAYS, {}};
    for (const std::string& name : s.PlayerNames) {
        // The order of the names is kept, since the list is read back by position.
        names.Items.emplace_back(name);
    }
    SettingsList data{DICTIONARY_CONTRACT, C::NS_ARRAYS, {}};
    for (const auto& [key, value] : s.CurrentGameData) {
        data.Items.emplace_back(
            SettingsObject{DICTIONARY_ITEM, C::NS_ARRAYS, {{"Key", key}, {"Value", value}}});
    }
    // Starts as none and is filled just when a session has been counted. None is written as nil,
    // which the contract allows for this member.
    SettingsValue lastStart;
    if (s.SessionCounterLastSessionStart) {
        lastStart = *s.SessionCounterLastSessionStart;
    }
    return SettingsObject{
        "AppSettings",
        C::NS_QUARLO,
        {{"BackgroundStyleIndex", s.BackgroundStyleIndex},
         {"CurrentGameData", std::move(data)},
         {"DominoStyleIndex", s.DominoStyleIndex},
         {"FeedbackHelperLaunchCount", s.FeedbackHelperLaunchCount},
         {"FeedbackHelperReviewed", s.FeedbackHelperReviewed},
         {"GameType", EnumValue("VelmoraGameType", static_cast<int>(s.GameType), 0)},
         {"GamesPlayed", s.GamesPlayed},
         {"GamesWins", s.GamesWins},
         {"HasAskedForBlockTutorial", s.HasAskedForBlockTutorial},
         {"HasAskedForDrawTutorial", s.HasAskedForDrawTutorial},
         {"HasAskedForMugginsTutorial", s.HasAskedForMugginsTutorial},
         {"PlayerCount", s.PlayerCount},
         {"PlayerNames", std::move(names)},
         {"ReviewedGameAlready", s.ReviewedGameAlready},
         {"SessionCounterLastSessionStart", std::move(lastStart)},
         {"SessionCounterNumSessions", s.SessionCounterNumSessions},
         {"ShownTutorialAlready", s.ShownTutorialAlready},
         {"StartOnGameScreen", s.StartOnGameScreen},
         {"VictoryLimit", EnumValue("VelmoraVictoryLimit", static_cast<int>(s.VictoryLimit), 1)}}};
}

QuarloSettings SettingsSerializer::QuarloFromObject(const SettingsObject& o)
{
    // The constructor has already made a fresh player id and name, so a file without them yields a
    // new identity instead of empty strings. Each member found below replaces its default.
    QuarloSettings s;
    if (auto v = Member<int32_t>(o, "AllTimeRankFlag"))
        s.AllTimeRankFlag = *v;
    if (auto v = Member<int32_t>(o, "EncryptionValidationCheck"))
        s.EncryptionValidationCheck = *v;
    if (auto v = Member<bool>(o, "MusicEnabled"))
        s.MusicEnabled = *v;
    if (auto v = Member<float>(o, "MusicVolume"))
        s.MusicVolume = *v;
    if (auto v = Member<std::string>(o, "PlayerId"))
        s.PlayerId = *v;
    if (auto v = Member<std::string>(o, "PlayerName"))
        s.PlayerName = *v;
    if (auto v = Member<bool>(o, "SFXEnabled"))
        s.SFXEnabled = *v;
    if (auto v = Member<float>(o, "SFXVolume"))
        s.SFXVolume = *v;
    if (auto v = Member<int32_t>(o, "WeeklyRankFlag"))
        s.WeeklyRankFlag = *v;
    return s;
}

AppSettings SettingsSerializer::AppFromObject(const SettingsObject& o)
{
    // Blank supplies the starting values; a member that is absent or of another type leaves its
    // field as Blank set it, apart from the two enumerations.
    AppSettings s = AppSettings::Blank();
    if (auto v = Member<int32_t>(o, "BackgroundStyleIndex"))
        s.BackgroundStyleIndex = *v;
    if (auto v = Member<SettingsList>(o, "CurrentGameData")) {
        for (const SettingsValue& entry : v->Items) {
            const auto* kv = entry.As<SettingsObject>();
            const std::string* key = kv ? Member<std::string>(*kv, "Key") : nullptr;
            const SettingsValue* value = kv ? kv->Find("Value") : nullptr;
            // A nil value still counts as an entry and is stored under its key.
            if (key != nullptr && value != nullptr) {
                s.CurrentGameData.Set(*key, *value);
            }
        }
    }
    if (auto v = Member<int32_t>(o, "DominoStyleIndex"))
        s.DominoStyleIndex = *v;
    if (auto v = Member<int32_t>(o, "FeedbackHelperLaunchCount"))
        s.FeedbackHelperLaunchCount = *v;
    if (auto v = Member<bool>(o, "FeedbackHelperReviewed"))
        s.FeedbackHelperReviewed = *v;
    // Assigned without a guard, unlike the other fields: an absent or unknown name gives index 0
    // instead of what Blank set. The cast relies on the list position being the enumerator's
    // value.
    s.GameType = static_cast<VelmoraGameType>(EnumIndex(o, "GameType", "VelmoraGameType", 0));
    if (auto v = Member<int32_t>(o, "GamesPlayed"))
        s.GamesPlayed = *v;
    if (auto v = Member<int32_t>(o, "GamesWins"))
        s.GamesWins = *v;
    if (auto v = Member<bool>(o, "HasAskedForBlockTutorial"))
        s.HasAskedForBlockTutorial = *v;
    if (auto v = Member<bool>(o, "HasAskedForDrawTutorial"))
        s.HasAskedForDrawTutorial = *v;
    if (auto v = Member<bool>(o, "HasAskedForMugginsTutorial"))
        s.HasAskedForMugginsTutorial = *v;
    if (auto v = Member<int32_t>(o, "PlayerCount"))
        s.PlayerCount = *v;
    if (auto v = Member<SettingsList>(o, "PlayerNames")) {
        // The defaults are cleared just when the file has a list, so that list replaces them
        // instead of being appended. A nil name becomes an empty string, which keeps the later
        // names at their positions.
        s.PlayerNames.clear();
        for (const SettingsValue& name : v->Items) {
            const std::string* text = name.As<std::string>();
            s.PlayerNames.push_back(text ? *text : std::string());
        }
    }
    if (auto v = Member<bool>(o, "ReviewedGameAlready"))
        s.ReviewedGameAlready = *v;
    if (auto v = Member<SettingsDateTime>(o, "SessionCounterLastSessionStart"))
        s.SessionCounterLastSessionStart = *v;
    if (auto v = Member<int32_t>(o, "SessionCounterNumSessions"))
        s.SessionCounterNumSessions = *v;
    if (auto v = Member<bool>(o, "ShownTutorialAlready"))
        s.ShownTutorialAlready = *v;
    if (auto v = Member<bool>(o, "StartOnGameScreen"))
        s.StartOnGameScreen = *v;
    s.VictoryLimit = static_cast<VelmoraVictoryLimit>(EnumIndex(o, "VictoryLimit", "VelmoraVictoryLimit", 0));
    return s;
}

} // namespace framework::services
