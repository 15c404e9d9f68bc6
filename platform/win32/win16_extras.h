// The 16-bit Windows and DOS operations that 32-bit Windows lacks, provided
// by platform/win32 for the Windows build.
#pragma once
