// The command-line word rules: known splits, and quoting that every word
// survives.
#include "format/command_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Collects words until NextCommandWord finds only blanks. The program-name rules hold for the
// first word at most; a word over 255 characters would be cut unnoticed, as no cut flag is passed.
std::vector<std::string> Words(const char* line, bool firstIsProgram) {
    std::vector<std::string> words;
    char word[256];
    const char* cursor = line;
    bool first = true;
    while (NextCommandWord(&cursor, word, sizeof word, first && firstIsProgram, nullptr)) {
        words.push_back(word);
        first = false;
    }
    return words;
}

TEST(CommandWords, ArgumentsSplitAsTheRunTimeSplitsThem) {
    struct Case {
        const char* line;
        std::vector<std::string> words;
    } cases[] = {
        {"", {}},
        {"  \t ", {}},
        {"one  two\tthree", {"one", "two", "three"}},
        {"\"a b\" c", {"a b", "c"}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"\" x", {"", "x"}},
        {"C:\\dir\\file", {"C:\\dir\\file"}},
        {"a\\\\b", {"a\\\\b"}},
        {"\\\"x", {"\"x"}},
        {"\\\\\"x y\"", {"\\x y"}},
        {"\\\\\\\"x", {"\\\"x"}},
        {"\"a \\\"q\\\" b\"", {"a \"q\" b"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"\"open", {"open"}},
    };
    // One case traced: in \\"x y" the two backslashes give one and leave the quote to group, so
    // the result is the single word \x y.
    for (const Case& c : cases) EXPECT_EQ(Words(c.line, false), c.words) << c.line;
}

TEST(CommandWords, AProgramsNameTakesQuotesButNoBackslashRules) {
    // As a program's name, the backslash before the closing quote is kept and the quote still
    // closes. Argument rules would make that quote literal and run the word on.
    EXPECT_EQ(Words("\"C:\\My Dir\\\" x\\\"y", true), (std::vector<std::string>{"C:\\My Dir\\", "x\"y"}));
    EXPECT_EQ(Words("C:\\OUT\\APP.EXE /Q", true), (std::vector<std::string>{"C:\\OUT\\APP.EXE", "/Q"}));
}

TEST(CommandWords, QuotedWordsReadBackUnchanged) {
    const char* words[] = {"",          "plain",      "two words",  "tab\there",    "q\"uote",  "\"",
                           "\\",        "\\\\",       "end\\",      "end\\\\",      "a\\\"b",   "\\\"",
                           "C:\\x y\\", "it's $HOME", "\"\"",       "--target=a b", "line\nfeed"};
    std::string line;
    for (const char* w : words) {
        char quoted[128];
        std::size_t length = QuoteCommandWord(w, quoted, sizeof quoted);
        ASSERT_LT(length, sizeof quoted);
        EXPECT_EQ(std::string(quoted).size(), length);
        if (!line.empty()) line += ' ';
        line += quoted;
    }
    // All words are read back from one joined line, so a word with a wrong quote also upsets the
    // words or the count after it.
    std::vector<std::string> back = Words(line.c_str(), false);
    ASSERT_EQ(back.size(), sizeof words / sizeof words[0]) << line;
    for (std::size_t i = 0; i < back.size(); ++i) EXPECT_EQ(back[i], words[i]) << line;
    char plain[16];
    EXPECT_EQ(QuoteCommandWord("abc", plain, sizeof plain), 3u);
    EXPECT_STREQ(plain, "abc");
}

TEST(CommandWords, AWordTooLongIsCutAndSaysSo) {
    char word[4];
    bool cut = false;
    const char* cursor = "abcdef next";
    ASSERT_TRUE(NextCommandWord(&cursor, word, sizeof word, false, &cut));
    EXPECT_STREQ(word, "abc");
    EXPECT_TRUE(cut);
    // The cursor already stands after all of abcdef, not after the three characters kept, so this
    // call reads the next word.
    ASSERT_TRUE(NextCommandWord(&cursor, word, sizeof word, false, &cut));
    EXPECT_STREQ(word, "nex");
    EXPECT_TRUE(cut);
    char small[8];
    // Eleven characters and two quotes make 13, reported although only eight bytes are there.
    EXPECT_EQ(QuoteCommandWord("a b c d e f", small, sizeof small), 13u);
}

}  // namespace
