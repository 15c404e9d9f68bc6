// The licence an archive may carry (OPT_LICENSE, the resource
// SFX_LICENSE_NAME): which texts are one, the rule mksfx checks before it
// writes one and the extractor checks before it shows one.
#pragma once

#include <cstddef>
#include <cstdint>

enum LicenseFault {
    LICENSE_OK = 0,
    LICENSE_EMPTY,      // no bytes at all
    LICENSE_TOO_LARGE,  // more than SFX_LICENSE_MAX_SIZE bytes
    LICENSE_NOT_UTF8,   // not well-formed UTF-8
    LICENSE_ZERO_BYTE,  // a zero byte, which would end the text early
};

// A licence is 1 to SFX_LICENSE_MAX_SIZE bytes of well-formed UTF-8 without
// a zero byte.
LicenseFault CheckLicenseText(const std::uint8_t* text, std::size_t size);
// For messages: the fault in a few words ("is not UTF-8 text").
const char* LicenseFaultText(LicenseFault fault);

// The room the shown form of a licence of `size` bytes needs, its zero
// included: every line feed may become CR LF.
inline constexpr std::size_t LicenseShownRoom(std::size_t size) { return 2 * size + 1; }
// The shown form: each line feed without a CR in front made CR LF (a
// multi-line edit control of Windows breaks lines only there), ended by a
// zero. `out` has LicenseShownRoom(size) bytes; returns the length written.
std::size_t LicenseShownForm(const std::uint8_t* text, std::size_t size, char* out);
