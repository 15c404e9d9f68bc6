#include "format/license_text.h"

#include "format/entry_name.h"
#include "format/sfx_layout.h"

static_assert(SFX_LICENSE_MAX_SIZE == 65536, "LicenseFaultText names the limit");

LicenseFault CheckLicenseText(const std::uint8_t* text, std::size_t size) {
    if (size == 0) return LICENSE_EMPTY;
    if (size > SFX_LICENSE_MAX_SIZE) return LICENSE_TOO_LARGE;
    for (std::size_t i = 0; i < size; ++i)
        if (text[i] == 0) return LICENSE_ZERO_BYTE;
    if (!IsUtf8Text(text, size)) return LICENSE_NOT_UTF8;
    return LICENSE_OK;
}

const char* LicenseFaultText(LicenseFault fault) {
    switch (fault) {
        case LICENSE_OK: return "is a licence";
        case LICENSE_EMPTY: return "is empty";
        case LICENSE_TOO_LARGE: return "is larger than 65,536 bytes";
        case LICENSE_NOT_UTF8: return "is not UTF-8 text";
        case LICENSE_ZERO_BYTE: return "holds a zero byte";
    }
    return "is not a licence";
}

std::size_t LicenseShownForm(const std::uint8_t* text, std::size_t size, char* out) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out[n++] = '\r';
        out[n++] = static_cast<char>(text[i]);
    }
    out[n] = '\0';
    return n;
}
