/*
 * Checks WrapText first against exact lines for chosen texts and widths, then for two properties,
 * line width and letters kept, over a long generated text at each width from 1 to 39.
 */
#include "platform/posix/user/word_wrap.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

TEST(WordWrap, CutsAtTheLastSpaceThatFits) {
    const struct {
        const char* text;
        long width;
        Lines lines;
    } cases[] = {
        {"", 10, {""}},
        {"short", 10, {"short"}},
        {"exactly10!", 10, {"exactly10!"}},
        {"two words here", 9, {"two words", "here"}},
        {"a  b", 2, {"a ", "b"}},  // the spaces after a cut go
        {"averyveryverylongword and", 8, {"averyver", "yverylon", "gword", "and"}},
        {" leading", 4, {" lea", "ding"}},  // a space at the start is no place to cut
        {"one\ntwo\r\n\nthree four", 5, {"one", "two", "", "three", "four"}},
        {"not cut at all", 0, {"not cut at all"}},
        {"a\nb", -1, {"a", "b"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ws::WrapText(c.text, c.width), c.lines) << '"' << c.text << "\" at " << c.width;
}

// Words of 1 to 13 letters: every line fits, and no letter is lost.
TEST(WordWrap, NoLineIsWiderThanTheWidthAndNothingIsLost) {
    std::string text;
    // Lengths run from 1 to 13 and every 17th word ends in a newline instead of a space; widths
    // below 13 also force cuts inside words.
    for (int i = 0; i < 300; ++i)
        text += std::string(static_cast<std::size_t>(i % 13 + 1), 'a' + i % 26) + (i % 17 ? " " : "\n");
    // Wrapping drops newlines and the spaces at cuts, so only the letters can be compared.
    auto letters = [](const std::string& s) {
        std::string out;
        for (char c : s)
            if (c != ' ' && c != '\n') out += c;
        return out;
    };
    for (long width = 1; width < 40; ++width) {
        std::string joined;
        for (const std::string& line : ws::WrapText(text, width)) {
            // size() counts bytes, which equal columns here because the text is ASCII.
            EXPECT_LE(static_cast<long>(line.size()), width) << line;
            joined += line;
        }
        EXPECT_EQ(letters(joined), letters(text)) << width;
    }
}

}  // namespace
