/*
 * Checks the JSON readers on parsed text: how a number becomes a 32-bit integer, and which
 * missing, null or wrongly typed members throw. The integer reader runs through a table of cases,
 * while the string, array and object readers share one sample object in a single test.
 */
#include <gtest/gtest.h>

#include "promo/JsonHelpers.h"

using promo::JsonHelpers;
using Json = JsonHelpers::Json;

namespace {

// When throws is true the test does not look at value, so those rows carry a plain 0.
struct IntCase {
    const char* json;
    bool throws;
    int32_t value;
};

class ReadIntTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(ReadIntTest, RoundsHalvesToEvenAndRefusesWhatDoesNotFit)
{
    Json obj = Json::parse(GetParam().json);
    if (GetParam().throws)
        EXPECT_ANY_THROW(JsonHelpers::ReadIntFromJsonObject(obj, "v"));
    else
        EXPECT_EQ(JsonHelpers::ReadIntFromJsonObject(obj, "v"), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadIntTest,
    ::testing::Values(IntCase{"{}", false, 0}, IntCase{R"({"v":7.0})", false, 7},
                      IntCase{R"({"v":2.5})", false, 2}, IntCase{R"({"v":3.5})", false, 4},
                      IntCase{R"({"v":-2.5})", false, -2}, IntCase{R"({"v":2.51})", false, 3},
                      IntCase{R"({"v":2147483647})", false, 2147483647},
                      IntCase{R"({"v":-2147483648})", false, -2147483647 - 1},
                      IntCase{R"({"v":2147483648})", true, 0}, IntCase{R"({"v":-2147483649})", true, 0},
                      IntCase{R"({"v":2147483647.6})", true, 0},
                      IntCase{R"({"v":18446744073709551615})", true, 0}, IntCase{R"({"v":"7"})", true, 0},
                      IntCase{R"({"v":null})", true, 0}));

TEST(JsonHelpersTest, StringArrayAndObjectReaders)
{
    Json obj = Json::parse(R"({"s":"x","n":null,"i":1,"a":[1,2.5,-3,4],"b":[1,"2"],"o":{"k":1}})");
    EXPECT_EQ(JsonHelpers::ReadNullableStringFromJsonObject(obj, "s"), std::string("x"));
    EXPECT_EQ(JsonHelpers::ReadNullableStringFromJsonObject(obj, "missing"), std::nullopt);
    // A present null is not the same as a missing member: the missing one gives nullopt and the
    // null throws.
    EXPECT_ANY_THROW(JsonHelpers::ReadNullableStringFromJsonObject(obj, "n"));
    EXPECT_ANY_THROW(JsonHelpers::ReadNullableStringFromJsonObject(obj, "i"));
    EXPECT_EQ(JsonHelpers::ConvertJsonArrayToDoubleArray(obj, "a"), (std::vector<double>{1, 2.5, -3, 4}));
    EXPECT_ANY_THROW(JsonHelpers::ConvertJsonArrayToDoubleArray(obj, "b"));
    EXPECT_ANY_THROW(JsonHelpers::ConvertJsonArrayToDoubleArray(obj, "missing"));
    EXPECT_EQ(JsonHelpers::ReadArray(obj, "a").size(), 4u);
    EXPECT_ANY_THROW(JsonHelpers::ReadArray(obj, "o"));
    EXPECT_ANY_THROW(JsonHelpers::ReadArray(obj, "missing"));
    EXPECT_EQ(JsonHelpers::ReadObjectFromJson(obj, "o")["k"], 1);
    EXPECT_ANY_THROW(JsonHelpers::ReadObjectFromJson(obj, "a"));
    EXPECT_ANY_THROW(JsonHelpers::ReadObjectFromJson(obj, "missing"));
    EXPECT_ANY_THROW(JsonHelpers::ReadIntFromJsonObject(Json(nullptr), "i"));
}

} // namespace
