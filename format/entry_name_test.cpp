// Entry names decoded: the UTF-8 flag, the Unicode Path extra field with its
// CRC check, code page 437 for everything else.
#include "format/entry_name.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace {

// The CRC-32 by zlib, to check the system's against.
std::uint32_t ZlibCrc(const std::uint8_t* bytes, std::size_t length) {
    // zlib's crc32 continues from the value passed first; 0 starts a new checksum.
    return static_cast<std::uint32_t>(crc32(0, bytes, static_cast<uInt>(length)));
}

// The low byte comes first, so 0x7075 becomes the bytes 75 70. The braces list the two characters
// one by one, so a zero byte is kept.
std::string Le16(unsigned v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

// The low half goes first: 0x12345678 becomes 78 56 34 12.
std::string Le32(std::uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

// The pointer leads into the string's own storage and holds only while that string lives
// unchanged. Lengths travel separately because names may contain zero bytes.
const std::uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// A Unicode Path field for `stored` carrying `name`; `crcOf` is the name
// its CRC is taken from (the stored one unless a test says otherwise).
std::string UnicodePath(const std::string& crcOf, const std::string& name, int version = 1) {
    // The 5 counts the version byte and the four CRC bytes before the name, so "y.txt" makes a
    // field length of 10.
    return Le16(UNICODE_PATH_FIELD) + Le16(static_cast<unsigned>(5 + name.size())) +
           std::string(1, static_cast<char>(version)) + Le32(ZlibCrc(Bytes(crcOf), crcOf.size())) + name;
}

// An extended-timestamp field as Info-ZIP writes one, to stand before others.
const std::string kTimestamp = Le16(0x5455) + Le16(5) + std::string("\x01\x00\x00\x00\x00", 5);

std::string Decode(std::uint16_t flags, const std::string& stored, const std::string& extra, std::size_t size = 256) {
    // The buffer starts full of 'X', so the zero checked at out[n] must have been written by the
    // decoder.
    std::string out(size, 'X');
    // Larger than each buffer size used here, so a decoder that leaves the length unset fails the
    // EXPECT_LT below.
    std::size_t n = 99999;
    bool fits = DecodeEntryName(flags, Bytes(stored), stored.size(), Bytes(extra), extra.size(), out.data(), size, &n);
    EXPECT_LT(n, size);
    EXPECT_EQ(out[n], '\0');
    // A false result is folded into the text, so one comparison checks both the verdict and what
    // was left in the buffer.
    return fits ? out.substr(0, n) : "<too long: " + out.substr(0, n) + ">";
}

// The literal is split because a \x escape takes in every hex digit that follows, and the 'e' of
// "e.txt" is one.
const std::string kUmlauts =
    "Gr\xC3\xBC\xC3\x9F"
    "e.txt";  // "Gruesse" in UTF-8
const std::string kUmlautsCp437 =
    "Gr\x81\xE1"
    "e.txt";  // the same in code page 437

// Besides single sources of a name, the table sets two against each other to fix their order: the
// flag beats the Unicode Path field, which beats unflagged UTF-8. Fields that must be ignored
// carry a different name, so using one would show in the result.
TEST(EntryName, EachKindOfName) {
    struct Case {
        const char* what;
        std::uint16_t flags;
        std::string stored, extra, expected;
    } cases[] = {
        {"plain ASCII", 0, "dir/file.txt", "", "dir/file.txt"},
        {"flagged UTF-8", FLAG_UTF8_NAME, kUmlauts, "", kUmlauts},
        {"unflagged UTF-8, as archivers on Linux write it", 0, kUmlauts, "", kUmlauts},
        {"code page 437", 0, kUmlautsCp437, "", kUmlauts},
        {"box drawing and Greek", 0, "\xC9\xCD\xBB\xE0", "", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\xCE\xB1"},
        {"flagged but not UTF-8: code page 437", FLAG_UTF8_NAME, kUmlautsCp437, "", kUmlauts},
        {"Unicode Path whose CRC matches", 0, kUmlautsCp437,
         UnicodePath(kUmlautsCp437,
                     "Stra\xC3\x9F"
                     "e"),
         "Stra\xC3\x9F"
         "e"},
        {"Unicode Path after another field", 0, "x.txt", kTimestamp + UnicodePath("x.txt", "\xCE\xB1.txt"),
         "\xCE\xB1.txt"},
        {"Unicode Path for another stored name: ignored", 0, kUmlautsCp437,
         UnicodePath("renamed.txt",
                     "Stra\xC3\x9F"
                     "e"),
         kUmlauts},
        {"Unicode Path of another version: ignored", 0, "x.txt", UnicodePath("x.txt", "y.txt", 2), "x.txt"},
        {"Unicode Path that is not UTF-8: ignored", 0, "x.txt", UnicodePath("x.txt", "\xFF.txt"), "x.txt"},
        {"Unicode Path with an empty name: ignored", 0, "x.txt", UnicodePath("x.txt", ""), "x.txt"},
        {"a Unicode Path wins over unflagged UTF-8", 0, kUmlauts, UnicodePath(kUmlauts, "\xCE\xB1"), "\xCE\xB1"},
        {"the flag wins over a Unicode Path", FLAG_UTF8_NAME, kUmlauts, UnicodePath(kUmlauts, "other"), kUmlauts},
        {"a field running past the block ends the search", 0, "x.txt",
         Le16(0x5455) + Le16(200) + UnicodePath("x.txt", "y.txt"), "x.txt"},
        {"a field cut short", 0, "x.txt", UnicodePath("x.txt", "y.txt").substr(0, 9), "x.txt"},
        {"zero bytes are kept for the name rules", 0, std::string("\x81\0cd", 4), "", std::string("\xC3\xBC\0cd", 5)},
        {"flagged with a zero byte", FLAG_UTF8_NAME, std::string("\xC3\xBC\0cd", 5), "",
         std::string("\xC3\xBC\0cd", 5)},
    };
    for (const Case& c : cases) EXPECT_EQ(Decode(c.flags, c.stored, c.extra), c.expected) << c.what;
}

// The invalid cases sit on the edges of the encoding: C0 AF and E0 80 AF are longer spellings of
// '/', ED A0 80 would be U+D800, and F4 90 80 80 would be U+110000.
TEST(EntryName, Utf8Validity) {
    struct Case {
        std::string text;
        bool valid;
    } cases[] = {
        {"", true},
        {"abc", true},
        {"\xC3\xA9", true},
        {"\xE2\x82\xAC", true},
        {"\xF0\x9F\x98\x80", true},
        {"\xC3", false},              // cut short
        {"\xC0\xAF", false},          // overlong
        {"\xE0\x80\xAF", false},      // overlong
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\x80", false},              // continuation without a lead
        {"\xC3\x28", false},
        {std::string("a\0b", 3), true},
    };
    for (const Case& c : cases) EXPECT_EQ(IsUtf8Text(Bytes(c.text), c.text.size()), c.valid) << c.text;
}

TEST(EntryName, NamesThatDoNotFitEndBetweenCharacters) {
    // Five bytes of room: "G", "r" and two-byte characters never split.
    EXPECT_EQ(Decode(FLAG_UTF8_NAME, kUmlauts, "", 5), "<too long: Gr\xC3\xBC>");
    // Room is counted in UTF-8 bytes, not stored ones: 0x81 takes one byte in the archive and two
    // in the output, which with "Gr" and the terminator fills all five.
    EXPECT_EQ(Decode(0, kUmlautsCp437, "", 5), "<too long: Gr\xC3\xBC>");
    // After "Gr" and the terminator one byte is left, too little for the two-byte character, so it
    // is dropped whole.
    EXPECT_EQ(Decode(0, kUmlautsCp437, "", 4), "<too long: Gr>");
    // Four characters and the terminator fill the buffer exactly, which still counts as fitting.
    EXPECT_EQ(Decode(0, "abcd", "", 5), "abcd");
    EXPECT_EQ(Decode(0, "abcde", "", 5), "<too long: abcd>");
    // Two box-drawing characters of three bytes each need six bytes, and the terminator makes
    // seven.
    EXPECT_EQ(Decode(0, "\xC9\xCD", "", 7), "\xE2\x95\x94\xE2\x95\x90");
    EXPECT_EQ(Decode(0, "\xC9\xCD", "", 6), "<too long: \xE2\x95\x94>");
}

}  // namespace
