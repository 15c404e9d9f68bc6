// Reading the program's own options. Nothing here allocates: the words are
// read one at a time into a buffer on the stack, and what is kept goes into
// the fixed fields of the options record.
#include "shell/command_line.h"

#include "format/command_words.h"
#include "format/sfx_layout.h"
#include "ui/console_text.h"

#ifdef SFXKIT_HAVE_NOTICES
#include "third_party_notices.h"  // SFXKIT_NOTICES, made by the build from the notices it links
#else
// Has to be a string literal, as SFXKIT_VERSION below does: versionText joins both to its own
// lines by literal concatenation.
#define SFXKIT_NOTICES ""
#endif
#ifndef SFXKIT_VERSION
#define SFXKIT_VERSION "0"
#endif

// Holds one word in ReadCommandLine and one value in TakeOption. It is larger than the target and
// password file fields, so an ordinary overlong value still arrives whole and is refused by its
// length.
#define WORD_SIZE 1024
#define SHOWN_WORD 64  // how much of a wrong word a usage error repeats

namespace {

enum OptionId {
    OPTION_HELP,
    OPTION_VERSION,
    OPTION_LIST,
    OPTION_TEST,
    OPTION_TARGET,
    OPTION_YES,
    OPTION_OVERWRITE,
    OPTION_NO_RUN,
    OPTION_PASSWORD_FILE,
    OPTION_PASSWORD_STDIN,
    OPTION_QUIET,
    OPTION_KEEP,
    OPTION_ACCEPT,
    OPTION_PROGRESS_FD,
    OPTION_PROGRESS_FILE,
};

struct Option {
    OptionId id;
    char letter;  // 0: long form only
    const char* name;
    // Decides whether TakeOption goes on to TakeValue or TakeFlag, and in a run of short letters
    // it makes the rest of the word the value.
    bool takesValue;
};

const Option options[] = {
    {OPTION_HELP, 'h', "help", false},
    {OPTION_VERSION, 'V', "version", false},
    {OPTION_LIST, 'l', "list", false},
    {OPTION_TEST, 't', "test", false},
    {OPTION_TARGET, 'd', "target", true},
    {OPTION_YES, 'y', "yes", false},
    {OPTION_OVERWRITE, 0, "overwrite", true},
    {OPTION_NO_RUN, 'n', "no-run", false},
    {OPTION_PASSWORD_FILE, 0, "password-file", true},
    {OPTION_PASSWORD_STDIN, 0, "password-stdin", false},
    {OPTION_QUIET, 'q', "quiet", false},
    {OPTION_KEEP, 0, "keep", false},
    {OPTION_ACCEPT, 0, "accept", false},
    {OPTION_PROGRESS_FD, 0, "progress-fd", true},
    {OPTION_PROGRESS_FILE, 0, "progress-file", true},
};

// The index found here is stored as the mode, so the order must follow the OVERWRITE_ constants:
// "never" is entry 2 and is stored as 2.
const char* const overwriteModes[] = {"ask", "replace", "never", "in-place"};  // OVERWRITE_ASK ...

// The state of one reading.
struct Reading {
    CommandOptions* options;
    // Only noted while reading and weighed by Decide at the end, so the order in which these
    // options are typed does not matter.
    bool help, version, list, test;
};

// Appends at most `limit` characters of `text` (and "..." when cut).
void Append(char* to, const char* text, int limit = SHOWN_WORD) {
    int length = lstrlen(to);
    // Four places are held back for the "..." and the terminator of a cut text. The bound is
    // COMMAND_ERROR_SIZE even when `to` is a larger buffer, as in PrintCommandAnswer.
    int room = COMMAND_ERROR_SIZE - 4 - length;
    if (limit > room) limit = room;
    if (limit < 0) limit = 0;
    int n = 0;
    while (text[n] != '\0' && n < limit) ++n;
    // lstrcpyn counts the terminator in its size, hence n + 1 for n characters.
    lstrcpyn(to + length, text, n + 1);
    if (text[n] != '\0') lstrcat(to, "...");
}

// Records the first wrong thing only.
void Refuse(Reading* r, const char* what, const char* word = nullptr, const char* after = nullptr) {
    CommandOptions* o = r->options;
    // The action doubles as the mark that an error is already recorded, and ReadCommandLine and
    // Decide test the same value to stop.
    if (o->action == ACTION_USAGE_ERROR) return;
    o->action = ACTION_USAGE_ERROR;
    o->usageError[0] = '\0';
    Append(o->usageError, what, COMMAND_ERROR_SIZE);
    if (word) {
        lstrcat(o->usageError, "'");
        Append(o->usageError, word);
        lstrcat(o->usageError, "'");
    }
    if (after) Append(o->usageError, after, COMMAND_ERROR_SIZE);
}

// The option as the user typed its name: "--target" or "-d".
void OptionName(const Option& option, bool longForm, char* name) {
    if (longForm) {
        lstrcpy(name, "--");
        lstrcat(name, option.name);
    } else {
        name[0] = '-';
        name[1] = option.letter;
        name[2] = '\0';
    }
}

void TakeValue(Reading* r, const Option& option, const char* shown, const char* value, bool cut) {
    CommandOptions* o = r->options;
    switch (option.id) {
        case OPTION_TARGET: {
            if (value[0] == '\0') return Refuse(r, "option ", shown, " needs a directory");
            if (cut || lstrlen(value) > COMMAND_TARGET_SIZE - 1)
                return Refuse(r, "the directory given to ", shown, " is longer than 254 characters");
            lstrcpy(o->target, value);
            for (char* c = o->target; *c; ++c)
                if (*c == '/') *c = '\\';
            return;
        }
        case OPTION_OVERWRITE:
            for (WORD mode = 0; mode < sizeof overwriteModes / sizeof overwriteModes[0]; ++mode) {
                if (lstrcmp(value, overwriteModes[mode]) == 0) {
                    o->overwriteGiven = 1;
                    o->overwrite = mode;
                    return;
                }
            }
            return Refuse(r, "--overwrite takes ask, replace, never or in-place, not ", value);
        case OPTION_PASSWORD_FILE:
            if (value[0] == '\0') return Refuse(r, "option ", shown, " needs a file");
            if (cut || lstrlen(value) > COMMAND_PATH_SIZE - 1)
                return Refuse(r, "the file name given to ", shown, " is longer than 255 characters");
            if (o->passwordSource == PASSWORD_STDIN)
                return Refuse(r, "--password-file and --password-stdin cannot be given together");
            o->passwordSource = PASSWORD_FILE;
            lstrcpy(o->passwordFile, value);
            return;
        case OPTION_PROGRESS_FD: {
            if (o->progressTo == PROGRESS_TO_FILE)
                return Refuse(r, "--progress-fd and --progress-file cannot be given together");
            DWORD number = 0;
            int digits = 0;
            for (const char* c = value; *c; ++c, ++digits) {
                if (*c < '0' || *c > '9' || number > (0x7FFFFFFFu - (DWORD)(*c - '0')) / 10)
                    return Refuse(r, "--progress-fd takes a number, not ", value);
                number = number * 10 + (DWORD)(*c - '0');
            }
            if (digits == 0) return Refuse(r, "option ", shown, " needs a number");
            o->progressTo = PROGRESS_TO_HANDLE;
            o->progressHandle = number;
            return;
        }
        case OPTION_PROGRESS_FILE:
            if (o->progressTo == PROGRESS_TO_HANDLE)
                return Refuse(r, "--progress-fd and --progress-file cannot be given together");
            if (value[0] == '\0') return Refuse(r, "option ", shown, " needs a file");
            if (cut || lstrlen(value) > COMMAND_PATH_SIZE - 1)
                return Refuse(r, "the file name given to ", shown, " is longer than 255 characters");
            o->progressTo = PROGRESS_TO_FILE;
            lstrcpy(o->progressFile, value);
            return;
        default: return;
    }
}

void TakeFlag(Reading* r, const Option& option) {
    CommandOptions* o = r->options;
    switch (option.id) {
        case OPTION_HELP: r->help = true; return;
        case OPTION_VERSION: r->version = true; return;
        case OPTION_LIST: r->list = true; return;
        case OPTION_TEST: r->test = true; return;
        case OPTION_YES: o->yes = 1; return;
        case OPTION_NO_RUN: o->noRun = 1; return;
        case OPTION_QUIET: o->quiet = 1; return;
        case OPTION_KEEP: o->keep = 1; return;
        case OPTION_ACCEPT: o->accept = 1; return;
        case OPTION_PASSWORD_STDIN:
            if (o->passwordSource == PASSWORD_FILE)
                return Refuse(r, "--password-file and --password-stdin cannot be given together");
            o->passwordSource = PASSWORD_STDIN;
            return;
        default: return;
    }
}

// An option with a value: from "=value" (or the rest of "-dVALUE"), else the
// next word.
void TakeOption(Reading* r, const Option& option, bool longForm, const char* attached, const char** cursor) {
    char shown[32];
    OptionName(option, longForm, shown);
    if (!option.takesValue) {
        if (attached) return Refuse(r, "option ", shown, " takes no value");
        return TakeFlag(r, option);
    }
    if (attached) return TakeValue(r, option, shown, attached, false);
    // A buffer of its own, as ReadCommandLine's still holds the option word. Reading through
    // `cursor` also moves the main loop past the value.
    char value[WORD_SIZE];
    bool cut = false;
    // The next word is taken as the value whatever it looks like: in "--target --list" the
    // directory is "--list", and nothing is listed.
    if (!NextCommandWord(cursor, value, sizeof value, false, &cut))
        return Refuse(r, "option ", shown, " needs a value");
    TakeValue(r, option, shown, value, cut);
}

// `name` may run on into "=value", so the length is passed and compared first. Only whole names
// match: "targ" has 4 characters against the 6 of "target" and stays unknown.
const Option* LongOption(const char* name, int length) {
    for (const Option& option : options) {
        if (lstrlen(option.name) != length) continue;
        int i = 0;
        while (i < length && option.name[i] == name[i]) ++i;
        if (i == length) return &option;
    }
    return nullptr;
}

// `letter` must not be 0, or the first option without a short form would match. ReadShortOptions
// keeps to this by ending at the terminator.
const Option* ShortOption(char letter) {
    for (const Option& option : options)
        if (option.letter == letter) return &option;
    return nullptr;
}

// "--name" or "--name=value".
void ReadLongOption(Reading* r, char* word, const char** cursor) {
    char* name = word + 2;
    char* equals = name;
    while (*equals != '\0' && *equals != '=') ++equals;
    const Option* option = LongOption(name, (int)(equals - name));
    if (!option) {
        *equals = '\0';
        return Refuse(r, "unknown option ", word);
    }
    TakeOption(r, *option, true, *equals == '=' ? equals + 1 : nullptr, cursor);
}

// "-y", "-yn", "-d DIR", "-dDIR".
void ReadShortOptions(Reading* r, const char* word, const char** cursor) {
    for (const char* letter = word + 1; *letter != '\0'; ++letter) {
        const Option* option = ShortOption(*letter);
        if (!option) {
            // Names the one wrong letter instead of the whole word, so "-yZ" is reported as '-Z'.
            char shown[3] = {'-', *letter, '\0'};
            return Refuse(r, "unknown option ", shown);
        }
        if (option->takesValue) return TakeOption(r, *option, false, letter[1] ? letter + 1 : nullptr, cursor);
        TakeFlag(r, *option);
    }
}

// Help wins over version, and both win over listing and testing, so "--list --test --help" prints
// the help and is no error. With none of the four given, the action stays as the caller set it.
void Decide(Reading* r) {
    CommandOptions* o = r->options;
    if (o->action == ACTION_USAGE_ERROR) return;
    if (r->help) {
        o->action = ACTION_HELP;
    } else if (r->version) {
        o->action = ACTION_VERSION;
    } else if (r->list && r->test) {
        Refuse(r, "--list and --test cannot be given together");
    } else if (r->list) {
        o->action = ACTION_LIST;
    } else if (r->test) {
        o->action = ACTION_TEST;
    }
}

void Print(const char* text) { ShowConsoleText(false, text, "Self-Extractor"); }

}  // namespace

// Writes only the fields that options call for, so the record must come in zeroed; an action
// already at ACTION_USAGE_ERROR would stop the reading after one word.
void ReadCommandLine(const char* line, CommandOptions* options) {
    Reading r = {options, false, false, false, false};
    const char* cursor = line ? line : "";
    char word[WORD_SIZE];
    for (;;) {
        bool cut = false;
        if (!NextCommandWord(&cursor, word, sizeof word, false, &cut)) break;
        if (lstrcmp(word, "--") == 0) {
            // The rest of the line is kept as typed, quotes included, for the started program. It
            // is a pointer into `line`, not a copy, so `line` must live as long as the record is
            // used.
            options->programArguments = SkipCommandBlanks(cursor);
            if (lstrlen(options->programArguments) > MAX_PROGRAM_ARGUMENTS)
                Refuse(&r, "the arguments after -- are longer than 1,024 characters");
            break;
        }
        // "--" alone was handled above, so here at least one character follows the two dashes.
        if (word[0] == '-' && word[1] == '-') {
            ReadLongOption(&r, word, &cursor);
        } else if (word[0] == '-' && word[1] != '\0') {
            ReadShortOptions(&r, word, &cursor);
        } else {
            // A lone "-" ends up here too, as it names no option.
            Refuse(&r, "unexpected argument ", word, " (arguments for the started program go after --)");
        }
        // Reading ends at the first error, so in "--frob --help" the help is never reached and the
        // error stands.
        if (options->action == ACTION_USAGE_ERROR) break;
    }
    Decide(&r);
}

static const char helpOptions[] =
    " [OPTION]... [-- ARGUMENTS...]\n"
    "Extracts the files this program carries. Without options it asks what the\n"
#ifdef _WIN32
    "archive's own options call for, in its dialog window. What an option below\n"
    "prints goes to the console the program was started from (or where its\n"
    "output is redirected), else to a message box.\n"
#else
    "archive's own options call for, in its dialog (in a terminal, or as lines\n"
    "of text through a pipe).\n"
#endif
    "\n"
    "  -h, --help               this text\n"
    "  -V, --version            the extractor's version\n"
    "  -l, --list               the description, what the archive asks and starts,\n"
    "                           and every entry; writes and starts nothing\n"
    "  -t, --test               decode every entry and check its CRC; writes and\n"
    "                           starts nothing (asks for a password as a run does)\n"
    "  -d, --target DIR         extract into DIR, made with its parents when\n"
    "                           missing; the target question is not asked\n"
    "  -y, --yes                every question takes its default answer and no\n"
    "                           input is read (the questions are still shown);\n"
    "                           a password is never asked: give it as below,\n"
    "                           and a licence is not accepted: give --accept\n"
    "      --accept             accept the archive's licence without showing it\n"
    "      --overwrite MODE     existing files: ask, replace, never or in-place,\n"
    "                           instead of the archive's choice\n"
    "  -n, --no-run             never start the archive's program (refused by an\n"
    "                           archive that runs from a temporary folder)\n"
    "      --keep               an archive that runs from a temporary folder keeps\n"
    "                           it, and says where it is (--target DIR keeps DIR)\n"
    "      --password-file F    the password is the first line of the file F\n"
    "      --password-stdin     the password is the first line of standard input\n"
    "                           (a wrong one ends the run: it is not asked again)\n"
    "  -q, --quiet              no progress dialog: only questions, warnings and\n"
    "                           errors are shown\n"
#ifdef _WIN32
    "      --progress-fd H      progress records, one line per event, to the\n"
    "                           inherited handle H (its value):\n"
#else
    "      --progress-fd N      progress records, one line per event, to the\n"
    "                           open descriptor N:\n"
#endif
    "                           start ENTRIES BYTES, file NAME,\n"
    "                           progress FILE_PERCENT TOTAL_PERCENT,\n"
    "                           skip NAME REASON, done STATUS\n"
    "      --progress-file F    the same records to the file F (made new or\n"
    "                           emptied; never written through a link)\n"
    "  -- ARGUMENTS...          passed to the started program, after its own\n"
    "\n"
    "Exit status:\n"
    "  0    extracted (listed, tested) without a fault\n"
    "  1-8  ended by the error it reported: 1 no archive in the program,\n"
    "       2 archive unreadable, 3 bad signature, 4 archive corrupt,\n"
    "       5 out of memory, 6 aborted, 7 directory not made, 8 disk full\n"
    "       (also: too little room for the files under --yes)\n"
    "  9    another copy of this program is running\n"
    "  10   completed with warnings: an entry was skipped or found corrupt\n"
    "  11   the archive's program was not started: it could not be, or it is not\n"
    "       one this run wrote and verified in the target directory\n"
    "  12   no password or a wrong one, unattended (--password-file,\n"
    "       --password-stdin, or --yes without either)\n"
    "  13   nothing extracted: not one file could be created in the target\n"
    "  14   no temporary folder lets the archive's program run (each is missing,\n"
    "       not writable or mounted noexec); nothing extracted\n"
    "  64   wrong usage: an unknown option, a missing or wrong value\n"
    "  any other: the started program's own exit status, once it has run and\n"
    "       failed (one that succeeds leaves 0, or 10 after a warning)\n";

// What --version prints: the version and the licence, then the notices of
// the third-party code this stub carries, which goes out inside every
// installer made with it.
static const char versionText[] =
    "sfxkit self-extractor " SFXKIT_VERSION "\n"
    "Copyright (C) 2026 the sfxkit developers\n"
    "Licence: zlib (see LICENSE)\n" SFXKIT_NOTICES;

int PrintCommandAnswer(const CommandOptions& options, const char* program) {
    char text[sizeof helpOptions + COMMAND_ERROR_SIZE + 3 * COMMAND_PATH_SIZE];
    switch (options.action) {
        case ACTION_HELP:
            lstrcpy(text, "Usage: ");
            Append(text, program, COMMAND_PATH_SIZE);
            lstrcat(text, helpOptions);
            Print(text);
            return 0;
        // Printed straight from its array, as the notices may be of any length and `text` is not
        // sized for them.
        case ACTION_VERSION: Print(versionText); return 0;
        case ACTION_USAGE_ERROR:
            // Append looks for the end of the text first, so the uninitialized buffer must be made
            // an empty string before.
            text[0] = '\0';
            Append(text, program, COMMAND_PATH_SIZE);
            lstrcat(text, ": ");
            lstrcat(text, options.usageError);
            lstrcat(text, " (see --help)\n");
            ShowConsoleText(true, text, "Self-Extractor");
            return EXIT_USAGE;
        // The other actions have nothing to print here and count as success.
        default: return 0;
    }
}
