// The builder through its command line: the bytes it lays out, the checks
// before writing, and what other archivers make of its output.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "format/sfx_layout.h"
#include "codec/crypt.h"
#include "format/resource_file.h"
#include "testing/hostile_archives.h"
#include "testing/tool_test_support.h"
#include "format/zip_rules.h"
#include "tools/command_line.h"
#include "tools/compressor.h"
#include "tools/sfx_builder.h"
#include "tools/zip_writer.h"

using namespace mksfxtest;

namespace {

// Runs the built tool as a separate program through the shell and reads the file it leaves behind.
// ReadResource splits that file into stub, header, command, check block and ZIP, and
// CentralRecords walks the ZIP's directory, so the expected numbers are counted from the bytes and
// not taken from the builder. A few tests call the writer, the name rules, the date conversion and
// the tail builder directly, where the command line gives no hold on the worker count or on huge
// sizes. The tool's path is fixed at compile time.
const std::string kMksfx = MKSFX_PATH;

// Appends numbered lines until there are at least n bytes and then cuts to exactly n, so the last
// line may stop in the middle. The same n gives the same text, and the repeated words make it
// shrink well under Deflate. For n = 0 the loop does not run and the result is empty.
std::string TextBytes(std::size_t n) {
    std::string s;
    for (int i = 0; s.size() < n; ++i) s += "line " + std::to_string(i) + " of some text that repeats\n";
    s.resize(n);
    return s;
}

// Little-endian, as ZIP fields are: bytes 34 12 give 0x1234. The casts to unsigned char matter,
// since a plain char of 0xFF may be negative and its sign bits would then fill the upper byte.
// There is no bounds check, so at + 1 must lie inside s.
std::uint16_t Get16(const std::string& s, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8));
}

// A folder with text, binary, empty files, an empty and a nested folder.
void MakeTree(const std::string& root) {
    // mkdir makes one level only, so parents come before children. As a source this tree gives
    // seven entries, because the root itself is not one: a.txt, empty/, empty.txt, sub/,
    // sub/b.bin, sub/deep/ and sub/deep/c.txt. Tests below count on seven, plus whatever file they
    // add themselves.
    mkdir(root.c_str(), 0755);
    mkdir((root + "/sub").c_str(), 0755);
    mkdir((root + "/sub/deep").c_str(), 0755);
    mkdir((root + "/empty").c_str(), 0755);
    WriteFile(root + "/a.txt", TextBytes(5000));
    WriteFile(root + "/sub/b.bin", RandomBytes(70000, 1));
    WriteFile(root + "/sub/deep/c.txt", TextBytes(1500000));
    WriteFile(root + "/empty.txt", "");
}

// One built file taken apart. stubPart is all that lies in front of the archive's resource, so it
// also takes in a licence resource when there is one. bytes is the whole resource: header,
// command, the check block if there is a password, then zip. check is filled only when
// OPT_PASSWORD is set; when an object is used a second time it keeps the earlier block.
struct Resource {
    std::string file, stubPart, bytes, zip;
    SfxHeader header{};
    std::string command;
    PasswordCheckBlock check{};
    std::uint64_t offset = 0, after = 0;  // resource position; bytes after it
};

// Finds the archive through the resource directory and then steps through its parts. Returns false
// when the directory cannot be read or does not name the archive; only file has been set by then,
// and the other fields keep their earlier values.
bool ReadResource(const std::string& path, Resource* r) {
    r->file = ReadFile(path);
    ResourceDirectory dir;
    const auto* image = reinterpret_cast<const unsigned char*>(r->file.data());
    if (!ReadResourceDirectoryFromImage(image, r->file.size(), &dir)) return false;
    const ResourceEntry* e = FindResourceEntry(dir, SFX_RESOURCE_TYPE, SFX_RESOURCE_NAME);
    if (!e) return false;
    r->offset = e->offset;
    r->stubPart = r->file.substr(0, e->offset);
    r->bytes = r->file.substr(e->offset, e->size);
    r->after = r->file.size() - e->offset - e->size;
    ReadSfxHeader(reinterpret_cast<const std::uint8_t*>(r->bytes.data()), &r->header);
    // The position is added up from the sizes of the parts and not taken from the header's
    // zipDataOffset. That leaves the header's own number free to be compared with where the ZIP
    // was really found.
    std::size_t pos = SFX_HEADER_SIZE;
    r->command = r->bytes.substr(pos, r->header.commandLength);
    pos += r->header.commandLength;
    // The check block takes up room only when the option bit is set. Skipping it without the bit
    // would cut PASSWORD_CHECK_SIZE bytes off the front of the ZIP.
    if (r->header.options & OPT_PASSWORD) {
        ReadPasswordCheckBlock(reinterpret_cast<const std::uint8_t*>(r->bytes.data() + pos), &r->check);
        pos += PASSWORD_CHECK_SIZE;
    }
    r->zip = r->bytes.substr(pos);
    return true;
}

// A central directory record with its name, which follows the fixed header in the file and is not
// part of it.
struct Central {
    CentralFileHeader h;
    std::string name;
};

// Walks the directory by the end record's count without checking signatures or bounds, so the
// caller needs an end record that fits this ZIP. Records come out in the order of the directory,
// which is what lets tests address entries by index.
std::vector<Central> CentralRecords(const std::string& zip, const EndOfCentralDirRecord& end) {
    std::vector<Central> out;
    // centralOffset counts from the start of the ZIP, so zip has to be the bare archive without
    // the stub in front of it.
    std::size_t pos = end.centralOffset;
    for (unsigned i = 0; i < end.totalEntries; ++i) {
        Central c;
        ReadCentralHeader(reinterpret_cast<const std::uint8_t*>(zip.data() + pos), &c.h);
        c.name = zip.substr(pos + CENTRAL_HEADER_SIZE, c.h.nameLength);
        // A record is as long as its fixed header plus three fields of varying length. Leaving out
        // the extra field or the comment would make the next read start inside this record.
        pos += CENTRAL_HEADER_SIZE + c.h.nameLength + c.h.extraLength + c.h.commentLength;
        out.push_back(c);
    }
    return out;
}

// The arguments go into a shell command as they stand, so callers quote their paths with Q. Tests
// that look at the ordinary output of --list or --version put the command together themselves,
// without -q.
std::string Mksfx(const std::string& args) { return Q(kMksfx) + " -q " + args; }

}  // namespace

// One build with many options at once, so that the command, the check block and the ZIP stand
// behind each other in a single resource and a wrong length in one of them shifts the next.
TEST(MksfxLayout, HeaderCommandCheckBlockAndZipAreWhereTheReaderTakesThem) {
    TempFolder t;
    MakeTree(t / "src");
    WriteFile(t / "src/setup.sh", "#!/bin/sh\n");  // the program --run-in-target starts
    // The first literal ends after \x7f because a hex escape takes in as many hex digits as
    // follow, and the E of ELF is one. The random tail gives the stub bytes of many values, which
    // must come through unchanged in stubPart.
    std::string stub =
        "\x7f"
        "ELF pretend stub " +
        RandomBytes(300, 2);
    WriteFile(t / "stub", stub);
    // The file ends in a newline that is not part of the password: the check further down sets up
    // the keys with the six bytes of s3cret alone.
    WriteFile(t / "pw", "s3cret\n");
    Result r = Sh(Mksfx("--stub " + Q(t / "stub") +
                        " --confirm --ask-dir --overwrite never --run 'setup.sh -x'"
                        " --run-in-target --announce --zipcrypto --password-file " +
                        Q(t / "pw") + " --description 'The demo' -o " + Q(t / "out") + " " + Q(t / "src")));
    ASSERT_EQ(r.status, 0) << r.output;
    // The notice about the traditional cipher has to come out although Mksfx passes -q.
    EXPECT_NE(r.output.find("only keeps out casual readers"), std::string::npos) << r.output;

    Resource res;
    ASSERT_TRUE(ReadResource(t / "out", &res));
    EXPECT_EQ(res.stubPart, stub);
    EXPECT_EQ(std::memcmp(res.header.signature, "MHSE", 4), 0);
    // Compared as a whole and not bit by bit, so a bit that was not asked for fails as well.
    // --run-in-target appears here as OPT_PREFIX_COMMAND, and the overwrite policy is a small
    // number shifted into place, not a flag of its own.
    EXPECT_EQ(res.header.options, OPT_ASK_TARGET_DIR | OPT_PASSWORD | (OVERWRITE_NEVER << OVERWRITE_SHIFT) |
                                      OPT_ANNOUNCE | OPT_CONFIRM | OPT_PREFIX_COMMAND);
    // "setup.sh -x" has 8 + 1 + 2 = 11 bytes. No terminator is stored, which is why the ZIP's
    // offset below adds exactly 11.
    EXPECT_EQ(res.header.commandLength, 11);
    EXPECT_EQ(res.command, "setup.sh -x");
    EXPECT_EQ(res.header.zipDataOffset, SFX_HEADER_SIZE + 11 + PASSWORD_CHECK_SIZE);
    EXPECT_EQ(res.zip.substr(0, 4), std::string("PK\3\4", 4));
    // The ZIP runs exactly to the end of the resource; only the resource
    // directory and trailer follow, which other archivers skip.
    EXPECT_EQ(res.header.zipDataLength, res.zip.size());
    // Counted from the start of the ZIP. The end record is followed by its comment, which carries
    // the description: "The demo" has 8 bytes, so the record starts END_RECORD_SIZE + 8 before the
    // end.
    EXPECT_EQ(res.header.endRecordOffset, res.zip.size() - END_RECORD_SIZE - 8);
    EXPECT_LE(res.after, 128u);

    EndOfCentralDirRecord end;
    ReadEndRecord(reinterpret_cast<const std::uint8_t*>(res.zip.data() + res.header.endRecordOffset), &end);
    ASSERT_TRUE(EndSignatureValid(end));
    EXPECT_EQ(res.zip.substr(res.header.endRecordOffset + END_RECORD_SIZE), "The demo");
    std::vector<Central> entries = CentralRecords(res.zip, end);
    // Seven entries from MakeTree and setup.sh. They are sorted by name, which puts empty/ at 1,
    // empty.txt at 2, setup.sh at 3 and the contents of sub behind them.
    ASSERT_EQ(entries.size(), 8u);
    EXPECT_EQ(entries[0].name, "a.txt");
    EXPECT_EQ(entries[1].name, "empty/");
    EXPECT_EQ(entries[3].name, "setup.sh");
    EXPECT_EQ(entries[7].name, "sub/deep/c.txt");

    std::uint64_t total = 0;
    const Central* firstEncrypted = nullptr;
    for (const Central& c : entries) {
        bool dir = c.name.back() == '/';
        // The upper byte of versionMadeBy names the host system, and 3 is Unix. Only with it do
        // readers take the upper 16 bits of the external attributes as a Unix mode; the bit 0x10
        // below marks a folder for readers that go by DOS attributes.
        EXPECT_EQ(c.h.versionMadeBy >> 8, 3) << c.name;
        EXPECT_EQ((c.h.externalAttributes >> 16) & S_IFMT, dir ? S_IFDIR : S_IFREG) << c.name;
        EXPECT_EQ(c.h.externalAttributes & 0x10, dir ? 0x10u : 0u) << c.name;
        // Bit 0 of the flags says that the entry is encrypted. A folder has no data, so it stays
        // clear there even when a password was given.
        EXPECT_EQ(c.h.flags & 1, dir ? 0 : 1) << c.name;
        if (!dir && !firstEncrypted) firstEncrypted = &c;
        // The traditional cipher puts 12 bytes in front of an entry's data. The header's total
        // leaves them out: data of 100 bytes stands as 112 in the directory and counts as 100, and
        // an encrypted empty file counts as 0.
        total += c.h.compressedSize - ((c.h.flags & 1) ? 12 : 0);
    }
    EXPECT_EQ(res.header.totalCompressed, total);

    // The check block is a header of its own, not the first encrypted
    // entry's (whose check would then be the same one); the password opens it.
    ASSERT_NE(firstEncrypted, nullptr);
    // The data starts behind the local header, its name and its extra field, whose lengths are at
    // offsets 26 and 28 of that header. They are read there and not from the central record, since
    // the two may carry extra fields of different length.
    std::size_t data = firstEncrypted->h.localHeaderOffset + LOCAL_HEADER_SIZE +
                       Get16(res.zip, firstEncrypted->h.localHeaderOffset + 26) +
                       Get16(res.zip, firstEncrypted->h.localHeaderOffset + 28);
    EXPECT_NE(std::memcmp(res.check.header, res.zip.data() + data, 12), 0);
    // CryptDecrypt works in place, so it gets a copy and the block as read stays whole. The keys
    // are state kept between the calls and move on with each byte, so CryptInitKeys has to come
    // right before. The last of the 12 decrypted bytes must equal the stored check byte.
    std::uint8_t copy[12];
    std::memcpy(copy, res.check.header, 12);
    CryptInitKeys(6, reinterpret_cast<const std::uint8_t*>("s3cret"));
    CryptDecrypt(12, copy);
    EXPECT_EQ(copy[11], res.check.checkByte);

    struct stat st;
    ASSERT_EQ(stat((t / "out").c_str(), &st), 0);
    // The output is meant to be started, so its owner must be able to execute it without a chmod.
    EXPECT_TRUE(st.st_mode & S_IXUSR);
}

// The policy is a two-bit number that starts at bit 2: 1, 2 and 3 become 0x04, 0x08 and 0x0C. The
// values are written out here and not built from the constants, so a change to those constants
// fails this test. Each round builds over the file of the round before.
TEST(MksfxLayout, OverwritePolicyBitsAndZipRightAfterABareHeader) {
    const struct {
        const char* mode;
        std::uint16_t bits;
    } cases[] = {{"ask", 0x00}, {"replace", 0x04}, {"never", 0x08}, {"in-place", 0x0C}};
    TempFolder t;
    WriteFile(t / "stub", "stub");
    WriteFile(t / "one.txt", "one");
    for (const auto& c : cases) {
        Result r = Sh(Mksfx("--stub " + Q(t / "stub") + " --overwrite " + c.mode + " -o " + Q(t / "out") + " " +
                            Q(t / "one.txt")));
        ASSERT_EQ(r.status, 0) << r.output;
        Resource res;
        ASSERT_TRUE(ReadResource(t / "out", &res)) << c.mode;
        // With no other option given, the whole word must equal the policy bits; "ask" therefore
        // leaves it at zero.
        EXPECT_EQ(res.header.options, c.bits) << c.mode;
        EXPECT_EQ(res.header.commandLength, 0);
        EXPECT_EQ(res.header.zipDataOffset, SFX_HEADER_SIZE);
        EXPECT_EQ(res.bytes.substr(SFX_HEADER_SIZE, 4), std::string("PK\3\4", 4));
    }
}

// The builder picks the method entry by entry: what Deflate does not make smaller is kept as it
// is. The second half looks at the total in the header when there is no data at all.
TEST(MksfxLayout, StoresWhereDeflateDoesNotShrinkAndNeverCountsZero) {
    TempFolder t;
    WriteFile(t / "stub", "stub");
    mkdir((t / "src").c_str(), 0755);
    WriteFile(t / "src/noise.bin", RandomBytes(3u << 20, 3));  // several pieces
    WriteFile(t / "src/small.bin", RandomBytes(100, 4));
    WriteFile(t / "src/text.txt", TextBytes(3u << 20));
    Result r = Sh(Mksfx("--stub " + Q(t / "stub") + " -o " + Q(t / "out") + " " + Q(t / "src")));
    ASSERT_EQ(r.status, 0) << r.output;
    Resource res;
    ASSERT_TRUE(ReadResource(t / "out", &res));
    EndOfCentralDirRecord end;
    ReadEndRecord(reinterpret_cast<const std::uint8_t*>(res.zip.data() + res.header.endRecordOffset), &end);
    std::vector<Central> e = CentralRecords(res.zip, end);
    // The order is by name: noise.bin, small.bin, text.txt.
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].h.method, 0);
    // A stored entry takes exactly its own size, here 3 MiB, even though the file is handled in
    // several pieces. A piece kept in Deflate form would change this number.
    EXPECT_EQ(e[0].h.compressedSize, 3u << 20);
    EXPECT_EQ(e[1].h.method, 0);
    EXPECT_EQ(e[2].h.method, 8);
    EXPECT_LT(e[2].h.compressedSize, 1u << 20);
    Result test = Sh("unzip -tqq " + Q(t / "out"));
    EXPECT_LE(test.status, 1) << test.output;  // 1: the stub before the ZIP is a warning
    // Exit status 1 is let through for the bytes in front of the ZIP, so the output has to be
    // searched for real errors separately.
    EXPECT_EQ(test.output.find("error"), std::string::npos) << test.output;

    // Only empty files: the percentage's divisor is still not zero.
    WriteFile(t / "nothing.txt", "");
    r = Sh(Mksfx("--stub " + Q(t / "stub") + " -o " + Q(t / "out0") + " " + Q(t / "nothing.txt")));
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(ReadResource(t / "out0", &res));
    // An empty file adds 0 bytes, yet the header must say 1.
    EXPECT_EQ(res.header.totalCompressed, 1u);
}

// --- Checks before writing --------------------------------------------------

namespace {

// One row of the table of refused inputs. make prepares files in a fresh folder and returns shell
// words that are already quoted; they may begin with further options. message is a piece of the
// expected line, not the whole of it.
struct BadInput {
    const char* label;
    std::function<std::string(const TempFolder&)> make;  // gives the arguments after the options
    const char* message;
};

// Runs body with z as a ZIP open for writing and returns the path already quoted for the shell.
// The quoted form of the path also serves as the string literal in the script. body stands at the
// top level of the script, so it must not be indented. The script's exit status is not looked at
// here; if it fails, the test that uses the ZIP does.
std::string PythonZip(const TempFolder& t, const std::string& name, const std::string& body) {
    std::string script = "import zipfile\nz = zipfile.ZipFile(" + Q(t / name) + ", 'w')\n" + body + "\nz.close()\n";
    WriteFile(t / "make.py", script);
    Sh("python3 " + Q(t / "make.py"));
    return Q(t / name);
}

}  // namespace

// The help's limits are the extractor's, as the builder's messages give them.
TEST(MksfxChecks, HelpStatesTheLimitsTheBuilderChecks) {
    // The expected number is formatted from the same constants that are named as limits, so
    // changing one without the help text fails here.
    const std::string help = kMksfxHelp;
    const std::pair<const char*, std::size_t> limits[] = {{"--description TEXT", kMaxDescription},
                                                          {"--run CMD", kMaxCommand}};
    for (const auto& [option, limit] : limits) {
        std::size_t at = help.find(option);
        ASSERT_NE(at, std::string::npos) << option;
        // Only the line that holds the option is searched, so a limit stated for another option
        // cannot satisfy the test.
        std::string line = help.substr(at, help.find('\n', at) - at);
        EXPECT_NE(line.find("at most " + CountText(limit) + " bytes"), std::string::npos) << line;
    }
}

// The limits are probed just past their edge where that is easy: 2,048 bytes against 2,047 and 256
// against 255. The loop at the end runs each row in its own folder and asks the same of all of
// them: exit 2, one line beginning with the program's name, and an empty output folder.
TEST(MksfxChecks, EachBadInputGivesOneLineExitTwoAndNoOutputFile) {
    const BadInput cases[] = {
        {"zip64",
         [](const TempFolder& t) {
             // The file has three bytes; -fz forces the ZIP64 form. The refusal thus hangs on the
             // format and not on any size.
             WriteFile(t / "a", "abc");
             Sh("cd " + Q(t.path()) + " && zip -q -fz z64.zip a");
             return Q(t / "z64.zip");
         },
         "z64.zip: ZIP64 archives are not supported"},
        {"method",
         [](const TempFolder& t) {
             // zipfile numbers bzip2 as method 12, the number the message repeats.
             return PythonZip(t, "bz.zip", "z.writestr(zipfile.ZipInfo('b.txt'), b'x' * 500, zipfile.ZIP_BZIP2)");
         },
         "'b.txt': compression method 12 is not supported"},
        {"dotdot",
         [](const TempFolder& t) {
             // The harmless ok.txt comes first, so looking at the first entry alone would let this
             // archive through. The second name goes into a, back out, and then one level above
             // the target.
             return PythonZip(t, "up.zip",
                              "z.writestr('ok.txt', b'1')\nz.writestr(zipfile.ZipInfo('a/../../evil.txt'), b'x')");
         },
         "'a/../../evil.txt': name leaves the target directory"},
        {"backslash dotdot",
         [](const TempFolder& t) {
             // Four backslashes here are two in the Python source and one in the name, so the
             // entry is a\..\..\evil.txt. It is refused only if a backslash counts as a separator
             // just as a slash does.
             return PythonZip(t, "bs.zip", "z.writestr(zipfile.ZipInfo('a\\\\..\\\\..\\\\evil.txt'), b'x')");
         },
         "name leaves the target directory"},
        {"absolute",
         [](const TempFolder& t) { return PythonZip(t, "abs.zip", "z.writestr(zipfile.ZipInfo('/etc/evil'), b'x')"); },
         "'/etc/evil': name leaves the target directory (absolute path)"},
        {"drive",
         [](const TempFolder& t) { return PythonZip(t, "drv.zip", "z.writestr(zipfile.ZipInfo('C:evil.txt'), b'x')"); },
         "'C:evil.txt': name leaves the target directory (drive letter)"},
        {"archive comment",
         [](const TempFolder& t) {
             // A ZIP comment may be up to 65,535 bytes long, so this archive is well formed; it is
             // the limit of 2,047 that turns it away.
             return PythonZip(t, "ac.zip", "z.writestr('a.txt', b'1')\nz.comment = b'c' * 3000");
         },
         "archive comment longer than 2,047 bytes"},
        {"entry comment",
         [](const TempFolder& t) {
             return PythonZip(t, "ec.zip",
                              "i = zipfile.ZipInfo('c.txt')\ni.comment = b'c' * 2048\nz.writestr(i, b'1')");
         },
         "'c.txt': comment longer than 2,047 bytes"},
        {"description",
         [](const TempFolder& t) {
             WriteFile(t / "a.txt", "a");
             return "--description " + Q(std::string(2048, 'd')) + " " + Q(t / "a.txt");
         },
         "the description is 2048 bytes; at most 2,047 fit"},
        {"description file",
         [](const TempFolder& t) {
             WriteFile(t / "a.txt", "a");
             WriteFile(t / "d.txt", std::string(5000, 'd'));
             return "--description-file " + Q(t / "d.txt") + " " + Q(t / "a.txt");
         },
         "the description is 5000 bytes"},
        {"description holding an end record's signature",
         [](const TempFolder& t) {
             WriteFile(t / "a.txt", "a");
             // The description becomes the ZIP's comment, behind the end record. Readers look for
             // that record from the end of the file backwards and would meet these four bytes
             // before the real one.
             WriteFile(t / "d.txt", std::string("see PK\5\6 here", 13));
             return "--description-file " + Q(t / "d.txt") + " " + Q(t / "a.txt");
         },
         "the description holds the bytes of a ZIP end record's signature"},
        {"command",
         [](const TempFolder& t) {
             WriteFile(t / "a.txt", "a");
             return "--run " + Q(std::string(256, 'r')) + " " + Q(t / "a.txt");
         },
         "the command is 256 bytes; at most 255 fit"},
        // Bytes in front are adjusted for (the round-trip tests); bytes
        // between the central directory and the end record are not that.
        {"offsets",
         [](const TempFolder& t) {
             WriteFile(t / "a.txt", "abc");
             // An end record without a comment is 22 bytes long. The command splits the ZIP right
             // in front of it and puts three bytes in between, so the directory now ends three
             // bytes too early while all recorded offsets stay as they were.
             Sh("cd " + Q(t.path()) +
                " && zip -q plain.zip a.txt && (head -c -22 plain.zip; printf 'gap'; tail -c 22 plain.zip) > gap.zip");
             return Q(t / "gap.zip");
         },
         "the central directory does not end at the end record"},
        {"stored sizes",
         [](const TempFolder& t) {
             WriteFile(t / "a.txt", "abcdef");
             Sh("cd " + Q(t.path()) + " && zip -q -0 s.zip a.txt");
             std::string z = ReadFile(t / "s.zip");
             // The first central signature begins the only record, and its compressed size starts
             // at offset 20, lowest byte first. Both sizes were 6 because -0 stores the file, so
             // changing that one byte is enough to make them disagree.
             std::size_t c = z.find(std::string("PK\1\2", 4));
             z[c + 20] = 9;  // central compressed size 9, uncompressed 6
             WriteFile(t / "s.zip", z);
             return Q(t / "s.zip");
         },
         "'a.txt': stored entry whose sizes differ"},
        {"cut short",
         [](const TempFolder& t) {
             WriteFile(t / "a.txt", TextBytes(20000));
             Sh("cd " + Q(t.path()) + " && zip -q cut.zip a.txt");
             std::string z = ReadFile(t / "cut.zip");
             // Everything between byte 200 and the central directory is dropped. The directory
             // moves forward, but the end record still gives its old place, so offset and size no
             // longer lead to the end record.
             std::size_t c = z.find(std::string("PK\1\2", 4));
             WriteFile(t / "cut.zip", z.substr(0, 200) + z.substr(c));  // data cut, offsets kept
             return Q(t / "cut.zip");
         },
         "the central directory does not end at the end record"},
        {"long name",
         [](const TempFolder& t) {
             // The entry's name is 150 + 1 + 120 = 271 bytes, past the limit of 255, while each
             // part alone is short enough for common file systems. The source folder src is not
             // part of the name.
             std::string dir = t / "src/" + std::string(150, 'd');
             Sh("mkdir -p " + Q(dir));
             WriteFile(dir + "/" + std::string(120, 'f'), "x");
             return Q(t / "src");
         },
         "name longer than 255 bytes"},
        {"name not UTF-8",
         [](const TempFolder& t) {
             Sh("mkdir -p " + Q(t / "src"));
             // A lone E9 byte followed by a dot is not a valid UTF-8 sequence. Linux takes the
             // name all the same, since it treats file names as bytes.
             WriteFile(t / "src/caf\xE9.txt", "latin-1 name");
             return Q(t / "src");
         },
         "'caf\xC3\xA9.txt': name is not UTF-8"},  // shown as Windows-1252 in UTF-8, as every text
        {"long once decoded",
         [](const TempFolder& t) {
             // 100 shade characters of code page 437 are 300 bytes in UTF-8.
             return PythonZip(t, "cp.zip",
                              "class Cp437(zipfile.ZipInfo):\n"
                              "    def _encodeFilenameFlags(self): return self.filename.encode('cp437'), 0\n"
                              "z.writestr(Cp437('\\u2591' * 100), b'x')");
         },
         "name longer than 255 bytes"},
        {"same names",
         [](const TempFolder& t) {
             // A file given directly as a source goes in under its last name part alone, so two
             // different folders lead to the same entry.
             Sh("mkdir -p " + Q(t / "x") + " " + Q(t / "y"));
             WriteFile(t / "x/same.txt", "1");
             WriteFile(t / "y/same.txt", "2");
             return Q(t / "x/same.txt") + " " + Q(t / "y/same.txt");
         },
         "'same.txt': two sources have this name"},
        {"link loop",
         [](const TempFolder& t) {
             // The link stands in src/inner and points to its parent, which is src. Following it
             // would come back to inner/up without end.
             Sh("mkdir -p " + Q(t / "src/inner") + " && ln -s .. " + Q(t / "src/inner/up"));
             return Q(t / "src");
         },
         "'inner/up/': a symbolic link leads back into its own folder"},
        {"wrong password",
         [](const TempFolder& t) {
             WriteFile(t / "a.txt", "secret text");
             Sh("cd " + Q(t.path()) + " && zip -q -P right enc.zip a.txt");
             // One wrong password in 256 passes the entry's check byte (the
             // header is random): take one that unzip, too, calls incorrect.
             Sh("cd " + Q(t.path()) + " && for p in wrong1 wrong2 wrong3 wrong4; do "
                "unzip -t -P $p enc.zip 2>&1 | grep -q 'incorrect password' && { echo $p >pw; break; }; done");
             return "--password-file " + Q(t / "pw") + " " + Q(t / "enc.zip");
         },
         "'a.txt': the password does not open it"},
    };
    // A fresh folder per row keeps the files of one case out of the next. The output goes into a
    // folder of its own, away from the inputs.
    for (const BadInput& c : cases) {
        TempFolder t;
        WriteFile(t / "stub", "stub");
        Sh("mkdir " + Q(t / "out"));
        std::string args = c.make(t);
        Result r = Sh(Mksfx("--stub " + Q(t / "stub") + " -o " + Q(t / "out/built") + " " + args));
        EXPECT_EQ(r.status, 2) << c.label << ": " << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.label << ": " << r.output;
        // rfind with position 0 can only match at the very start, so this asks whether the output
        // begins with the prefix.
        EXPECT_EQ(r.output.rfind("mksfx: ", 0), 0u) << c.label << ": " << r.output;
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << c.label << ": " << r.output;
        // The whole folder is listed and not just the requested path, so a partly written file
        // under another name fails too.
        EXPECT_TRUE(Listing(t / "out").empty()) << c.label << ": something was left behind";
    }
}

// A link is replaced by what it points to. One without a target does not stop the build: it is
// named in the output and left out of the archive.
TEST(MksfxChecks, LinksAreFollowedAndDanglingOnesSkippedWithANote) {
    TempFolder t;
    WriteFile(t / "stub", "stub");
    Sh("mkdir " + Q(t / "src") + " && echo real > " + Q(t / "target.txt") + " && ln -s " + Q(t / "target.txt") + " " +
       Q(t / "src/link.txt") + " && ln -s " + Q(t / "missing") + " " + Q(t / "src/dangling"));
    Result r = Sh(Mksfx("--stub " + Q(t / "stub") + " -o " + Q(t / "out") + " " + Q(t / "src")));
    ASSERT_EQ(r.status, 0) << r.output;
    // The note has to appear even under -q, since the archive then lacks something that the folder
    // seemed to hold.
    EXPECT_NE(r.output.find("dangling': a symbolic link to nothing"), std::string::npos) << r.output;
    Result list = Sh(Q(kMksfx) + " --list " + Q(t / "out"));
    // echo writes "real" and a newline, 5 bytes. Those are the size of the target's contents, not
    // the length of the link's path, and so few bytes are stored.
    EXPECT_NE(list.output.find("         5  Stored            5"), std::string::npos) << list.output;
    EXPECT_NE(list.output.find("link.txt"), std::string::npos) << list.output;
    EXPECT_EQ(list.output.find("dangling"), std::string::npos) << list.output;
}

TEST(MksfxChecks, MoreThan65535EntriesAreRefused) {
    TempFolder t;
    WriteFile(t / "stub", "stub");
    // 65,535 files plus their folder: one entry too many.
    ASSERT_EQ(Sh("mkdir " + Q(t / "src") + " " + Q(t / "src/many") + " && cd " + Q(t / "src/many") +
                 " && seq -w 1 65535 | xargs touch")
                  .status,
              0);
    Sh("mkdir " + Q(t / "out"));
    Result r = Sh(Mksfx("--stub " + Q(t / "stub") + " -o " + Q(t / "out/built") + " " + Q(t / "src")));
    EXPECT_EQ(r.status, 2) << r.output;
    // The folder many/ is the first entry, and seq -w pads the numbers to five digits, so order by
    // name is order by number. File 65535 is therefore entry number 65,536, the first that no
    // longer fits.
    EXPECT_NE(r.output.find("'many/65535': more than 65,535 entries"), std::string::npos) << r.output;
    EXPECT_TRUE(Listing(t / "out").empty());
    // Without the folder entry it fits exactly, and reads back as a ZIP of 65,535 entries.
    r = Sh(Mksfx("--stub " + Q(t / "stub") + " -0 -o " + Q(t / "out/built") + " " + Q(t / "src/many")));
    EXPECT_EQ(r.status, 0) << r.output;
    ASSERT_EQ(Sh(Q(kMksfx) + " --extract-zip " + Q(t / "out/built") + " -o " + Q(t / "many.zip")).status, 0);
    // In the end record 65,535 is 0xFFFF, the same value that ZIP64 archives use to point to their
    // larger record. Reading the ZIP back as a source shows that this count alone is not taken for
    // ZIP64.
    Result carried = Sh(Mksfx("--stub " + Q(t / "stub") + " -o " + Q(t / "out/again") + " " + Q(t / "many.zip")));
    EXPECT_EQ(carried.status, 0) << carried.output;
    Result list = Sh(Q(kMksfx) + " --list " + Q(t / "out/again") + " | tail -1");
    EXPECT_NE(list.output.find("65535 entries"), std::string::npos) << list.output;
}

// NameRuleBroken returns the broken rule as text, or nothing when the name is allowed. Only a
// whole part equal to ".." counts, so "a/b/c..d" and "..a/b" pass while "a/.." does not. A leading
// "./" does not hide what follows it: "./c:x" is still refused for its drive letter.
TEST(MksfxChecks, NameRules) {
    const struct {
        const char* name;
        bool ok;
    } cases[] = {
        {"a.txt", true},   {"dir/", true},       {"a/b/c..d", true},  {"..a/b", true},  {"..", false},
        {"../x", false},   {"a/../../x", false}, {"a\\..\\x", false}, {"a/..", false},  {"/etc/passwd", false},
        {"\\x", false},    {"c:x", false},       {"Z:/x", false},     {"", false},      {"a*b", false},
        {"dir/a?", false}, {"./x", true},        {".//x", true},      {"./c:x", false},
    };
    for (const auto& c : cases) EXPECT_EQ(NameRuleBroken(c.name).empty(), c.ok) << c.name;
    // The limit is inclusive: 255 bytes pass and 256 do not.
    EXPECT_TRUE(NameRuleBroken(std::string(255, 'n')).empty());
    EXPECT_FALSE(NameRuleBroken(std::string(256, 'n')).empty());
    // The length is given because a plain literal would end at the zero byte, and the function
    // would then see only "a".
    EXPECT_FALSE(NameRuleBroken(std::string("a\0b", 3)).empty());
}

// A Windows program (--windows, or any Windows stub) carries only names
// Windows can hold: every other one is named on the one line of refusal.
// A Linux program keeps them.
TEST(MksfxChecks, AWindowsProgramRefusesEachNameWindowsCannotHold) {
    TempFolder t;
    WriteFile(t / "linux-stub", "stub");
    // MZ are the first two bytes of a Windows program. The two stubs differ in this and in their
    // file names, and only this one may bring the Windows name rules into play.
    WriteFile(t / "windows-stub.exe", "MZ stub");
    // These folders carry forbidden names themselves: AUX is a device name, and dir. ends in a
    // dot. Everything has to exist before WriteFile puts files at names below src.
    Sh("mkdir -p " + Q(t / "src/sub/AUX") + " " + Q(t / "src/dir.") + " " + Q(t / "out"));
    WriteFile(t / "src/fine.txt", "fine");
    const std::vector<std::string> names = sfxtest::WindowsOnlyNames();
    for (const std::string& name : names) WriteFile(t / ("src/" + name), name);
    // ok.txt is a name Windows can hold. It stands among the others to show that the refusal names
    // only the ones at fault.
    std::string zip = PythonZip(t, "names.zip", "for n in ['NUL', 'f.txt:stream', 'trail.txt.', 'ok.txt']: z.writestr(n, n)");
    // The rules must hold on both ways in: names read from a folder and names carried over from an
    // existing ZIP.
    for (const std::string& source : {Q(t / "src"), zip}) {
        SCOPED_TRACE(source);
        Result r = Sh(Mksfx("--stub " + Q(t / "windows-stub.exe") + " -o " + Q(t / "out/setup.exe") + " " + source));
        EXPECT_EQ(r.status, 2) << r.output;
        EXPECT_EQ(r.output.rfind("mksfx: ", 0), 0u) << r.output;
        EXPECT_NE(r.output.find("names Windows cannot hold: "), std::string::npos) << r.output;
        // However many names are refused, they share one line.
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
        EXPECT_TRUE(Listing(t / "out").empty());
        const std::vector<std::string> named =
            source == zip ? std::vector<std::string>{"NUL", "f.txt:stream", "trail.txt."} : names;
        // The colon and blank after the quoted name mean that each name is followed by its reason
        // and is not merely listed.
        for (const std::string& name : named) EXPECT_NE(r.output.find(Quoted(name) + ": "), std::string::npos) << name;
        EXPECT_EQ(r.output.find("ok.txt"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("fine.txt"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("'NUL': a Windows device name"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("'trail.txt.': a name ending in a dot or a space"), std::string::npos) << r.output;
        // The same names in a program for Linux.
        Result linux = Sh(Mksfx("--stub " + Q(t / "linux-stub") + " -o " + Q(t / "out/setup") + " " + source));
        EXPECT_EQ(linux.status, 0) << linux.output;
        // The next round expects the folder to be empty after its refused build, so this round's
        // program has to go.
        Sh("rm -f " + Q(t / "out/setup"));
    }
}

// Names that differ only in case are one name on Windows: a Windows
// program refuses the later one, a Linux program carries both. An exact
// duplicate is refused for either, and so is it by --test.
TEST(MksfxChecks, NamesThatMeetAreRefused) {
    TempFolder t;
    WriteFile(t / "linux-stub", "stub");
    WriteFile(t / "windows-stub.exe", "MZ stub");
    Sh("mkdir -p " + Q(t / "src") + " " + Q(t / "out"));
    // The two names differ only in case, so this needs a temporary folder on a file system that
    // tells them apart.
    WriteFile(t / "src/Readme.txt", "upper");
    WriteFile(t / "src/readme.txt", "lower");
    std::string cased = PythonZip(t, "cased.zip", "z.writestr('A.TXT', 'a'); z.writestr('a.txt', 'b')");
    for (const std::string& source : {Q(t / "src"), cased}) {
        SCOPED_TRACE(source);
        Result windows = Sh(Mksfx("--stub " + Q(t / "windows-stub.exe") + " -o " + Q(t / "out/setup.exe") + " " + source));
        EXPECT_EQ(windows.status, 2) << windows.output;
        EXPECT_NE(windows.output.find("an earlier entry has the same name (on Windows"), std::string::npos)
            << windows.output;
        EXPECT_TRUE(Listing(t / "out").empty());
        Result linux = Sh(Mksfx("--stub " + Q(t / "linux-stub") + " -o " + Q(t / "out/setup") + " " + source));
        EXPECT_EQ(linux.status, 0) << linux.output;
        Sh("rm -f " + Q(t / "out/setup"));
    }
    // zipfile writes a second entry of the same name but warns about it; the filter keeps that
    // warning quiet.
    std::string twice = PythonZip(t, "twice.zip",
                                  "import warnings; warnings.simplefilter('ignore'); "
                                  "z.writestr('same.txt', 'a'); z.writestr('same.txt', 'b')");
    Result linux = Sh(Mksfx("--stub " + Q(t / "linux-stub") + " -o " + Q(t / "out/setup") + " " + twice));
    EXPECT_EQ(linux.status, 2) << linux.output;
    EXPECT_NE(linux.output.find("'same.txt': an earlier entry has the same name"), std::string::npos) << linux.output;
    // --test gets the plain ZIP itself, not a program, so the rule on duplicates has to hold in
    // the reader as well as in the builder.
    Result test = Sh(Mksfx("--test " + twice));
    EXPECT_EQ(test.status, 2) << test.output;
    EXPECT_NE(test.output.find("an earlier entry has the same name"), std::string::npos) << test.output;
}

TEST(MksfxWriter, DosDateAndTime) {
    // DOS times are local times, so the zone is fixed to get the same numbers on any machine, and
    // tzset makes the C library take up the change. The setting stays in place for the rest of the
    // process.
    setenv("TZ", "UTC", 1);
    tzset();
    std::uint16_t date, time;
    DosDateTime(1700000000, &date, &time);  // 2023-11-14 22:13:20
    // The year from 1980 is shifted by 9, the month by 5: 43 * 512 + 11 * 32 + 14 = 22382. The
    // time has the hour shifted by 11, the minute by 5 and half the seconds, so 22:13:20 ends in
    // 10.
    EXPECT_EQ(date, ((2023 - 1980) << 9) | (11 << 5) | 14);
    EXPECT_EQ(time, (22 << 11) | (13 << 5) | 10);
    DosDateTime(1700000001, &date, &time);  // odd seconds: two-second resolution
    EXPECT_EQ(time, (22 << 11) | (13 << 5) | 10);
    DosDateTime(0, &date, &time);  // before 1980: the first DOS day
    EXPECT_EQ(date, (1 << 5) | 1);
    EXPECT_EQ(time, 0);
}

// The same tree gives the same bytes with one worker or many: files whole
// and in pieces (one past the whole-file limit), text, noise and empty.
TEST(MksfxWriter, SameInputSameBytesWhateverTheWorkers) {
    // Calls the writer inside the test process, where the number of threads can be set directly.
    // Workers may finish in any order, and the bytes must not show it.
    TempFolder t;
    MakeTree(t / "src");
    std::string big = TextBytes(kWholeFileLimit + 70000);
    // Puts 4,096 bytes of noise into the text about once in a million bytes, so that one file
    // holds data that shrinks and data that does not. The loop's condition keeps each replacement
    // inside the string, and the length stays the same.
    for (std::size_t at = 0; at + 4096 < big.size(); at += 1000003) big.replace(at, 4096, RandomBytes(4096, 7));
    WriteFile(t / "src/big.txt", big);
    std::vector<ZipInput> inputs;
    std::vector<std::string> warnings;
    std::string error;
    // Both builds use this one list, so a difference between the outputs can only come from the
    // writing.
    ASSERT_TRUE(CollectInputs({t / "src"}, &inputs, &warnings, &error)) << error;
    std::string made[2];
    unsigned workers[2] = {1, 7};
    for (int i = 0; i < 2; ++i) {
        std::string path = t / ("out" + std::to_string(i) + ".zip");
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        OutFile out(fd);
        ZipSettings settings;
        settings.threads = workers[i];
        ZipSummary summary;
        // Flush is part of success: the file is read back by its path further down, and bytes
        // still held in the OutFile would be missing there. It is skipped when WriteZip has
        // already failed.
        bool written = WriteZip(&out, inputs, settings, &summary, &error) && out.Flush();
        // Closed before the assertion, which leaves the function on failure and would otherwise
        // keep the descriptor open.
        close(fd);
        ASSERT_TRUE(written) << error;
        made[i] = ReadFile(path);
    }
    // Compares with == inside EXPECT_TRUE, so a mismatch is reported as false and does not print
    // both archives.
    EXPECT_TRUE(made[0] == made[1]);
    Result test = Sh("unzip -t " + Q(t / "out0.zip"));
    EXPECT_EQ(test.status, 0) << test.output;
    Result list = Sh("unzip -v " + Q(t / "out0.zip") + " big.txt");
    EXPECT_NE(list.output.find("Defl:"), std::string::npos) << list.output;
}

// --- Other archivers read what mksfx writes ------------------------------------

TEST(MksfxReadability, UnzipSevenZipBsdtarAndPythonReadTheBuiltFile) {
    // Builds the same tree three ways and gives the program itself, with its stub in front, to
    // four other readers.
    TempFolder t;
    MakeTree(t / "src");
    WriteFile(t / "src/sp ace \xC3\xBC.txt", "utf-8 name");
    // A real executable serves as the stub, because a reader may look at the start of the file and
    // treat it as a program before it searches for a ZIP.
    ASSERT_EQ(Sh("cp /bin/true " + Q(t / "stub")).status, 0);
    WriteFile(t / "pw", "pass word\n");
    // Plain, the traditional cipher, AES-256 (which unzip and Python's
    // zipfile list but cannot decrypt).
    enum Kind { kPlain, kZipCrypto, kAes };
    for (Kind kind : {kPlain, kZipCrypto, kAes}) {
        bool encrypted = kind != kPlain;
        std::string pw = encrypted ? " --password-file " + Q(t / "pw") : "";
        // A password alone selects AES-256; the traditional cipher has to be asked for.
        if (kind == kZipCrypto) pw += " --zipcrypto";
        std::string out = t / (kind == kPlain ? "plain" : kind == kZipCrypto ? "enc" : "aes");
        ASSERT_EQ(Sh(Mksfx("--stub " + Q(t / "stub") + pw + " -o " + Q(out) + " " + Q(t / "src"))).status, 0);
        std::string p = encrypted ? " -P 'pass word'" : "";
        Result list = Sh("unzip -l " + Q(out));
        // unzip exits with 1 for a warning, which it gives for the bytes in front of the ZIP.
        EXPECT_LE(list.status, 1) << list.output;
        EXPECT_NE(list.output.find("sub/deep/c.txt"), std::string::npos) << list.output;
        if (kind != kAes) {
            Result test = Sh("unzip" + p + " -t " + Q(out));
            EXPECT_LE(test.status, 1) << test.output;
            EXPECT_NE(test.output.find("No errors detected"), std::string::npos) << test.output;
        }
        // The password is passed for the plain file as well, where nothing asks for it.
        Result seven = Sh("7z t -p'pass word' " + Q(out));
        EXPECT_EQ(seven.status, 0) << seven.output;
        EXPECT_NE(seven.output.find("Everything is Ok"), std::string::npos) << seven.output;
        Result tar = Sh("bsdtar -tf " + Q(out));
        EXPECT_EQ(tar.status, 0) << tar.output;
        EXPECT_NE(tar.output.find("sp ace \xC3\xBC.txt"), std::string::npos) << tar.output;
        // testzip reads all entries and returns None when no checksum fails. For AES the script
        // prints None itself and only counts the names, so one expected line serves all three
        // kinds: seven entries from MakeTree and the file with the blank in its name.
        Result py = Sh(std::string("python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); z.setpassword(b'pass "
                                   "word');") +
                       (kind == kAes ? " print(None, len(z.namelist()))\" " : " print(z.testzip(), len(z.namelist()))\" ") +
                       Q(out));
        EXPECT_EQ(py.status, 0) << py.output;
        EXPECT_EQ(py.output, "None 8\n");
    }
}

// --- Looking into an archive -----------------------------------------------------

TEST(MksfxInspect, ListTestAndExtractZip) {
    TempFolder t;
    MakeTree(t / "src");
    WriteFile(t / "stub", "stub");
    WriteFile(t / "pw", "pw\n");
    WriteFile(t / "bad", "nope\n");
    // go.sh is not in the tree. That is allowed here because, without --run-in-target, the command
    // is not matched against the entries.
    ASSERT_EQ(
        Sh(Mksfx("--stub " + Q(t / "stub") + " --ask-dir --run go.sh -o " + Q(t / "out") + " " + Q(t / "src"))).status,
        0);
    Result list = Sh(Q(kMksfx) + " --list " + Q(t / "out"));
    EXPECT_EQ(list.status, 0) << list.output;
    for (const char* s :
         {"Options: ask-dir overwrite=ask", "Command: go.sh", "Deflate", "sub/deep/c.txt", "1500000", "7 entries"})
        EXPECT_NE(list.output.find(s), std::string::npos) << s << "\n" << list.output;
    Result test = Sh(Q(kMksfx) + " --test " + Q(t / "out"));
    EXPECT_EQ(test.status, 0) << test.output;
    EXPECT_NE(test.output.find("No errors detected"), std::string::npos) << test.output;

    // The carried ZIP comes back out as a ZIP the archivers accept.
    ASSERT_EQ(Sh(Q(kMksfx) + " --extract-zip " + Q(t / "out") + " -o " + Q(t / "back.zip")).status, 0);
    // The status must be exactly 0 now: the extracted ZIP has no stub in front and so gives no
    // cause for a warning.
    EXPECT_EQ(Sh("unzip -tqq " + Q(t / "back.zip")).status, 0);
    EXPECT_EQ(Sh("7z t " + Q(t / "back.zip")).status, 0);
    Result tar = Sh("bsdtar -tf " + Q(t / "back.zip"));
    EXPECT_EQ(tar.status, 0);
    EXPECT_NE(tar.output.find("sub/b.bin"), std::string::npos);
    Result plain = Sh(Q(kMksfx) + " --list " + Q(t / "back.zip"));
    EXPECT_EQ(plain.status, 0) << plain.output;
    EXPECT_NE(plain.output.find("Plain ZIP archive"), std::string::npos);

    // One damaged byte inside the Deflate data of the large entry: --test names it.
    Resource res;
    ASSERT_TRUE(ReadResource(t / "out", &res));
    std::string file = res.file;
    // The first place where the name occurs is the local header, which stands directly in front of
    // the entry's data; the central directory comes later in the file.
    std::size_t entry = file.find("sub/deep/c.txt");
    ASSERT_NE(entry, std::string::npos);
    // The name is 14 bytes long, so this lands about 5,000 bytes into the compressed data, well
    // behind the headers. XOR with a value other than zero is sure to change the byte, whatever it
    // was.
    file[entry + 14 + 5000] ^= 0x55;
    WriteFile(t / "damaged", file);
    Result damaged = Sh(Q(kMksfx) + " --test " + Q(t / "damaged"));
    EXPECT_EQ(damaged.status, 2) << damaged.output;
    EXPECT_NE(damaged.output.find("testing: sub/deep/c.txt  "), std::string::npos) << damaged.output;

    // Encrypted: the password is needed, the wrong one fails, the right one passes.
    ASSERT_EQ(Sh(Mksfx("--stub " + Q(t / "stub") + " --password-file " + Q(t / "pw") + " -o " + Q(t / "enc") + " " +
                       Q(t / "src")))
                  .status,
              0);
    // A missing password gives exit 1, the status for wrong usage, while a wrong one below gives
    // 2, the status for an archive that does not pass.
    EXPECT_EQ(Sh(Q(kMksfx) + " --test " + Q(t / "enc")).status, 1);
    Result wrong = Sh(Q(kMksfx) + " --test " + Q(t / "enc") + " --password-file " + Q(t / "bad"));
    EXPECT_EQ(wrong.status, 2) << wrong.output;
    // One check byte: about one wrong password in 256 passes the block, and
    // then the entries' own headers refuse it.
    EXPECT_TRUE(wrong.output.find("the password does not pass the archive's check block") != std::string::npos ||
                wrong.output.find("wrong password") != std::string::npos)
        << wrong.output;
    // The password arrives with a newline, which must not become part of it.
    Result right = Sh("printf 'pw\\n' | " + Q(kMksfx) + " --test " + Q(t / "enc") + " --password-stdin");
    EXPECT_EQ(right.status, 0) << right.output;
}

// A program that other ZIP readers would read otherwise than the extractor
// does: --list and --test refuse it as the extractor would.
TEST(MksfxInspect, ProgramsWithAnotherPayloadAreRefused) {
    // Two programs are made from one good one: in the first a foreign ZIP lies behind the archive,
    // in the second the directory names the archive twice. The foreign ZIP holds evil.txt, so that
    // name in the output would show that the wrong payload had been read.
    TempFolder t;
    MakeTree(t / "src");
    WriteFile(t / "stub", "stub");
    Sh("mkdir " + Q(t / "other"));
    WriteFile(t / "other/evil.txt", "another payload");
    ASSERT_EQ(Sh(Mksfx("--stub " + Q(t / "stub") + " -o " + Q(t / "good") + " " + Q(t / "src"))).status, 0);
    ASSERT_EQ(Sh("cd " + Q(t / "other") + " && zip -q ../other.zip evil.txt").status, 0);
    std::vector<unsigned char> archive;
    ASSERT_TRUE(ReadResourceBytes(t / "good", SFX_RESOURCE_TYPE, SFX_RESOURCE_NAME, &archive));
    std::string zip = ReadFile(t / "other.zip");
    std::vector<unsigned char> other(zip.begin(), zip.end());
    std::string error;
    // The foreign ZIP goes in as an ordinary resource with its own type and name. Its end record
    // then lies behind the archive's, where a reader that searches backwards from the end meets it
    // first.
    ASSERT_TRUE(AppendResources(t / "good", t / "second-zip",
                                {{SFX_RESOURCE_TYPE, SFX_RESOURCE_NAME, archive}, {"OTHER", "ZIP", other}}, &error))
        << error;
    // Two archive resources: the second written under another type, then
    // made the archive's own, with the directory's hash made right.
    ASSERT_TRUE(AppendResources(t / "good", t / "twice",
                                {{SFX_RESOURCE_TYPE, SFX_RESOURCE_NAME, archive}, {"ZIPRESOURCX", SFX_RESOURCE_NAME, other}},
                                &error))
        << error;
    std::string twice = ReadFile(t / "twice");
    // Searched from the end, because the directory lies behind the contents of the resources.
    // Index 10 is the last of the name's eleven letters; replacing X with E in place makes the two
    // types equal without moving a byte.
    twice[twice.rfind("ZIPRESOURCX") + 10] = 'E';
    std::size_t tr = twice.size() - kResourceTrailerSize;
    // Reads a little-endian number of up to 8 bytes, highest byte first. It takes twice by
    // reference and so sees the bytes as they are at the time of the call.
    auto field = [&](std::size_t at, int bytes) {
        std::uint64_t v = 0;
        for (int b = bytes - 1; b >= 0; --b) v = v << 8 | static_cast<unsigned char>(twice[at + b]);
        return v;
    };
    // The trailer holds the directory's position in 8 bytes at offset 8 and its length in 4 bytes
    // at offset 16.
    std::uint64_t start = field(tr + 8, 8), size = field(tr + 16, 4);
    // This is 32-bit FNV-1a over the directory: XOR with the byte, then multiply. It has to run
    // after the letter was changed, and the result goes back into the trailer at offset 24, lowest
    // byte first. With a hash that did not match, the test would not get as far as the doubled
    // name.
    std::uint32_t h = 2166136261u;
    for (std::uint64_t i = 0; i < size; ++i) h = (h ^ static_cast<unsigned char>(twice[start + i])) * 16777619u;
    for (int b = 0; b < 4; ++b) twice[tr + 24 + b] = static_cast<char>(h >> (8 * b));
    WriteFile(t / "twice", twice);
    struct Case {
        const char* file;
        const char* message;
    } cases[] = {{"second-zip", "another ZIP end record follows the archive's"},
                 {"twice", "the resource directory names a resource twice"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        for (const char* command : {"--list", "--test"}) {
            Result r = Sh(Q(kMksfx) + " " + command + " " + Q(t / c.file));
            EXPECT_EQ(r.status, 2) << r.output;
            EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
            EXPECT_EQ(r.output.find("evil.txt"), std::string::npos) << r.output;
        }
    }
    // The program both were made from still passes, so the refusals come from the added resources
    // and not from the archive.
    EXPECT_EQ(Sh(Q(kMksfx) + " --test " + Q(t / "good")).status, 0);
}

// The resource directory and trailer hold numbers; should one of them
// spell an end record's signature, zeros after the ZIP change them.
TEST(MksfxLayout, ProgramTailNeverHoldsAnEndRecordSignature) {
    // signatureStart holds the first three bytes of an end record's signature. If the archive
    // ended like this and the tail began with a 6, the four would meet across the border.
    const std::uint8_t plain[3] = {'a', 'b', 'c'}, signatureStart[3] = {'P', 'K', 5};
    // Sizes chosen so that numbers in the tail spell the signature. 0x06054B50 stored lowest byte
    // first is 50 4B 05 06, "PK\5\6"; one zero more makes it 51 4B 05 06. In the row for the
    // directory's place it is start plus size that gives this value. 0x106 begins with the byte 06
    // and so completes signatureStart.
    struct Case {
        const char* what;
        std::uint64_t stubSize, resourceStart, resourceSize;
        const std::uint8_t* last;
        std::size_t alignment;
        std::size_t slack;  // at least this many zeros needed
    } cases[] = {
        {"ordinary", 480000, 480000, 123456, plain, 1, 0},
        {"ordinary, aligned", 480000, 480000, 123457, plain, 8, 0},
        {"the resource's size", 1000, 1000, 0x06054B50u, plain, 1, 1},
        {"the directory's place", 1000, 1000, 0x06054B50u - 1000, plain, 1, 1},
        {"the resource's size, aligned", 1000, 1000, 0x06054B50u, plain, 8, 1},
        {"begun by the ZIP's last bytes", 0x106, 0x106, 5000, signatureStart, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> tail;
        // Starts at 99 so that a call that succeeds without setting it fails the upper bound of 8
        // below.
        std::size_t slack = 99;
        std::string error;
        ASSERT_TRUE(ProgramTail(c.stubSize, c.resourceStart, c.resourceSize, c.last, c.alignment, &slack, &tail, &error))
            << error;
        EXPECT_GE(slack, c.slack);
        EXPECT_LE(slack, 8u);
        // Three bytes in front are enough: a signature of four bytes that crosses into the tail
        // can have at most three of them before it.
        std::string bytes(reinterpret_cast<const char*>(c.last), 3);
        bytes += std::string(slack, '\0') + std::string(tail.begin(), tail.end());
        EXPECT_EQ(bytes.find(std::string("PK\5\6", 4)), std::string::npos);
        // The alignment applies to the end of the whole program, tail included. For an alignment
        // of 1 the condition always holds.
        EXPECT_EQ((c.resourceStart + c.resourceSize + slack + tail.size()) % c.alignment, 0u);
        // The tail names the resource with the slack counted in.
        std::vector<unsigned char> image(c.resourceStart + c.resourceSize + slack < 1u << 20
                                             ? c.resourceStart + c.resourceSize + slack
                                             : 0);
        // The rows with a resource of about 100 MB stop here; only programs below 1 MiB are laid
        // out in memory and read back.
        if (image.empty()) continue;
        // Zeros stand in for the stub, the resource and the slack, since only the directory and
        // its trailer are looked at.
        image.insert(image.end(), tail.begin(), tail.end());
        ResourceDirectory dir;
        ASSERT_TRUE(ReadResourceDirectoryFromImage(image.data(), image.size(), &dir));
        ASSERT_EQ(dir.entries.size(), 1u);
        // The zeros belong to the resource. Its recorded size therefore grows with them, and no
        // gap is left between the resource and the directory.
        EXPECT_EQ(dir.entries[0].size, c.resourceSize + slack);
    }
}

// A ZIP given as the source is carried as it is and not packed again. For an encrypted one the
// builder needs the password, both to try it on the entries and to make the check block.
TEST(MksfxInspect, ArchiversZipsAreCarriedUnchangedWithTheirPassword) {
    TempFolder t;
    MakeTree(t / "src");
    WriteFile(t / "stub", "stub");
    WriteFile(t / "pw", "open sesame\n");
    WriteFile(t / "bad", "open barley\n");
    for (const OtherArchiver& c : kOtherArchivers) {
        // An archiver that finds in.zip in place may add to it, which would mix the entries of two
        // rounds.
        Sh("rm -f " + Q(t / "in.zip") + " " + Q(t / "out"));
        Result made = Sh("cd " + Q(t / "src") + " && " + c.command);
        ASSERT_EQ(made.status, 0) << c.label << ": " << made.output;
        std::string pw = c.encrypted ? " --password-file " + Q(t / "pw") : "";
        Result r = Sh(Mksfx("--stub " + Q(t / "stub") + pw + " -o " + Q(t / "out") + " " + Q(t / "in.zip")));
        ASSERT_EQ(r.status, 0) << c.label << ": " << r.output;
        Resource res;
        ASSERT_TRUE(ReadResource(t / "out", &res)) << c.label;
        // Byte for byte the same, so comments, extra fields and the order of the entries all
        // survive.
        EXPECT_EQ(res.zip, ReadFile(t / "in.zip")) << c.label;
        EXPECT_EQ((res.header.options & OPT_PASSWORD) != 0, c.encrypted) << c.label;
        if (c.encrypted) {
            std::uint8_t copy[12];
            std::memcpy(copy, res.check.header, 12);
            // "open sesame" has 11 bytes. The carried ZIP has no check block of its own, so the
            // builder made this one, and the same password has to open it.
            CryptInitKeys(11, reinterpret_cast<const std::uint8_t*>("open sesame"));
            CryptDecrypt(12, copy);
            EXPECT_EQ(copy[11], res.check.checkByte) << c.label;
            Result wrong = Sh(Mksfx("--stub " + Q(t / "stub") + " --password-file " + Q(t / "bad") + " -o " +
                                    Q(t / "wrong") + " " + Q(t / "in.zip")));
            // The password is tried before anything is written: a wrong one gives exit 2 and no
            // file. Giving none at all counts as wrong usage, exit 1.
            EXPECT_EQ(wrong.status, 2) << c.label << ": " << wrong.output;
            EXPECT_FALSE(Exists(t / "wrong")) << c.label;
            Result none = Sh(Mksfx("--stub " + Q(t / "stub") + " -o " + Q(t / "wrong") + " " + Q(t / "in.zip")));
            EXPECT_EQ(none.status, 1) << c.label << ": " << none.output;
        }
        Result test = Sh(Q(kMksfx) + " --test " + Q(t / "out") + pw);
        EXPECT_EQ(test.status, 0) << c.label << ": " << test.output;
    }
}

// --- The command line ----------------------------------------------------------

TEST(MksfxCommandLine, UsageErrorsAndThePasswordNeverAsAValue) {
    // Rows with the value hunter2 try to pass a password on the command line. They must fail with
    // a message that names the option but does not repeat the value.
    TempFolder t;
    WriteFile(t / "stub", "stub");
    WriteFile(t / "a.txt", "a");
    // --stub is already in the base, which is what the rows with --windows and --arch come into
    // conflict with.
    std::string base = Q(kMksfx) + " --stub " + Q(t / "stub");
    const struct {
        std::string args;
        const char* message;
    } cases[] = {
        {"--password=hunter2 -o " + Q(t / "o") + " " + Q(t / "a.txt"), "--password takes no value"},
        {"--overwrite sometimes -o " + Q(t / "o") + " " + Q(t / "a.txt"), "--overwrite takes"},
        {Q(t / "a.txt"), "no output file"},
        {"-o " + Q(t / "o"), "nothing to put in the archive"},
        {"--frobnicate -o " + Q(t / "o") + " " + Q(t / "a.txt"), "unknown option"},
        {"--password-stdin --password-file x -o " + Q(t / "o") + " " + Q(t / "a.txt"), "one way only"},
        {"--list " + Q(t / "a.txt") + " --test " + Q(t / "a.txt"), "one at a time"},
        {Q(t / "a.txt") + " --list", "--list needs a value"},
        {Q(t / "a.txt") + " -o", "-o needs a value"},
        {"-o " + Q(t / "o") + " " + Q(t / "a.txt") + " -x", "unknown option -x"},
        {"--passw=hunter2 -o " + Q(t / "o") + " " + Q(t / "a.txt"), "unknown option --passw"},
        {"--password-stdin=hunter2 -o " + Q(t / "o") + " " + Q(t / "a.txt"), "--password-stdin takes no value"},
        {"--windows -o " + Q(t / "o") + " " + Q(t / "a.txt"), "give --windows or --stub FILE, not both"},
        {"--arch arm64 -o " + Q(t / "o") + " " + Q(t / "a.txt"), "give --arch or --stub FILE, not both"},
        {"--arch sparc -o " + Q(t / "o") + " " + Q(t / "a.txt"), "--arch takes x86_64 or arm64, not 'sparc'"},
    };
    for (const auto& c : cases) {
        // Standard input is empty, so a row that gets as far as asking for a password ends at once
        // and does not wait at a terminal.
        Result r = Sh(base + " " + c.args + " </dev/null");
        EXPECT_EQ(r.status, 1) << c.args << ": " << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << ": " << r.output;
        // Checked for every row, so a password cannot show up through the message for an unknown
        // option either.
        EXPECT_EQ(r.output.find("hunter2"), std::string::npos) << r.output;
        EXPECT_FALSE(Exists(t / "o"));
    }
    Result help = Sh(Q(kMksfx) + " --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("Usage: mksfx [OPTIONS] -o OUTPUT SOURCE..."), std::string::npos);
    Result version = Sh(Q(kMksfx) + " --version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output.rfind("mksfx ", 0), 0u);
    EXPECT_NE(version.output.find("\nLicence: zlib (see LICENSE)\n"), std::string::npos) << version.output;
    Result notArchive = Sh(Q(kMksfx) + " --list " + Q(t / "a.txt"));
    // The command line is in order here and the file is what does not fit, hence 2 and not 1.
    EXPECT_EQ(notArchive.status, 2) << notArchive.output;
}

// --temp: the bit, with the command put behind the folder (the program is
// an entry, checked as for --run-in-target); without --run it is refused.
// The licence is a resource of its own in front of the archive's: its
// bytes never follow the ZIP, so a text that holds an end record's
// signature leaves other readers finding the archive's own.
TEST(MksfxLayout, LicenseIsItsOwnResourceInFrontOfTheArchive) {
    TempFolder t;
    ASSERT_EQ(Sh("cp /bin/true " + Q(t / "stub")).status, 0);
    MakeTree(t / "src");
    const std::string terms = std::string("Terms.\nPK\x05\x06 looks like an end record.\n");
    WriteFile(t / "terms.txt", terms);
    Result r = Sh(Mksfx("--stub " + Q(t / "stub") + " --license " + Q(t / "terms.txt") + " --confirm -o " +
                        Q(t / "out") + " " + Q(t / "src")));
    ASSERT_EQ(r.status, 0) << r.output;
    Resource res;
    ASSERT_TRUE(ReadResource(t / "out", &res));
    // Compared as a whole: the licence and --confirm each set their own bit, and neither brings in
    // another.
    EXPECT_EQ(res.header.options, OPT_LICENSE | OPT_CONFIRM);
    ResourceDirectory dir;
    ASSERT_TRUE(ReadResourceDirectoryFromImage(reinterpret_cast<const unsigned char*>(res.file.data()),
                                               res.file.size(), &dir));
    const ResourceEntry* license = FindResourceEntry(dir, SFX_RESOURCE_TYPE, SFX_LICENSE_NAME);
    ASSERT_NE(license, nullptr);
    EXPECT_EQ(res.file.substr(license->offset, license->size), terms);
    // The licence ends exactly where the archive begins, with no filling between them.
    EXPECT_EQ(license->offset + license->size, res.offset);  // right in front of the archive
    // stubSize counts the stub alone. The licence is the first resource, so it begins where the
    // stub ends.
    EXPECT_EQ(dir.stubSize, license->offset);
    Result test = Sh("unzip -t " + Q(t / "out"));
    EXPECT_NE(test.output.find("No errors detected"), std::string::npos) << test.output;
    Result py = Sh("python3 -c \"import zipfile,sys; print(len(zipfile.ZipFile(sys.argv[1]).namelist()))\" " +
                   Q(t / "out"));
    // Python searches for the end record from the back. Seven names mean that it found the
    // archive's and not the bytes inside the licence text.
    EXPECT_EQ(py.output, "7\n");
    Result list = Sh(Q(kMksfx) + " --list " + Q(t / "out"));
    EXPECT_NE(list.output.find("Options: confirm license overwrite=ask\n"), std::string::npos) << list.output;
    // A carried ZIP takes one as well; a text that is none is refused.
    ASSERT_EQ(Sh("cd " + Q(t / "src") + " && zip -q -r ../in.zip .").status, 0);
    EXPECT_EQ(Sh(Mksfx("--stub " + Q(t / "stub") + " --license " + Q(t / "terms.txt") + " -o " + Q(t / "carried") +
                       " " + Q(t / "in.zip")))
                  .status,
              0);
    Resource carried;
    ASSERT_TRUE(ReadResource(t / "carried", &carried));
    EXPECT_EQ(carried.header.options, OPT_LICENSE);
    // A lone E9 byte followed by a newline is not valid UTF-8.
    WriteFile(t / "latin1.txt", "Caf\xE9\n");
    Result refused = Sh(Mksfx("--stub " + Q(t / "stub") + " --license " + Q(t / "latin1.txt") + " -o " +
                              Q(t / "none") + " " + Q(t / "src")));
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.output.find("is not UTF-8 text"), std::string::npos) << refused.output;
    EXPECT_FALSE(Exists(t / "none"));
}

TEST(MksfxCommandLine, TempSetsItsBitAndNeedsACommand) {
    TempFolder t;
    WriteFile(t / "stub", "stub");
    MakeTree(t / "src");
    WriteFile(t / "src/setup.sh", "#!/bin/sh\n");
    Result r = Sh(Mksfx("--stub " + Q(t / "stub") + " --temp --run 'setup.sh -x' -o " + Q(t / "out") + " " +
                        Q(t / "src")));
    ASSERT_EQ(r.status, 0) << r.output;
    Resource res;
    ASSERT_TRUE(ReadResource(t / "out", &res));
    // --temp sets the bit of --run-in-target as well, although that option was not given, and
    // --list shows both.
    EXPECT_EQ(res.header.options, OPT_TEMP_RUN | OPT_PREFIX_COMMAND);
    Result list = Sh(Q(kMksfx) + " --list " + Q(t / "out"));
    EXPECT_NE(list.output.find("Options: run-in-target temp overwrite=ask\n"), std::string::npos) << list.output;
    // --announce also has to do with running a command but does not supply one, so it does not
    // lift the requirement.
    for (const char* options : {"--temp", "--temp --announce"}) {
        Sh("rm -f " + Q(t / "none"));
        Result refused = Sh(Mksfx("--stub " + Q(t / "stub") + " " + options + " -o " + Q(t / "none") + " " + Q(t / "src")));
        EXPECT_EQ(refused.status, 1) << options;
        EXPECT_NE(refused.output.find("mksfx: --temp needs --run CMD"), std::string::npos) << refused.output;
        EXPECT_FALSE(Exists(t / "none"));
    }
    // The entry is setup.sh. The case must match exactly, as it must for --run-in-target.
    Result missing = Sh(Mksfx("--stub " + Q(t / "stub") + " --temp --run Setup.sh -o " + Q(t / "none") + " " +
                              Q(t / "src")));
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("no entry 'Setup.sh' in the archive to start"), std::string::npos) << missing.output;
}

// With --run-in-target the extractor starts the program by its exact entry
// name, so the build stops (exit 1, no output) when no entry has that name,
// and names the one that differs only in case; a program that is no plain
// entry name inside the target (a ".." part, absolute, a drive) is refused
// with exit 2.
TEST(MksfxCommandLine, RunInTargetNeedsTheProgramsExactEntry) {
    TempFolder t;
    WriteFile(t / "stub", "stub");
    Sh("mkdir -p " + Q(t / "src/bin") + " " + Q(t / "src/my dir"));
    WriteFile(t / "src/setup.sh", "#!/bin/sh\n");
    WriteFile(t / "src/bin/Install.sh", "#!/bin/sh\n");
    // The second file differs from the first only in case, which gives the search for a near match
    // two candidates to choose from.
    WriteFile(t / "src/bin/INSTALL.SH", "#!/bin/sh\n");
    WriteFile(t / "src/my dir/run me.sh", "#!/bin/sh\n");
    PythonZip(t, "carried.zip", "z.writestr('tools/Run.sh', b'#!/bin/sh')");
    // The program is the command's first word, or the quoted part when it begins with a quote.
    // Backslashes, "./" and doubled slashes are evened out before the comparison, so "my dir\run
    // me.sh" in quotes finds my dir/run me.sh. Among near matches the one with fewer differing
    // letters is named: install.sh is one letter from Install.sh and nine from INSTALL.SH. source
    // is a path below the temporary folder.
    const struct {
        std::string options, source;
        int status;
        const char* message;  // "" for a build that succeeds
    } cases[] = {
        {"--run-in-target --run setup.sh", "src", 0, ""},
        {"--run-in-target --run 'setup.sh --quiet'", "src", 0, ""},
        {"--run-in-target --run 'bin\\Install.sh'", "src", 0, ""},
        {"--run-in-target --run './bin//Install.sh'", "src", 0, ""},
        {"--run-in-target --run '\"my dir\\run me.sh\" x'", "src", 0, ""},
        {"--run Setup.sh", "src", 0, ""},                            // not in the target: not checked
        {"--run '..\\elsewhere.sh'", "src", 0, ""},
        // The extractor starts only a plain entry name inside the target.
        {"--run-in-target --run '..\\elsewhere.sh'", "src", 2,
         "--run-in-target: the program of '..\\elsewhere.sh' is not a plain entry name inside the archive (no '..', "
         "no absolute path, no drive)"},
        {"--run-in-target --run 'bin/../setup.sh'", "src", 2, "is not a plain entry name inside the archive"},
        {"--run-in-target --run '/bin/sh -c x'", "src", 2, "is not a plain entry name inside the archive"},
        {"--run-in-target --run '\\setup.sh'", "src", 2, "is not a plain entry name inside the archive"},
        {"--run-in-target --run 'C:setup.sh'", "src", 2, "is not a plain entry name inside the archive"},
        {"--run-in-target --run 'D:\\setup.sh'", "src", 2, "is not a plain entry name inside the archive"},
        {"--run-in-target --run '\"\" x'", "src", 2, "is not a plain entry name inside the archive"},
        {"--run-in-target --run Setup.sh", "src", 1,
         "--run-in-target: no entry 'Setup.sh' in the archive to start ('setup.sh' differs only in case; names are "
         "exact)"},
        // Two entries differ in case only; the one closer to what was typed is named.
        {"--run-in-target --run 'bin\\install.sh'", "src", 1, "('bin/Install.sh' differs only in case"},
        {"--run-in-target --run 'bin\\INSTALL.sh'", "src", 1, "('bin/INSTALL.SH' differs only in case"},
        {"--run-in-target --run missing.sh", "src", 1, "no entry 'missing.sh' in the archive to start"},
        {"--run-in-target --run bin", "src", 1, "no entry 'bin' in the archive"},  // a folder
        {"--run-in-target --run 'tools/run.sh'", "carried.zip", 1, "('tools/Run.sh' differs only in case"},
        {"--run-in-target --run 'tools/Run.sh'", "carried.zip", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        // Removes the program of the row before, so that the last check speaks of this row only.
        Sh("rm -f " + Q(t / "out"));
        Result r =
            Sh(Mksfx("--stub " + Q(t / "stub") + " " + c.options + " -o " + Q(t / "out") + " " + Q(t / c.source)));
        EXPECT_EQ(r.status, c.status) << r.output;
        if (c.status == 0) continue;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        // Where no entry comes close, the message must not hint at one; a program that is simply
        // missing gets no suggestion.
        if (std::string(c.message).find("differs") == std::string::npos) {
            EXPECT_EQ(r.output.find("differs"), std::string::npos) << r.output;
        }
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
        EXPECT_FALSE(Exists(t / "out"));
    }
}
