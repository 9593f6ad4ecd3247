#include "framework/services/QuarloJsonHelpers.h"
#include "framework/services/StoppableJson.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>

using framework::services::QuarloJsonHelpers;
using Json = QuarloJsonHelpers::Json;

namespace {

TEST(QuarloJsonHelpers, NullableStringWriterLeavesMembersAloneForNone)
{
    Json obj = Json::object();
    QuarloJsonHelpers::AddNullableStringToJsonObject(obj, "name", std::nullopt);
    EXPECT_FALSE(obj.contains("name"));
    QuarloJsonHelpers::AddNullableStringToJsonObject(obj, "name", "first");
    QuarloJsonHelpers::AddNullableStringToJsonObject(obj, "name", std::nullopt);
    EXPECT_EQ(obj["name"], "first");
    QuarloJsonHelpers::AddNullableStringToJsonObject(obj, "name", "second");
    EXPECT_EQ(obj.dump(), R"({"name":"second"})");
}

TEST(QuarloJsonHelpers, WritersKeepOrderAndNumberKinds)
{
    Json obj = Json::object();
    QuarloJsonHelpers::AddIntToJsonObject(obj, "b", 3);
    QuarloJsonHelpers::AddFloatToJsonObject(obj, "a", 0.5f);
    Json arr = Json::array();
    QuarloJsonHelpers::AddStringToArray(arr, "x");
    QuarloJsonHelpers::AddStringToArray(arr, "y");
    obj["list"] = arr;
    EXPECT_EQ(obj.dump(), R"({"b":3,"a":0.5,"list":["x","y"]})");
}

TEST(QuarloJsonHelpers, NullableStringReader)
{
    auto obj = QuarloJsonHelpers::ParseToObject(R"({"s":"text","n":null,"i":4})");
    EXPECT_EQ(QuarloJsonHelpers::ReadNullableStringFromJsonObject(obj, "s"), "text");
    EXPECT_EQ(QuarloJsonHelpers::ReadNullableStringFromJsonObject(obj, "missing"), std::nullopt);
    EXPECT_THROW(QuarloJsonHelpers::ReadNullableStringFromJsonObject(obj, "n"), std::runtime_error);
    EXPECT_THROW(QuarloJsonHelpers::ReadNullableStringFromJsonObject(obj, "i"), std::runtime_error);
}

struct IntCase {
    const char* json;
    int32_t expected;
};

class ReadIntCases : public ::testing::TestWithParam<IntCase> {};

TEST_P(ReadIntCases, TruncatesTowardZeroAndClampsToInt32)
{
    auto obj = QuarloJsonHelpers::ParseToObject(GetParam().json);
    EXPECT_EQ(QuarloJsonHelpers::ReadIntFromJsonObject(obj, "v"), GetParam().expected) << GetParam().json;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadIntCases,
    ::testing::Values(IntCase{R"({"v":2.9})", 2}, IntCase{R"({"v":-2.9})", -2}, IntCase{R"({})", 0},
                      IntCase{R"({"v":7})", 7},
                      IntCase{R"({"v":2147483647})", std::numeric_limits<int32_t>::max()},
                      IntCase{R"({"v":2147483648})", std::numeric_limits<int32_t>::max()},
                      IntCase{R"({"v":-2147483649})", std::numeric_limits<int32_t>::min()},
                      IntCase{R"({"v":18446744073709551615})", std::numeric_limits<int32_t>::max()},
                      IntCase{R"({"v":1e300})", std::numeric_limits<int32_t>::max()},
                      IntCase{R"({"v":-1e300})", std::numeric_limits<int32_t>::min()}));

TEST(QuarloJsonHelpers, IntReaderRefusesNonNumbers)
{
    auto obj = QuarloJsonHelpers::ParseToObject(R"({"s":"3","n":null})");
    EXPECT_THROW(QuarloJsonHelpers::ReadIntFromJsonObject(obj, "s"), std::runtime_error);
    EXPECT_THROW(QuarloJsonHelpers::ReadIntFromJsonObject(obj, "n"), std::runtime_error);
}

TEST(QuarloJsonHelpers, StrictReadersThrowOnMissingOrWrongKind)
{
    auto obj = QuarloJsonHelpers::ParseToObject(R"({"o":{"k":1},"a":[1,2.5],"bad":[1,"x"],"e":[],"s":"t"})");
    EXPECT_EQ(QuarloJsonHelpers::ReadObjectFromJson(obj, "o")["k"], 1);
    EXPECT_EQ(QuarloJsonHelpers::ReadArray(obj, "a").size(), 2u);
    EXPECT_EQ(QuarloJsonHelpers::ConvertJsonArrayToDoubleArray(obj, "a"), (std::vector<double>{1.0, 2.5}));
    EXPECT_TRUE(QuarloJsonHelpers::ConvertJsonArrayToDoubleArray(obj, "e").empty());
    EXPECT_EQ(QuarloJsonHelpers::ReadStringFromValue(QuarloJsonHelpers::ReadJsonValue(obj, "s")), "t");

    EXPECT_THROW(QuarloJsonHelpers::ReadJsonValue(obj, "missing"), std::runtime_error);
    EXPECT_THROW(QuarloJsonHelpers::ReadObjectFromJson(obj, "a"), std::runtime_error);
    EXPECT_THROW(QuarloJsonHelpers::ReadArray(obj, "o"), std::runtime_error);
    EXPECT_THROW(QuarloJsonHelpers::ConvertJsonArrayToDoubleArray(obj, "bad"), std::runtime_error);
    EXPECT_THROW(QuarloJsonHelpers::ReadStringFromValue(obj["o"]), std::runtime_error);
    EXPECT_THROW(QuarloJsonHelpers::ReadObjectFromValue(obj["s"]), std::runtime_error);
}

TEST(QuarloJsonHelpers, ParseToObjectRefusesNonObjects)
{
    EXPECT_THROW(QuarloJsonHelpers::ParseToObject("[1,2]"), std::runtime_error);
    EXPECT_THROW(QuarloJsonHelpers::ParseToObject("{\"a\":"), nlohmann::json::parse_error);
}

} // namespace

namespace {

std::string Nested(size_t depth)
{
    return std::string(depth, '[') + std::string(depth, ']');
}

TEST(QuarloJsonHelpers, BoundedParseRefusesDeepOrLongTextAndKeepsTheRest)
{
    const size_t limit = QuarloJsonHelpers::MAX_NESTING_DEPTH;
    EXPECT_NO_THROW(QuarloJsonHelpers::ParseBounded(Nested(limit)));
    EXPECT_THROW(QuarloJsonHelpers::ParseBounded(Nested(limit + 1)), std::runtime_error);
    // Deep enough to overflow the stack if it were ever built and copied.
    EXPECT_THROW(QuarloJsonHelpers::ParseBounded(Nested(200000)), std::runtime_error);
    EXPECT_THROW(QuarloJsonHelpers::ParseToObject("{\"a\":" + Nested(100000) + "}"), std::runtime_error);
    EXPECT_THROW(QuarloJsonHelpers::ParseBounded("[1, 2]", limit, 5), std::runtime_error);
    EXPECT_THROW(QuarloJsonHelpers::ParseBounded("{\"a\": }"), nlohmann::json::parse_error);

    Json parsed = QuarloJsonHelpers::ParseBounded(R"({"b": [1, {"c": "x"}], "a": 2})");
    EXPECT_EQ(parsed.dump(), R"({"b":[1,{"c":"x"}],"a":2})");
    auto plain = QuarloJsonHelpers::ParseBounded<nlohmann::json>("[true]");
    EXPECT_TRUE(plain[0].get<bool>());
}

// Random texts: objects narrow and wide (past the width where members are
// found through an index), with repeated names, and every kind of value.
std::string RandomValue(std::mt19937& random, int depth)
{
    switch (random() % (depth > 3 ? 5 : 8)) {
    case 0:
        return "null";
    case 1:
        return random() % 2 ? "true" : "false";
    case 2:
        return std::to_string(static_cast<int64_t>(random()) - 2000000000) + (random() % 2 ? "" : ".5e3");
    case 3:
        return "18446744073709551615";
    case 4:
        return "\"t\\u00e9\\\"" + std::to_string(random() % 10) + "\"";
    case 5:
    case 6: {
        std::string text = "{";
        for (int i = 0, n = static_cast<int>(random() % 40); i < n; ++i)
            text +=
                (i ? ",\"m" : "\"m") + std::to_string(random() % 25) + "\":" + RandomValue(random, depth + 1);
        return text + "}";
    }
    default: {
        std::string text = "[";
        for (int i = 0, n = static_cast<int>(random() % 6); i < n; ++i)
            text += (i ? "," : "") + RandomValue(random, depth + 1);
        return text + "]";
    }
    }
}

TEST(QuarloJsonHelpers, BoundedParseBuildsAndRefusesWhatTheLibrarysParseDoes)
{
    std::mt19937 random(44);
    for (int i = 0; i < 400; ++i) {
        const std::string text = RandomValue(random, 0);
        EXPECT_EQ(QuarloJsonHelpers::ParseBounded(text).dump(), Json::parse(text).dump()) << text;
        EXPECT_EQ(QuarloJsonHelpers::ParseBounded<nlohmann::json>(text).dump(),
                  nlohmann::json::parse(text).dump())
            << text;
    }
    // The same error, of the same type, as the library's parse.
    auto failure = [](const auto& parse) -> std::string {
        try {
            parse();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "read";
    };
    for (const std::string text : {"{\"a\": }", "[1,", "", "[]]", "{\"a\":1} x", "\"\\x\""}) {
        EXPECT_THROW(QuarloJsonHelpers::ParseBounded(text), nlohmann::json::parse_error) << text;
        EXPECT_EQ(failure([&] { return QuarloJsonHelpers::ParseBounded(text); }),
                  failure([&] { return Json::parse(text); }));
    }
    EXPECT_THROW(QuarloJsonHelpers::ParseBounded("[1e999]"), nlohmann::json::out_of_range);
}

TEST(QuarloJsonHelpers, NestingCheckWalksAnyValueWithoutRecursion)
{
    const size_t limit = QuarloJsonHelpers::MAX_NESTING_DEPTH;
    EXPECT_TRUE(QuarloJsonHelpers::NestingWithin(QuarloJsonHelpers::ParseBounded(Nested(limit))));
    EXPECT_TRUE(QuarloJsonHelpers::NestingWithin(Json(3)));
    EXPECT_FALSE(QuarloJsonHelpers::NestingWithin(Json::parse(Nested(limit + 1))));
    // Built in code, far deeper than any recursive walk could go.
    Json holder = {{"a", 1}, {"b", {{"c", Json::array()}}}};
    Json* innermost = &holder["b"]["c"];
    for (int i = 0; i < 100000; ++i) {
        innermost->push_back(Json::array());
        innermost = &innermost->back();
    }
    EXPECT_FALSE(QuarloJsonHelpers::NestingWithin(holder));
    EXPECT_TRUE(QuarloJsonHelpers::NestingWithin(Json{{"a", {1, 2}}}, 2));
    EXPECT_FALSE(QuarloJsonHelpers::NestingWithin(Json{{"a", {1, 2}}}, 1));
}

} // namespace

// A stop requested while a wide text is read, or while what was read is let
// go, ends the work at the next ask: the hook says yes only from its second
// ask on, so the first proves the work was under way.
TEST(QuarloJsonHelpers, AStopRequestedDuringTheParseOrTheLetGoEndsIt)
{
    using framework::services::ParseStopped;
    std::string wide = "[";
    for (int i = 0; i < 200000; ++i)
        wide += i ? ",{}" : "{}";
    wide += "]";
    int asked = 0;
    const std::function<bool()> stopAtSecondAsk = [&] { return ++asked >= 2; };
    EXPECT_THROW(QuarloJsonHelpers::ParseBounded(wide, QuarloJsonHelpers::MAX_NESTING_DEPTH,
                                                 QuarloJsonHelpers::MAX_TEXT_BYTES, stopAtSecondAsk),
                 ParseStopped);
    // Asked twice in the parse, at most once more as the part read is let go
    // (kept, not freed); a parse to the end asks about fifty times.
    EXPECT_LE(asked, 3);

    const std::function<bool()> never = [] { return false; };
    Json value = QuarloJsonHelpers::ParseBounded(wide, QuarloJsonHelpers::MAX_NESTING_DEPTH,
                                                 QuarloJsonHelpers::MAX_TEXT_BYTES, never);
    EXPECT_EQ(value.size(), 200000u);
    asked = 0;
    framework::services::LetGoJson(value, stopAtSecondAsk);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(value.is_null());

    // Without a request, the same work runs to its end.
    value = QuarloJsonHelpers::ParseBounded(wide);
    framework::services::LetGoJson(value, never);
    EXPECT_TRUE(value.is_null());
}

namespace {

// Counts what a value's arrays and objects allocate, so that a copy shows, and
// what they give back.
std::size_t containerAllocations = 0;
std::size_t containerFrees = 0;

template <class T> struct CountingAllocator {
    using value_type = T;
    CountingAllocator() = default;
    template <class U> CountingAllocator(const CountingAllocator<U>&) {}
    T* allocate(std::size_t n)
    {
        ++containerAllocations;
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n)
    {
        ++containerFrees;
        std::allocator<T>().deallocate(p, n);
    }
    template <class U> bool operator==(const CountingAllocator<U>&) const { return true; }
};

using CountedJson = nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool, std::int64_t,
                                         std::uint64_t, double, CountingAllocator>;

} // namespace

// An object's members are added without copying the ones before them: a wide
// value followed by more members would otherwise be built again, unasked.
TEST(QuarloJsonHelpers, AMemberAfterAWideOneLeavesItWhereItIs)
{
    std::string wide = "[";
    for (int i = 0; i < 20000; ++i)
        wide += i ? ",{}" : "{}";
    wide += "]";
    std::string after; // past the walked members too, where the names are indexed
    for (int i = 0; i < 40; ++i)
        after += ",\"m" + std::to_string(i) + "\":" + std::to_string(i);
    auto allocations = [](const std::string& text) {
        containerAllocations = 0;
        const CountedJson value = QuarloJsonHelpers::ParseBounded<CountedJson>(text);
        EXPECT_EQ(value.dump(), Json::parse(text).dump());
        return containerAllocations;
    };
    const std::size_t wideLast = allocations("{\"m\":0" + after + ",\"wide\":" + wide + "}");
    const std::size_t wideFirst = allocations("{\"wide\":" + wide + after + "}");
    // One copy of the wide value alone would be 20,000 more.
    EXPECT_LT(wideFirst, wideLast + 1000);
}

// What a stop leaves of a value being let go is kept, not freed: freeing it
// then would hold the quit as long as the rest of the letting go.
TEST(QuarloJsonHelpers, WhatAStoppedLetGoLeavesIsNotFreed)
{
    std::string wide = "[";
    for (int i = 0; i < 100000; ++i)
        wide += i ? ",{}" : "{}";
    wide += "]";
    CountedJson value = QuarloJsonHelpers::ParseBounded<CountedJson>(wide);
    int asked = 0;
    const std::function<bool()> stopAtSecondAsk = [&] { return ++asked >= 2; };
    containerAllocations = 0;
    containerFrees = 0;
    framework::services::LetGoJson(value, stopAtSecondAsk);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(value.is_null());
    // Two asks in, about 8,000 of the 100,000 objects were freed.
    EXPECT_LT(containerFrees, 20000u);
}
