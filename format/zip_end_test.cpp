/*
 * Checks the signature search across piece borders and the rule that the central directory ends at
 * the end record. A search object keeps its last bytes between Feed calls, so each case starts
 * with a new one.
 */
#include "format/zip_end.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::uint8_t* U(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// The signature found wherever it ends, across pieces too.
TEST(ZipEnd, SignatureSearchFindsItInAnyPiece) {
    const std::string signature("PK\5\6", 4);
    for (std::size_t cut = 0; cut <= 4; ++cut) {
        // Split across two pieces at every place.
        std::string all = "abc" + signature + "def";
        EndSignatureSearch search;
        std::uint32_t first = search.Feed(U(all), static_cast<std::uint32_t>(3 + cut));
        // The second count starts anew with its piece: cut after "PK", the signature ends at byte
        // 2 of the rest.
        std::uint32_t second = first ? 0 : search.Feed(U(all) + 3 + cut, static_cast<std::uint32_t>(all.size() - 3 - cut));
        if (cut == 4)
            EXPECT_EQ(first, 7u);
        else
            EXPECT_EQ(second, 4 - cut) << cut;
    }
    // Near misses: one byte wrong, letters swapped, zeros like the search's starting state, and
    // the signatures of other ZIP records.
    for (const std::string& none : {std::string("PK\5\5PK\6\6", 8), std::string("KP\5\6", 4), std::string(9, '\0'),
                                    std::string("PK\3\4PK\1\2", 8)}) {
        EndSignatureSearch search;
        EXPECT_EQ(search.Feed(U(none), static_cast<std::uint32_t>(none.size())), 0u);
    }
    EndSignatureSearch search;
    // The extra "P" must not hide the signature behind it, and of two signatures the first is
    // reported, ending at byte 5.
    std::string twice = "PPK" + signature.substr(2) + signature;
    EXPECT_EQ(search.Feed(U(twice), static_cast<std::uint32_t>(twice.size())), 5u);
}

TEST(ZipEnd, CentralDirectoryMustEndWhereTheEndRecordBegins) {
    EndOfCentralDirRecord end{};
    end.centralOffset = 100;
    end.centralSize = 46;
    EXPECT_TRUE(CentralDirectoryMeetsEndRecord(end, 146));
    EXPECT_FALSE(CentralDirectoryMeetsEndRecord(end, 147));  // a gap: taken for data in front
    EXPECT_FALSE(CentralDirectoryMeetsEndRecord(end, 145));
    end.centralOffset = 0xFFFFFFF0u;
    end.centralSize = 0x20;  // wraps in 32 bits to 0x10
    EXPECT_FALSE(CentralDirectoryMeetsEndRecord(end, 0x10));
}

}  // namespace
