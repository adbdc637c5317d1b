// Plain-text search over a document's bytes: wrap-around both ways, case folding limited to
// ASCII letters, counting without overlap, and replace-all as one span.
#include "hex/textfind.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace kalvo {
namespace {

struct StepCase {
    const char* name;
    std::string text;
    std::string needle;
    bool matchCase;
    bool forward;
    std::size_t from; // next: from here on; previous: ending at or before here
    std::optional<std::size_t> start;
    bool wrapped;
};

class TextFinderSteps : public ::testing::TestWithParam<StepCase> {};

TEST_P(TextFinderSteps, FindsTheNearestMatchAndSaysWhenItWrapped) {
    const StepCase& c = GetParam();
    const TextFinder finder(c.needle, c.matchCase);
    const auto match = c.forward ? finder.next(c.text, c.from) : finder.previous(c.text, c.from);
    ASSERT_EQ(match.has_value(), c.start.has_value());
    if (match) {
        EXPECT_EQ(match->start, *c.start);
        EXPECT_EQ(match->end, *c.start + c.needle.size());
        EXPECT_EQ(match->wrapped, c.wrapped);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, TextFinderSteps, ::testing::Values(
    StepCase{"NextAtTheCaret",            ":10AB:10ab", "10ab", false, true,  0, 1,  false},
    StepCase{"NextIgnoresCaseByDefault",  ":10AB:10ab", "10ab", false, true,  2, 6,  false},
    StepCase{"NextWithCaseSkipsOther",    ":10AB:10ab", "10AB", true,  true,  2, 1,  true},
    StepCase{"NextWrapsToTheStart",       "FFxxFF",     "ff",   false, true,  5, 0,  true},
    StepCase{"NextAtTheVeryEnd",          "FFxxFF",     "FF",   true,  true,  6, 0,  true},
    StepCase{"PreviousBeforeTheCaret",    "FFxxFF",     "FF",   true,  false, 6, 4,  false},
    StepCase{"PreviousSkipsTheSelection", "FFxxFF",     "FF",   true,  false, 4, 0,  false},
    StepCase{"PreviousWrapsToTheEnd",     "FFxxFF",     "FF",   true,  false, 1, 4,  true},
    StepCase{"CaseMattersOnlyForLetters", "a\xe0" "A\xc0", "A\xc0", false, true, 0, 2, false},
    StepCase{"NoFoldingBeyondAscii",      "\xe0\xe0",   "\xc0", false, true,  0, std::nullopt, false},
    StepCase{"EmptyNeedleFindsNothing",   "abc",        "",     false, true,  0, std::nullopt, false},
    StepCase{"NeedleLongerThanText",      "ab",         "abc",  false, false, 2, std::nullopt, false},
    StepCase{"OnlyMatchIsTheSelection",   "xxABxx",     "ab",   false, true,  4, 2,  true},
    // The first candidate starts like the needle but is none; the match begins inside it.
    StepCase{"FirstCandidateHalfMatches", ":100F0000",  "0F",   false, true,  0, 3,  false},
    StepCase{"LongerHalfMatchOverlaps",   ":1000F",     "00f",  false, true,  0, 3,  false}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// Past one block of the backward scan, so that its blocks are joined without a gap.
TEST(TextFinder, PreviousCrossesItsScanBlocks) {
    std::string text(200000, '0');
    text.replace(70000, 3, "1F8");
    text.replace(131070, 3, "1f8"); // straddles the 2nd block boundary (131072)
    const TextFinder finder("1F8", false);
    auto m = finder.previous(text, text.size());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->start, 131070u);
    m = finder.previous(text, m->start);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->start, 70000u);
    EXPECT_FALSE(m->wrapped);
}

TEST(TextFinder, CountsWithoutOverlapAndAcrossSliceEdges) {
    const TextFinder finder("aa", false);
    EXPECT_EQ(finder.count("aaaaa", 0, 5), 2u);
    EXPECT_EQ(finder.count("AaxaA", 0, 5), 2u);
    // A match starting before a slice's end belongs to that slice.
    EXPECT_EQ(finder.count("xaax", 0, 2), 1u);
    EXPECT_EQ(finder.count("xaax", 2, 4), 0u);
    // One byte is counted another way; the same answers.
    EXPECT_EQ(TextFinder("f", false).count(":FF0f\nf", 0, 7), 4u);
    EXPECT_EQ(TextFinder("F", true).count(":FF0f\nf", 0, 7), 2u);
    EXPECT_EQ(TextFinder("F", false).count(":FF0f\nf", 0, 7), 4u);
    EXPECT_EQ(TextFinder("a", false).count("aAzZ", 0, 4), 2u); // the ends of the alphabet
    EXPECT_EQ(TextFinder("Z", false).count("aAzZ", 0, 4), 2u);
    EXPECT_EQ(TextFinder("0", false).count(":FF0f\nf", 1, 3), 0u);
    EXPECT_EQ(TextFinder(":", false).count(":a:", 0, 99), 2u);
}

struct ReplaceCase {
    const char* name;
    std::string text, needle, replacement;
    bool matchCase;
    std::string expected;
    std::size_t count;
};

class ReplaceAllCases : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceAllCases, OneSpanFromTheFirstToTheLastMatch) {
    const ReplaceCase& c = GetParam();
    const Replacement r = ReplaceAll(c.text, TextFinder(c.needle, c.matchCase), c.replacement);
    EXPECT_EQ(r.count, c.count);
    std::string result = c.text;
    if (r.count)
        result.replace(r.start, r.end - r.start, r.text);
    EXPECT_EQ(result, c.expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, ReplaceAllCases, ::testing::Values(
    ReplaceCase{"Shorter",        ":00FF00ff\n", "ff", "1",   false, ":001001\n", 2},
    ReplaceCase{"Longer",         "xAAyAAz",     "AA", "BBB", true,  "xBBByBBBz", 2},
    ReplaceCase{"CaseKept",       "xAAyaaz",     "AA", "B",   true,  "xByaaz",    1},
    ReplaceCase{"NoOverlap",      "aaaa",        "aa", "b",   false, "bb",        2},
    ReplaceCase{"ByNothing",      "a-b-c",       "-",  "",    false, "abc",       2},
    ReplaceCase{"NoMatch",        "abc",         "x",  "y",   false, "abc",       0}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

} // namespace
} // namespace kalvo
