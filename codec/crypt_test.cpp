// The traditional PKZIP cipher: key schedule, in-place decryption in any
// split, and entries encrypted by Info-ZIP zip.
#include "codec/crypt.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>

#include "codec/crc32.h"
#include "codec/encrypt.h"
#include "testing/inflate_test_support.h"

namespace {

// Gives no length: callers pass it separately, and the terminating zero is not part of a password.
const std::uint8_t* Text(const char* s) { return reinterpret_cast<const std::uint8_t*>(s); }

TEST(Crypt, EmptyPasswordLeavesTheInitialKeys) {
    // Other values first, so that the test can pass only if CryptInitKeys really overwrites all
    // three keys.
    CryptKeys = {1, 2, 3};
    CryptInitKeys(0, Text("ignored"));
    EXPECT_EQ(CryptKeys.key0, 0x12345678u);
    EXPECT_EQ(CryptKeys.key1, 0x23456789u);
    EXPECT_EQ(CryptKeys.key2, 0x34567890u);
}

TEST(Crypt, CountZeroChangesNothing) {
    CryptInitKeys(6, Text("secret"));
    const CryptKeyState before = CryptKeys;
    std::uint8_t b[4] = {1, 2, 3, 4};
    CryptDecrypt(0, b);
    CryptDecrypt(0x10000u, b);  // only the low 16 bits count
    EXPECT_EQ(CryptKeys.key0, before.key0);
    EXPECT_EQ(CryptKeys.key1, before.key1);
    EXPECT_EQ(CryptKeys.key2, before.key2);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[3], 4);
}

// Decrypts the same bytes in steps of 65,000 and in random cuts, and expects equal output and
// equal final keys. Random bytes serve as ciphertext because only the two results are compared
// with each other.
TEST(Crypt, TheKeyStreamContinuesAcrossCalls) {
    std::mt19937 rng(1);
    Bytes cipher(200000);
    for (auto& b : cipher) b = static_cast<std::uint8_t>(rng());
    Bytes whole = cipher;
    CryptInitKeys(8, Text("pass word"));
    for (std::size_t at = 0; at < whole.size(); at += 65000)
        CryptDecrypt(static_cast<std::uint32_t>(std::min<std::size_t>(65000, whole.size() - at)), whole.data() + at);
    // Saved here because the second run starts the one global state again.
    const CryptKeyState end = CryptKeys;
    Bytes pieces = cipher;
    CryptInitKeys(8, Text("pass word"));
    for (std::size_t at = 0; at < pieces.size();) {
        // The cut may be 0; such a call must change nothing, and the loop simply draws again.
        const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::size_t>(rng() % 3000, pieces.size() - at));
        CryptDecrypt(n, pieces.data() + at);
        at += n;
    }
    EXPECT_TRUE(pieces == whole);
    EXPECT_EQ(CryptKeys.key0, end.key0);
    EXPECT_EQ(CryptKeys.key1, end.key1);
    EXPECT_EQ(CryptKeys.key2, end.key2);
}

TEST(Crypt, UndoesTheBuildersEncryption) {
    Bytes plain(5000);
    for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<std::uint8_t>(i * 7);
    std::uint8_t header[12] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 11, 0xC3};
    CryptKeyState keys;
    CryptMakeHeader(&keys, 3, Text("abc"), header);
    Bytes data = plain;
    CryptEncrypt(&keys, static_cast<std::uint32_t>(data.size()), data.data());
    CryptInitKeys(3, Text("abc"));
    // The header has to be decrypted before the data: its 12 plaintext bytes advance the keys to
    // the point where the encryption of the data began.
    CryptDecrypt(12, header);
    EXPECT_EQ(header[11], 0xC3);
    CryptDecrypt(static_cast<std::uint32_t>(data.size()), data.data());
    EXPECT_TRUE(data == plain);
}

// A scratch directory removed with its contents at the end of the scope. path() is empty if it
// could not be made, and the test has to check that before using it.
class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/sfxkit-crypt-XXXXXX";
        path_ = mkdtemp(name) ? name : "";
    }
    ~TempDir() {
        if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file
// before zip is started.
void WriteFile(const std::string& path, const Bytes& data) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// A file that cannot be opened gives no bytes; LocalEntries then finds nothing and the test fails
// on the number of entries.
Bytes ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

struct LocalEntry {
    std::string name;
    // In flags, bit 0 marks encryption and bit 3 a data descriptor after the data.
    std::uint16_t flags, method, time;
    std::uint32_t crc;
    Bytes data;  // encryption header and data, as stored
};

// Reads n bytes at `at` as a little-endian number, from the highest byte down: 50 4B 03 04 gives
// 0x04, 0x0403, 0x04034B and then 0x04034B50. The caller makes sure that the bytes exist.
std::uint32_t Le(const Bytes& b, std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | b[at + i];
    return v;
}

// Walks the archive from its first local header and stops at the first place without that
// signature, normally the central directory. The step to the next entry uses the size in the local
// header, so that field must be filled in even when a data descriptor follows.
std::vector<LocalEntry> LocalEntries(const Bytes& zip) {
    std::vector<LocalEntry> out;
    std::size_t at = 0;
    // 30 is the fixed part of a local header. The length is tested first so that Le does not read
    // past the end.
    while (at + 30 <= zip.size() && Le(zip, at, 4) == 0x04034B50u) {
        LocalEntry e;
        e.flags = static_cast<std::uint16_t>(Le(zip, at + 6, 2));
        e.method = static_cast<std::uint16_t>(Le(zip, at + 8, 2));
        e.time = static_cast<std::uint16_t>(Le(zip, at + 10, 2));
        e.crc = Le(zip, at + 14, 4);
        const std::uint32_t size = Le(zip, at + 18, 4);
        const std::uint32_t nameLength = Le(zip, at + 26, 2), extraLength = Le(zip, at + 28, 2);
        e.name.assign(zip.begin() + at + 30, zip.begin() + at + 30 + nameLength);
        // Name and extra field lie between the fixed part and the data: with a 9-byte name and 28
        // bytes of extra field the data starts 67 bytes after the header.
        const std::size_t data = at + 30 + nameLength + extraLength;
        e.data.assign(zip.begin() + data, zip.begin() + data + size);
        at = data + size;
        // The descriptor holds the CRC and two sizes, 12 bytes, with an optional 4-byte signature
        // in front.
        if (e.flags & 8) at += Le(zip, at, 4) == 0x08074B50u ? 16 : 12;  // data descriptor
        out.push_back(std::move(e));
    }
    return out;
}

// Entries that zip -e encrypts decrypt, chunk by chunk, and then inflate (or
// are stored) to the original files.
TEST(Crypt, DecryptsEntriesOfInfoZip) {
    ASSERT_EQ(std::system("command -v zip >/dev/null 2>&1"), 0) << "Info-ZIP zip is needed (scripts/setup.sh)";
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    std::mt19937 rng(7);
    std::map<std::string, Bytes> files;
    // Random bytes hardly compress, while the repeated lines of the manual do; the empty and the
    // three-byte file cover the smallest sizes.
    Bytes random(150000);
    for (auto& b : random) b = static_cast<std::uint8_t>(rng());
    files["random.bin"] = random;
    std::string text;
    while (text.size() < 400000) text += "line " + std::to_string(rng() % 5000) + " of the manual\n";
    files["manual.txt"] = Bytes(text.begin(), text.end());
    files["empty.txt"] = {};
    files["short.txt"] = Bytes{'o', 'k', '\n'};
    std::string list;
    for (const auto& [name, data] : files) {
        WriteFile(dir.path() + "/" + name, data);
        // The names go into the shell command unquoted, so they must not contain spaces or shell
        // characters.
        list += " " + name;
    }
    const std::string password = "Tr0ub4dor&3";
    // Level 6 lets zip deflate and level 0 makes it store, so both branches on e.method below are
    // used.
    for (const char* level : {"-6", "-0"}) {
        const std::string zip = dir.path() + "/a" + level + ".zip";
        // The cd makes zip record bare file names, which are the keys of files. The single quotes
        // keep the shell from acting on the & in the password.
        const std::string cmd =
            "cd '" + dir.path() + "' && zip -q " + level + " -e -P '" + password + "' '" + zip + "'" + list;
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        const auto entries = LocalEntries(ReadFile(zip));
        ASSERT_EQ(entries.size(), files.size());
        for (const auto& e : entries) {
            SCOPED_TRACE(e.name + " " + level);
            ASSERT_TRUE(e.flags & 1) << "not encrypted";
            ASSERT_GE(e.data.size(), 12u);
            const Bytes& original = files[e.name];
            // Seed 0 cuts as the 65,000-byte steps do, with the default decode plan; seeds 1 and 2
            // use random cuts for decryption and random sizes for inflating.
            for (std::uint32_t seed = 0; seed < 3; ++seed) {
                Bytes data = e.data;
                // The cipher state is global and was advanced by the previous pass, so every pass
                // starts the keys again.
                CryptInitKeys(static_cast<std::uint16_t>(password.size()), Text(password.c_str()));
                CryptDecrypt(12, data.data());
                // The check byte: the CRC's high byte, or the time's when a
                // data descriptor follows.
                EXPECT_EQ(data[11], (e.flags & 8) ? e.time >> 8 : e.crc >> 24);
                std::mt19937 cut(seed);
                for (std::size_t at = 12; at < data.size();) {
                    // The 1 + keeps a random cut from being 0, so each step moves forward.
                    const std::uint32_t n = static_cast<std::uint32_t>(
                        std::min<std::size_t>(seed == 0 ? 65000 : 1 + cut() % 9000, data.size() - at));
                    CryptDecrypt(n, data.data() + at);
                    at += n;
                }
                Bytes plain(data.begin() + 12, data.end());
                if (e.method == 8) {
                    DecodePlan plan;
                    if (seed) plan.inPiece = RandomSizes(seed, 1, 65000), plan.outRoom = RandomSizes(seed, 1, 65000);
                    const DecodeOutcome r = DecodeStream(plain, plan);
                    ASSERT_EQ(r.fault, "");
                    ASSERT_TRUE(r.ended);
                    plain = r.output;
                } else {
                    ASSERT_EQ(e.method, 0);
                }
                ASSERT_TRUE(plain == original);
                // The ZIP CRC covers the original bytes, so it is taken after decryption and
                // inflating.
                std::uint32_t crc = 0xFFFFFFFFu;
                for (std::size_t at = 0; at < plain.size(); at += 65000)
                    crc = Crc32Update(crc, static_cast<std::uint32_t>(std::min<std::size_t>(65000, plain.size() - at)),
                                      plain.data() + at);
                EXPECT_EQ(~crc, e.crc);
            }
            // A wrong password gives other bytes.
            if (!original.empty()) {
                const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::size_t>(e.data.size(), 65000));
                Bytes right(e.data.begin(), e.data.begin() + n), wrong = right;
                CryptInitKeys(static_cast<std::uint16_t>(password.size()), Text(password.c_str()));
                CryptDecrypt(n, right.data());
                // Same length as the right password and different only in the last character.
                CryptInitKeys(11, Text("Tr0ub4dor&4"));
                CryptDecrypt(n, wrong.data());
                // Compares only what follows the encryption header, the bytes that belong to the
                // file.
                EXPECT_FALSE(Bytes(wrong.begin() + 12, wrong.end()) == Bytes(right.begin() + 12, right.end()));
            }
        }
    }
}

}  // namespace
