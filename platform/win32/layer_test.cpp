// The rest of the Windows layer: the single-instance name, the resources
// after the PE image (signed or not), WinExec's deferred start, console
// text, and the 3-D controls library and bcrypt.dll taken from the system
// folder only.
#include <gtest/gtest.h>

#include <vector>

#include "format/resource_file.h"
#include "platform/win32/layer.h"
#include "platform/win32/win32_test_support.h"

namespace {

// Each char becomes one wchar_t with no code page conversion, which is exact for ASCII paths.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Narrowing loses nothing, as the name is an ASCII prefix of 22 characters and 16 hex digits: 38
// of the 64 places, then the terminator.
std::string Name(const wchar_t* path) {
    wchar_t name[64];
    Win32InstanceName(path, name);
    return std::string(name, name + wcslen(name));
}

TEST(Instance, TheNameFoldsCaseAndDiffersByFile) {
    EXPECT_EQ(Name(L"C:\\Downloads\\Setup.exe"), Name(L"c:\\DOWNLOADS\\setup.EXE"));
    EXPECT_NE(Name(L"C:\\Downloads\\Setup.exe"), Name(L"C:\\Downloads\\Setup2.exe"));
    EXPECT_NE(Name(L"C:\\A\\setup.exe"), Name(L"C:\\B\\setup.exe"));
    std::string name = Name(L"C:\\Downloads\\Setup.exe");
    // The prefix is six characters long, so the search for another backslash starts at 6. Windows
    // allows none in the rest of an object's name, and the path's own are gone because only its
    // hash goes in.
    EXPECT_EQ(name.rfind("Local\\", 0), 0u);
    EXPECT_EQ(name.find('\\', 6), std::string::npos) << "one backslash only, after the namespace";
}

TEST(Instance, ASecondCopyOfTheSameFileGetsAPreviousInstance) {
    TempFolder folder;
    // The file need not exist: only the text of the path is hashed.
    std::wstring path = Wide(folder / "setup.exe");
    Win32SetModulePath(path.c_str());
    EXPECT_EQ(Win32AcquireInstance(), nullptr);
    wchar_t name[64];
    Win32InstanceName(path.c_str(), name);
    HANDLE other = CreateMutexW(NULL, FALSE, name);  // what a second copy does
    // CreateMutexW returns a handle whether or not the mutex was there; only the last error tells,
    // so it is read before another call can change it.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // A mutex lives until its last handle is closed. Left open, this one would keep the name alive
    // past the release and spoil the check after it.
    CloseHandle(other);
    Win32ReleaseInstance();
    other = CreateMutexW(NULL, FALSE, name);
    EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "released with the first copy";
    CloseHandle(other);
    // Clears the stored path, so that Win32ModulePath asks Windows for the real one again in later
    // tests.
    Win32SetModulePath(nullptr);
}

// A program file: some bytes, then the resources, optionally a table after.
std::string ProgramWith(const std::string& archive, std::size_t tableSize) {
    // The least of a PE header: the offset at 0x3C leads to the signature at 0x80, the optional
    // header starts 24 bytes after it, is 240 bytes long, has the PE32+ magic 0x020B and counts 16
    // data directories (112 + 16 * 8 = 240).
    std::vector<unsigned char> image(2048, 0);
    image[0] = 'M', image[1] = 'Z';
    image[0x3C] = 0x80;
    image[0x80] = 'P', image[0x81] = 'E';
    image[0x80 + 20] = 240;
    image[0x80 + 24] = 0x0B, image[0x80 + 25] = 0x02;
    image[0x80 + 24 + 108] = 16;
    std::vector<ResourceItem> items = {{"ZIPRESOURCE", "ZIPDATA", {archive.begin(), archive.end()}}};
    EXPECT_TRUE(AppendResourcesToImage(image, items));
    if (tableSize) {
        // The data directories start 112 bytes into the optional header, 8 bytes each, and number
        // 4 is the certificate table. Its address field is a file offset, not a memory address, so
        // the image's size before the table is added is the right value. Both fields are
        // little-endian: 1024 is stored as 00 04 00 00.
        std::size_t entry = 0x80 + 24 + 112 + 4 * 8, at = image.size();
        for (int i = 0; i < 4; ++i) image[entry + i] = static_cast<unsigned char>(at >> (8 * i));
        for (int i = 0; i < 4; ++i) image[entry + 4 + i] = static_cast<unsigned char>(tableSize >> (8 * i));
        image.insert(image.end(), tableSize, 0x77);
    }
    return std::string(image.begin(), image.end());
}

TEST(Resources, AccessResourceReadsTheArchiveOfTheProgramFileSignedOrNot) {
    for (std::size_t table : {std::size_t(0), std::size_t(1024)}) {
        TempFolder folder;
        std::string path = folder / "setup.exe";
        WriteFile(path, ProgramWith("MHSE and the rest of the archive", table));
        Win32SetModulePath(Wide(path).c_str());
        // Name and type are stored in capitals; asking in other cases shows that the lookup
        // ignores case.
        HRSRC resource = FindResource(NULL, "zipdata", "ZipResource");
        ASSERT_NE(resource, nullptr) << table;
        EXPECT_EQ(SizeofResource(NULL, resource), 32u);
        HFILE file = AccessResource(NULL, resource);
        ASSERT_NE(file, HFILE_ERROR);
        // The handle comes back placed at the archive's first byte, which directly follows the
        // 2048 bytes of the image.
        EXPECT_EQ(_llseek(file, 0, FILE_CURRENT), 2048);
        // One byte more than the 32 read, left zero to end the string.
        char bytes[33] = {};
        EXPECT_EQ(_lread(file, bytes, 32), 32u);
        EXPECT_STREQ(bytes, "MHSE and the rest of the archive");
        _lclose(file);
        // The type matches and the name does not: both must.
        EXPECT_EQ(FindResource(NULL, "OTHER", "ZIPRESOURCE"), nullptr);
    }
    Win32SetModulePath(nullptr);
}

TEST(Resources, AProgramWithoutResourcesHasNone) {
    TempFolder folder;
    std::string path = folder / "plain.exe";
    // A file that opens but has neither the "MZ" header nor resources; the second path below
    // cannot be opened at all.
    WriteFile(path, std::string(4096, 'x'));
    Win32SetModulePath(Wide(path).c_str());
    EXPECT_EQ(FindResource(NULL, "ZIPDATA", "ZIPRESOURCE"), nullptr);
    Win32SetModulePath(Wide(folder / "missing.exe").c_str());
    EXPECT_EQ(FindResource(NULL, "ZIPDATA", "ZIPRESOURCE"), nullptr);
    Win32SetModulePath(nullptr);
}

TEST(Process, WinExecMakesTheProgramAndItRunsOnlyWhenTheStartUpLetsIt) {
    TempFolder folder;
    std::string record = folder / "record.txt";
    std::string command = "\"" + ProgramFolder() + "\\box_driver.exe\" record \"" + record + "\" 7";
    EXPECT_GE(WinExec(command.c_str(), SW_SHOW), 32u);
    // Time enough for a program that was not suspended to write its record, so that the file's
    // absence means something.
    Sleep(300);
    EXPECT_EQ(GetFileAttributesA(record.c_str()), INVALID_FILE_ATTRIBUTES) << "ran before the dialog was gone";
    EXPECT_EQ(Win32RunStartedProgram(), 7);
    EXPECT_NE(GetFileAttributesA(record.c_str()), INVALID_FILE_ATTRIBUTES);
    // The first wait cleared the process held for the run. Until then another WinExec returns 0,
    // so each test must also use up the program it makes.
    EXPECT_EQ(Win32RunStartedProgram(), -1) << "nothing left to run";
}

// WinExecIn: the program, named by a path (".exe" added when it has no
// extension), starts in the folder named; a folder that is none is refused.
TEST(Process, WinExecInStartsTheProgramInTheFolderNamed) {
    TempFolder folder;
    std::string work = folder / "work dir";
    ASSERT_TRUE(CreateDirectoryA(work.c_str(), NULL));
    std::string program = "\"" + ProgramFolder() + "\\box_driver\" record record.txt 5";
    // The folder is checked before a process is made, so 3 comes back and nothing is left to run.
    EXPECT_EQ(WinExecIn(program.c_str(), SW_SHOW, (folder / "missing").c_str()), 3u);
    EXPECT_EQ(Win32RunStartedProgram(), -1);
    // The trailing backslash is accepted, and the folder the program records does not have it.
    EXPECT_GE(WinExecIn(program.c_str(), SW_SHOW, (work + "\\").c_str()), 32u);
    EXPECT_EQ(Win32RunStartedProgram(), 5);
    // "record.txt" is relative: written where the program ran, and its
    // second line is that folder.
    std::string recorded = ReadAll(work + "\\record.txt");
    EXPECT_NE(recorded.find("\n" + work + "\r\n"), std::string::npos) << recorded;
}

TEST(Process, WinExecOfAMissingProgramFailsBelow32) {
    TempFolder folder;
    // The first path lacks the file, the second its directory too. A failed start also clears the
    // process record, hence the -1 below.
    EXPECT_LT(WinExec((folder / "missing.exe").c_str(), SW_SHOW), 32u);
    EXPECT_LT(WinExec((folder / "missing\\setup.exe").c_str(), SW_SHOW), 32u);
    EXPECT_EQ(Win32RunStartedProgram(), -1);
}

// The planted DLL beside this program is what a plain LoadLibrary takes;
// the system's code never gets it.
// A console gets characters (not testable here: no console); a file and
// a pipe get the UTF-8 bytes unchanged.
TEST(Console, WriteFileGivesAFileAndAPipeTheBytesAsTheyAre) {
    // 18 bytes with characters of two, three and four bytes, and a bare line feed: a conversion of
    // either kind would change the length or the bytes.
    const std::string text = "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\x89\n";
    const DWORD size = static_cast<DWORD>(text.size());
    TempFolder folder;
    std::string path = folder / "out.txt";
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(SfxWriteFile(file, text.data(), size, &written, NULL));
    EXPECT_EQ(written, size);
    CloseHandle(file);
    char back[64] = {};
    DWORD got = 0;
    file = CreateFileA(path.c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ReadFile(file, back, sizeof back, &got, NULL);
    CloseHandle(file);
    EXPECT_EQ(std::string(back, got), text);

    HANDLE reader, writer;
    ASSERT_TRUE(CreatePipe(&reader, &writer, NULL, 0));
    // Written and read on one thread: the few bytes fit the pipe's buffer, so the write does not
    // wait for the reader.
    EXPECT_TRUE(SfxWriteFile(writer, text.data(), size, &written, NULL));
    EXPECT_EQ(written, size);
    got = 0;
    // A pipe read returns with what is there, without filling `back`; `got` keeps the file's
    // earlier bytes out of the comparison.
    ReadFile(reader, back, sizeof back, &got, NULL);
    EXPECT_EQ(std::string(back, got), text);
    CloseHandle(reader);
    CloseHandle(writer);
}

TEST(Libraries, A3dControlsDllBesideTheProgramIsNotLoaded) {
    std::string planted = ProgramFolder() + "\\..\\planted\\CTL3DV2.DLL";
    std::string beside = ProgramFolder() + "\\CTL3DV2.DLL";
    ASSERT_TRUE(CopyFileA(planted.c_str(), beside.c_str(), FALSE)) << planted;
    // The control: the copied DLL does load by the plain search, so a null result further down is
    // a refusal and not a bad copy.
    HMODULE unsafe = LoadLibraryA("CTL3DV2.DLL");
    EXPECT_NE(unsafe, nullptr) << "the planted DLL should load the unsafe way";
    // Needed before the next checks: Windows hands out a module already loaded under the same base
    // name without searching, and a loaded DLL's file cannot be deleted.
    if (unsafe) FreeLibrary(unsafe);
    EXPECT_EQ(LoadLibrary("CTL3DV2.DLL"), nullptr);
    EXPECT_EQ(LoadLibrary("CTL3D.DLL"), nullptr);
    DeleteFileA(beside.c_str());
    DeleteFileA("planted-dll-loaded.txt");
}

// The status of `program` copied into `folder` and run there.
DWORD RunCopyIn(const TempFolder& folder, const std::string& program) {
    std::string copy = folder / program;
    if (!CopyFileA((ProgramFolder() + "\\" + program).c_str(), copy.c_str(), FALSE)) return 1000;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    std::string command = "\"" + copy + "\"";
    if (!CreateProcessA(copy.c_str(), command.data(), NULL, NULL, FALSE, 0, NULL, folder.path().c_str(), &startup,
                        &process))
        return 1001;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 1002;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return status;
}

// A bcrypt.dll planted beside the program: a static import would load it
// (crypto_probe_static, status 3, the planted DLL ran); sfx.exe's
// delay-loaded one takes the system's after the start-up has limited the
// search (crypto_probe: the system's, the right key). Wine would take its
// own bcrypt for the planted one (named by the planted path), so the
// probes run with Wine told to prefer a real DLL (its per-program
// DllOverrides, which Windows ignores), as Windows has no other.
TEST(Libraries, APlantedBcryptBesideTheProgramIsNotLoaded) {
    for (const char* program : {"crypto_probe.exe", "crypto_probe_static.exe"}) {
        std::string key = std::string("Software\\Wine\\AppDefaults\\") + program + "\\DllOverrides";
        const char preferNative[] = "native,builtin";
        ASSERT_EQ(RegSetKeyValueA(HKEY_CURRENT_USER, key.c_str(), "bcrypt", REG_SZ, preferNative, sizeof preferNative),
                  ERROR_SUCCESS);
    }
    TempFolder folder;
    ASSERT_TRUE(CopyFileA((ProgramFolder() + "\\..\\planted\\bcrypt.dll").c_str(), (folder / "bcrypt.dll").c_str(),
                          FALSE));
    EXPECT_EQ(RunCopyIn(folder, "crypto_probe_static.exe"), 3u) << "the planted DLL should load the unsafe way";
    EXPECT_TRUE(DeleteFileA((folder / "planted-dll-loaded.txt").c_str()));
    EXPECT_EQ(RunCopyIn(folder, "crypto_probe.exe"), 0u);
    EXPECT_EQ(GetFileAttributesA((folder / "planted-dll-loaded.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    // And without one: the same from the system folder.
    TempFolder clean;
    EXPECT_EQ(RunCopyIn(clean, "crypto_probe.exe"), 0u);
    EXPECT_EQ(RunCopyIn(clean, "crypto_probe_static.exe"), 0u);
    for (const char* program : {"crypto_probe.exe", "crypto_probe_static.exe"})
        RegDeleteTreeA(HKEY_CURRENT_USER, (std::string("Software\\Wine\\AppDefaults\\") + program).c_str());
}

}  // namespace
