/*
 * Checks what texts look like once shown, and that no control byte gets through. Shown drives
 * ShownTextPiece as a caller would, repeating until it reports the end; the table also runs
 * ShownText, so both ways must give the same result.
 */
#include "format/shown_text.h"

#include <gtest/gtest.h>

#include <string>

#include "format/entry_name.h"

namespace {

// `piece` may be 5 to 64: less makes no progress, more overruns `out`. Appending `out` as a
// zero-terminated string loses nothing, since a zero byte in the text comes out as U+FFFD.
std::string Shown(const std::string& text, std::size_t piece = 64) {
    bool utf8 = IsUtf8Text(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    std::string all;
    std::size_t at = 0;
    char out[64];
    bool whole;
    do {
        whole = ShownTextPiece(text.data(), text.size(), utf8, &at, out, piece);
        all += out;
    } while (!whole);
    return all;
}

const std::string kMark = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

TEST(ShownText, ControlCharactersAreMarkedAndTheRestStays) {
    // Some literals are split, as in "\x9B" "2J", because a hex escape would take the digit after
    // it as its own. The text with a zero byte is given its length for a like reason: it would end
    // at the zero.
    struct Case {
        const char* what;
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain ASCII", "Setup 1.0\tready", "Setup 1.0\tready"},
        {"line feeds stay", "one\ntwo\n", "one\ntwo\n"},
        {"CR LF is a line feed", "one\r\ntwo", "one\ntwo"},
        {"a lone CR would hide a line", "safe\rEVIL", "safe" + kMark + "EVIL"},
        {"ESC of a clear-screen sequence", "\x1b[2Jx", kMark + "[2Jx"},
        {"OSC title with BEL", "\x1b]0;pwned\x07.txt", kMark + "]0;pwned" + kMark + ".txt"},
        {"other C0 and DEL", std::string("a\0b\x01\x7f", 5), "a" + kMark + "b" + kMark + kMark},
        {"UTF-8 stays", "caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80"},
        {"C1 CSI written as UTF-8", "a\xC2\x9B" "2Jb", "a" + kMark + "2Jb"},
        {"C1 NEL and the end of C1", "\xC2\x85\xC2\x9F\xC2\xA0", kMark + kMark + "\xC2\xA0"},
        {"not UTF-8: Windows-1252", "caf\xE9 \x80", "caf\xC3\xA9 \xE2\x82\xAC"},
        {"not UTF-8: raw CSI byte is a character, no control", "\x9B" "2J\xE9", "\xE2\x80\xBA" "2J\xC3\xA9"},
        {"not UTF-8: undefined bytes marked", "\x81\x8D\x8F\x90\x9D\xE9",
         kMark + kMark + kMark + kMark + kMark + "\xC3\xA9"},
        {"not UTF-8: ESC still marked", "\xE9\x1b[31m", "\xC3\xA9" + kMark + "[31m"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Shown(c.text), c.shown) << c.what;
        // With five bytes a call has room for one character only, so the position is carried over
        // between all characters.
        EXPECT_EQ(Shown(c.text, 5), c.shown) << c.what << " (in pieces)";
        EXPECT_EQ(ShownText(c.text), c.shown) << c.what << " (whole)";
        std::string out = Shown(c.text);
        EXPECT_TRUE(IsUtf8Text(reinterpret_cast<const std::uint8_t*>(out.data()), out.size())) << c.what;
        // Shown text is UTF-8 without controls, and U+FFFD stays itself, so a second pass must
        // change nothing.
        EXPECT_EQ(Shown(out), out) << c.what << " (shown twice)";
    }
}

TEST(ShownText, NoControlByteEverLeaves) {
    // Every byte value alone, and after a UTF-8 character that makes the
    // text UTF-8 where the byte allows it.
    for (int b = 0; b < 256; ++b) {
        // After the prefix, a byte below 0x80 leaves the text UTF-8; a higher one breaks it, and
        // the whole text, prefix included, is read as Windows-1252.
        for (const std::string& prefix : {std::string(), std::string("\xC3\xA9")}) {
            std::string out = Shown(prefix + std::string(1, (char)b));
            for (std::size_t i = 0; i < out.size(); ++i) {
                auto u = (unsigned char)out[i];
                bool allowed = u == '\n' || u == '\t' || (u >= 0x20 && u != 0x7F);
                EXPECT_TRUE(allowed) << "byte " << b << " gave " << (int)u;
                // A C1 control in UTF-8 is C2 and then 80 to 9F. Neither byte fails the test
                // above, so the pair is looked for.
                if (u == 0xC2 && i + 1 < out.size()) {
                    auto next = (unsigned char)out[i + 1];
                    EXPECT_FALSE(next >= 0x80 && next < 0xA0) << "byte " << b << " gave a C1 control";
                }
            }
        }
    }
}

}  // namespace
