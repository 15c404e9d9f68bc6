// A signed Windows program: its resources are found before the certificate
// table; a signed stub loses its table when resources are appended, and
// the output ends aligned for the next signing.
#include "format/pe_certificates.h"

#include <gtest/gtest.h>

#include <string>

namespace {

void Put32(std::vector<unsigned char>& image, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) image[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// The headers of a PE32+ file as far as the data directories, then filler
// up to `size` bytes.
std::vector<unsigned char> PeImage(std::size_t size) {
    std::vector<unsigned char> image(size, 0xCC);
    const std::size_t pe = 0x80, optional = pe + 24;
    for (std::size_t i = 0; i < 0x200; ++i) image[i] = 0;
    image[0] = 'M', image[1] = 'Z';
    Put32(image, 0x3C, pe);
    Put32(image, pe, 0x00004550);
    image[pe + 20] = 240;  // optional header size
    image[optional] = 0x0B, image[optional + 1] = 0x02;
    Put32(image, optional + 108, 16);  // data directories
    return image;
}

constexpr std::size_t kSecurityEntry = 0x80 + 24 + 112 + 4 * 8;

// What a signer does: pads to 8 bytes, appends a table, points at it.
void Sign(std::vector<unsigned char>& image, std::size_t tableSize) {
    image.resize((image.size() + 7) / 8 * 8, 0);
    Put32(image, kSecurityEntry, static_cast<std::uint32_t>(image.size()));
    Put32(image, kSecurityEntry + 4, static_cast<std::uint32_t>(tableSize));
    image.insert(image.end(), tableSize, 0x5A);
}

std::vector<ResourceItem> Archive(std::size_t size) {
    return {{"ZIPRESOURCE", "ZIPDATA", std::vector<unsigned char>(size, 0x42)}};
}

TEST(PeCertificates, ResourcesAreFoundBeforeTheTableAtEverySizeOfPadding) {
    for (std::size_t archive = 1; archive <= 9; ++archive) {
        std::vector<unsigned char> image = PeImage(1000);
        ASSERT_TRUE(AppendResourcesToImage(image, Archive(archive)));
        EXPECT_EQ(image.size() % kCertificateAlignment, 0u) << archive;
        std::size_t unsignedSize = image.size();
        Sign(image, 1200);
        EXPECT_EQ(image.size(), unsignedSize + 1200) << "the signer had to pad, archive " << archive;
        ResourceDirectory directory;
        ASSERT_TRUE(ReadResourceDirectoryFromImage(image.data(), image.size(), &directory)) << archive;
        const ResourceEntry* e = FindResourceEntry(directory, "ZIPRESOURCE", "ZIPDATA");
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->offset, 1000u);
        EXPECT_EQ(e->size, archive);
        EXPECT_EQ(directory.stubSize, 1000u);
    }
}

TEST(PeCertificates, ASignedStubLosesItsTableAndItsSecurityEntry) {
    std::vector<unsigned char> stub = PeImage(1024);
    Sign(stub, 500);
    std::vector<unsigned char> image = stub;
    ASSERT_TRUE(AppendResourcesToImage(image, Archive(100)));
    ResourceDirectory directory;
    ASSERT_TRUE(ReadResourceDirectoryFromImage(image.data(), image.size(), &directory));
    EXPECT_EQ(directory.stubSize, 1024u);
    EXPECT_EQ(directory.entries.at(0).offset, 1024u);
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(image[kSecurityEntry + i], 0) << i;
    EXPECT_EQ(std::string(image.end() - 8, image.end()), std::string(kResourceMagic));

    // A signed output used as the stub again keeps only the program.
    Sign(image, 300);
    ASSERT_TRUE(AppendResourcesToImage(image, Archive(7)));
    ASSERT_TRUE(ReadResourceDirectoryFromImage(image.data(), image.size(), &directory));
    EXPECT_EQ(directory.stubSize, 1024u);
    EXPECT_EQ(directory.entries.at(0).size, 7u);
}

// A table that does not end the file, or an entry that points outside it,
// is not taken as the end of the signed bytes.
TEST(PeCertificates, OnlyATableThatEndsTheFileCounts) {
    struct Case {
        const char* what;
        std::uint32_t offset, size;
        bool ends;
    } cases[] = {
        {"ends the file", 1600, 400, true},
        {"stops short of the end", 1600, 300, false},
        {"runs past the end", 1600, 500, false},
        {"offset past the end", 2400, 8, false},
        {"empty", 2000, 0, false},
        {"inside the headers", 0x100, 2000 - 0x100, false},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> image = PeImage(2000);
        Put32(image, kSecurityEntry, c.offset);
        Put32(image, kSecurityEntry + 4, c.size);
        ResourceReadAt read = [&image](unsigned char* buffer, std::size_t count, std::uint64_t offset) {
            if (offset + count > image.size()) return false;
            for (std::size_t i = 0; i < count; ++i) buffer[i] = image[offset + i];
            return true;
        };
        EXPECT_EQ(SignedContentEnd(image.size(), read), c.ends ? c.offset : image.size()) << c.what;
    }
}

TEST(PeCertificates, AnElfOrCutHeaderIsNoPeAndGetsNoPadding) {
    std::vector<unsigned char> elf(1001, 0);
    elf[0] = 0x7F, elf[1] = 'E', elf[2] = 'L', elf[3] = 'F';
    EXPECT_FALSE(IsPeImage(elf));
    ASSERT_TRUE(AppendResourcesToImage(elf, Archive(3)));
    ResourceDirectory directory;
    ASSERT_TRUE(ReadResourceDirectoryFromImage(elf.data(), elf.size(), &directory));
    EXPECT_EQ(directory.entries.at(0).offset + 3 + 20 + 11 + 7 + kResourceTrailerSize, elf.size());

    std::vector<unsigned char> cut = PeImage(2000);
    cut.resize(0x80 + 100);
    EXPECT_FALSE(IsPeImage(cut));
    EXPECT_TRUE(IsPeImage(PeImage(2000)));
}

}  // namespace
