// The entry rules that extractor and builder share.
#include "format/zip_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "codec/encrypt.h"
#include "format/le.h"

namespace {

// What one normalisation leaves: the rewritten name, read up to its first zero byte, and the
// verdict on it. A zero byte left standing inside the name would cut the text short and fail the
// comparison.
struct Normalised {
    std::string name;
    NameFault fault;
};

// Works on a copy because NormaliseEntryName rewrites its argument in place. The length passed
// leaves out the '#', which sits exactly where the terminator of an unshortened name belongs: if
// none were written, "A.TXT" would come back as "A.TXT#".
Normalised Normalise(const std::string& stored) {
    std::string buffer = stored + '#';  // room for the terminator, and a mark that it is written
    NameFault fault = NormaliseEntryName(buffer.data(), stored.size());
    return {std::string(buffer.c_str()), fault};
}

// The rewritten text is checked for refused names too. A ".." is kept and never resolved against
// the part before it: "a/./../../x" loses only its "." and gives "a\..\..\x".
TEST(ZipRules, EntryNamesBecomeRelativeDosPaths) {
    const struct {
        // A std::string with an explicit length, so that a row can hold a zero byte:
        // "ok.txt\0.hostile" is 15 bytes, of which a plain C string would keep the first 6.
        std::string stored;
        const char* name;
        NameFault fault;
    } cases[] = {
        {"A.TXT", "A.TXT", NAME_OK},
        {"dir/sub/f.txt", "dir\\sub\\f.txt", NAME_OK},
        {"dir/", "dir\\", NAME_OK},
        {"./a.txt", "a.txt", NAME_OK},
        {"a/./b/.", "a\\b\\", NAME_OK},
        {"./", "", NAME_OK},  // the target directory itself
        {".//", "", NAME_OK},
        {".", "", NAME_EMPTY},  // no name: nothing a file could be written as
        {"", "", NAME_EMPTY},
        {"././.", "", NAME_EMPTY},
        {"..a/b..", "..a\\b..", NAME_OK},
        {".hidden", ".hidden", NAME_OK},
        {"a//b", "a\\b", NAME_OK},
        {"a\\/b//", "a\\b\\", NAME_OK},
        {".//x", "x", NAME_OK},  // "./x"
        {std::string("ok.txt\0.hostile", 15), "ok.txt?.hostile", NAME_HOLDS_ZERO},
        {std::string("\0", 1), "?", NAME_HOLDS_ZERO},
        {"*a*b", "*a*b", NAME_HOLDS_WILDCARD},
        {"dir/f?.txt", "dir\\f?.txt", NAME_HOLDS_WILDCARD},
        {"/etc/passwd", "\\etc\\passwd", NAME_ABSOLUTE},
        {"\\x", "\\x", NAME_ABSOLUTE},
        {"//x", "\\x", NAME_ABSOLUTE},
        {"c:x", "c:x", NAME_DRIVE},
        {"./Z:/x", "Z:\\x", NAME_DRIVE},
        {"..", "..", NAME_PARENT},
        {"../x", "..\\x", NAME_PARENT},
        {"a/./../../x", "a\\..\\..\\x", NAME_PARENT},
        {"a\\..", "a\\..", NAME_PARENT},
    };
    for (const auto& c : cases) {
        // The checks in the loop do not stop the test, so the trace tells which stored name a
        // failure belongs to.
        SCOPED_TRACE(c.stored);
        Normalised n = Normalise(c.stored);
        EXPECT_EQ(n.name, c.name);
        EXPECT_EQ(n.fault, c.fault);
    }
}

// The program of a command that has the target directory put in front: only
// a plain entry name inside the target passes.
TEST(ZipRules, CommandProgramIsAPlainEntryName) {
    // Both the verdict and the entry text are expected in each row. A refused program still leaves
    // its normalised name in the buffer, unless it was refused before a name was read.
    const struct {
        const char* command;
        const char* entry;  // as judged ("" when refused before the name is read)
        bool plain;
    } cases[] = {
        {"setup.sh", "setup.sh", true},
        {"setup.sh --quiet x", "setup.sh", true},
        {"  bin/Install.sh", "bin\\Install.sh", true},
        {"./bin//tool.exe /Q", "bin\\tool.exe", true},
        {"\"my dir\\run me.sh\" x", "my dir\\run me.sh", true},
        {"my\" \"dir/a.sh", "my dir\\a.sh", true},  // quotes only group in a program's name
        {"..a.sh", "..a.sh", true},
        {"..\\..\\evil.sh", "..\\..\\evil.sh", false},
        {"bin/../../evil.sh", "bin\\..\\..\\evil.sh", false},
        {"bin/../setup.sh", "bin\\..\\setup.sh", false},  // any ".." part
        {"/usr/bin/env sh", "\\usr\\bin\\env", false},
        {"\\\\server\\share\\x.exe", "\\server\\share\\x.exe", false},
        {"C:\\setup.exe", "C:\\setup.exe", false},
        {"c:setup.exe", "c:setup.exe", false},
        {"set*.sh", "set*.sh", false},
        {"", "", false},
        {"   ", "", false},
        {"\"\" x", "", false},
        {"./", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        char entry[AUTO_START_SIZE];
        EXPECT_EQ(CommandProgramEntry(c.command, entry, sizeof entry), c.plain);
        // Compared after a refusal as well, which relies on the buffer being zero-terminated
        // whatever the verdict.
        EXPECT_STREQ(entry, c.entry);
    }
    // A program's name longer than the buffer is refused, not cut to another name.
    char small[8];
    // The program's name has 13 characters and would need 14 bytes with its terminator; the buffer
    // has 8.
    EXPECT_FALSE(CommandProgramEntry("setup-long.sh", small, sizeof small));
    // Eight characters and the terminator fill the 9 bytes exactly. Only the program's name has to
    // fit: the whole command, with its argument, is 10 characters long.
    char exact[9];
    EXPECT_TRUE(CommandProgramEntry("setup.sh x", exact, sizeof exact));
    EXPECT_STREQ(exact, "setup.sh");
}

// The messages are compared word for word, so a change of wording in NameRuleBroken has to be made
// here too.
TEST(ZipRules, BuilderNamesTheRuleBroken) {
    EXPECT_EQ(NameRuleBroken("a/b.txt"), "");
    EXPECT_EQ(NameRuleBroken("./"), "");  // skipped by the extractor, not refused
    // The two sides of the limit: 255 bytes pass, 256 are refused.
    EXPECT_EQ(NameRuleBroken(std::string(kMaxNameLength, 'n')), "");
    EXPECT_EQ(NameRuleBroken(std::string(kMaxNameLength + 1, 'n')), "name longer than 255 bytes");
    EXPECT_EQ(NameRuleBroken(""), "empty name");
    EXPECT_EQ(NameRuleBroken("."), "empty name");
    EXPECT_EQ(NameRuleBroken(std::string("a\0b", 3)), "name holds a zero byte");
    EXPECT_EQ(NameRuleBroken("a*b"), "name holds '*' or '?', which no file name may hold");
    EXPECT_EQ(NameRuleBroken("./../x"), "name leaves the target directory (\"..\")");
    // Six bytes go in, and the zero byte and the line feed each come out as one '?', so the quoted
    // text stays on one line.
    EXPECT_EQ(Quoted(std::string("ok\0.x\n", 6)), "'ok?.x?'");
}

TEST(ZipRules, WindowsNamesAreJudgedComponentByComponent) {
    const struct {
        const char* stored;
        NameFault fault;
    } cases[] = {
        {"readme.txt", NAME_OK},
        {"dir/sub/", NAME_OK},
        {"CONSOLE.txt", NAME_OK},  // a device name only as the whole base
        {"NULL", NAME_OK},
        {"com0.txt", NAME_OK},
        {"COM10", NAME_OK},
        {"LPT", NAME_OK},
        {"x.con", NAME_OK},  // the extension is no base
        {".hidden", NAME_OK},
        {"caf\xC3\xA9 \xF0\x9F\x8E\x89.txt", NAME_OK},
        {"NUL", NAME_WINDOWS_DEVICE},
        {"con", NAME_WINDOWS_DEVICE},
        {"Con.txt", NAME_WINDOWS_DEVICE},
        {"aux.tar.gz", NAME_WINDOWS_DEVICE},
        {"NUL .txt", NAME_WINDOWS_DEVICE},
        {"prn/", NAME_WINDOWS_DEVICE},
        {"sub/AUX/x.txt", NAME_WINDOWS_DEVICE},
        {"COM1", NAME_WINDOWS_DEVICE},
        {"com9.log", NAME_WINDOWS_DEVICE},
        {"LPT1", NAME_WINDOWS_DEVICE},
        {"lpt9.txt", NAME_WINDOWS_DEVICE},
        {"COM\xC2\xB9", NAME_WINDOWS_DEVICE},
        {"lpt\xC2\xB3.txt", NAME_WINDOWS_DEVICE},
        {"conin$", NAME_WINDOWS_DEVICE},
        {"CONOUT$.txt", NAME_WINDOWS_DEVICE},
        {"f.txt:stream", NAME_WINDOWS_STREAM},
        {"dir/f.txt::$DATA", NAME_WINDOWS_STREAM},
        {"trail.txt.", NAME_WINDOWS_TRAILING},
        {"space.txt ", NAME_WINDOWS_TRAILING},
        {"dir./f.txt", NAME_WINDOWS_TRAILING},
        {"dir /", NAME_WINDOWS_TRAILING},
        {"...", NAME_WINDOWS_TRAILING},
        {"a<b", NAME_WINDOWS_CHARACTER},
        {"a>b", NAME_WINDOWS_CHARACTER},
        {"say \"hi\"", NAME_WINDOWS_CHARACTER},
        {"a|b", NAME_WINDOWS_CHARACTER},
        {"tab\there", NAME_WINDOWS_CHARACTER},
        {"bell\x07", NAME_WINDOWS_CHARACTER},
        {"sub/\x1F", NAME_WINDOWS_CHARACTER},
    };
    for (const auto& c : cases) {
        Normalised n = Normalise(c.stored);
        // Ends the whole test at the first failure, since WindowsNameFault expects a name that
        // normalisation has accepted.
        ASSERT_EQ(n.fault, NAME_OK) << c.stored;  // sound names elsewhere
        // The two functions take different forms of the name: this one the normalised name with
        // '\', the next one the stored name with '/'. They must agree on whether it is refused;
        // the message texts are checked after the loop.
        EXPECT_EQ(WindowsNameFault(n.name.c_str()), c.fault) << c.stored;
        EXPECT_EQ(WindowsNameRuleBroken(c.stored).empty(), c.fault == NAME_OK) << c.stored;
    }
    EXPECT_EQ(WindowsNameRuleBroken("NUL"), "a Windows device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9)");
    EXPECT_EQ(WindowsNameRuleBroken("f.txt:stream"), "':' in a name, which Windows takes as a stream of another file");
    EXPECT_EQ(WindowsNameRuleBroken("trail.txt."), "a name ending in a dot or a space, which Windows drops");
    // Where the code page is not UTF-8, only ASCII names are the characters they say.
    EXPECT_EQ(WindowsNameFault("caf\xC3\xA9.txt", false), NAME_WINDOWS_CHARACTER);
    EXPECT_EQ(WindowsNameFault("dir\\readme.txt", false), NAME_OK);
    // An ASCII device name keeps its own fault when the code page is not UTF-8.
    EXPECT_EQ(WindowsNameFault("dir\\NUL", false), NAME_WINDOWS_DEVICE);
    EXPECT_EQ(WindowsNameRuleBroken("a|b"), "a character Windows forbids in names (< > \" | or a control character)");
    // What the general rule refuses is told by it alone.
    EXPECT_EQ(WindowsNameRuleBroken("../NUL"), "");
    // An empty name is already reported by NameRuleBroken as "empty name", so nothing is added
    // here.
    EXPECT_EQ(WindowsNameRuleBroken(""), "");
}

// The numbers are written out so that a changed buffer size shows up here. The text limits are one
// less than their buffers, which leaves room for the terminator; the I/O size is the whole buffer.
TEST(ZipRules, LimitsComeFromTheExtractorsBuffers) {
    EXPECT_EQ(kMaxNameLength, 255u);
    EXPECT_EQ(kMaxEntryComment, 2047u);
    EXPECT_EQ(kMaxDescription, 2047u);
    EXPECT_EQ(kMaxCommand, 255u);
    EXPECT_EQ(kMaxPassword, 127u);
    EXPECT_EQ(kIoBufferSize, 65000u);
    EXPECT_TRUE(MethodSupported(0));
    EXPECT_TRUE(MethodSupported(8));
    EXPECT_FALSE(MethodSupported(12));
    EXPECT_FALSE(MethodSupported(9));
}

TEST(ZipRules, CheckByteIsTheCrcsHighByteOrWithADescriptorTheTimes) {
    CentralFileHeader h{};
    // The high bytes, 0xA1 here and 0x7A in the time below, differ, so each check shows which
    // field was matched.
    h.crc32 = 0xA1B2C3D4u;
    h.dosTime = 0x7A3C;
    EXPECT_TRUE(CheckByteMatches(h, 0xA1));
    EXPECT_FALSE(CheckByteMatches(h, 0x7A));
    h.flags = FLAG_DATA_DESCRIPTOR;
    // The descriptor flag adds the time's byte as a second choice; the CRC's byte still passes.
    EXPECT_TRUE(CheckByteMatches(h, 0xA1));
    EXPECT_TRUE(CheckByteMatches(h, 0x7A));
    // The low byte of the time never counts.
    EXPECT_FALSE(CheckByteMatches(h, 0x3C));
}

// A check byte has only 256 values, so some wrong passwords match by chance. The two tried here do
// not match with these header bytes; other bytes or passwords may need another choice.
TEST(ZipRules, PasswordCheckBlockPassesTheRightPasswordOnly) {
    std::uint8_t block[PASSWORD_CHECK_SIZE] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0x5E};
    CryptKeyState keys;
    CryptMakeHeader(&keys, 6, reinterpret_cast<const std::uint8_t*>("secret"), block);
    block[12] = 0x5E;  // the plain twelfth byte
    EXPECT_TRUE(PasswordPassesCheckBlock(block, "secret", 6));
    EXPECT_FALSE(PasswordPassesCheckBlock(block, "secreT", 6));
    // The same text with length 5 is the password "secre": the length decides, not the terminator.
    EXPECT_FALSE(PasswordPassesCheckBlock(block, "secret", 5));
}

TEST(ZipRules, CountTextMarksThousands) {
    // The rows stand on both sides of the first mark, 999 and 1,000, and go up to the largest
    // 32-bit count.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0"},        {127, "127"},      {999, "999"},           {1000, "1,000"},
        {2047, "2,047"}, {65535, "65,535"}, {1234567, "1,234,567"}, {4294967295u, "4,294,967,295"},
    };
    for (const auto& [count, text] : cases) EXPECT_EQ(CountText(count), text) << count;
}

TEST(ZipRules, LittleEndianFields) {
    std::uint8_t b[8];
    // Lowest byte first, the buffer holds 08 07 06 05 04 03 02 01. The four bytes from b + 4
    // therefore read as 0x01020304, and the two from the odd address b + 1 as 0x0607.
    le::Put64(b, 0x0102030405060708ull);
    EXPECT_EQ(b[0], 0x08);
    EXPECT_EQ(b[7], 0x01);
    EXPECT_EQ(le::Get64(b), 0x0102030405060708ull);
    EXPECT_EQ(le::Get32(b + 4), 0x01020304u);
    EXPECT_EQ(le::Get16(b + 1), 0x0607);
    // Two fields side by side, both written before either is read back: EF BE, then DE C0 AD DE. A
    // write that spilled into its neighbour would show.
    le::Put16(b, 0xBEEF);
    le::Put32(b + 2, 0xDEADC0DEu);
    EXPECT_EQ(le::Get16(b), 0xBEEF);
    EXPECT_EQ(le::Get32(b + 2), 0xDEADC0DEu);
}

}  // namespace
