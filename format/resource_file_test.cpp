#include "format/resource_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "format/sfx_layout.h"

namespace {

std::vector<unsigned char> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<unsigned char> SampleImage() {
    std::vector<unsigned char> image = Bytes(
        "\x7f"
        "ELF pretend stub bytes");
    std::vector<ResourceItem> items = {{SFX_RESOURCE_TYPE, SFX_RESOURCE_NAME, Bytes("PK\3\4 zip bytes")},
                                       {"ICON", "103", Bytes("icon")},
                                       {"EMPTY", "NOTHING", {}}};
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
    EXPECT_EQ(image.size(), 23u + 3u + 20u + 2u + kResourceTrailerSize);
}

TEST(ResourceFile, TailAloneEndsTheFileAsTheImageWriterDoes) {
    std::vector<unsigned char> image = SampleImage();
    ResourceDirectory dir;
    ASSERT_TRUE(ReadResourceDirectoryFromImage(image.data(), image.size(), &dir));
    std::vector<unsigned char> tail;
    ASSERT_TRUE(ResourceTail(dir.stubSize, dir.entries, &tail));
    std::uint64_t end = dir.entries[1].offset + dir.entries[1].size;  // the empty one adds nothing
    ASSERT_EQ(end + tail.size(), image.size());
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), image.begin() + static_cast<std::ptrdiff_t>(end)));

    std::vector<ResourceEntry> inside = dir.entries;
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
    EXPECT_EQ(image, Bytes("stub"));
    EXPECT_TRUE(AppendResourcesToImage(image, {{"T", std::string(255, 'x'), {}}}));
}

TEST(ResourceFile, NoResourcesInAPlainOrTinyFile) {
    ResourceDirectory dir;
    std::vector<unsigned char> plain = Bytes("just an executable, nothing appended to it at all");
    EXPECT_FALSE(ReadResourceDirectoryFromImage(plain.data(), plain.size(), &dir));
    EXPECT_FALSE(ReadResourceDirectoryFromImage(plain.data(), 0, &dir));
    std::vector<unsigned char> magicOnly = Bytes("SFXKRSRC");
    EXPECT_FALSE(ReadResourceDirectoryFromImage(magicOnly.data(), magicOnly.size(), &dir));
}

TEST(ResourceFile, EveryCutOfTheTailMeansNoResources) {
    std::vector<unsigned char> image = SampleImage();
    ResourceDirectory dir;
    for (std::size_t cut = 1; cut < image.size() - 23; ++cut)
        EXPECT_FALSE(ReadResourceDirectoryFromImage(image.data(), image.size() - cut, &dir)) << cut;
}

TEST(ResourceFile, AnyGarbledByteOfDirectoryOrTrailerMeansNoResources) {
    std::vector<unsigned char> image = SampleImage();
    ResourceDirectory dir;
    ASSERT_TRUE(ReadResourceDirectoryFromImage(image.data(), image.size(), &dir));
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
            EXPECT_FALSE(found && i < image.size() - kResourceTrailerSize) << "directory byte " << i;
        }
    }
}

TEST(ResourceFile, TrailerPointingOutsideTheFileIsRejected) {
    std::vector<unsigned char> image = SampleImage();
    std::size_t t = image.size() - kResourceTrailerSize;
    for (int field : {0, 8}) {  // stub size, directory offset: set far beyond the file
        std::vector<unsigned char> bad = image;
        for (int b = 0; b < 8; ++b) bad[t + field + b] = 0xff;
        ResourceDirectory d;
        EXPECT_FALSE(ReadResourceDirectoryFromImage(bad.data(), bad.size(), &d)) << field;
    }
}

class ResourceFileOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "sfx_resfile_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string dir;
};

TEST_F(ResourceFileOnDisk, WritesFileWithStubModeAndReadsItBack) {
    std::string stub = dir + "/stub", out = dir + "/out";
    std::ofstream(stub) << "stub-bytes";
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
    EXPECT_EQ(d.stubSize, 10u);
    ASSERT_EQ(d.entries.size(), 1u);
}

TEST_F(ResourceFileOnDisk, FailureLeavesNoOutputAndSaysWhy) {
    std::string error;
    EXPECT_FALSE(AppendResources(dir + "/missing", dir + "/out", {}, &error));
    EXPECT_NE(error.find("missing"), std::string::npos);
    EXPECT_NE(access((dir + "/out").c_str(), F_OK), 0);
    std::ofstream(dir + "/stub") << "s";
    EXPECT_FALSE(AppendResources(dir + "/stub", dir + "/no/such/dir/out", {}, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(std::system(("test $(ls -A '" + dir + "' | wc -l) -eq 1").c_str()), 0);
}

}  // namespace
