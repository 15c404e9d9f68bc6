// Terminal descriptions: entries compiled by tic from small sources read
// back (both number formats, extended flags), a terminal that is not ANSI,
// the built-in description, and cut entries refused.
#include "terminal_description.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using ws::TermKey;
using ws::TerminalDescription;

// Gives each test its own temporary folder and points the terminfo lookup at it, so entries
// compiled there are found before any of the system's.
class TerminfoFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/sfx-terminfo-XXXXXX";
        // mkdtemp writes the real name over the X's, so `name` has to be a writable array.
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
        setenv("TERMINFO", (dir_ + "/db").c_str(), 1);
        // HOME and TERMINFO_DIRS would otherwise bring in the user's own entries. The system
        // folders are still searched, which is why the test entries have names of their own.
        setenv("HOME", dir_.c_str(), 1);
        unsetenv("TERMINFO_DIRS");
    }
    void TearDown() override {
        std::string command = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    // Compiles a terminfo source into the folder TERMINFO names.
    void Compile(const std::string& source) {
        // The temporary stream is closed at the end of this statement, so the source is fully on
        // disk before tic reads it.
        std::ofstream(dir_ + "/src.ti") << source;
        // Without -x tic does not keep capabilities outside the standard set, and RGB and XT are
        // such ones.
        std::string command = "tic -x -o '" + dir_ + "/db' '" + dir_ + "/src.ti' 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << source;
    }
    std::string dir_;
};

// None stands for "not listed", as the parser never adds a key with that value.
TermKey KeyOf(const TerminalDescription& d, const std::string& sequence) {
    for (const auto& k : d.keys)
        if (k.sequence == sequence) return k.key;
    return TermKey::None;
}

TEST_F(TerminfoFolder, EntriesReadBack) {
    if (std::system("command -v tic >/dev/null") != 0) GTEST_SKIP() << "tic is not installed";
    // Each entry covers one path: 256 fits the 16-bit numbers, 0x1000000 needs the 32-bit format,
    // XT is an extended flag that must not be taken for RGB, and the last has another cup and no
    // colours at all.
    Compile("sfx-ansi|ANSI test,\n"
            "  colors#256, cols#80, lines#24,\n"
            "  cup=\\E[%i%p1%d;%p2%dH, smcup=\\E[?1049h, rmcup=\\E[?1049l,\n"
            "  cnorm=\\E[?12l\\E[?25h, civis=\\E[?25l, smkx=\\E[?1h\\E=, rmkx=\\E[?1l\\E>,\n"
            "  kcuu1=\\EOA, kcud1=\\EOB, kcub1=\\EOD, kcuf1=\\EOC, khome=\\EOH, kend=\\EOF,\n"
            "  kdch1=\\E[3~, kbs=^?, kcbt=\\E[Z, kent=\\EOM,\n"
            "sfx-direct|direct colour test,\n"
            "  colors#0x1000000, RGB, cup=\\E[%i%p1%d;%p2%dH, kcuu1=\\E[A,\n"
            "sfx-eight|eight colours,\n"
            "  colors#8, XT, cup=\\E[%i%p1%d;%p2%dH,\n"
            "sfx-adm|not ANSI,\n"
            "  cup=\\E=%p1%' '%+%c%p2%' '%+%c,\n");
    struct Case {
        const char* term;
        bool ansi;
        int colours;
        bool direct;
        const char* enter;
    } cases[] = {{"sfx-ansi", true, 256, false, "\033[?1049h"},
                 {"sfx-direct", true, 0x1000000, true, ""},
                 {"sfx-eight", true, 8, false, ""},
                 {"sfx-adm", false, 0, false, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        TerminalDescription d;
        ASSERT_TRUE(ws::ReadTerminfo(c.term, &d));
        EXPECT_EQ(d.ansi, c.ansi);
        EXPECT_EQ(d.colours, c.colours);
        EXPECT_EQ(d.direct, c.direct);
        EXPECT_EQ(d.enterScreen, c.enter);
        EXPECT_NE(d.source.find(c.term), std::string::npos) << d.source;
    }
    TerminalDescription d;
    ASSERT_TRUE(ws::ReadTerminfo("sfx-ansi", &d));
    EXPECT_EQ(d.leaveScreen, "\033[?1049l");
    EXPECT_EQ(d.showCursor, "\033[?12l\033[?25h");
    EXPECT_EQ(d.hideCursor, "\033[?25l");
    EXPECT_EQ(d.keypadOn, "\033[?1h\033=");
    EXPECT_EQ(d.keypadOff, "\033[?1l\033>");
    struct KeyCase {
        const char* sequence;
        TermKey key;
    } keys[] = {{"\033OA", TermKey::Up},      {"\033OB", TermKey::Down},      {"\033OD", TermKey::Left},
                {"\033OC", TermKey::Right},   {"\033OH", TermKey::Home},      {"\033OF", TermKey::End},
                {"\033[3~", TermKey::Delete}, {"\177", TermKey::Backspace}, {"\033[Z", TermKey::BackTab},
                {"\033OM", TermKey::Enter}};
    // The message leaves out the first byte, which is Escape in all but the Backspace case, to
    // keep it printable.
    for (const KeyCase& k : keys) EXPECT_EQ(KeyOf(d, k.sequence), k.key) << k.sequence + 1;

    // The terminal that is not ANSI is refused, saying why; so is an unknown
    // one; an xterm-like name without an entry gets the built-in description.
    std::string reason;
    // The entry exists and parses, so this refusal comes from its cup string, and the reason must
    // name both the terminal and ANSI.
    EXPECT_FALSE(ws::DescribeTerminal("sfx-adm", &d, &reason));
    EXPECT_NE(reason.find("sfx-adm"), std::string::npos) << reason;
    EXPECT_NE(reason.find("ANSI"), std::string::npos) << reason;
    EXPECT_FALSE(ws::ReadTerminfo("sfx-none", &d));
    EXPECT_FALSE(ws::DescribeTerminal("sfx-none", &d, &reason));
    EXPECT_NE(reason.find("no terminfo entry"), std::string::npos) << reason;
    // Joined to the folder, this would lead back to the real sfx-ansi file through db/./../db/s,
    // so only the check for a slash makes it fail.
    EXPECT_FALSE(ws::ReadTerminfo("../db/s/sfx-ansi", &d));  // a name, never a path
}

// Calls the built-in lookup directly, so the result depends on the name alone and not on the
// entries installed on the machine.
TEST(BuiltinDescription, XtermFamilyOnly) {
    struct Case {
        const char* term;
        bool known;
        int colours;
    } cases[] = {{"xterm", true, 8},           {"xterm-256color", true, 256}, {"tmux-256color", true, 256},
                 {"screen", true, 8},          {"xterm-direct", true, 0x1000000}, {"vt52", false, 0},
                 {"adm3a", false, 0},          {"linux", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        TerminalDescription d;
        ASSERT_EQ(ws::BuiltinDescription(c.term, &d), c.known);
        // A refused name leaves `d` at its defaults, so there is nothing more to compare.
        if (!c.known) continue;
        EXPECT_TRUE(d.ansi);
        EXPECT_EQ(d.colours, c.colours);
        EXPECT_EQ(d.direct, c.colours == 0x1000000);
        EXPECT_EQ(d.enterScreen, "\033[?1049h");
        EXPECT_EQ(d.leaveScreen, "\033[?1049l");
    }
}

// Every cut of a real entry, and every byte of its header changed, is
// refused or read without reading past the end (the sanitizer build checks).
TEST_F(TerminfoFolder, CutAndDamagedEntries) {
    if (std::system("command -v tic >/dev/null") != 0) GTEST_SKIP() << "tic is not installed";
    Compile("sfx-cut|cut test,\n  colors#0x1000000, RGB, cup=\\E[%i%p1%d;%p2%dH, smcup=\\E[?1049h, kcuu1=\\EOA,\n");
    // The path relies on tic filing the entry under its first letter, and the binary mode keeps
    // the bytes unchanged.
    std::ifstream in(dir_ + "/db/s/sfx-cut", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 12u);
    TerminalDescription whole;
    ASSERT_TRUE(ws::ParseTerminfo(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &whole));
    // Shows that the whole entry reaches the extended block, so the cuts below pass through that
    // part as well.
    EXPECT_TRUE(whole.direct);
    // The result is not checked, because a cut that falls after the standard sections still parses
    // as an entry without extended capabilities. Each cut is a copy of its own, so a read past its
    // end does not simply land in the rest of the entry.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        std::string cut = bytes.substr(0, n);
        TerminalDescription d;
        ws::ParseTerminfo(reinterpret_cast<const unsigned char*>(cut.data()), cut.size(), &d);
    }
    // One byte less than the header of six 16-bit fields.
    EXPECT_FALSE(ws::ParseTerminfo(reinterpret_cast<const unsigned char*>(bytes.data()), 11, &whole));
    for (std::size_t i = 0; i < 12; ++i) {
        // In the high byte of a count, 0x7F makes it at least 32512, far more than the entry
        // holds, and 0xFF makes it negative; 0x00 makes it small, which shifts the sections after
        // it.
        for (unsigned char v : {0x00, 0x7F, 0xFF}) {
            std::string damaged = bytes;
            damaged[i] = static_cast<char>(v);
            TerminalDescription d;
            ws::ParseTerminfo(reinterpret_cast<const unsigned char*>(damaged.data()), damaged.size(), &d);
        }
    }
}

}  // namespace
