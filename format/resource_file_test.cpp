/*
 * Checks the appended-resource format from both sides: small images are built by the writer, read
 * back, and then cut, garbled or forged to see what the reader refuses. The stubs and resources
 * are a few bytes of text, so offsets, entry positions and sizes in the checks can be worked out
 * by hand. Tests that alter a directory on purpose must bring its hash up to date with Rehash
 * afterwards, or the reader stops at the hash and never reaches the rule under test. The disk
 * tests run the same round trip through named files in a temporary directory of their own, and the
 * last tests cover the numbering, naming and size rules of found resources.
 */
#include "format/resource_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <functional>

#include "format/sfx_layout.h"

namespace {

// The braces pick the vector's iterator-range constructor, since string iterators cannot become a
// list of bytes. A literal passed here ends at its first zero byte, because it goes through
// std::string.
std::vector<unsigned char> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Lays out 178 bytes: the stub at 0 to 22, the 14-byte archive at 23, the 4-byte icon at 37,
// nothing for the empty resource, the 97-byte directory at 41 and the 40-byte trailer at 138.
// Several tests below count on these positions, so a change of any string here has to be carried
// over to them.
std::vector<unsigned char> SampleImage() {
    // The literal is in two parts because a hex escape takes as many hex digits as follow: written
    // as one, the E of ELF would become part of the escape.
    std::vector<unsigned char> image = Bytes(
        "\x7f"
        "ELF pretend stub bytes");
    std::vector<ResourceItem> items = {{SFX_RESOURCE_TYPE, SFX_RESOURCE_NAME, Bytes("PK\3\4 zip bytes")},
                                       {"ICON", "103", Bytes("icon")},
                                       {"EMPTY", "NOTHING", {}}};
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so compiles only in
    // functions that return void.
    EXPECT_TRUE(AppendResourcesToImage(image, items));
    return image;
}

TEST(ResourceFile, RoundTripFindsEachResourceByCaseInsensitiveStrings) {
    std::vector<unsigned char> image = SampleImage();
    ResourceDirectory dir;
    ASSERT_TRUE(ReadResourceDirectoryFromImage(image.data(), image.size(), &dir));
    EXPECT_EQ(dir.stubSize, 23u);
    ASSERT_EQ(dir.entries.size(), 3u);
    const ResourceEntry* zip = FindResourceEntry(dir, "zipresource", "ZipData");
    ASSERT_NE(zip, nullptr);
    EXPECT_EQ(zip->offset, 23u);  // absolute: right after the stub
    EXPECT_EQ(std::string(image.begin() + zip->offset, image.begin() + zip->offset + zip->size), "PK\3\4 zip bytes");
    const ResourceEntry* empty = FindResourceEntry(dir, "EMPTY", "NOTHING");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->size, 0u);
    // A name that is merely the beginning of a stored one must not match, nor may the type and the
    // name be swapped, as the next check shows.
    EXPECT_EQ(FindResourceEntry(dir, SFX_RESOURCE_TYPE, "ZIPDAT"), nullptr);
    EXPECT_EQ(FindResourceEntry(dir, SFX_RESOURCE_NAME, SFX_RESOURCE_TYPE), nullptr);
}

TEST(ResourceFile, AppendingAgainReplacesTheResourcesAndKeepsTheStub) {
    std::vector<unsigned char> image = SampleImage();
    ASSERT_TRUE(AppendResourcesToImage(image, {{"T", "N", Bytes("new")}}));
    ResourceDirectory dir;
    ASSERT_TRUE(ReadResourceDirectoryFromImage(image.data(), image.size(), &dir));
    EXPECT_EQ(dir.stubSize, 23u);
    ASSERT_EQ(dir.entries.size(), 1u);
    EXPECT_EQ(dir.entries[0].offset, 23u);
    // Stub, the three bytes of "new", one directory entry (20 fixed bytes plus "T" and "N") and
    // the trailer: 88 bytes. Leftovers of the old resources or directory would make the image
    // longer.
    EXPECT_EQ(image.size(), 23u + 3u + 20u + 2u + kResourceTrailerSize);
}

TEST(ResourceFile, TailAloneEndsTheFileAsTheImageWriterDoes) {
    std::vector<unsigned char> image = SampleImage();
    ResourceDirectory dir;
    ASSERT_TRUE(ReadResourceDirectoryFromImage(image.data(), image.size(), &dir));
    std::vector<unsigned char> tail;
    // The default alignment of 1 adds no padding, which is what lets the tail be compared byte for
    // byte with the image writer's.
    ASSERT_TRUE(ResourceTail(dir.stubSize, dir.entries, &tail));
    // The icon is the last resource that has bytes, so the directory starts at 37 + 4 = 41, and
    // the tail's 137 bytes complete the 178.
    std::uint64_t end = dir.entries[1].offset + dir.entries[1].size;  // the empty one adds nothing
    ASSERT_EQ(end + tail.size(), image.size());
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), image.begin() + static_cast<std::ptrdiff_t>(end)));

    std::vector<ResourceEntry> inside = dir.entries;
    // Offset 22 is the last byte of the stub, the nearest position that must be refused.
    inside[0].offset = dir.stubSize - 1;
    std::string error;
    EXPECT_FALSE(ResourceTail(dir.stubSize, inside, &tail, &error));
    EXPECT_NE(error, "");
    inside = dir.entries;
    inside[2].name = "";
    EXPECT_FALSE(ResourceTail(dir.stubSize, inside, &tail));
}

TEST(ResourceFile, RejectsEmptyOrOverlongStrings) {
    std::vector<unsigned char> image = Bytes("stub");
    EXPECT_FALSE(AppendResourcesToImage(image, {{"", "N", {}}}));
    EXPECT_FALSE(AppendResourcesToImage(image, {{"T", std::string(256, 'x'), {}}}));
    // Both refusals above must have left the image as it was; the names tried, 256 and then 255
    // bytes long, lie on either side of the limit.
    EXPECT_EQ(image, Bytes("stub"));
    EXPECT_TRUE(AppendResourcesToImage(image, {{"T", std::string(255, 'x'), {}}}));
}

TEST(ResourceFile, NoResourcesInAPlainOrTinyFile) {
    ResourceDirectory dir;
    // At 49 bytes this is longer than a trailer, so it is refused for its content and not for its
    // length. The magic alone, further down, is the opposite case: the right last 8 bytes, but too
    // short to hold the 40-byte trailer.
    std::vector<unsigned char> plain = Bytes("just an executable, nothing appended to it at all");
    EXPECT_FALSE(ReadResourceDirectoryFromImage(plain.data(), plain.size(), &dir));
    EXPECT_FALSE(ReadResourceDirectoryFromImage(plain.data(), 0, &dir));
    std::vector<unsigned char> magicOnly = Bytes("SFXKRSRC");
    EXPECT_FALSE(ReadResourceDirectoryFromImage(magicOnly.data(), magicOnly.size(), &dir));
}

TEST(ResourceFile, EveryCutOfTheTailMeansNoResources) {
    std::vector<unsigned char> image = SampleImage();
    ResourceDirectory dir;
    // Cuts of 1 to 154 bytes: the shortest image tried still has the whole stub and one byte of
    // the archive. A cut of 155 would leave the plain stub, which simply has no resources.
    for (std::size_t cut = 1; cut < image.size() - 23; ++cut)
        EXPECT_FALSE(ReadResourceDirectoryFromImage(image.data(), image.size() - cut, &dir)) << cut;
}

TEST(ResourceFile, AnyGarbledByteOfDirectoryOrTrailerMeansNoResources) {
    std::vector<unsigned char> image = SampleImage();
    ResourceDirectory dir;
    ASSERT_TRUE(ReadResourceDirectoryFromImage(image.data(), image.size(), &dir));
    // Each entry takes 20 fixed bytes plus its type and name; the other numbers are the lengths of
    // the six strings in order. That makes 97 bytes, so the loop starts at 41 and runs through the
    // trailer's last byte.
    std::size_t directoryStart = image.size() - kResourceTrailerSize - (3 * 20 + 11 + 7 + 4 + 3 + 5 + 7);
    for (std::size_t i = directoryStart; i < image.size(); ++i) {
        for (unsigned char flip : {0x01, 0x80, 0xff}) {
            std::vector<unsigned char> garbled = image;
            garbled[i] ^= flip;
            ResourceDirectory d;
            bool found = ReadResourceDirectoryFromImage(garbled.data(), garbled.size(), &d);
            // The trailer's stub size is the only field a flip could leave
            // consistent; then every entry must still lie inside the file.
            if (found) {
                for (const ResourceEntry& e : d.entries) EXPECT_LE(e.offset + e.size, garbled.size()) << i;
            }
            // A changed directory byte must be refused with no exception. In the trailer a flip
            // may pass, provided the entries still lie inside the file as checked above.
            EXPECT_FALSE(found && i < image.size() - kResourceTrailerSize) << "directory byte " << i;
        }
    }
}

TEST(ResourceFile, TrailerPointingOutsideTheFileIsRejected) {
    std::vector<unsigned char> image = SampleImage();
    std::size_t t = image.size() - kResourceTrailerSize;
    for (int field : {0, 8}) {  // stub size, directory offset: set far beyond the file
        std::vector<unsigned char> bad = image;
        // Eight 0xff bytes make the largest 64-bit number, to which adding even 1 wraps round to
        // zero. A bounds check that adds before comparing could therefore be fooled by it.
        for (int b = 0; b < 8; ++b) bad[t + field + b] = 0xff;
        ResourceDirectory d;
        EXPECT_FALSE(ReadResourceDirectoryFromImage(bad.data(), bad.size(), &d)) << field;
    }
}

// A directory changed in place, its hash made right again: what a forger
// of program files can write.
void Rehash(std::vector<unsigned char>& image) {
    // Takes the directory's offset from trailer byte 8 and its size from byte 16, both
    // little-endian and so gathered from the highest byte down, and stores the new hash at byte
    // 24. Those two fields must still be intact, as they are used as indexes without a check.
    std::size_t t = image.size() - kResourceTrailerSize;
    std::uint64_t directory = 0;
    std::uint32_t size = 0;
    for (int b = 7; b >= 0; --b) directory = directory << 8 | image[t + 8 + b];
    for (int b = 3; b >= 0; --b) size = size << 8 | image[t + 16 + b];
    // 32-bit FNV-1a over the directory bytes alone: xor first, then multiply, with the unsigned
    // product wrapping. The trailer's own fields are not part of it.
    std::uint32_t h = 2166136261u;
    for (std::uint32_t i = 0; i < size; ++i) h = (h ^ image[directory + i]) * 16777619u;
    for (int b = 0; b < 4; ++b) image[t + 24 + b] = static_cast<unsigned char>(h >> (8 * b));
}

// Three resources: the archive, one of type "ZIPRESOURCX" with the same
// name, and "X"/"Y"; two bytes each, so the directory's entries are 38, 38
// and 22 bytes long.
std::vector<unsigned char> ThreeResources() {
    // With a 4-byte stub the resources lie at 4, 6 and 8, and the directory starts at 10.
    std::vector<unsigned char> image = Bytes("stub");
    EXPECT_TRUE(AppendResourcesToImage(image, {{SFX_RESOURCE_TYPE, SFX_RESOURCE_NAME, Bytes("aa")},
                                               {"ZIPRESOURCX", SFX_RESOURCE_NAME, Bytes("bb")},
                                               {"X", "Y", Bytes("cc")}}));
    return image;
}

// Reads the directory's offset out of the trailer, so the image has to end in an intact one.
std::size_t DirectoryStart(const std::vector<unsigned char>& image) {
    std::size_t t = image.size() - kResourceTrailerSize;
    std::size_t at = 0;
    for (int b = 7; b >= 0; --b) at = at << 8 | image[t + 8 + b];
    return at;
}

// Readers that took different resources for the archive would see
// different payloads: a directory naming one twice, or whose resources
// share bytes, is no directory, and the reader says why.
TEST(ResourceFile, DirectoryNamingAResourceTwiceOrOverlappingIsRefused) {
    const std::vector<unsigned char> good = ThreeResources();
    // The second entry is at 10 + 38 = 48 and the third at 86. Within an entry the offset is at
    // byte 0, the size at byte 8, and the type at byte 20 with the name right behind it.
    const std::size_t second = DirectoryStart(good) + 38, third = second + 38;
    auto put64 = [](std::vector<unsigned char>& i, std::size_t at, std::uint64_t v) {
        for (int b = 0; b < 8; ++b) i[at + b] = static_cast<unsigned char>(v >> (8 * b));
    };
    auto get64 = [](const std::vector<unsigned char>& i, std::size_t at) {
        std::uint64_t v = 0;
        for (int b = 7; b >= 0; --b) v = v << 8 | i[at + b];
        return v;
    };
    // This is 6: the second resource holds bytes 6 and 7, the third 8 and 9. Moving the third to 7
    // makes them share byte 7; giving the second a size of 3 makes them share byte 8.
    const std::uint64_t secondOffset = get64(good, second);
    struct Case {
        const char* what;
        std::function<void(std::vector<unsigned char>&)> change;
        ResourceFault fault;
    } cases[] = {
        {"as written", [](std::vector<unsigned char>&) {}, RESOURCE_OK},
        {"the archive named twice", [&](std::vector<unsigned char>& i) { i[second + 20 + 10] = 'E'; },
         RESOURCE_TWICE},
        {"the archive named twice, in other case",
         [&](std::vector<unsigned char>& i) {
             // Byte 10 of the type turns ZIPRESOURCX into ZIPRESOURCe, and byte 6 of the name,
             // which starts after the 11-byte type, turns ZIPDATA into ZIPDATa. An exact
             // comparison would miss this duplicate.
             i[second + 20 + 10] = 'e';
             i[second + 20 + 11 + 6] = 'a';
         },
         RESOURCE_TWICE},
        {"a resource inside another", [&](std::vector<unsigned char>& i) { put64(i, third, secondOffset + 1); },
         RESOURCE_OVERLAP},
        {"two resources at one place", [&](std::vector<unsigned char>& i) { put64(i, third, secondOffset); },
         RESOURCE_OVERLAP},
        {"one resource running into the next", [&](std::vector<unsigned char>& i) { put64(i, second + 8, 3); },
         RESOURCE_OVERLAP},
        {"an empty resource where another lies", [&](std::vector<unsigned char>& i) {
             // Position 7 is inside the second resource, but with size 0 the third covers no byte
             // and so shares none.
             put64(i, third, secondOffset + 1);
             put64(i, third + 8, 0);
         },
         RESOURCE_OK},
        {"a garbled directory", [&](std::vector<unsigned char>& i) { i[second] ^= 1; }, RESOURCE_DAMAGED},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> image = good;
        c.change(image);
        // The garbled case keeps its old hash. Its flip moves the second resource from 6 to 7,
        // which would also overlap the third, so the expected fault shows that damage is reported
        // ahead of overlap.
        if (c.fault != RESOURCE_DAMAGED) Rehash(image);
        ResourceDirectory dir;
        ResourceFault fault = RESOURCE_NONE;
        EXPECT_EQ(ReadResourceDirectoryFromImage(image.data(), image.size(), &dir, &fault), c.fault == RESOURCE_OK)
            << c.what;
        EXPECT_EQ(fault, c.fault) << c.what;
        // The reader of files says the same.
        fault = RESOURCE_NONE;
        bool found = ReadResourceDirectoryWith(
            image.size(),
            [&image](unsigned char* buffer, std::size_t count, std::uint64_t offset) {
                // The offset is compared first so that the subtraction cannot wrap below zero;
                // offset + count might overflow.
                if (offset > image.size() || image.size() - offset < count) return false;
                std::memcpy(buffer, image.data() + offset, count);
                return true;
            },
            &dir, &fault);
        EXPECT_EQ(found, c.fault == RESOURCE_OK) << c.what;
        EXPECT_EQ(fault, c.fault) << c.what;
    }
    ResourceDirectory dir;
    // Starts as RESOURCE_OK so that the check below proves the reader set it.
    ResourceFault fault = RESOURCE_OK;
    std::vector<unsigned char> plain = Bytes("no resources here at all, not one of them, none");
    EXPECT_FALSE(ReadResourceDirectoryFromImage(plain.data(), plain.size(), &dir, &fault));
    EXPECT_EQ(fault, RESOURCE_NONE);
}

// The writer makes no directory its reader would refuse.
TEST(ResourceFile, WriterRefusesToNameAResourceTwice) {
    std::vector<unsigned char> image = Bytes("stub");
    std::string error;
    EXPECT_FALSE(AppendResourcesToImage(
        image, {{SFX_RESOURCE_TYPE, SFX_RESOURCE_NAME, Bytes("a")}, {"zipresource", "zipdata", Bytes("b")}}, &error));
    EXPECT_NE(error.find("names a resource twice"), std::string::npos) << error;
    EXPECT_EQ(image, Bytes("stub"));
    std::vector<ResourceEntry> overlapping(2);
    // Covers bytes 10 to 14, and the next entry 14 to 18, so they share just byte 14. Moved to 15
    // the two touch without sharing, which is allowed.
    overlapping[0] = {"A", "B", 10, 5};
    overlapping[1] = {"C", "D", 14, 5};
    std::vector<unsigned char> tail;
    EXPECT_FALSE(ResourceTail(10, overlapping, &tail, &error));
    EXPECT_NE(error.find("share bytes"), std::string::npos) << error;
    overlapping[1].offset = 15;
    EXPECT_TRUE(ResourceTail(10, overlapping, &tail, &error)) << error;
}

class ResourceFileOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "sfx_resfile_XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in place, so it needs the string's own
        // writable buffer.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string dir;
};

TEST_F(ResourceFileOnDisk, WritesFileWithStubModeAndReadsItBack) {
    std::string stub = dir + "/stub", out = dir + "/out";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is read.
    std::ofstream(stub) << "stub-bytes";
    // A mode that a newly created file would not get by itself, so finding it on the output shows
    // it was copied.
    chmod(stub.c_str(), 0751);
    std::string error;
    ASSERT_TRUE(AppendResources(stub, out, {{SFX_RESOURCE_TYPE, SFX_RESOURCE_NAME, Bytes("payload")}}, &error))
        << error;
    struct stat st;
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0751u);
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(ReadResourceBytes(out, SFX_RESOURCE_TYPE, "zipdata", &bytes));
    EXPECT_EQ(bytes, Bytes("payload"));
    EXPECT_FALSE(ReadResourceBytes(out, SFX_RESOURCE_TYPE, "OTHER", &bytes));
    EXPECT_FALSE(ReadResourceBytes(stub, SFX_RESOURCE_TYPE, SFX_RESOURCE_NAME, &bytes));

    // Rebuilding in place from a built file keeps only the stub's bytes.
    ASSERT_TRUE(AppendResources(out, out, {{"A", "B", Bytes("x")}}, &error)) << error;
    ResourceDirectory d;
    ASSERT_TRUE(ReadResourceDirectory(out, &d));
    // The length of "stub-bytes": the first build's resources were not taken for part of the stub.
    EXPECT_EQ(d.stubSize, 10u);
    ASSERT_EQ(d.entries.size(), 1u);
}

TEST_F(ResourceFileOnDisk, FailureLeavesNoOutputAndSaysWhy) {
    std::string error;
    EXPECT_FALSE(AppendResources(dir + "/missing", dir + "/out", {}, &error));
    EXPECT_NE(error.find("missing"), std::string::npos);
    EXPECT_NE(access((dir + "/out").c_str(), F_OK), 0);
    std::ofstream(dir + "/stub") << "s";
    // The stub is readable here, so the failure comes from the output's directory, which does not
    // exist.
    EXPECT_FALSE(AppendResources(dir + "/stub", dir + "/no/such/dir/out", {}, &error));
    EXPECT_FALSE(error.empty());
    // Only the stub may remain; ls -A also counts hidden files, so a temporary left behind would
    // show.
    EXPECT_EQ(std::system(("test $(ls -A '" + dir + "' | wc -l) -eq 1").c_str()), 0);
}

TEST(FoundResources, EachEntryKeepsOneNumberFromOne) {
    ResourceEntry a{"ZIPRESOURCE", "ZIPDATA", 100, 50};
    ResourceEntry b{"ZIPRESOURCE", "ZIPDATA", 100, 51};  // another size: another resource
    ResourceEntry c{"#3", "#103", 7, 9};
    FoundResources found;
    EXPECT_EQ(found.Find(0), nullptr);
    EXPECT_EQ(found.Find(1), nullptr);
    const struct {
        const ResourceEntry* entry;
        std::size_t number;
    } keeps[] = {{&a, 1}, {&b, 2}, {&a, 1}, {&c, 3}, {&b, 2}};
    // Entries seen before get their first number back, even after others were added in between.
    for (const auto& k : keeps) EXPECT_EQ(found.Keep(*k.entry), k.number) << k.entry->name << k.entry->size;
    EXPECT_EQ(found.Find(2)->size, 51u);
    EXPECT_EQ(found.Find(3)->type, "#3");
    EXPECT_EQ(found.Find(4), nullptr);
}

TEST(FoundResources, NamesAndSizesAsTheWindowsCallsGiveThem) {
    EXPECT_EQ(ResourceNameOf("ZIPDATA"), "ZIPDATA");
    // A small integer in a pointer's place: it must be recognised by its value and never read
    // through. 65535 is the largest such number.
    EXPECT_EQ(ResourceNameOf(reinterpret_cast<const char*>(std::uintptr_t(103))), "#103");
    EXPECT_EQ(ResourceNameOf(reinterpret_cast<const char*>(std::uintptr_t(65535))), "#65535");
    // The last pair is one past the 32-bit range; plain truncation would give 0 instead of the
    // cap.
    const std::pair<std::uint64_t, std::uint32_t> sizes[] = {
        {0, 0}, {4096, 4096}, {0xFFFFFFFFull, 0xFFFFFFFFu}, {0x100000000ull, 0xFFFFFFFFu}};
    for (const auto& [size, given] : sizes) {
        ResourceEntry e{"T", "N", 0, size};
        EXPECT_EQ(ResourceSize32(e), given) << size;
    }
}

}  // namespace
