// LoadLibrary knows only the libraries a test registers: fakes whose entry
// points record their calls. No file is ever loaded, so nothing a user can
// plant in a directory is run.
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/api/kernel_api.h"
#include "platform/posix/hooks/layer.h"

namespace {

struct FakeLibrary {
    std::string name;
    std::vector<std::pair<std::string, int>> exports;  // name, slot
    int loads = 0;                                     // LoadLibrary calls that gave it
    int references = 0;
};

constexpr int kSlots = 64;
std::vector<FakeLibrary>& Libraries() {
    static std::vector<FakeLibrary> libraries;
    return libraries;
}
std::string& CallLog() {
    static std::string log;
    return log;
}
// What each slot's procedure writes to the log.
std::string slotName[kSlots];
int slotsUsed = 0;

template <int N>
INT_PTR WINAPI SlotProcedure() {
    CallLog() += slotName[N];
    CallLog() += '\n';
    return 1;
}

template <int... N>
constexpr FARPROC SlotTable(int i, std::integer_sequence<int, N...>) {
    constexpr FARPROC table[] = {&SlotProcedure<N>...};
    return table[i];
}
FARPROC Slot(int i) { return SlotTable(i, std::make_integer_sequence<int, kSlots>()); }

bool SameName(const std::string& a, LPCSTR b) { return lstrcmpiA(a.c_str(), b) == 0; }

FakeLibrary* Find(LPCSTR name) {
    if (!name) return nullptr;
    for (FakeLibrary& library : Libraries())
        if (SameName(library.name, name)) return &library;
    return nullptr;
}

FakeLibrary* FromHandle(HMODULE module) {
    for (FakeLibrary& library : Libraries())
        if (reinterpret_cast<HMODULE>(&library) == module) return &library;
    return nullptr;
}

}  // namespace

void LayerRegisterLibrary(const char* name, const char* const* exports) {
    // Handles point into the list, so it never reallocates once in use.
    if (Libraries().capacity() == 0) Libraries().reserve(16);
    if (!name || Find(name) || Libraries().size() == Libraries().capacity()) return;
    FakeLibrary library;
    library.name = name;
    for (; exports && *exports && slotsUsed < kSlots; ++exports) {
        slotName[slotsUsed] = std::string(name) + ":" + *exports;
        library.exports.emplace_back(*exports, slotsUsed++);
    }
    Libraries().push_back(std::move(library));
}

const char* LayerLibraryCalls() { return CallLog().c_str(); }

int LayerLibraryLoads(const char* name) {
    FakeLibrary* library = Find(name);
    return library ? library->loads : 0;
}

bool LayerLibraryLoaded(const char* name) {
    FakeLibrary* library = Find(name);
    return library && library->references > 0;
}

void LayerResetLibraries() {
    Libraries().clear();
    CallLog().clear();
    for (std::string& s : slotName) s.clear();
    slotsUsed = 0;
}

// A value of 32 or less means "not loaded", as on Windows.
HMODULE LoadLibraryA(LPCSTR name) {
    FakeLibrary* library = Find(name);
    if (!library) return nullptr;
    ++library->loads;
    ++library->references;
    return reinterpret_cast<HMODULE>(library);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    FakeLibrary* library = FromHandle(module);
    if (!library || !name || IS_INTRESOURCE(name)) return nullptr;
    for (const auto& [exportName, slot] : library->exports)
        if (exportName == name) return Slot(slot);
    return nullptr;
}

BOOL FreeLibrary(HMODULE module) {
    FakeLibrary* library = FromHandle(module);
    if (!library || library->references == 0) return FALSE;
    --library->references;
    return TRUE;
}
