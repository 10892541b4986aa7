/*
 * Checks how the string space makes, joins, assigns and releases strings, and which condition it
 * reports when a limit is reached. The tests create temporaries, hand them to joins or variables,
 * and read the bytes back as std::string for comparison. The count of live temporaries is the
 * state that ties the calls together: it shows whether a join made a new string, reused one or
 * gave back an operand. Within a test the order of calls therefore matters, since a temporary left
 * unreleased alters later counts. Each test builds its own storage, so nothing carries over
 * between them.
 */
#include "support/strings.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/conditions.hpp"

namespace tidyrun {
namespace {

// Built from the byte range and not from a C string, so NUL bytes inside the text survive the
// copy.
std::string text_of(const StringSpace& strings, String s) {
    auto bytes = strings.bytes(s);
    return std::string(bytes.begin(), bytes.end());
}

// A non-negative number gets a blank where the minus sign would stand: 7 characters' worth of care
// goes into rows such as 0, giving " 0", and 40000, which shows that values past 32767 do not
// wrap.
TEST(IntegerText, SignPositionThenDigits) {
    struct Row {
        const char* name;
        std::int32_t value;
        const char* text;
    } rows[] = {
        {"zero", 0, " 0"},
        {"minus one", -1, "-1"},
        {"seven", -7, "-7"},
        {"largest 16-bit", 32767, " 32767"},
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
        // Each row gives its temporary back; the count of zero after the loop depends on it.
        strings.release(made.value());
    }
    EXPECT_EQ(strings.temporary_count(), 0);
}
} // namespace
} // namespace tidyrun

namespace tidyrun {
namespace {

// A buffer together with the string space working on it. storage must stay declared before
// strings: members are initialised in declaration order, and strings is constructed from storage.
struct Space {
    explicit Space(std::size_t size = 200 * 1024) : storage(size), strings(storage) {}
    std::vector<std::uint8_t> storage;
    StringSpace strings;

    // Makes a temporary holding a copy of text. It counts towards temporary_count until it is
    // released, assigned to a variable or used up by a join.
    String temporary(const std::string& text) {
        Result<String> made = strings.make(std::span<const std::uint8_t>(
            reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        EXPECT_TRUE(made);
        return made.value();
    }
    std::string text(String s) const { return text_of(strings, s); }
};

// The operands are literals or a variable's value, none of them temporaries. The count can
// therefore stay at zero only if the join makes no new string.
TEST(JoinText, EmptyOperandGivesTheOtherItself) {
    Space space;
    String variable_value;
    StringVariable variable = space.strings.variable();
    ASSERT_TRUE(space.strings.assign_text(variable, "PREFIX"));
    struct Row {
        const char* name;
        String first;
        String second;
        std::string joined;
    } rows[] = {
        {"empty second", space.strings.value(variable), "", "PREFIX"},
        {"empty first", "", space.strings.value(variable), "PREFIX"},
        {"both empty", "", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Result<String> joined = space.strings.join_text(row.first, row.second);
        ASSERT_TRUE(joined);
        EXPECT_EQ(space.text(joined.value()), row.joined);
        EXPECT_EQ(space.strings.temporary_count(), 0); // nothing copied, no temporary made
    }
    (void)variable_value;
}

// Each join takes the result of the one before, so the steps cannot be reordered. The count stays
// at 1 while the text grows, which shows that the chain does not use up one temporary per join.
TEST(JoinText, ChainsReuseTheMostRecentTemporary) {
    Space space;
    StringVariable prefix = space.strings.variable();
    ASSERT_TRUE(space.strings.assign_text(prefix, "C:\\OLD\\"));

    // A variable and a literal: one new temporary.
    Result<String> a = space.strings.join_text(space.strings.value(prefix), "A.TXT");
    ASSERT_TRUE(a);
    EXPECT_EQ(space.strings.temporary_count(), 1);
    // The latest temporary first: lengthened in place.
    Result<String> b = space.strings.join_text(a.value(), ".BAK");
    ASSERT_TRUE(b);
    EXPECT_EQ(space.strings.temporary_count(), 1);
    EXPECT_EQ(space.text(b.value()), "C:\\OLD\\A.TXT.BAK");
    // The latest temporary second, first not a temporary: second grows at the front.
    Result<String> c = space.strings.join_text("X", b.value());
    ASSERT_TRUE(c);
    EXPECT_EQ(space.strings.temporary_count(), 1);
    EXPECT_EQ(space.text(c.value()), "XC:\\OLD\\A.TXT.BAK");
    // Two temporaries made one after the other: first grows, second is released.
    String d = space.temporary("-tail");
    // d was made after c, so the two are the latest temporaries, in the order in which the next
    // join takes them.
    EXPECT_EQ(space.strings.temporary_count(), 2);
    Result<String> e = space.strings.join_text(c.value(), d);
    ASSERT_TRUE(e);
    EXPECT_EQ(space.strings.temporary_count(), 1);
    EXPECT_EQ(space.text(e.value()), "XC:\\OLD\\A.TXT.BAK-tail");
    // The chain started from this variable's value; lengthening the result must not have altered
    // the variable.
    EXPECT_EQ(space.text(space.strings.value(prefix)), "C:\\OLD\\");
}

// The limit is 32767 characters: 30000 + 2767 just fits, and 30000 + 2768 = 32768 is refused.
TEST(JoinText, LengthLimit) {
    Space space;
    StringVariable first = space.strings.variable();
    StringVariable second = space.strings.variable();
    // Assigning the temporary to a variable takes it off the count, so the operands themselves
    // leave no temporaries behind.
    ASSERT_TRUE(space.strings.assign_text(first, space.temporary(std::string(30000, 'a'))));
    ASSERT_TRUE(space.strings.assign_text(second, space.temporary(std::string(2767, 'b'))));
    Result<String> longest =
        space.strings.join_text(space.strings.value(first), space.strings.value(second));
    ASSERT_TRUE(longest);
    EXPECT_EQ(space.strings.length(longest.value()), 32767);
    // Released so that the zero count further down shows that the refused join left no temporary.
    space.strings.release(longest.value());

    ASSERT_TRUE(space.strings.assign_text(second, space.temporary(std::string(2768, 'b'))));
    Result<String> too_long =
        space.strings.join_text(space.strings.value(first), space.strings.value(second));
    ASSERT_FALSE(too_long);
    EXPECT_EQ(too_long.failure().condition, condition::illegal_function_call);
    EXPECT_EQ(space.strings.temporary_count(), 0);
    // A refused join must leave both operands whole.
    EXPECT_EQ(space.strings.length(space.strings.value(first)), 30000);
    EXPECT_EQ(space.strings.length(space.strings.value(second)), 2768);
}

// The results of the loop are deliberately not released: they fill all twenty places. The next
// number is the twenty-first and fails, and so does joining two literals, since that needs a new
// temporary as well.
TEST(Temporaries, AtMostTwentyThenStringFormulaTooComplex) {
    Space space;
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(space.strings.integer_text(i));
    Result<String> more = space.strings.integer_text(20);
    ASSERT_FALSE(more);
    EXPECT_EQ(more.failure().condition, condition::string_formula_too_complex);
    Result<String> joined = space.strings.join_text("a", "b");
    ASSERT_FALSE(joined);
    EXPECT_EQ(joined.failure().condition, condition::string_formula_too_complex);
    // Frees all the places at once, after which a new temporary can be made again.
    space.strings.release_temporaries();
    EXPECT_TRUE(space.strings.integer_text(21));
}

TEST(StringStorage, OutOfStringSpaceAndReclaimedSpace) {
    Space space(1000);
    StringVariable kept = space.strings.variable();
    ASSERT_TRUE(space.strings.assign_text(kept, space.temporary(std::string(400, 'k'))));
    // 400 bytes are held already, so 700 more cannot fit in 1000 whatever the bookkeeping costs.
    Result<String> big = space.strings.make(std::vector<std::uint8_t>(700, 'x'));
    ASSERT_FALSE(big);
    EXPECT_EQ(big.failure().condition, condition::out_of_string_space);
    // Released blocks in the middle are reclaimed: many assignments never run out.
    StringVariable churn = space.strings.variable();
    // The lengths run from 150 to 199, four times over. That is 34900 bytes of values passing
    // through a space of 1000, which works only if released blocks are used again.
    for (int i = 0; i < 200; ++i) {
        String value = space.temporary(std::string(150 + i % 50, static_cast<char>('a' + i % 26)));
        // Assigned while value is still a temporary, so the old text of churn is given up before
        // the newer block. value must still read correctly afterwards, which the comparison below
        // checks.
        ASSERT_TRUE(space.strings.assign_text(churn, "literal of some length"));
        ASSERT_TRUE(space.strings.assign_text(churn, value));
        ASSERT_EQ(space.text(space.strings.value(churn)),
                  std::string(150 + i % 50, static_cast<char>('a' + i % 26)));
    }
    // The string made first must have come through all the reclaiming unchanged.
    EXPECT_EQ(space.text(space.strings.value(kept)), std::string(400, 'k'));
}

TEST(AssignText, SelfEmptyAndHandOver) {
    Space space;
    StringVariable target = space.strings.variable();
    ASSERT_TRUE(space.strings.assign_text(target, "abc"));
    // Source and destination are the same string here; releasing the old text before taking the
    // new one would lose it.
    ASSERT_TRUE(space.strings.assign_text(target, space.strings.value(target)));
    EXPECT_EQ(space.text(space.strings.value(target)), "abc");
    ASSERT_TRUE(space.strings.assign_text(target, ""));
    EXPECT_EQ(space.strings.length(space.strings.value(target)), 0);
    String made = space.temporary("handed over");
    ASSERT_TRUE(space.strings.assign_text(target, made));
    // The temporary has become the variable's own text and no longer counts.
    EXPECT_EQ(space.strings.temporary_count(), 0);
    EXPECT_EQ(space.text(space.strings.value(target)), "handed over");
}

} // namespace
} // namespace tidyrun
