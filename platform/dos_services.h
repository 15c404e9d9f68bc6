// The DOS file-system services under the run time's classic names: what
// winapi.h declares of them on both platforms (after the platform's own
// types and, on Windows, the run time's attribute bits). The Linux layer
// (platform/posix/kernel) and platform/win32/dos_services.cpp define them.
#pragma once

#include <cstdint>

#ifndef _A_VOLID
#define _A_VOLID 0x08
#endif

#pragma pack(push, 1)
// The 43-byte find record of DOS function 4Eh.
struct find_t {
    char reserved[21];
    char attrib;  // offset 21
    WORD wr_time;
    WORD wr_date;
    std::uint32_t size;
    char name[13];
};
#pragma pack(pop)
static_assert(sizeof(find_t) == 43, "DOS find record is 43 bytes");

// 0 when an entry matches: plain files always, hidden, system and directory
// entries only when the mask has their bit. Else a DOS error code.
unsigned _dos_findfirst(const char* path, unsigned attributes, find_t* record);
unsigned _dos_setfileattr(const char* path, unsigned attributes);
unsigned _dos_getfileattr(const char* path, unsigned* attributes);
// Date and time of an open file (local time, two-second steps); the close
// keeps them.
unsigned _dos_setftime(HFILE file, unsigned date, unsigned time);
unsigned _dos_getftime(HFILE file, unsigned* date, unsigned* time);
// Drive numbers count from 1 for A. An invalid drive leaves the current one.
void _dos_getdrive(unsigned* drive);
void _dos_setdrive(unsigned drive, unsigned* driveCount);
