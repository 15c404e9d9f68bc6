// --list: what the opened archive holds, on the console.
#pragma once

#include "platform/winapi.h"

// Prints the description, what the archive asks and starts, and every
// entry (size, date and time, name) of the archive OpenArchive opened and
// checked. Writes no file and starts nothing; status 4 when a record
// cannot be read after all.
void ListArchive();
