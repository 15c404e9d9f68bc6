/*
 * Splits a command line into words, one call per word, and quotes a single word so that the
 * splitter gives it back. Neither direction keeps state of its own: the reading position lives in
 * the caller's cursor and the text goes into the caller's buffer. Both go on past a full buffer,
 * so the cursor still ends after the whole word and the quoted length is still the full one.
 */
#include "format/command_words.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Appends one character when there is room (one byte is kept for the zero).
void Put(char* word, std::size_t size, std::size_t* length, char c, bool* cut) {
    if (*length + 1 < size) {
        word[(*length)++] = c;
    } else if (cut) {
        *cut = true;
    }
}

}  // namespace

const char* SkipCommandBlanks(const char* text) {
    while (IsBlank(*text)) ++text;
    return text;
}

bool NextCommandWord(const char** cursor, char* word, std::size_t size, bool programName, bool* cut) {
    const char* p = SkipCommandBlanks(*cursor);
    std::size_t length = 0;
    if (cut) *cut = false;
    if (size > 0) word[0] = '\0';
    if (*p == '\0') {
        *cursor = p;
        return false;
    }
    bool quoted = false;
    // A blank ends the word only outside quotes, so a"b c"d is the one word ab cd. An unclosed
    // quote runs to the end of the text.
    while (*p != '\0' && (quoted || !IsBlank(*p))) {
        if (*p == '"') {
            if (quoted && !programName && p[1] == '"') {
                Put(word, size, &length, '"', cut);  // "" inside quotes
                p += 2;
                continue;
            }
            quoted = !quoted;
            ++p;
            continue;
        }
        if (*p == '\\' && !programName) {
            // The run is counted first because its meaning hangs on what follows it: three before
            // a quote give one backslash and a literal quote.
            std::size_t slashes = 0;
            while (p[slashes] == '\\') ++slashes;
            if (p[slashes] == '"') {
                for (std::size_t i = 0; i < slashes / 2; ++i) Put(word, size, &length, '\\', cut);
                p += slashes;
                if (slashes % 2 == 1) {
                    Put(word, size, &length, '"', cut);
                    ++p;
                }
                continue;  // an even count leaves the quote to group
            }
            for (std::size_t i = 0; i < slashes; ++i) Put(word, size, &length, '\\', cut);
            p += slashes;
            continue;
        }
        Put(word, size, &length, *p, cut);
        ++p;
    }
    if (size > 0) word[length] = '\0';
    *cursor = p;
    return true;
}

std::size_t QuoteCommandWord(const char* word, char* out, std::size_t size) {
    // Backslashes alone need no quotes, since they are special only before a quote.
    bool plain = word[0] != '\0';
    for (const char* p = word; *p && plain; ++p)
        if (IsBlank(*p) || *p == '"' || *p == '\n' || *p == '\v') plain = false;
    std::size_t length = 0;
    auto emit = [&](char c) {
        if (length + 1 < size) out[length] = c;
        ++length;
    };
    if (plain) {
        for (const char* p = word; *p; ++p) emit(*p);
    } else {
        emit('"');
        for (const char* p = word;; ++p) {
            std::size_t slashes = 0;
            while (p[slashes] == '\\') ++slashes;
            p += slashes;
            if (*p == '\0') {
                // Doubled, so that the closing quote stays a quote.
                for (std::size_t i = 0; i < 2 * slashes; ++i) emit('\\');
                break;
            }
            if (*p == '"') {
                // Twice the run plus one keeps the quote literal: a\"b becomes "a\\\"b".
                for (std::size_t i = 0; i < 2 * slashes + 1; ++i) emit('\\');
            } else {
                for (std::size_t i = 0; i < slashes; ++i) emit('\\');
            }
            emit(*p);
        }
        emit('"');
    }
    // A form that does not fit gets no zero, so compare the returned length with size before using
    // out.
    if (length < size) out[length] = '\0';
    return length;
}
