// Test program for WinExec: writes its arguments (each followed by a zero
// byte) to the file named by SFX_RECORD, and exits with SFX_EXIT_STATUS.
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    const char* record = std::getenv("SFX_RECORD");
    if (record) {
        std::FILE* f = std::fopen(record, "wb");
        if (!f) return 120;
        for (int i = 1; i < argc; ++i) std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, f);
        std::fclose(f);
    }
    const char* status = std::getenv("SFX_EXIT_STATUS");
    return status ? std::atoi(status) : 0;
}
