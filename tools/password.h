// Getting a password without it ever being a command-line value: from a
// file, from standard input, or typed at the terminal without echo.
#pragma once

#include <string>

enum class PasswordSource { None, File, Stdin, Prompt };

// Reads the first line (without its line end). With `confirm` the prompt
// asks twice. False with `error` when there is none, it is empty, too long
// or the two typings differ.
bool GetPassword(PasswordSource source, const std::string& file, bool confirm, std::string* password,
                 std::string* error);
