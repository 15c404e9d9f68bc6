/*
 * Checks the text and path conversions through tables of inputs and expected results, then through
 * the kernel API. The known paths outlive a test, so those that depend on them clear the list
 * first and again at the end or before noting their own. The last test sends descriptor 1 to a
 * temporary file to see the bytes that WriteFile really puts out.
 */
#include "platform/posix/kernel/text_codes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/posix/api/kernel_api.h"

namespace {

// Three bytes in UTF-8, against one for the control byte it replaces.
const std::string kMark = "\xEF\xBF\xBD";  // U+FFFD

// The Windows-1252 case holds a lone 0xE9, which is malformed UTF-8, so 0x80 is read as the euro
// sign. In the last case the bytes C2 9B are one character, U+009B, and so give one mark rather
// than two.
TEST(TextCodes, DrawnTextIsOneCharacterACellWithNoControlLeft) {
    struct Case {
        const char* what;
        std::string text;
        std::u32string drawn;
    } cases[] = {
        {"UTF-8 name", "caf\xC3\xA9.txt", U"caf\u00E9.txt"},
        {"Windows-1252 text", "caf\xE9 \x80", U"caf\u00E9 \u20AC"},
        {"line breaks stay, CR LF as one", "a\r\nb\nc", U"a\nb\nc"},
        {"a tab is a blank", "a\tb", U"a b"},
        {"ESC, BEL, DEL, a lone CR", "\x1b]0;t\x07\x7f\r", U"\uFFFD]0;t\uFFFD\uFFFD\uFFFD"},
        {"C1 in UTF-8", "\xC2\x9B" "2J", U"\uFFFD2J"},
    };
    // The case's name is printed on a failure, since the line number is the same for them all.
    for (const Case& c : cases) EXPECT_EQ(text_codes::DrawnText(c.text.data(), c.text.size()), c.drawn) << c.what;
}

// The first two inputs spell the same word in UTF-8 and in Windows-1252 and must come out as the
// same bytes. In the third, the escape sequences lose their ESC and BEL but keep their printable
// rest.
TEST(TextCodes, ShownTextIsUtf8WithTheControlsMarked) {
    EXPECT_EQ(text_codes::ShownText("caf\xC3\xA9\n"), "caf\xC3\xA9\n");
    EXPECT_EQ(text_codes::ShownText("caf\xE9\n"), "caf\xC3\xA9\n");
    EXPECT_EQ(text_codes::ShownText("\x1b[2J\x1b]52;c;eA==\x07"), kMark + "[2J" + kMark + "]52;c;eA==" + kMark);
}

TEST(DisplayPaths, APathInTheHostsForm) {
    EXPECT_EQ(display_paths::LinuxPath("C:\\home\\me\\installer"), "/home/me/installer");
    EXPECT_EQ(display_paths::LinuxPath("c:\\"), "/");
    EXPECT_EQ(display_paths::LinuxPath("t5\\deep\\new\\caf\xC3\xA9.txt"), "t5/deep/new/caf\xC3\xA9.txt");
    // Slashes already present stay, so a path typed with mixed separators comes out uniform.
    EXPECT_EQ(display_paths::LinuxPath("/typed/out\\a.txt"), "/typed/out/a.txt");
    EXPECT_EQ(display_paths::LinuxPath("a\nb"), "a\x7f" "b");  // marked, not a line of its own
    EXPECT_TRUE(display_paths::StartsDriveForm("C:\\x", 0));
    EXPECT_FALSE(display_paths::StartsDriveForm("D:\\x", 0));
    // A drive letter and colon without the backslash is a drive-relative path, not the root form.
    EXPECT_FALSE(display_paths::StartsDriveForm("C:x", 0));
}

// Only the paths the layer knows change; every other backslash stays.
TEST(DisplayPaths, KnownPathsAndTheirTailsChangeInsideTexts) {
    // Paths noted by an earlier test in the same process would otherwise change the results.
    display_paths::ForgetShownPaths();
    display_paths::NoteShownPath("C:\\home\\me\\installer");
    // Its tail from byte 7 on is "t5\a b.txt", which is what the case without the target relies
    // on.
    display_paths::NoteShownPath("C:\\out\\t5\\a b.txt");
    display_paths::NoteShownPath("SUB\\IN.TXT");
    display_paths::NoteShownPath("plain");  // no separator: nothing to know
    struct Case {
        const char* what;
        const char* text;
        const char* shown;
    } cases[] = {
        {"caption", "Self-Extracting: C:\\home\\me\\installer", "Self-Extracting: /home/me/installer"},
        {"quoted path in a box", "File: 'C:\\out\\t5\\a b.txt' already exists.\n\nOverwrite it?",
         "File: '/out/t5/a b.txt' already exists.\n\nOverwrite it?"},
        {"the name without the target", "The file name 't5\\a b.txt' is unsafe", "The file name 't5/a b.txt' is unsafe"},
        {"a relative path", "SUB\\IN.TXT: corrupt data\n", "SUB/IN.TXT: corrupt data\n"},
        {"a tail inside a word is none", "XSUB\\IN.TXT", "XSUB\\IN.TXT"},
        {"a longer name is the known one and more", "SUB\\IN.TXT\\x", "SUB/IN.TXT\\x"},
        {"a description's path", "Installs to C:\\Program Files\\x and A\\B",
         "Installs to C:\\Program Files\\x and A\\B"},
        {"a fixed text's backslash", "Please enter the drive:\\path where the files will be placed",
         "Please enter the drive:\\path where the files will be placed"},
        {"no backslash", "plain text", "plain text"},
    };
    // In the "longer name" case the first ten bytes match "SUB\IN.TXT" and are converted; the "\x"
    // after them belongs to no known path and stays.
    for (const Case& c : cases) EXPECT_EQ(display_paths::WithLinuxPaths(c.text), c.shown) << c.what;
    // The last 16 are kept.
    for (int i = 0; i < 16; ++i) display_paths::NoteShownPath("A\\" + std::to_string(i));
    // Three paths were held before the loop, so sixteen new ones go round the list and replace
    // them all.
    EXPECT_EQ(display_paths::WithLinuxPaths("SUB\\IN.TXT"), "SUB\\IN.TXT");
    // The newest and the oldest of the sixteen are both still there.
    EXPECT_EQ(display_paths::WithLinuxPaths("A\\15 A\\0"), "A/15 A/0");
    display_paths::ForgetShownPaths();
}

// The layer's own paths are known: its file name and the current directory.
TEST(DisplayPaths, TheLayersOwnPathsAreKnown) {
    display_paths::ForgetShownPaths();
    char module[512];
    DWORD length = GetModuleFileNameA(nullptr, module, sizeof module);
    // More than the three characters of "C:\" alone, so there is a name to convert.
    ASSERT_GT(length, 3u);
    EXPECT_EQ(display_paths::WithLinuxPaths(std::string("Self-Extracting: ") + module),
              "Self-Extracting: " + display_paths::LinuxPath(module));
    EXPECT_EQ(display_paths::LinuxPath(module).find('\\'), std::string::npos);
    char cwd[128];
    ASSERT_NE(_getdcwd(0, cwd, sizeof cwd), nullptr);
    // The "\x" is not part of the noted directory, so its backslash must survive next to a
    // converted path.
    std::string inBox = std::string("'") + cwd + "\\x'";
    EXPECT_EQ(display_paths::WithLinuxPaths(inBox), "'" + display_paths::LinuxPath(cwd) + "\\x'");
    display_paths::ForgetShownPaths();
}

// Console text leaves the layer shown: host paths, UTF-8, no control byte.
TEST(Console, WriteFileOnStandardOutputWritesShownText) {
    // Output still buffered would otherwise land in the captured file.
    std::fflush(stdout);
    std::FILE* captured = std::tmpfile();
    ASSERT_NE(captured, nullptr);
    int file = fileno(captured);
    // Keeps the real standard output so that it can be put back.
    int saved = dup(1);
    dup2(file, 1);
    display_paths::ForgetShownPaths();
    // The name is in Windows-1252 here and in the text below: paths are matched byte for byte, and
    // the expected output has it in UTF-8.
    display_paths::NoteShownPath("C:\\out\\caf\xE9.txt");
    const char text[] = "Processing C:\\out\\caf\xE9.txt \x1b]0;pwned\x07\x1b[2J\n";
    DWORD written = 0;
    BOOL ok = WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, sizeof text - 1, &written, nullptr);
    std::fflush(stdout);
    // Put back before the expectations run, so that their messages reach the real output.
    dup2(saved, 1);
    close(saved);
    EXPECT_TRUE(ok);
    // The count is of the caller's bytes, although the text written has a different length.
    EXPECT_EQ(written, sizeof text - 1);
    std::string out;
    char buffer[256];
    ssize_t n;
    // The duplicated descriptor shares its file offset with this one, which the write left at the
    // end.
    lseek(file, 0, SEEK_SET);
    while ((n = read(file, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
    std::fclose(captured);
    // The final line break passes through unmarked.
    EXPECT_EQ(out, "Processing /out/caf\xC3\xA9.txt " + kMark + "]0;pwned" + kMark + kMark + "[2J\n");
}

}  // namespace
