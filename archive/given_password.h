// The password given with --password-file or --password-stdin.
#pragma once

// Reads the first line of the file or of standard input into
// extractRun.command.password (a text longer than a password may be keeps
// one character too many, so that the check refuses it). False, with the
// usage error set, when the file cannot be read or has nothing in it.
bool ReadGivenPassword();
