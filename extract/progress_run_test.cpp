// Progress records of whole runs in process: every skip the run makes
// gives its reason word, every entry one file or skip line, and done the
// run's exit status.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "format/sfx_layout.h"
#include "testing/hostile_archives.h"
#include "testing/test_run.h"

namespace {

using sfxtest::DirectoryEntry;
using sfxtest::EncryptedEntry;
using sfxtest::FileEntry;
using sfxtest::TestArchive;

// Fixture that runs the extractor in process and hands back the records it wrote. A test fills
// folders_ and files_ before calling RunRecorded and reads exitCode_ after it.
class ProgressRun : public sfxtest::InProcessRun {
protected:
    // Runs with the records on a pipe; returns them without the progress
    // lines (checked for their form here).
    std::vector<std::string> RunRecorded(const TestArchive& archive, const std::string& options) {
        int ends[2];
        EXPECT_EQ(pipe(ends), 0);
        // Nothing reads the pipe until the run has returned, so all its records must fit in the
        // pipe's buffer; a full pipe would block the run for good. Hence the request for 1 MiB.
        fcntl(ends[0], F_SETPIPE_SZ, 1 << 20);
        // Tests call this in a loop, so each run starts from an emptied target and sees nothing
        // the run before it extracted.
        std::filesystem::remove_all(dir_.File("out"));
        std::filesystem::create_directory(dir_.File("out"));
        // Folders come before files because an ofstream makes no directories: x/KEEP.TXT needs x
        // to be there.
        for (const std::string& folder : folders_) std::filesystem::create_directories(dir_.File("out/" + folder));
        for (const std::string& file : files_) std::ofstream(dir_.File("out/" + file)) << "there before";
        exitCode_ = RunWith(archive, options + " --target out --progress-fd " + std::to_string(ends[1]));
        // The read loop ends only at end of file, which a pipe reports once no write end is open.
        close(ends[1]);
        std::string all;
        char buffer[4096];
        ssize_t n;
        while ((n = read(ends[0], buffer, sizeof buffer)) > 0) all.append(buffer, (std::size_t)n);
        close(ends[0]);
        std::vector<std::string> lines;
        std::size_t at = 0;
        while (at < all.size()) {
            std::size_t end = all.find('\n', at);
            EXPECT_NE(end, std::string::npos) << "a line without its end: " << all.substr(at);
            if (end == std::string::npos) break;
            std::string line = all.substr(at, end - at);
            at = end + 1;
            int file = -1, total = -1;
            char after = 0;
            // The trailing %c catches extra text: "progress 5 10" converts two items and is
            // dropped here, while "progress 5 10 x" converts three and stays among the lines,
            // where the callers' comparisons can trip over it.
            if (std::sscanf(line.c_str(), "progress %d %d%c", &file, &total, &after) == 2) {
                EXPECT_TRUE(file >= 0 && file <= 100 && total >= 0 && total <= 100) << line;
                continue;
            }
            lines.push_back(line);
        }
        return lines;
    }
    std::vector<std::string> folders_;  // made in the target before the run
    std::vector<std::string> files_;    // the same, files
    int exitCode_ = -1;
};

// Each entry gives one file or skip line (a crc or incomplete skip follows
// the entry's file line); the start line counts them.
void ExpectEveryEntryOnce(const std::vector<std::string>& lines) {
    // The first line is taken as start and the last as done. A failed ASSERT leaves only this
    // helper; the calling test goes on.
    ASSERT_GE(lines.size(), 2u);
    unsigned entries = 0;
    unsigned long long bytes = 0;
    ASSERT_EQ(std::sscanf(lines.front().c_str(), "start %u %llu", &entries, &bytes), 2) << lines.front();
    unsigned seen = 0;
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::string& l = lines[i];
        // Such a skip is a second line for an entry already counted by its file line: "file A.TXT"
        // and "skip A.TXT crc" add one to seen, not two. The size tests keep the subtraction from
        // wrapping, which would make compare throw.
        bool after = l.size() > 4 && (l.compare(l.size() - 4, 4, " crc") == 0 ||
                                      (l.size() > 11 && l.compare(l.size() - 11, 11, " incomplete") == 0));
        if (l.rfind("file ", 0) == 0 || (l.rfind("skip ", 0) == 0 && !after)) ++seen;
    }
    EXPECT_EQ(seen, entries);
}

TEST_F(ProgressRun, EverySkipOfTheHostileArchivesSaysWhy) {
    // Maps the box title a hostile archive is expected to raise to the reason word its skip line
    // must end with.
    const std::pair<std::string, std::string> reasons[] = {
        {"Unsafe File Name", "unsafe-name"},
        {"Duplicate File Name", "duplicate"},
        {"Unsupported Method", "method"},
        {"Bad File CRC", "crc"},
    };
    for (const sfxtest::HostileArchive& c : sfxtest::HostileArchives()) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> lines = RunRecorded(c.archive, "--yes");
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "done " + std::to_string(exitCode_));
        if (std::string(c.box) == "Critical Error") {
            // Found at opening: no step, so no start.
            EXPECT_EQ(lines, std::vector<std::string>{"done 4"});
            continue;
        }
        std::string reason;
        for (const auto& [box, word] : reasons)
            if (box == c.box) reason = word;
        // A title that is neither "Critical Error" nor in the table ends the whole test here, so a
        // hostile archive with a new title needs a row above.
        ASSERT_FALSE(reason.empty()) << c.box;
        EXPECT_EQ(exitCode_, EXIT_COMPLETED_WITH_WARNINGS);
        int skips = 0;
        for (const std::string& l : lines)
            if (l.rfind("skip ", 0) == 0) {
                ++skips;
                // The reason is what follows the last space, since the name before it may hold
                // spaces itself.
                EXPECT_EQ(l.substr(l.rfind(' ') + 1), reason) << l;
            }
        EXPECT_EQ(skips, 1);
        // NEXT.TXT must still be extracted: one bad entry does not end the run.
        EXPECT_NE(std::find(lines.begin(), lines.end(), "file NEXT.TXT"), lines.end());
        ExpectEveryEntryOnce(lines);
        if (reason == "crc") {  // written first, then found corrupt
            std::string skip = *std::find_if(lines.begin(), lines.end(),
                                             [](const std::string& l) { return l.rfind("skip ", 0) == 0; });
            // Cuts the name out between "skip " (five characters) and the reason: in "skip A.TXT
            // crc" the last space is at 10, so five characters from 5 on give A.TXT.
            std::string name = skip.substr(5, skip.rfind(' ') - 5);
            EXPECT_NE(std::find(lines.begin(), lines.end(), "file " + name), lines.end()) << name;
        }
    }
}

TEST_F(ProgressRun, TheOtherSkipsSayWhy) {
    std::ofstream(dir_.File("wrong.txt")) << "not-the-password\n";
    struct Case {
        const char* what;
        TestArchive archive;
        std::vector<std::string> folders;  // made in the target first
        std::vector<std::string> files;
        const char* options;
        std::vector<std::string> want;  // the lines between start and done
        int status;
    };
    TestArchive label;
    label.entries = {FileEntry("VOLUME", ""), FileEntry("A.TXT", "a")};
    // 0x08 is the volume label bit of the DOS attributes; it alone makes this entry a skip.
    label.entries[0].externalAttributes = 0x08;
    TestArchive target;
    // "./" leaves an empty name, which is why the expected line "skip  target" has two spaces.
    target.entries = {DirectoryEntry("./"), FileEntry("sub/A.TXT", "a")};
    TestArchive never;
    never.entries = {FileEntry("x/KEEP.TXT", "new"), FileEntry("NEW.TXT", "n")};
    never.options = OVERWRITE_NEVER << OVERWRITE_SHIFT;
    TestArchive secret;
    // Only the first entry is encrypted, so the plain one shows that the run goes on after a wrong
    // password.
    secret.entries = {EncryptedEntry("SECRET.TXT", "secret", "right"), FileEntry("OPEN.TXT", "o")};
    TestArchive create;
    create.entries = {FileEntry("A.TXT", "a"), FileEntry("B.TXT", "b")};
    TestArchive named;
    // Covers a backslash, a tab and ESC, which the records write as a slash, \t and \x1B; the
    // blank and the UTF-8 letter pass unchanged.
    named.entries = {FileEntry("two words\\tab\there", "x"), FileEntry("caf\xc3\xa9/\x1b[1mbold", "y")};
    // Skips by rule (label, target, exists) leave the status at 0; a wrong password or a failed
    // create turns it into a warning. The folder named A.TXT is what keeps that file from being
    // created.
    Case cases[] = {
        {"a volume label", label, {}, {}, "--yes", {"skip VOLUME label", "file A.TXT"}, 0},
        {"the target itself", target, {}, {}, "--yes", {"skip  target", "file sub/A.TXT"}, 0},
        {"never overwrite, nothing there", never, {}, {}, "--yes", {"file x/KEEP.TXT", "file NEW.TXT"}, 0},
        {"never overwrite", never, {"x"}, {"x/KEEP.TXT"}, "--yes", {"skip x/KEEP.TXT exists", "file NEW.TXT"}, 0},
        {"a password that does not fit", secret, {}, {}, "--yes --password-file wrong.txt",
         {"skip SECRET.TXT password", "file OPEN.TXT"}, EXIT_COMPLETED_WITH_WARNINGS},
        {"a file that cannot be created", create, {"A.TXT"}, {}, "--yes", {"skip A.TXT create", "file B.TXT"},
         EXIT_COMPLETED_WITH_WARNINGS},
        {"names as the format escapes them", named, {}, {}, "--yes",
         {"file two words/tab\\there", "file caf\xc3\xa9/\\x1B[1mbold"}, 0},
        {"--test", secret, {}, {}, "--test --password-file wrong.txt", {"skip SECRET.TXT password", "file OPEN.TXT"},
         EXIT_COMPLETED_WITH_WARNINGS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        folders_ = c.folders;
        files_ = c.files;
        std::vector<std::string> lines = RunRecorded(c.archive, c.options);
        // Guards the range below, which drops the first and last line and needs both to exist.
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines.back(), "done " + std::to_string(c.status));
        EXPECT_EQ(exitCode_, c.status);
        std::vector<std::string> between(lines.begin() + 1, lines.end() - 1);
        EXPECT_EQ(between, c.want);
    }
}

TEST_F(ProgressRun, ListingWritesDoneAlone) {
    // No start line is expected either. RunRecorded drops well-formed progress lines, so this says
    // nothing about those.
    TestArchive a;
    a.entries = {FileEntry("A.TXT", "a")};
    EXPECT_EQ(RunRecorded(a, "--list"), std::vector<std::string>{"done 0"});
}

}  // namespace
