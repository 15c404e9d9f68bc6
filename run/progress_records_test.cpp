// Progress records: the lines as written (names escaped, never cut inside
// an escape or a character), the rate of `progress` lines on a clock the
// test moves, and the full-pipe rule on a real pipe nobody reads.
#include "run/progress_records.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "run/extract_run.h"

namespace {

std::string NameLine(const char* word, const char* name, bool directory = false, const char* reason = nullptr,
                     std::size_t size = PROGRESS_LINE_SIZE) {
    std::vector<char> line(size);
    std::size_t length = FormatNameRecord(line.data(), size, word, name, directory, reason);
    EXPECT_EQ(length, std::strlen(line.data()));
    EXPECT_LT(length, size);
    return std::string(line.data(), length);
}

TEST(ProgressRecords, NamesAreEscapedOneWay) {
    struct Case {
        const char* name;
        const char* written;
    } cases[] = {
        {"plain.txt", "plain.txt"},
        {"sub\\dir\\file", "sub/dir/file"},  // the run's separators, as '/'
        {"two  spaces and end ", "two  spaces and end "},
        {"line\nfeed", "line\\nfeed"},
        {"tab\there\rcr", "tab\\there\\rcr"},
        {"bell\x07" "esc\x1b[31m", "bell\\x07esc\\x1B[31m"},
        {"del\x7f", "del\\x7F"},
        {"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80"},
        {"c1\xc2\x85" "csi\xc2\x9b", "c1\\xC2\\x85csi\\xC2\\x9B"},  // C1 controls: NEL, CSI
        {"nbsp\xc2\xa0", "nbsp\xc2\xa0"},                            // U+00A0 is no control
        {"bad\xff\xfe", "bad\\xFF\\xFE"},
        {"cut\xe6\x97", "cut\\xE6\\x97"},          // a character's start without its end
        {"over\xc0\xaf", "over\\xC0\\xAF"},        // an overlong '/'
        {"surr\xed\xa0\x80", "surr\\xED\\xA0\\x80"}, // a UTF-16 surrogate
        {"lone\x80", "lone\\x80"},
        {"x\\ny", "x/ny"},  // a backslash is a separator, so "\n" in a line is always an escape
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NameLine("file", c.name), std::string("file ") + c.written + "\n") << c.name;
        EXPECT_EQ(NameLine("skip", c.name, false, "crc"), std::string("skip ") + c.written + " crc\n") << c.name;
    }
    EXPECT_EQ(NameLine("file", "sub\\dir", true), "file sub/dir/\n");
    EXPECT_EQ(NameLine("file", "sub\\dir\\", true), "file sub/dir/\n");
    EXPECT_EQ(NameLine("skip", "", false, "target"), "skip  target\n");
}

TEST(ProgressRecords, ALongNameGivesWayWhole) {
    // Cut where the line ends, but never inside an escape or a character,
    // and the reason always stays.
    for (std::size_t size : {24u, 25u, 26u, 27u, 28u, 29u, 30u}) {
        std::string line = NameLine("skip", "\x01\x02\xc3\xa9\xc3\xa9\x03\x04\x05\x06", false, "unsafe-name", size);
        ASSERT_GE(line.size(), std::strlen("skip  unsafe-name\n")) << size;
        EXPECT_EQ(line.substr(line.size() - 13), " unsafe-name\n") << size;
        std::string name = line.substr(5, line.size() - 5 - 13);
        std::string whole = "\\x01\\x02\xc3\xa9\xc3\xa9\\x03\\x04\\x05\\x06";
        EXPECT_EQ(whole.compare(0, name.size(), name), 0) << size << ": " << name;
        bool atBoundary = name.empty() || whole.size() == name.size() || whole[name.size()] == '\\' ||
                          (unsigned char)whole[name.size()] == 0xC3;
        EXPECT_TRUE(atBoundary) << size << ": " << name;
    }
    // The longest name of a run fits the run's line.
    std::string longest(OUTPUT_PATH_SIZE - 1, '\x01');
    std::string line = NameLine("skip", longest.c_str(), false, "unsafe-name");
    EXPECT_EQ(line.size(), 5 + 4 * longest.size() + 13);
}

TEST(ProgressRecords, FiguresAndWords) {
    char line[PROGRESS_LINE_SIZE];
    FormatStartRecord(line, sizeof line, 65535, 18446744073709551615ull);
    EXPECT_STREQ(line, "start 65535 18446744073709551615\n");
    FormatStartRecord(line, sizeof line, 0, 0);
    EXPECT_STREQ(line, "start 0 0\n");
    FormatPercentRecord(line, sizeof line, 7, 100);
    EXPECT_STREQ(line, "progress 7 100\n");
    FormatDoneRecord(line, sizeof line, 64);
    EXPECT_STREQ(line, "done 64\n");
    // Every reason is one word; the documented ones are these.
    const char* words[] = {"exists", "unsafe-name", "duplicate", "method", "password",
                           "create", "crc",         "incomplete", "label", "target"};
    ASSERT_EQ(sizeof words / sizeof words[0], (std::size_t)SKIP_REASONS);
    for (int r = 0; r < SKIP_REASONS; ++r) EXPECT_STREQ(SkipReasonWord((SkipReason)r), words[r]);
}

TEST(ProgressRecords, AtMostTenASecondAndOnlyOnChange) {
    ProgressRecords records{};
    struct Step {
        DWORD now;
        short file, total;
        bool due;
    } steps[] = {
        {5000, 0, 0, true},      // the first is always due
        {5001, 1, 0, false},     // too soon
        {5099, 2, 0, false},
        {5100, 2, 0, true},      // 100 ms on, changed
        {5300, 2, 0, false},     // no change, however late
        {5301, 2, 1, true},
        {5350, 3, 1, false},
        {0xFFFFFFF0u, 4, 1, true},  // the clock near its wrap
        {0x00000010u, 5, 1, false}, // 32 ms later, across the wrap
        {0x00000054u, 5, 1, true},  // 100 ms later
    };
    for (const Step& s : steps) {
        EXPECT_EQ(PercentRecordDue(records, s.file, s.total, s.now), s.due) << s.now;
        if (s.due) {  // what RecordPercent keeps of a line written
            records.anyPercent = 1;
            records.lastFile = s.file;
            records.lastTotal = s.total;
            records.lastTick = s.now;
        }
    }
}

class ProgressPipe : public ::testing::Test {
protected:
    void SetUp() override {
        extractRun = ExtractRun{};
        ASSERT_EQ(pipe(ends), 0);
        HANDLE handle = (HANDLE)_get_osfhandle(ends[1]);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        ASSERT_TRUE(TakeProgressHandle(&extractRun.progress, handle));
        EXPECT_TRUE(extractRun.progress.pipe);
    }
    void TearDown() override {
        if (ends[0] >= 0) close(ends[0]);
        if (ends[1] >= 0) close(ends[1]);
        extractRun = ExtractRun{};
    }
    std::string ReadAll() {
        close(ends[1]);
        ends[1] = -1;
        std::string all;
        char buffer[4096];
        ssize_t n;
        while ((n = read(ends[0], buffer, sizeof buffer)) > 0) all.append(buffer, (std::size_t)n);
        return all;
    }
    int ends[2] = {-1, -1};
};

// A run of many entries and many changes of the figures, on a pipe that is
// read only after the run has ended: the run ends (the `progress` lines
// give way), and every other line is there, in order.
TEST_F(ProgressPipe, APipeNobodyReadsLosesOnlyProgressLines) {
    extractRun.entryCount = 400;
    extractRun.uncompressedTotal = 123456789;
    std::vector<std::string> kept = {"start 400 123456789"};
    alarm(60);  // a write that waits for this reader would wait for ever
    DWORD now = 1000;
    RecordStart();
    int percentCalls = 0;
    for (int entry = 0; entry < 400; ++entry) {
        std::string name = "folder\\entry " + std::to_string(entry);
        if (entry % 7 == 3) {
            RecordSkip(name.c_str(), SKIP_EXISTS);
            kept.push_back("skip folder/entry " + std::to_string(entry) + " exists");
            continue;
        }
        RecordFile(name.c_str(), false);
        kept.push_back("file folder/entry " + std::to_string(entry));
        for (short p = 1; p <= 100; p += 3, now += 100, ++percentCalls) {
            extractRun.filePercent = p;
            extractRun.totalPercent = (short)(entry / 4);
            RecordPercent(now);
        }
    }
    RecordDone(10);
    kept.push_back("done 10");
    alarm(0);
    EXPECT_FALSE(extractRun.progress.broken);

    std::string all = ReadAll();
    std::vector<std::string> others;
    int percentLines = 0;
    std::size_t at = 0;
    while (at < all.size()) {
        std::size_t end = all.find('\n', at);
        ASSERT_NE(end, std::string::npos) << "a line without its end";
        std::string line = all.substr(at, end - at);
        at = end + 1;
        if (line.rfind("progress ", 0) == 0) {
            int file = -1, total = -1;
            ASSERT_EQ(std::sscanf(line.c_str(), "progress %d %d", &file, &total), 2) << line;
            EXPECT_TRUE(file >= 1 && file <= 100 && total >= 0 && total <= 100) << line;
            ++percentLines;
        } else {
            others.push_back(line);
        }
    }
    EXPECT_EQ(others, kept);
    EXPECT_GT(percentLines, 100);            // the pipe took them while it had room
    EXPECT_LT(percentLines, percentCalls);   // and then they gave way
}

TEST_F(ProgressPipe, AReaderThatLeftEndsTheRecordsNotTheRun) {
    close(ends[0]);
    ends[0] = -1;
    // The default action of SIGPIPE ends a process: the records must not raise it.
    struct sigaction fallback = {}, before = {};
    fallback.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &fallback, &before);
    extractRun.entryCount = 1;
    RecordStart();
    RecordFile("a", false);
    EXPECT_TRUE(extractRun.progress.broken);
    extractRun.filePercent = 50;
    RecordPercent(100);
    RecordDone(0);
    sigaction(SIGPIPE, &before, nullptr);
    EXPECT_EQ(extractRun.progress.handle, (HANDLE)NULL);
}

TEST(ProgressRecords, HandlesThatAreNoneAreRefused) {
    ProgressRecords records{};
    EXPECT_FALSE(TakeProgressHandle(&records, NULL));
    EXPECT_FALSE(TakeProgressHandle(&records, INVALID_HANDLE_VALUE));
    EXPECT_FALSE(TakeProgressHandle(&records, (HANDLE)_get_osfhandle(1000)));
    EXPECT_EQ(records.handle, (HANDLE)NULL);
    // Nothing is written without a handle.
    EXPECT_FALSE(WriteProgressLine(&records, "done 0\n", 7, true));
}

}  // namespace
