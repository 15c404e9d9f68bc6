#include "format/entry_decoder.h"

#include "codec/crc32.h"
#include "codec/crypt.h"
#include "codec/inflate.h"
#include "format/zip_rules.h"

EntryForm EntryFormOf(const CentralFileHeader& header, const std::uint8_t* extra, std::size_t extraLength) {
    EntryForm form{CIPHER_NONE, false, header.method, 0, true, 0, 0};
    bool encrypted = (header.flags & FLAG_ENCRYPTED) != 0;
    if (header.method == METHOD_AES) {
        AesField field;
        if (!encrypted || !FindAesField(extra, extraLength, &field)) return form;
        form.cipher = CIPHER_AES;
        form.method = field.method;
        form.strength = field.strength;
        form.crcChecked = field.version == AES_VERSION_AE1;
        form.front = static_cast<std::uint32_t>(AesFrontSize(field.strength));
        form.back = AES_CODE_SIZE;
    } else if (encrypted) {
        form.cipher = CIPHER_TRADITIONAL;
        form.front = ENCRYPTION_HEADER_SIZE;
    }
    form.supported = MethodSupported(form.method) && (header.flags & FLAG_STRONG_ENCRYPTION) == 0;
    return form;
}

void StartEntryDecoder(EntryDecoder* decoder, const EntryForm& form, void* inflateWork, AesCipher* aes) {
    decoder->inflateWork = inflateWork;
    decoder->deflate = form.method == METHOD_DEFLATE;
    decoder->encrypted = form.cipher == CIPHER_TRADITIONAL;
    decoder->aes = form.cipher == CIPHER_AES ? aes : nullptr;
    decoder->crcChecked = form.crcChecked;
    decoder->crc = 0xFFFFFFFFu;
    if (decoder->deflate) {
        InflateReset(inflateWork);
    }
}

void StartEntryDecoder(EntryDecoder* decoder, const CentralFileHeader& header, void* inflateWork) {
    StartEntryDecoder(decoder, EntryFormOf(header, nullptr, 0), inflateWork, nullptr);
}

bool OpenEncryptionHeader(const CentralFileHeader& header, const char* password, std::size_t length,
                          std::uint8_t encryptionHeader[ENCRYPTION_HEADER_SIZE]) {
    CryptInitKeys((std::uint16_t)length, (const std::uint8_t*)password);
    CryptDecrypt(ENCRYPTION_HEADER_SIZE, encryptionHeader);
    return CheckByteMatches(header, encryptionHeader[ENCRYPTION_HEADER_SIZE - 1]);
}

void DecryptEntryInput(const EntryDecoder& decoder, std::uint8_t* input, std::uint32_t count) {
    if (decoder.aes != nullptr) {
        AesDecrypt(decoder.aes, input, count);
    } else if (decoder.encrypted) {
        CryptDecrypt(count, input);
    }
}

EntryPiece DecodeEntryPiece(EntryDecoder* decoder, const std::uint8_t* input, std::uint32_t count, std::uint8_t* output,
                            bool finalInput) {
    if (!decoder->deflate) {
        std::uint32_t taken = count < ENTRY_PIECE_SIZE ? count : ENTRY_PIECE_SIZE;
        // A stored piece points into the input buffer: use it before that buffer is filled again.
        return EntryPiece{input, taken, taken, false};
    }
    std::uint32_t consumed = count, produced = ENTRY_PIECE_SIZE;
    std::int16_t result =
        InflateChunk(input, 0, &consumed, output, 0, &produced, decoder->inflateWork, finalInput ? 1 : 0);
    // The counts come back in their low 16 bits (see ENTRY_PIECE_LIMIT).
    return EntryPiece{output, consumed & ENTRY_PIECE_LIMIT, produced & ENTRY_PIECE_LIMIT, result != 0};
}

void TakeEntryOutput(EntryDecoder* decoder, const std::uint8_t* data, std::uint32_t count) {
    if (count != 0) {
        decoder->crc = Crc32Update(decoder->crc, count, data);
    }
}

bool EntryCrcMatches(const EntryDecoder& decoder, const CentralFileHeader& header) {
    return !decoder.crcChecked || (decoder.crc ^ 0xFFFFFFFFu) == header.crc32;
}
