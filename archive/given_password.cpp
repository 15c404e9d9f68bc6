// Reading a password given on the command line's request: never from the
// command line itself, never echoed, and the copies zeroed after use.
#include "archive/given_password.h"

#include "run/extract_run.h"

#define LINE_READ (COMMAND_PASSWORD_SIZE + 1)  // a carriage return may follow the longest

namespace {

// Keeps the line up to its end (line feed, or carriage return and line
// feed), at most COMMAND_PASSWORD_SIZE - 1 characters.
void KeepLine(const char* bytes, UINT count) {
    char* password = extractRun.command.password;
    UINT length = 0;
    while (length < count && bytes[length] != '\n') ++length;
    if (length > 0 && bytes[length - 1] == '\r') --length;
    if (length > COMMAND_PASSWORD_SIZE - 1) length = COMMAND_PASSWORD_SIZE - 1;
    CopyMemory(password, bytes, length);
    password[length] = '\0';
}

bool RefuseFile(const char* before, const char* after) {
    CommandOptions& command = extractRun.command;
    lstrcpy(command.usageError, before);
    lstrcat(command.usageError, command.passwordFile);
    lstrcat(command.usageError, after);
    command.action = ACTION_USAGE_ERROR;
    return false;
}

bool ReadPasswordFile() {
    CommandOptions& command = extractRun.command;
    HFILE file = _lopen(command.passwordFile, OF_READ);
    if (file == HFILE_ERROR) return RefuseFile("cannot read the password file '", "'");
    char bytes[LINE_READ];
    UINT got = _lread(file, bytes, sizeof bytes);
    _lclose(file);
    if (got > sizeof bytes) return RefuseFile("cannot read the password file '", "'");  // a read error
    // Nothing in it: a file that was meant to hold the password and does not.
    if (got == 0) return RefuseFile("the password file '", "' is empty");
    KeepLine(bytes, got);
    SecureZeroMemory(bytes, sizeof bytes);
    return true;
}

// One byte at a time, so that the lines after it stay for the questions;
// on a terminal without echo.
void ReadPasswordLine() {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    bool console = input != INVALID_HANDLE_VALUE && input != NULL && GetConsoleMode(input, &mode);
    if (console) SetConsoleMode(input, mode & ~(DWORD)ENABLE_ECHO_INPUT);
    char bytes[LINE_READ];
    UINT count = 0;
    for (;;) {
        char c;
        DWORD got = 0;
        if (input == INVALID_HANDLE_VALUE || !ReadFile(input, &c, 1, &got, NULL) || got == 0) break;
        if (c == '\n' || c == '\r' || c == 3 || c == 4) break;  // a terminal in raw mode ends lines with CR
        if (count < sizeof bytes) bytes[count++] = c;
    }
    if (console) SetConsoleMode(input, mode);
    KeepLine(bytes, count);
    SecureZeroMemory(bytes, sizeof bytes);
}

}  // namespace

bool ReadGivenPassword() {
    if (extractRun.command.passwordSource == PASSWORD_FILE) return ReadPasswordFile();
    ReadPasswordLine();
    return true;
}
