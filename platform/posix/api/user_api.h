// USER and GDI of the layer: windows, messages, dialogs, message boxes and
// painting on the terminal's grid of cells.
#pragma once

#include "platform/posix/api/win_types.h"

// Windows and messages.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// As on Windows, this queues the message and returns at once, while SendMessageA returns the
// window procedure's own result. What lParam points to must therefore still exist when the message
// is dispatched.
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The bounds first and last are both inclusive, so giving one message number twice takes that
// message alone and leaves the others queued.
BOOL PeekMessageA(MSG* msg, HWND window, UINT first, UINT last, UINT remove);
BOOL GetMessageA(MSG* msg, HWND window, UINT first, UINT last);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
// Lets a subclass procedure pass on what it does not handle: proc is the earlier procedure that
// SetWindowLongPtrA returned when GWLP_WNDPROC was replaced.
LRESULT CallWindowProcA(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The value is pointer wide, so it can carry a procedure or an object's address. The index is one
// of the GWLP_ or DWLP_ constants.
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value);
LONG_PTR GetWindowLongPtrA(HWND window, int index);
ULONG_PTR SetClassLongPtrA(HWND window, int index, LONG_PTR value);
ULONG_PTR GetClassLongPtrA(HWND window, int index);
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
BOOL DestroyIcon(HICON icon);
BOOL IsWindow(HWND window);
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
BOOL ShowWindow(HWND window, int show);
BOOL IsWindowVisible(HWND window);
BOOL SetWindowTextA(HWND window, LPCSTR text);
int GetWindowTextA(HWND window, LPSTR buffer, int size);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND control);
BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size);
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
HWND GetParent(HWND window);
HWND SetFocus(HWND window);
HWND GetFocus();
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL GetClientRect(HWND window, RECT* rect);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND window, HWND after, int x, int y, int width, int height, UINT flags);
int GetSystemMetrics(int index);
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL UpdateWindow(HWND window);

// Dialogs and message boxes.
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param);
// Passes 0 as the parameter, so the dialog procedure finds lParam 0 in WM_INITDIALOG.
#define DialogBoxA(instance, templateName, owner, proc) DialogBoxParamA(instance, templateName, owner, proc, 0)
// The result given here becomes the return value of the DialogBoxParamA call that runs the dialog.
BOOL EndDialog(HWND dialog, INT_PTR result);
// The dialog manager's keys (Tab, arrows, Enter, Escape) for a key message
// aimed at the dialog or one of its controls: TRUE when it used the message,
// which is then not to be dispatched.
BOOL IsDialogMessageA(HWND dialog, MSG* msg);
// The style joins one value each from the button, icon and default-button groups; the answer is
// the ID of the pressed button, such as IDYES.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style);

// Hooks (WH_CBT for the calling thread only).
HHOOK SetWindowsHookExA(int idHook, HOOKPROC proc, HINSTANCE module, DWORD threadId);
BOOL UnhookWindowsHookEx(HHOOK hook);
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);
#define SetWindowsHookEx SetWindowsHookExA

// GDI.
HDC GetDC(HWND window);
// Pairs with GetDC, as EndPaint pairs with BeginPaint; a context obtained one way is not to be
// given back the other way.
int ReleaseDC(HWND window, HDC dc);
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
HBRUSH CreateSolidBrush(COLORREF colour);
HGDIOBJ GetStockObject(int object);
// Returns the object that was selected before, which the caller puts back before deleting its own.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF SetBkColor(HDC dc, COLORREF colour);
int SetBkMode(HDC dc, int mode);
// A count of -1 means that the text ends at its null character.
int DrawTextA(HDC dc, LPCSTR text, int count, RECT* rect, UINT format);

// These aliases are macros and know no scope: after this header, a class member called SendMessage
// or GetMessage is renamed as well.
#define SendMessage SendMessageA
#define PostMessage PostMessageA
#define PeekMessage PeekMessageA
#define GetMessage GetMessageA
#define DispatchMessage DispatchMessageA
#define CallWindowProc CallWindowProcA
#define DefWindowProc DefWindowProcA
#define SetWindowLongPtr SetWindowLongPtrA
#define GetWindowLongPtr GetWindowLongPtrA
#define SetClassLongPtr SetClassLongPtrA
#define GetClassLongPtr GetClassLongPtrA
#define LoadIcon LoadIconA
#define SetWindowText SetWindowTextA
#define GetWindowText GetWindowTextA
#define SetDlgItemText SetDlgItemTextA
#define GetDlgItemText GetDlgItemTextA
#define SendDlgItemMessage SendDlgItemMessageA
#define DialogBox DialogBoxA
#define IsDialogMessage IsDialogMessageA
#define DialogBoxParam DialogBoxParamA
#define MessageBox MessageBoxA
#define DrawText DrawTextA
