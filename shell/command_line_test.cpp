// The program's own options read from a command line: what each sets, and
// what is refused with which words.
#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Drives ReadCommandLine alone, with no archive opened and no dialog shown. Read hands one line to
// the parser on fresh options and returns the filled struct, which the tests then inspect. The
// first test covers lines without arguments, the second runs a table of accepted lines with a
// predicate for each, and the third runs a table of refused lines with the start of the expected
// message. A refusal shows up as ACTION_USAGE_ERROR in action with the wording in usageError, so
// both tables look at these two fields.
CommandOptions Read(const char* line) {
    // The parser leaves fields alone when no option names them, so the braces matter: without
    // them, rows that test an unset field, such as !o.quiet, would read indeterminate values.
    CommandOptions options{};
    ReadCommandLine(line, &options);
    return options;
}

TEST(CommandLine, NoArgumentsChangeNothing) {
    // Separators alone make no argument, so a line of blanks or a tab must not reach the
    // "unexpected argument" refusal that a word like setup gets.
    for (const char* line : {"", "   ", "\t"}) {
        CommandOptions o = Read(line);
        CommandOptions empty{};
        // Comparing whole structs covers a field added later without naming it here.
        EXPECT_EQ(std::memcmp(&o, &empty, sizeof o), 0) << '"' << line << '"';
    }
    // A null line is accepted like an empty one; the action keeps its preset value, so a start
    // without options extracts.
    CommandOptions fromNull{};
    ReadCommandLine(nullptr, &fromNull);
    EXPECT_EQ(fromNull.action, ACTION_EXTRACT);
}

TEST(CommandLine, EachOptionSetsItsField) {
    // Rows also pin how options combine: a repeated --target or --progress-fd keeps the last
    // value, -yd x sets yes and gives x to d, and text after -- stays raw with its quotes, so "--
    // --help" still extracts. The overwrite numbers 0 to 3 matter beyond the parser, because
    // OverrideOptions shifts them into the archive's option bits; ask is 0, so only overwriteGiven
    // tells it from no option at all.
    struct Case {
        const char* line;
        bool (*holds)(const CommandOptions&);
    } cases[] = {
        {"--help", [](const CommandOptions& o) { return o.action == ACTION_HELP; }},
        {"-h", [](const CommandOptions& o) { return o.action == ACTION_HELP; }},
        {"--list --help", [](const CommandOptions& o) { return o.action == ACTION_HELP; }},
        {"-V", [](const CommandOptions& o) { return o.action == ACTION_VERSION; }},
        {"--version", [](const CommandOptions& o) { return o.action == ACTION_VERSION; }},
        {"-l", [](const CommandOptions& o) { return o.action == ACTION_LIST; }},
        {"--test", [](const CommandOptions& o) { return o.action == ACTION_TEST; }},
        {"-y", [](const CommandOptions& o) { return o.yes == 1 && o.action == ACTION_EXTRACT; }},
        {"--no-run", [](const CommandOptions& o) { return o.noRun == 1; }},
        {"-q", [](const CommandOptions& o) { return o.quiet == 1; }},
        {"-ynq", [](const CommandOptions& o) { return o.yes && o.noRun && o.quiet; }},
        {"--overwrite never", [](const CommandOptions& o) { return o.overwriteGiven && o.overwrite == 2; }},
        {"--overwrite=replace", [](const CommandOptions& o) { return o.overwriteGiven && o.overwrite == 1; }},
        {"--overwrite in-place", [](const CommandOptions& o) { return o.overwriteGiven && o.overwrite == 3; }},
        {"--overwrite ask", [](const CommandOptions& o) { return o.overwriteGiven && o.overwrite == 0; }},
        {"-d out/new", [](const CommandOptions& o) { return std::string(o.target) == "out\\new"; }},
        {"-dout", [](const CommandOptions& o) { return std::string(o.target) == "out"; }},
        {"-yd x", [](const CommandOptions& o) { return o.yes && std::string(o.target) == "x"; }},
        {"--target=\"C:\\My Files\"", [](const CommandOptions& o) { return std::string(o.target) == "C:\\My Files"; }},
        {"--target a --target b", [](const CommandOptions& o) { return std::string(o.target) == "b"; }},
        {"--password-file \"my pw\"",
         [](const CommandOptions& o) {
             // The quotes join two words into one value and are not part of it.
             return o.passwordSource == PASSWORD_FILE && std::string(o.passwordFile) == "my pw";
         }},
        {"--password-stdin", [](const CommandOptions& o) { return o.passwordSource == PASSWORD_STDIN; }},
        {"--progress-fd 3", [](const CommandOptions& o) { return o.progressTo == PROGRESS_TO_HANDLE && o.progressHandle == 3; }},
        {"--progress-fd=2147483647",
         [](const CommandOptions& o) { return o.progressTo == PROGRESS_TO_HANDLE && o.progressHandle == 0x7FFFFFFFu; }},
        {"--progress-fd 5 --progress-fd 0",
         [](const CommandOptions& o) { return o.progressTo == PROGRESS_TO_HANDLE && o.progressHandle == 0; }},
        {"--progress-file \"run log\"",
         [](const CommandOptions& o) {
             return o.progressTo == PROGRESS_TO_FILE && std::string(o.progressFile) == "run log";
         }},
        {"-y -- -x \"a b\"",
         [](const CommandOptions& o) { return o.yes && !o.quiet && std::string(o.programArguments) == "-x \"a b\""; }},
        {"--", [](const CommandOptions& o) { return o.programArguments && *o.programArguments == '\0'; }},
        {"-- --help", [](const CommandOptions& o) { return o.action == ACTION_EXTRACT && o.programArguments; }},
    };
    for (const Case& c : cases) {
        CommandOptions o = Read(c.line);
        // Checked apart from the predicate, since a line could set its field and still be refused
        // further on.
        EXPECT_NE(o.action, ACTION_USAGE_ERROR) << c.line << ": " << o.usageError;
        EXPECT_TRUE(c.holds(o)) << c.line;
    }
}

TEST(CommandLine, WrongLinesSayWhatIsWrong) {
    // One character past the limit of 254; the three strings below likewise exceed 255, 1,024 and
    // 255 by one.
    std::string longTarget = "-d " + std::string(255, 'x');
    std::string longFile = "--password-file " + std::string(256, 'f');
    std::string longArguments = "-- " + std::string(1025, 'a');
    std::string longProgressFile = "--progress-file " + std::string(256, 'f');
    struct Case {
        // Owns its text, because some rows are built at run time.
        std::string line;
        const char* error;
    } cases[] = {
        {"--frob", "unknown option '--frob'"},
        {"--frob=1", "unknown option '--frob'"},
        {"-Z", "unknown option '-Z'"},
        {"-yZ", "unknown option '-Z'"},
        {"--help=me", "option '--help' takes no value"},
        {"--target", "option '--target' needs a value"},
        {"-d", "option '-d' needs a value"},
        {"--target \"\"", "option '--target' needs a directory"},
        {"--target=", "option '--target' needs a directory"},
        {"--overwrite", "option '--overwrite' needs a value"},
        {"--overwrite always", "--overwrite takes ask, replace, never or in-place, not 'always'"},
        {"--password-file", "option '--password-file' needs a value"},
        {"--password-file=", "option '--password-file' needs a file"},
        {"--password-stdin --password-file f", "--password-file and --password-stdin cannot be given together"},
        {"--password-file f --password-stdin", "--password-file and --password-stdin cannot be given together"},
        {"-l -t", "--list and --test cannot be given together"},
        {"--progress-fd", "option '--progress-fd' needs a value"},
        {"--progress-fd=", "option '--progress-fd' needs a number"},
        {"--progress-fd -1", "--progress-fd takes a number, not '-1'"},
        {"--progress-fd 3x", "--progress-fd takes a number, not '3x'"},
        {"--progress-fd 0x10", "--progress-fd takes a number, not '0x10'"},
        {"--progress-fd 2147483648", "--progress-fd takes a number, not '2147483648'"},
        {"--progress-fd 99999999999999999999", "--progress-fd takes a number, not '9999"},
        {"--progress-file=", "option '--progress-file' needs a file"},
        {longProgressFile, "the file name given to '--progress-file' is longer than 255 characters"},
        {"--progress-fd 3 --progress-file f", "--progress-fd and --progress-file cannot be given together"},
        {"--progress-file f --progress-fd 3", "--progress-fd and --progress-file cannot be given together"},
        {"setup", "unexpected argument 'setup' (arguments for the started program go after --)"},
        {"-", "unexpected argument '-'"},
        {longTarget, "the directory given to '-d' is longer than 254 characters"},
        {longFile, "the file name given to '--password-file' is longer than 255 characters"},
        {longArguments, "the arguments after -- are longer than 1,024 characters"},
        {"--frob --help", "unknown option '--frob'"},
        {"--" + std::string(200, 'z'), "unknown option '--zzz"},
    };
    for (const Case& c : cases) {
        CommandOptions o = Read(c.line.c_str());
        EXPECT_EQ(o.action, ACTION_USAGE_ERROR) << c.line;
        // Position 0 means the message begins with the expected text, so a row may give only the
        // beginning, as the ones ending in '9999 and '--zzz do.
        EXPECT_EQ(std::string(o.usageError).find(c.error), 0u) << c.line << ": " << o.usageError;
        // Long arguments have to be shortened when quoted: the row with 200 z's would otherwise
        // give 16 + 202 + 1 = 219 characters.
        EXPECT_LT(std::strlen(o.usageError), 200u) << c.line;
    }
    // The first wrong thing is the one named.
    EXPECT_STREQ(Read("--frob -Z").usageError, "unknown option '--frob'");
    // A target of exactly 254 characters is taken.
    std::string fits = "-d " + std::string(254, 'x');
    // The full length also shows that the longest accepted target is stored uncut.
    EXPECT_EQ(std::strlen(Read(fits.c_str()).target), 254u);
}

}  // namespace
