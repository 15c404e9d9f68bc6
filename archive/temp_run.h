// An archive that runs its program from a temporary folder (OPT_TEMP_RUN):
// the folder is the target, made fresh for the run and removed by the
// layer once the program has ended (_sfx_maketemp).
#pragma once

// True when the run cannot go on: --no-run was given for such an archive
// (nothing would be left of the run), a usage error on standard error.
bool TempRunRefused();
// Before the free-space check: the temporary folder becomes the target
// (unless --target named one, which is kept). False when there is no folder
// that lets programs run: one line on standard error, EXIT_NO_TEMP_FOLDER.
bool TakeTempFolder();
