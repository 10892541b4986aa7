// The tests' JSON reader: the escapes as bytes, the shapes of a case file, and the flaws it
// refuses rather than read as something else.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tests/unit/json_reader.hpp"

namespace tidyrun::test {
namespace {

using json::Value;

TEST(JsonReader, StringsGiveTheirBytes) {
    const struct {
        const char* json;
        std::string bytes;
    } rows[] = {
        {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
        {R"("a\u0000b")", std::string("a\0b", 3)},
        {R"("\u001A\u007f")", "\x1A\x7F"},
        {R"("\u00e9\u00FF")", "\xC3\xA9\xC3\xBF"},
        {R"("\u20AC")", "\xE2\x82\xAC"},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {"\"\xC3\xA9 as it stands\"", "\xC3\xA9 as it stands"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.json);
        Value value = json::parse(row.json);
        // The kind is asserted first, so a text read as some other kind stops the test here
        // instead of comparing a string member that says nothing about it.
        ASSERT_EQ(value.kind, Value::Kind::string);
        EXPECT_EQ(value.string, row.bytes);
    }
}

TEST(JsonReader, ObjectsArraysAndScalars) {
    Value c = json::parse(" {\r\n\t\"a\": [0, -12, 255, true, false, null, []],\n \"b\": {},"
                          " \"c\": {\"d\": \"e\"} } \n");
    ASSERT_EQ(c.kind, Value::Kind::object);
    ASSERT_EQ(c.object.size(), 3u);
    EXPECT_EQ(c.object[0].first, "a");
    // find gives a pointer, dereferenced here and below without a test, so these lookups are
    // limited to keys the text holds; an absent key gives null, as the last check shows.
    const Value& a = *c.find("a");
    ASSERT_EQ(a.array.size(), 7u);
    EXPECT_EQ(a.array[0].integer, 0);
    EXPECT_EQ(a.array[1].integer, -12);
    EXPECT_EQ(a.array[2].integer, 255);
    EXPECT_EQ(a.array[3].kind, Value::Kind::boolean);
    EXPECT_TRUE(a.array[3].boolean);
    EXPECT_FALSE(a.array[4].boolean);
    EXPECT_EQ(a.array[5].kind, Value::Kind::null);
    EXPECT_EQ(a.array[6].kind, Value::Kind::array);
    EXPECT_TRUE(a.array[6].array.empty());
    EXPECT_EQ(c.find("b")->kind, Value::Kind::object);
    EXPECT_EQ(c.find("c")->find("d")->string, "e");
    EXPECT_EQ(c.find("z"), nullptr);
}

// The surrogate rows cover three ways a pair can break: a high half at the end of the string, a
// high half followed by an escape that is no low half, and a low half alone. The last row is above
// 2^64, about 1.8e19, so it fits no 64-bit integer.
TEST(JsonReader, FlawsAreRefused) {
    for (const char* text : {
             "",
             "1 2",
             "[1,]",
             "{\"a\":1,}",
             "{\"a\" 1}",
             "[1 2]",
             "{\"a\":1,\"a\":2}",
             "01",
             "-",
             "1.5",
             "1e3",
             "tru",
             "nul",
             "\"open",
             "\"a\\x\"",
             "\"\\u12\"",
             "\"\\u12G4\"",
             "\"\\ud800\"",
             "\"\\ud800\\u0041\"",
             "\"\\udc00\"",
             "\"tab\tin\"",
             "99999999999999999999",
         }) {
        SCOPED_TRACE(text);
        EXPECT_THROW(json::parse(text), std::runtime_error);
    }
}

} // namespace
} // namespace tidyrun::test
