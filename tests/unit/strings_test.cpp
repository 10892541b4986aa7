#include "support/strings.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/conditions.hpp"

namespace tidyrun {
namespace {

std::string text_of(const StringSpace& strings, String s) {
    auto bytes = strings.bytes(s);
    return std::string(bytes.begin(), bytes.end());
}

TEST(IntegerText, SignPositionThenDigits) {
    struct Row {
        const char* name;
        std::int32_t value;
        const char* text;
    } rows[] = {
        {"zero", 0, " 0"},          {"minus one", -1, "-1"},
        {"seven", -7, "-7"},        {"largest 16-bit", 32767, " 32767"},
        {"most negative 16-bit", -32768, "-32768"},
        {"beyond 16 bits", 40000, " 40000"},
    };
    std::vector<std::uint8_t> storage(1024);
    StringSpace strings(storage);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Result<String> made = strings.integer_text(row.value);
        ASSERT_TRUE(made);
        EXPECT_EQ(text_of(strings, made.value()), row.text);
        strings.release(made.value());
    }
    EXPECT_EQ(strings.temporary_count(), 0);
}
} // namespace
} // namespace tidyrun
