// Drives the boxes of a program under test on Windows (or Wine), the way a
// user would: finds each top-level window by its caption, checks its text,
// types into its fields and presses its buttons. The steps run in order;
// each wait gives up after SFX_DRIVER_TIMEOUT seconds (default 60).
//
// usage: box_driver STEP...
//   program PATH     from here on only windows of processes run from the
//                    program file PATH count (tests may run side by side)
//   wait CAPTION     a visible top-level window with this caption becomes the
//                    current box ("*" at either end matches any text there)
//   text PART        the current box shows PART in one of its controls
//   show             prints the current box's caption and its controls'
//                    texts, one line each ("box_driver: shows ...")
//   type ID TEXT     puts TEXT into the current box's control ID
//   press ID         presses the current box's button ID (1 OK, 2 Cancel,
//                    6 Yes, 7 No); the next wait passes over this box
//                    while it closes
//   focused ID       waits until the current box's focused control is ID
//   key NAME         a key (escape, enter, space, tab, up, down, pageup,
//                    pagedown, home or end) pressed and released on
//                    the current box's focused control: WM_KEYDOWN and
//                    WM_KEYUP posted to it, as a typed key arrives in the
//                    program's queue (a box that lost the front is brought
//                    back first, here and for focused)
//   wheel ID NOTCHES the mouse wheel turned over the current box's control
//                    ID: NOTCHES towards the user (down) when positive
//   line ID MIN MAX  waits until the first line in view of the current box's
//                    multi-line edit control ID is MIN to MAX (from 0)
//   close            closes the current box as its close button does
//                    (WM_SYSCOMMAND, SC_CLOSE)
//   gone             waits until the current box has closed
//   disabled CAPTION the window with this caption is disabled (an owner
//                    while its box is up)
//   filled ID LOW HIGH  waits until the current box's control ID is filled
//                    blue (0, 0, 255) over LOW to HIGH percent of its width,
//                    as a progress bar is (read back from the screen)
//   capture FILE     writes the current box as it is on the screen to FILE,
//                    a 24-bit BMP (for screenshots)
// or:    box_driver record FILE STATUS
//   writes its command line, current directory and own path to FILE (a line
//   each), exits with STATUS
//   (a program for the auto-start tests)
// Texts are read and written through the API's wide forms and are UTF-8
// here, in the arguments and in what is printed, whatever code page the
// program under test runs in.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int TimeoutSeconds() {
    const char* text = std::getenv("SFX_DRIVER_TIMEOUT");
    int seconds = text ? std::atoi(text) : 0;
    return seconds > 0 ? seconds : 60;
}

std::string Utf8(const wchar_t* text, int length) {
    if (length <= 0) return "";
    int size = WideCharToMultiByte(CP_UTF8, 0, text, length, NULL, 0, NULL, NULL);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, &out[0], size, NULL, NULL);
    return out;
}

std::wstring Wide(const std::string& text) {
    if (text.empty()) return L"";
    int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), NULL, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size);
    return out;
}

std::string WindowText(HWND window) {
    wchar_t text[4096];
    int n = GetWindowTextW(window, text, 4096);
    return Utf8(text, n);
}

bool CaptionMatches(const std::string& caption, const std::string& pattern) {
    bool head = !pattern.empty() && pattern.front() == '*';
    bool tail = pattern.size() > 1 && pattern.back() == '*';
    std::string core = pattern.substr(head ? 1 : 0, pattern.size() - (head ? 1 : 0) - (tail ? 1 : 0));
    if (head && tail) return caption.find(core) != std::string::npos;
    if (head)
        return caption.size() >= core.size() && caption.compare(caption.size() - core.size(), core.size(), core) == 0;
    if (tail) return caption.compare(0, core.size(), core) == 0;
    return caption == core;
}

// The program file of the process that owns `window`.
std::string ProgramOf(HWND window) {
    DWORD id = 0;
    GetWindowThreadProcessId(window, &id);
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (!process) return "";
    wchar_t path[MAX_PATH];
    DWORD size = MAX_PATH;
    std::string result;
    if (QueryFullProcessImageNameW(process, 0, path, &size)) result = Utf8(path, static_cast<int>(size));
    CloseHandle(process);
    return result;
}

struct Search {
    const std::string* pattern;
    const std::string* program;  // empty: any
    HWND skip;
    HWND found;
};

BOOL CALLBACK FindByCaption(HWND window, LPARAM context) {
    Search* search = reinterpret_cast<Search*>(context);
    if (window != search->skip && IsWindowVisible(window) && CaptionMatches(WindowText(window), *search->pattern) &&
        (search->program->empty() || lstrcmpiW(Wide(ProgramOf(window)).c_str(), Wide(*search->program).c_str()) == 0)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// A box just pressed may still be closing; it is not the next one.
HWND FindTopLevel(const std::string& pattern, const std::string& program, HWND pressed) {
    Search search = {&pattern, &program, pressed && IsWindow(pressed) ? pressed : NULL, NULL};
    EnumWindows(FindByCaption, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

BOOL CALLBACK ListWindow(HWND window, LPARAM) {
    if (IsWindowVisible(window)) std::printf("    window: \"%s\"\n", WindowText(window).c_str());
    return TRUE;
}

// A control's text as the control holds it: asked with WM_GETTEXT (for a
// window of another process GetWindowText gives only what it was made
// with, which for an edit control is not what it shows).
std::string ControlText(HWND control) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(control, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 1000, &length)) return "";
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    DWORD_PTR got = 0;
    if (!SendMessageTimeoutW(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]), SMTO_ABORTIFHUNG,
                             1000, &got))
        return "";
    return Utf8(text.c_str(), static_cast<int>(got < text.size() ? got : text.size() - 1));
}

BOOL CALLBACK CollectText(HWND child, LPARAM context) {
    std::string* all = reinterpret_cast<std::string*>(context);
    *all += ControlText(child);
    *all += '\n';
    return TRUE;
}

std::string BoxText(HWND box) {
    std::string all;
    EnumChildWindows(box, CollectText, reinterpret_cast<LPARAM>(&all));
    return all;
}

bool Fail(const char* what, const std::string& detail) {
    std::printf("box_driver: %s: %s\n", what, detail.c_str());
    EnumWindows(ListWindow, 0);
    std::fflush(stdout);
    return false;
}

// Polls `ready` every 50 ms until it holds or the time is up.
template <typename Ready>
bool WaitFor(Ready ready) {
    DWORD limit = static_cast<DWORD>(TimeoutSeconds()) * 1000;
    DWORD start = GetTickCount();
    for (;;) {
        if (ready()) return true;
        if (GetTickCount() - start > limit) return false;
        Sleep(50);
    }
}

// The share of the control's middle row, inside its frame, that is blue.
int FilledPercent(HWND control) {
    RECT r;
    GetWindowRect(control, &r);
    int y = (r.top + r.bottom) / 2 + 3;  // below a group box's top line, through the bar
    int left = r.left + 3, right = r.right - 3, blue = 0;
    if (right <= left) return -1;
    HDC screen = GetDC(NULL);
    for (int x = left; x < right; ++x)
        if (GetPixel(screen, x, y) == RGB(0, 0, 255)) ++blue;
    ReleaseDC(NULL, screen);
    return blue * 100 / (right - left);
}

// The focused window of the thread that owns `box`, when it is the box or
// one of its controls.
HWND FocusIn(HWND box) {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(box, NULL), &info)) return NULL;
    HWND focus = info.hwndFocus;
    return focus && (focus == box || IsChild(box, focus)) ? focus : NULL;
}

// As FocusIn, but a box that lost the front to another program's window
// (one the test runs beside it) is brought back first: a person types into the
// window in front, and a dialog gets its focused control back with it.
HWND FocusInFront(HWND box) {
    HWND focus = FocusIn(box);
    if (!focus) SetForegroundWindow(box);
    return focus;
}

UINT KeyCode(const std::string& name) {
    if (name == "escape") return VK_ESCAPE;
    if (name == "enter") return VK_RETURN;
    if (name == "space") return VK_SPACE;
    if (name == "tab") return VK_TAB;
    if (name == "up") return VK_UP;
    if (name == "down") return VK_DOWN;
    if (name == "pageup") return VK_PRIOR;
    if (name == "pagedown") return VK_NEXT;
    if (name == "home") return VK_HOME;
    if (name == "end") return VK_END;
    return 0;
}

bool Capture(HWND box, const char* path) {
    RECT r;
    GetWindowRect(box, &r);
    int width = r.right - r.left, height = r.bottom - r.top;
    HDC screen = GetDC(NULL);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
    SelectObject(memory, old);
    BITMAPINFOHEADER info = {};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    int stride = (width * 3 + 3) & ~3;
    std::string pixels(static_cast<std::size_t>(stride) * height, '\0');
    GetDIBits(memory, bitmap, 0, height, &pixels[0], reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(NULL, screen);
    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
    std::FILE* out = _wfopen(Wide(path).c_str(), L"wb");
    if (!out) return false;
    bool ok = std::fwrite(&file, sizeof file, 1, out) == 1 && std::fwrite(&info, sizeof info, 1, out) == 1 &&
              std::fwrite(pixels.data(), 1, pixels.size(), out) == pixels.size();
    return std::fclose(out) == 0 && ok;
}

bool RunSteps(int count, const std::string* steps) {
    HWND box = NULL;
    HWND pressed = NULL;
    std::string program;
    for (int i = 0; i < count; ++i) {
        std::string step = steps[i];
        auto argument = [&](const char* name) -> const char* {
            if (i + 1 >= count) {
                Fail("missing argument", std::string(name) + " of " + step);
                return nullptr;
            }
            return steps[++i].c_str();
        };
        if (step == "program") {
            const char* path = argument("PATH");
            if (!path) return false;
            program = path;
        } else if (step == "wait" || step == "disabled") {
            const char* caption = argument("CAPTION");
            if (!caption) return false;
            std::string pattern = caption;
            HWND window = NULL;
            if (!WaitFor([&] { return (window = FindTopLevel(pattern, program, pressed)) != NULL; }))
                return Fail("no window", pattern);
            if (step == "disabled") {
                if (IsWindowEnabled(window)) return Fail("enabled while its box is up", pattern);
            } else {
                box = window;
                std::printf("box_driver: found \"%s\"\n", WindowText(box).c_str());
            }
        } else if (step == "text") {
            const char* part = argument("PART");
            if (!part || !box) return part && Fail("no current box for", step);
            std::string wanted = part;
            std::string shown;
            if (!WaitFor([&] { return (shown = BoxText(box)).find(wanted) != std::string::npos; }))
                return Fail("text not shown", wanted + " (the box shows: " + shown + ")");
        } else if (step == "show") {
            if (!box) return Fail("no current box for", step);
            std::printf("box_driver: shows caption \"%s\"\n", WindowText(box).c_str());
            std::string all = BoxText(box);
            for (std::size_t start = 0, end; (end = all.find('\n', start)) != std::string::npos; start = end + 1)
                if (end > start) std::printf("box_driver: shows \"%s\"\n", all.substr(start, end - start).c_str());
        } else if (step == "type") {
            const char* id = argument("ID");
            const char* text = id ? argument("TEXT") : nullptr;
            if (!text || !box) return text && Fail("no current box for", step);
            HWND control = GetDlgItem(box, std::atoi(id));
            if (!control) return Fail("no control", id);
            std::wstring wide = Wide(text);
            SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
        } else if (step == "press") {
            const char* id = argument("ID");
            if (!id || !box) return id && Fail("no current box for", step);
            int number = std::atoi(id);
            HWND button = GetDlgItem(box, number);
            if (!button) return Fail("no button", id);
            PostMessageA(box, WM_COMMAND, MAKEWPARAM(number, BN_CLICKED), reinterpret_cast<LPARAM>(button));
            pressed = box;
        } else if (step == "focused") {
            const char* id = argument("ID");
            if (!id || !box) return id && Fail("no current box for", step);
            HWND focus = NULL;
            if (!WaitFor([&] { return (focus = FocusInFront(box)) != NULL && GetDlgCtrlID(focus) == std::atoi(id); }))
                return Fail("not focused", std::string(id) + " (focused: " +
                                               (focus ? std::to_string(GetDlgCtrlID(focus)) : std::string("none")) + ")");
        } else if (step == "key") {
            const char* name = argument("NAME");
            if (!name || !box) return name && Fail("no current box for", step);
            UINT code = KeyCode(name);
            if (!code) return Fail("unknown key", name);
            HWND focus = NULL;
            if (!WaitFor([&] { return (focus = FocusInFront(box)) != NULL; }))
                return Fail("nothing focused in", WindowText(box));
            LPARAM down = 1 | static_cast<LPARAM>(MapVirtualKeyW(code, MAPVK_VK_TO_VSC)) << 16;
            PostMessageW(focus, WM_KEYDOWN, code, down);
            PostMessageW(focus, WM_KEYUP, code, down | static_cast<LPARAM>(0xC0000000u));
            std::printf("box_driver: key %s to control %d\n", name, GetDlgCtrlID(focus));
        } else if (step == "filled") {
            const char* id = argument("ID");
            const char* low = id ? argument("LOW") : nullptr;
            const char* high = low ? argument("HIGH") : nullptr;
            if (!high || !box) return high && Fail("no current box for", step);
            HWND control = GetDlgItem(box, std::atoi(id));
            if (!control) return Fail("no control", id);
            int percent = -1;
            if (!WaitFor([&] {
                    percent = FilledPercent(control);
                    return percent >= std::atoi(low) && percent <= std::atoi(high);
                }))
                return Fail("not filled as asked", std::to_string(percent) + "%");
            std::printf("box_driver: control %s filled %d%%\n", id, percent);
        } else if (step == "wheel") {
            const char* id = argument("ID");
            const char* notches = id ? argument("NOTCHES") : nullptr;
            if (!notches || !box) return notches && Fail("no current box for", step);
            HWND control = GetDlgItem(box, std::atoi(id));
            if (!control) return Fail("no control", id);
            RECT r;
            GetWindowRect(control, &r);
            short delta = static_cast<short>(-std::atoi(notches) * WHEEL_DELTA);
            PostMessageW(control, WM_MOUSEWHEEL, MAKEWPARAM(0, delta),
                         MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
            std::printf("box_driver: wheel %s to control %s\n", notches, id);
        } else if (step == "line") {
            const char* id = argument("ID");
            const char* low = id ? argument("MIN") : nullptr;
            const char* high = low ? argument("MAX") : nullptr;
            if (!high || !box) return high && Fail("no current box for", step);
            HWND control = GetDlgItem(box, std::atoi(id));
            if (!control) return Fail("no control", id);
            LRESULT line = -1;
            if (!WaitFor([&] {
                    line = SendMessageW(control, EM_GETFIRSTVISIBLELINE, 0, 0);
                    return line >= std::atoi(low) && line <= std::atoi(high);
                }))
                return Fail("first line not as asked", std::to_string(line));
            std::printf("box_driver: control %s shows line %ld first\n", id, static_cast<long>(line));
        } else if (step == "capture") {
            const char* file = argument("FILE");
            if (!file || !box) return file && Fail("no current box for", step);
            if (!Capture(box, file)) return Fail("cannot write", file);
        } else if (step == "close") {
            if (!box) return Fail("no current box for", step);
            PostMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0);
            pressed = box;
        } else if (step == "gone") {
            if (!box) return Fail("no current box for", step);
            HWND closing = box;
            if (!WaitFor([&] { return !IsWindow(closing) || !IsWindowVisible(closing); }))
                return Fail("box still up", WindowText(closing));
            box = NULL;
        } else {
            return Fail("unknown step", step);
        }
    }
    return true;
}

int Record(const std::string& file, const std::string& status) {
    std::FILE* out = _wfopen(Wide(file).c_str(), L"w");
    if (!out) return 100;
    wchar_t directory[MAX_PATH] = L"";
    DWORD length = GetCurrentDirectoryW(MAX_PATH, directory);
    wchar_t self[MAX_PATH] = L"";
    DWORD selfLength = GetModuleFileNameW(NULL, self, MAX_PATH);
    const wchar_t* line = GetCommandLineW();
    std::fprintf(out, "%s\n%s\n%s\n", Utf8(line, lstrlenW(line)).c_str(),
                 Utf8(directory, length < MAX_PATH ? static_cast<int>(length) : 0).c_str(),
                 Utf8(self, selfLength < MAX_PATH ? static_cast<int>(selfLength) : 0).c_str());
    std::fclose(out);
    return std::atoi(status.c_str());
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::string> argv;
    for (int i = 0; i < argc; ++i) argv.push_back(Utf8(wide[i], lstrlenW(wide[i])));
    LocalFree(wide);
    if (argc == 4 && argv[1] == "record") return Record(argv[2], argv[3]);
    if (argc < 2) {
        std::fprintf(stderr, "usage: box_driver STEP... | box_driver record FILE STATUS\n");
        return 2;
    }
    bool ok = RunSteps(argc - 1, argv.data() + 1);
    std::fflush(stdout);
    return ok ? 0 : 1;
}
