// The reader a wrapper of an installer is: it starts PROGRAM with
// "--progress-fd H" (H the value of the inheritable write end of a pipe it
// made) and reads the records from the pipe's other end into OUTFILE.
//
//   progress_reader MODE OUTFILE PROGRAM [ARGUMENT...]
//     MODE  now    reads as the lines come
//           slow   reads 16 bytes at a time, 200 ms apart
//           late   reads nothing until PROGRAM has ended
//
// Prints "ended while N bytes were unread" when PROGRAM ended before the
// reader had read everything (so the run did not wait for it), or "ended
// after everything was read"; exits with PROGRAM's exit status (99 when it
// could not be started, 98 when in "late" it did not end within a minute).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string Quoted(const char* word) {
    std::string out = "\"";
    for (const char* c = word; *c; ++c) {
        if (*c == '"') out += '\\';
        out += *c;
    }
    return out + "\"";
}

bool Ended(HANDLE process) { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: progress_reader now|slow|late OUTFILE PROGRAM [ARGUMENT...]\n");
        return 99;
    }
    std::string mode = argv[1];
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, NULL, TRUE};
    HANDLE readEnd, writeEnd;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return 99;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    char value[32];
    std::snprintf(value, sizeof value, "%lu", (unsigned long)(UINT_PTR)writeEnd);
    std::string line = Quoted(argv[3]) + " --progress-fd " + value;
    for (int i = 4; i < argc; ++i) line += " " + Quoted(argv[i]);
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started;
    if (!CreateProcessA(NULL, &line[0], NULL, NULL, TRUE, 0, NULL, NULL, &startup, &started)) {
        std::fprintf(stderr, "progress_reader: cannot start %s (%lu)\n", argv[3], GetLastError());
        return 99;
    }
    CloseHandle(writeEnd);  // the pipe ends when the program's copy goes
    if (mode == "late" && WaitForSingleObject(started.hProcess, 60000) != WAIT_OBJECT_0) {
        std::printf("did not end while nobody read\n");
        TerminateProcess(started.hProcess, 98);
        return 98;
    }
    FILE* out = std::fopen(argv[2], "wb");
    if (!out) return 99;
    bool endedEarly = false;
    DWORD unreadAtEnd = 0;
    char buffer[4096];
    for (;;) {
        DWORD want = mode == "slow" ? 16 : sizeof buffer;
        DWORD got = 0;
        if (!ReadFile(readEnd, buffer, want, &got, NULL) || got == 0) break;
        std::fwrite(buffer, 1, got, out);
        if (!endedEarly && Ended(started.hProcess)) {
            DWORD available = 0;
            if (PeekNamedPipe(readEnd, NULL, 0, NULL, &available, NULL) && available > 0) {
                endedEarly = true;
                unreadAtEnd = available;
            }
        }
        if (mode == "slow") Sleep(200);
    }
    std::fclose(out);
    WaitForSingleObject(started.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(started.hProcess, &status);
    if (endedEarly)
        std::printf("ended while %lu bytes were unread\n", (unsigned long)unreadAtEnd);
    else
        std::printf("ended after everything was read\n");
    return (int)status;
}
