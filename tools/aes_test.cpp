// AES entries (AE-1, AE-2) between mksfx, the sfx stub and 7-Zip: what
// mksfx writes, 7-Zip extracting it, the stub extracting 7-Zip's, and a
// flipped or missing byte found by both mksfx --test and the stub.
#include <gtest/gtest.h>

#include <cstring>

#include "format/aes_entry.h"
#include "format/le.h"
#include "format/sfx_layout.h"
#include "format/zip_rules.h"
#include "testing/tool_test_support.h"
#include "tools/aes_crypto.h"

using namespace mksfxtest;

namespace {

const std::string kMksfx = MKSFX_PATH;
const std::string kStub = SFX_STUB_PATH;

std::string Mksfx(const std::string& args) { return Q(kMksfx) + " -q " + args; }

std::string Hex(const std::uint8_t* bytes, std::size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += std::string{digits[bytes[i] >> 4], digits[bytes[i] & 15]};
    return s;
}

std::string Text(std::size_t n) {
    std::string s;
    for (int i = 0; s.size() < n; ++i) s += "line " + std::to_string(i * 31 % 997) + " of a text\n";
    s.resize(n);
    return s;
}

// A folder with a small, a large compressible, an incompressible (stored)
// and an empty file, and a folder.
void MakeTree(const std::string& root) {
    Sh("mkdir -p " + Q(root + "/sub/deeper"));
    WriteFile(root + "/small.txt", "hello\n");
    WriteFile(root + "/sub/text.txt", Text(300000));  // several 65,000-byte chunks
    WriteFile(root + "/sub/deeper/noise.bin", RandomBytes(140000, 5));
    WriteFile(root + "/empty.txt", "");
}

// One entry's local header in a file's bytes, found by its name.
struct Located {
    std::size_t local = 0;  // the local header
    std::size_t data = 0;   // its data (salt first)
    std::uint32_t compressed = 0;
    std::uint8_t strength = 0;
};

bool Locate(const std::string& bytes, const std::string& name, Located* at) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(bytes.data());
    for (std::size_t i = bytes.find("PK\3\4"); i != std::string::npos; i = bytes.find("PK\3\4", i + 4)) {
        if (i + 30 > bytes.size()) break;
        std::uint16_t n = le::Get16(b + i + 26), m = le::Get16(b + i + 28);
        if (bytes.compare(i + 30, n, name) != 0 || n != name.size()) continue;
        at->local = i;
        at->data = i + 30 + n + m;
        at->compressed = le::Get32(b + i + 18);
        AesField field{};
        at->strength = FindAesField(b + i + 30 + n, m, &field) ? field.strength : 0;
        return true;
    }
    return false;
}

// The central record of the entry whose local header is at `local` (from
// the file's start, ZIP offsets counted from `zipStart`).
std::size_t CentralOf(const std::string& bytes, std::size_t zipStart, std::size_t local) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(bytes.data());
    for (std::size_t i = bytes.find("PK\1\2", zipStart); i != std::string::npos; i = bytes.find("PK\1\2", i + 4))
        if (i + 46 <= bytes.size() && le::Get32(b + i + 42) + zipStart == local) return i;
    return std::string::npos;
}

// Where a built program's ZIP begins in the file: its central directory
// ends at its end record, the last one of the file.
std::size_t ZipStart(const std::string& bytes) {
    std::size_t end = bytes.rfind("PK\5\6");
    if (end == std::string::npos || end + 22 > bytes.size()) return std::string::npos;
    const auto* b = reinterpret_cast<const std::uint8_t*>(bytes.data());
    return end - (le::Get32(b + end + 16) + le::Get32(b + end + 12));
}

enum Damage { kFlipData, kFlipCode, kCodeCut };

// Damages one entry of a built program: a bit of its first encrypted byte,
// of its code's last byte, or its sizes made one byte short so that its
// code is read one byte early (its last byte cut off).
bool DamageEntry(const std::string& path, const std::string& name, Damage damage) {
    std::string bytes = ReadFile(path);
    Located at;
    if (!Locate(bytes, name, &at) || at.strength == 0) return false;
    switch (damage) {
        case kFlipData: bytes[at.data + AesFrontSize(at.strength)] ^= 0x01; break;
        case kFlipCode: bytes[at.data + at.compressed - 1] ^= 0x80; break;
        case kCodeCut: {
            std::size_t central = CentralOf(bytes, ZipStart(bytes), at.local);
            if (central == std::string::npos) return false;
            auto* b = reinterpret_cast<std::uint8_t*>(&bytes[0]);
            le::Put32(b + at.local + 18, at.compressed - 1);
            le::Put32(b + central + 20, at.compressed - 1);
            break;
        }
    }
    return WriteFile(path, bytes);
}

// Makes one entry of a built program an AE-1 one (the CRC-32 kept and
// checked) with `crc` as its CRC-32, in its field and both records.
bool MakeAe1(const std::string& path, const std::string& name, std::uint32_t crc) {
    std::string bytes = ReadFile(path);
    Located at;
    if (!Locate(bytes, name, &at) || at.strength == 0) return false;
    std::size_t central = CentralOf(bytes, ZipStart(bytes), at.local);
    if (central == std::string::npos) return false;
    auto* b = reinterpret_cast<std::uint8_t*>(&bytes[0]);
    le::Put32(b + at.local + 14, crc);
    le::Put32(b + central + 16, crc);
    // The field first in both extra fields (as mksfx writes it): its version.
    le::Put16(b + at.local + 30 + name.size() + 4, AES_VERSION_AE1);
    le::Put16(b + central + 46 + name.size() + 4, AES_VERSION_AE1);
    return WriteFile(path, bytes);
}

// Runs a built program in `dir` in line mode, answering every question
// with its default, the password from `passwordFile`.
Result RunUnattended(const std::string& program, const std::string& dir, const std::string& passwordFile) {
    return Sh("cd " + Q(dir) + " && " + Q(program) + " --yes --password-file " + Q(passwordFile) + " </dev/null");
}

bool SameBytes(const std::string& a, const std::string& b) { return Sh("cmp -s " + Q(a) + " " + Q(b)).status == 0; }

void ExpectSameFiles(const std::string& source, const std::string& target, const std::string& why) {
    Result diff = Sh("diff -r " + Q(source) + " " + Q(target));
    EXPECT_EQ(diff.status, 0) << why << "\n" << diff.output;
}

}  // namespace

// RFC 6070's vectors for the builder's PBKDF2-HMAC-SHA1.
TEST(AesBuilder, Pbkdf2HmacSha1GivesThePublishedVectors) {
    const struct {
        std::string password, salt;
        std::uint32_t iterations;
        std::size_t length;
        const char* expected;
    } cases[] = {
        {"password", "salt", 1, 20, "0c60c80f961f0e71f3a9b524af6012062fe037a6"},
        {"password", "salt", 2, 20, "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957"},
        {"password", "salt", 4096, 20, "4b007901b765489abead49d926f721d065a429c1"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25,
         "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
        {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, 16, "56fa6aa75548099dcc37d7f03425e0c3"},
    };
    for (const auto& c : cases) {
        std::uint8_t out[32];
        Pbkdf2HmacSha1(reinterpret_cast<const std::uint8_t*>(c.password.data()), c.password.size(),
                       reinterpret_cast<const std::uint8_t*>(c.salt.data()), c.salt.size(), c.iterations, out,
                       c.length);
        EXPECT_EQ(Hex(out, c.length), c.expected) << c.password << " " << c.iterations;
    }
}

// Encrypting then decrypting with the builder's primitives, in pieces
// that cut the counter blocks and the key-stream batches anywhere, gives
// the data back and the same code; the counter runs from 1 (the first key
// stream block is AES of 1 as a little-endian number).
TEST(AesBuilder, CounterModeInAnyPiecesAndItsCode) {
    BearAes crypto;
    const std::string password = "pässword";
    std::uint8_t front[AES_MAX_FRONT_SIZE] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    std::string plain = RandomBytes(3 * AES_STREAM_BLOCKS * AES_BLOCK_SIZE + 77, 3);
    for (std::uint8_t strength : {AES_STRENGTH_128, AES_STRENGTH_192, AES_STRENGTH_256}) {
        SCOPED_TRACE(int(strength));
        AesCipher writer{};
        ASSERT_EQ(StartAesEntry(&writer, crypto.Primitives(), strength, password.data(), password.size(), front),
                  AES_OPENED);
        std::string data = plain;
        auto* d = reinterpret_cast<std::uint8_t*>(&data[0]);
        AesEncrypt(&writer, d, data.size());
        std::uint8_t code[AES_CODE_SIZE];
        ASSERT_TRUE(AesFinishCode(&writer, code));
        CloseAesEntry(&writer);

        // The first block: AES with the derived key of the counter 1.
        std::uint8_t derived[2 * AES_MAX_KEY_SIZE + AES_VERIFIER_SIZE];
        std::size_t key = AesKeySize(strength);
        Pbkdf2HmacSha1(reinterpret_cast<const std::uint8_t*>(password.data()), password.size(), front,
                       AesSaltSize(strength), AES_ITERATIONS, derived, 2 * key + 2);
        EXPECT_EQ(derived[2 * key], front[AesSaltSize(strength)]);  // the verifier after the salt
        EXPECT_EQ(derived[2 * key + 1], front[AesSaltSize(strength) + 1]);
        const AesPrimitives* p = crypto.Primitives();
        std::uint8_t one[AES_BLOCK_SIZE] = {1};
        ASSERT_TRUE(p->setKey(p->context, derived, key));
        ASSERT_TRUE(p->encryptBlocks(p->context, one, 1));
        for (int i = 0; i < AES_BLOCK_SIZE; ++i)
            EXPECT_EQ(d[i] ^ static_cast<std::uint8_t>(plain[static_cast<std::size_t>(i)]), one[i]) << i;
        p->forget(p->context);

        for (std::size_t piece : {std::size_t(1), std::size_t(15), std::size_t(17), std::size_t(4096),
                                  std::size_t(65000)}) {
            AesCipher reader{};
            ASSERT_EQ(OpenAesEntry(&reader, crypto.Primitives(), strength, password.data(), password.size(), front),
                      AES_OPENED);
            std::string back = data;
            auto* b = reinterpret_cast<std::uint8_t*>(&back[0]);
            for (std::size_t at = 0; at < back.size(); at += piece)
                AesDecrypt(&reader, b + at, std::min(piece, back.size() - at));
            EXPECT_EQ(back, plain) << piece;
            EXPECT_TRUE(AesCodeMatches(&reader, code)) << piece;
            CloseAesEntry(&reader);
        }
        AesCipher wrong{};
        EXPECT_EQ(OpenAesEntry(&wrong, crypto.Primitives(), strength, "password", 8, front), AES_WRONG_PASSWORD);
    }
}

// mksfx with a password: AES-256 AE-2 entries (method 99, the real method
// in the field, no CRC, salt, verifier and code counted in the sizes),
// folders unencrypted, a check block of zeros; 7-Zip extracts them byte for
// byte with the password (also one beyond ASCII) and refuses a wrong one;
// mksfx --list and --test read them.
TEST(AesBuilder, SevenZipExtractsMksfxsAesArchivesAndRefusesAWrongPassword) {
    TempFolder t;
    MakeTree(t / "src");
    // A small program in front, as the stub of a release build is: 7-Zip
    // looks for a ZIP only so far into a file.
    ASSERT_EQ(Sh("cp /bin/true " + Q(t / "stub")).status, 0);
    for (const std::string password : {"tiger lily", "p\xC3\xA4ss \xE2\x82\xAC"}) {
        SCOPED_TRACE(password);
        WriteFile(t / "pw", password + "\n");
        Sh("rm -rf " + Q(t / "out") + " " + Q(t / "x"));
        Result made = Sh(Mksfx("--stub " + Q(t / "stub") + " --password-file " + Q(t / "pw") + " -o " + Q(t / "out") + " " +
                               Q(t / "src")));
        ASSERT_EQ(made.status, 0) << made.output;
        EXPECT_EQ(made.output.find("casual readers"), std::string::npos) << made.output;

        std::string bytes = ReadFile(t / "out");
        Located small;
        ASSERT_TRUE(Locate(bytes, "small.txt", &small));
        EXPECT_EQ(small.strength, AES_STRENGTH_256);
        const auto* b = reinterpret_cast<const std::uint8_t*>(bytes.data());
        EXPECT_EQ(le::Get16(b + small.local + 8), METHOD_AES);
        EXPECT_EQ(le::Get16(b + small.local + 6) & 1, 1);
        EXPECT_EQ(le::Get32(b + small.local + 14), 0u);  // AE-2: no CRC-32
        EXPECT_EQ(small.compressed, 6u + 16 + 2 + 10);
        AesField field{};
        ASSERT_TRUE(FindAesField(b + small.local + 30 + 9, le::Get16(b + small.local + 28), &field));
        EXPECT_EQ(field.version, AES_VERSION_AE2);
        EXPECT_EQ(field.method, METHOD_STORED);  // six bytes do not shrink
        Located text;
        ASSERT_TRUE(Locate(bytes, "sub/text.txt", &text));
        ASSERT_TRUE(FindAesField(b + text.local + 30 + 12, le::Get16(b + text.local + 28), &field));
        EXPECT_EQ(field.method, METHOD_DEFLATE);
        std::size_t central = CentralOf(bytes, ZipStart(bytes), text.local);
        ASSERT_NE(central, std::string::npos);
        EXPECT_EQ(le::Get16(b + central + 10), METHOD_AES);
        ASSERT_TRUE(FindAesField(b + central + 46 + 12, le::Get16(b + central + 30), &field));
        EXPECT_EQ(field.method, METHOD_DEFLATE);
        // The check block, after the header (no command), holds nothing.
        std::size_t resource = ZipStart(bytes) - SFX_HEADER_SIZE - PASSWORD_CHECK_SIZE;
        EXPECT_EQ(bytes.compare(resource, 4, "MHSE"), 0);
        EXPECT_EQ(bytes.substr(resource + SFX_HEADER_SIZE, PASSWORD_CHECK_SIZE), std::string(PASSWORD_CHECK_SIZE, '\0'));

        Result seven = Sh("LC_ALL=C.UTF-8 7z x -p" + Q(password) + " -o" + Q(t / "x") + " " + Q(t / "out"));
        EXPECT_EQ(seven.status, 0) << seven.output;
        ExpectSameFiles(t / "src", t / "x", "7z x");
        Sh("rm -rf " + Q(t / "x"));
        Result wrong = Sh("7z x -p'tiger lilly' -o" + Q(t / "x") + " " + Q(t / "out"));
        EXPECT_NE(wrong.status, 0) << wrong.output;
        EXPECT_NE(wrong.output.find("Wrong password"), std::string::npos) << wrong.output;

        Result list = Sh(Q(kMksfx) + " --list " + Q(t / "out"));
        EXPECT_NE(list.output.find("small.txt  (encrypted, AES-256)"), std::string::npos) << list.output;
        EXPECT_NE(list.output.find("Deflate"), std::string::npos) << list.output;
        Result test = Sh(Q(kMksfx) + " --test " + Q(t / "out") + " --password-file " + Q(t / "pw"));
        EXPECT_EQ(test.status, 0) << test.output;
    }
}

// --zipcrypto: the traditional cipher, which unzip reads, with the note
// that says what it is worth; it goes with a password and is refused for
// a carried .zip.
TEST(AesBuilder, ZipCryptoAsksForTheTraditionalCipher) {
    TempFolder t;
    MakeTree(t / "src");
    WriteFile(t / "pw", "tiger lily\n");
    Result made = Sh(Mksfx("--stub " + Q(kStub) + " --zipcrypto --password-file " + Q(t / "pw") + " -o " +
                           Q(t / "out") + " " + Q(t / "src")));
    ASSERT_EQ(made.status, 0) << made.output;
    EXPECT_NE(made.output.find("only keeps out casual readers"), std::string::npos) << made.output;
    Located small;
    ASSERT_TRUE(Locate(ReadFile(t / "out"), "small.txt", &small));
    EXPECT_EQ(small.strength, 0);
    Result unzip = Sh("unzip -P 'tiger lily' -t " + Q(t / "out"));
    EXPECT_NE(unzip.output.find("No errors detected"), std::string::npos) << unzip.output;
    EXPECT_NE(Sh(Q(kMksfx) + " --list " + Q(t / "out")).output.find("small.txt  (encrypted)\n"), std::string::npos);

    Result alone = Sh(Mksfx("--stub " + Q(kStub) + " --zipcrypto -o " + Q(t / "x") + " " + Q(t / "src")));
    EXPECT_EQ(alone.status, 1) << alone.output;
    Sh("cd " + Q(t / "src") + " && zip -qr ../in.zip .");
    Result carried = Sh(Mksfx("--stub " + Q(kStub) + " --zipcrypto --password-file " + Q(t / "pw") + " -o " +
                              Q(t / "x") + " " + Q(t / "in.zip")));
    EXPECT_EQ(carried.status, 1) << carried.output;
    EXPECT_FALSE(Exists(t / "x"));
    Result help = Sh(Q(kMksfx) + " --help");
    EXPECT_NE(help.output.find("--zipcrypto"), std::string::npos);
    EXPECT_NE(help.output.find("AES-256"), std::string::npos);
}

// The stub extracts 7-Zip's AES-256 and AES-128 ZIPs (Deflate and stored)
// carried by mksfx byte for byte, and mksfx's own; the prompt tests the
// first entry's verifier: a wrong password is asked again, then the right
// one opens the archive.
TEST(AesStub, ExtractsSevenZipsAesZipsAndMksfxsOwn) {
    TempFolder t;
    MakeTree(t / "src");
    WriteFile(t / "pw", "open sesame\n");
    const char* const kinds[] = {"-mem=AES256", "-mem=AES128", "-mem=AES256 -mx=0", "-mem=AES192"};
    for (const char* kind : kinds) {
        SCOPED_TRACE(kind);
        Sh("rm -rf " + Q(t / "in.zip") + " " + Q(t / "out") + " && mkdir " + Q(t / "out"));
        ASSERT_EQ(Sh("cd " + Q(t / "src") + " && 7z a -tzip " + kind + " -p'open sesame' ../in.zip . >/dev/null").status,
                  0);
        Result made = Sh(Mksfx("--stub " + Q(kStub) + " --password-file " + Q(t / "pw") + " -o " + Q(t / "archive") +
                               " " + Q(t / "in.zip")));
        ASSERT_EQ(made.status, 0) << made.output;
        Result r = RunUnattended(t / "archive", t / "out", t / "pw");
        EXPECT_EQ(r.status, 0) << r.output;
        ExpectSameFiles(t / "src", t / "out", kind);
        Result test = Sh(Q(t / "archive") + " --test --password-file " + Q(t / "pw"));
        EXPECT_EQ(test.status, 0) << test.output;
    }
    // mksfx's own, asked in line mode: a wrong password, then the right one.
    Sh("rm -rf " + Q(t / "out") + " && mkdir " + Q(t / "out"));
    ASSERT_EQ(Sh(Mksfx("--stub " + Q(kStub) + " --password-file " + Q(t / "pw") + " -o " + Q(t / "own") + " " +
                       Q(t / "src")))
                  .status,
              0);
    Result asked = Sh("cd " + Q(t / "out") + " && printf 'open barley\\n\\nopen sesame\\n' | " + Q(t / "own"));
    EXPECT_EQ(asked.status, 0) << asked.output;
    EXPECT_NE(asked.output.find("An incorrect password was given."), std::string::npos) << asked.output;
    EXPECT_EQ(asked.output.find("open sesame"), std::string::npos) << "the password was shown";
    ExpectSameFiles(t / "src", t / "out", "asked");
    // A wrong password given unattended ends the run before anything is written.
    Sh("rm -rf " + Q(t / "out") + " && mkdir " + Q(t / "out"));
    WriteFile(t / "bad", "open barley\n");
    Result refused = RunUnattended(t / "own", t / "out", t / "bad");
    EXPECT_EQ(refused.status, 12) << refused.output;
    EXPECT_TRUE(Listing(t / "out").empty());
}

// A flipped bit in an entry's encrypted data or in its code, or a code cut
// short: the stub removes the file and says so in the "Bad File CRC" box,
// the other files come out, the run ends with exit 10; mksfx --test and the
// stub's --test find the same. An entry cut off inside its salt is corrupt
// too.
TEST(AesStub, AFlippedByteOrACutCodeIsFoundAndTheFileRemoved) {
    TempFolder t;
    MakeTree(t / "src");
    WriteFile(t / "pw", "open sesame\n");
    ASSERT_EQ(Sh(Mksfx("--stub " + Q(kStub) + " --password-file " + Q(t / "pw") + " -o " + Q(t / "good") + " " +
                       Q(t / "src")))
                  .status,
              0);
    const struct {
        const char* entry;
        Damage damage;
    } cases[] = {
        {"small.txt", kFlipData},    {"small.txt", kFlipCode},    {"small.txt", kCodeCut},
        {"sub/text.txt", kFlipData}, {"sub/text.txt", kFlipCode}, {"sub/deeper/noise.bin", kCodeCut},
        {"empty.txt", kFlipCode},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " " + std::to_string(c.damage));
        Sh("rm -rf " + Q(t / "out") + " && mkdir " + Q(t / "out") + " && cp " + Q(t / "good") + " " + Q(t / "bad"));
        ASSERT_TRUE(DamageEntry(t / "bad", c.entry, c.damage));
        Result r = RunUnattended(t / "bad", t / "out", t / "pw");
        EXPECT_EQ(r.status, 10) << r.output;
        EXPECT_NE(r.output.find("Bad File CRC"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("has been deleted"), std::string::npos) << r.output;
        EXPECT_FALSE(Exists(t / "out" + "/" + c.entry)) << r.output;
        for (const char* other : {"small.txt", "sub/text.txt", "sub/deeper/noise.bin", "empty.txt"}) {
            if (std::strcmp(other, c.entry) == 0) continue;
            EXPECT_TRUE(SameBytes(t / "src" + "/" + other, t / "out" + "/" + other)) << other;
        }
        // A stored entry cut short no longer holds its size: refused before
        // its code is read.
        bool flip = c.damage != kCodeCut;
        Result tested = Sh(Q(kMksfx) + " --test " + Q(t / "bad") + " --password-file " + Q(t / "pw"));
        EXPECT_EQ(tested.status, 2) << tested.output;
        if (flip) {
            EXPECT_NE(tested.output.find("authentication code mismatch"), std::string::npos) << tested.output;
        }
        Result stubTest = Sh(Q(t / "bad") + " --test --password-file " + Q(t / "pw"));
        EXPECT_NE(stubTest.status, 0) << stubTest.output;
        EXPECT_NE(stubTest.output.find(flip ? "corrupt or altered" : "corrupt"), std::string::npos) << stubTest.output;
    }
    // AE-1 keeps the CRC-32 and it is checked: the right one comes out, a
    // wrong one (the code matching) is corrupt; AE-2's 0 is never compared.
    for (bool right : {true, false}) {
        SCOPED_TRACE(right);
        Sh("rm -rf " + Q(t / "out") + " && mkdir " + Q(t / "out") + " && cp " + Q(t / "good") + " " + Q(t / "ae1"));
        std::uint32_t crc = 0x363A3020u;  // "hello\n"
        ASSERT_TRUE(MakeAe1(t / "ae1", "small.txt", right ? crc : crc ^ 1));
        Result r = RunUnattended(t / "ae1", t / "out", t / "pw");
        EXPECT_EQ(r.status, right ? 0 : 10) << r.output;
        EXPECT_EQ(Exists(t / "out/small.txt"), right) << r.output;
        Result tested = Sh(Q(kMksfx) + " --test " + Q(t / "ae1") + " --password-file " + Q(t / "pw"));
        EXPECT_EQ(tested.status, right ? 0 : 2) << tested.output;
    }
}
