#include "format/license_text.h"

#include <gtest/gtest.h>

#include <string>

#include "format/sfx_layout.h"

namespace {

LicenseFault Check(const std::string& text) {
    return CheckLicenseText(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

TEST(LicenseText, OnlyNonEmptyUtf8WithinTheLimitWithoutZeroBytesIsALicence) {
    struct Case {
        std::string text;
        LicenseFault fault;
    } cases[] = {
        {"Terms.\n", LICENSE_OK},
        {"Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\r\n", LICENSE_OK},
        {std::string(SFX_LICENSE_MAX_SIZE, 'a'), LICENSE_OK},
        {"", LICENSE_EMPTY},
        {std::string(SFX_LICENSE_MAX_SIZE + 1, 'a'), LICENSE_TOO_LARGE},
        {"Caf\xE9 (Windows-1252)", LICENSE_NOT_UTF8},
        {"cut \xE2\x82", LICENSE_NOT_UTF8},
        {"overlong \xC0\xAF", LICENSE_NOT_UTF8},
        {std::string("before\0after", 12), LICENSE_ZERO_BYTE},
    };
    for (const Case& c : cases) EXPECT_EQ(Check(c.text), c.fault) << c.text.substr(0, 40);
}

TEST(LicenseText, ShownFormEndsEveryLineWithCrLfOnce) {
    struct Case {
        std::string text, shown;
    } cases[] = {
        {"a\nb\n", "a\r\nb\r\n"},
        {"a\r\nb", "a\r\nb"},
        {"\n\n", "\r\n\r\n"},
        {"lone\rcr", "lone\rcr"},
    };
    for (const Case& c : cases) {
        std::string out(LicenseShownRoom(c.text.size()), '#');
        std::size_t n = LicenseShownForm(reinterpret_cast<const std::uint8_t*>(c.text.data()), c.text.size(), &out[0]);
        EXPECT_EQ(out.substr(0, n), c.shown);
        EXPECT_EQ(out[n], '\0');
    }
    // The largest growth fits the room exactly.
    std::string all(1000, '\n');
    std::string out(LicenseShownRoom(all.size()), '#');
    EXPECT_EQ(LicenseShownForm(reinterpret_cast<const std::uint8_t*>(all.data()), all.size(), &out[0]), 2000u);
}

}  // namespace
