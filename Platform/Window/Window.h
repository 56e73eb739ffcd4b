#pragma once
// Windows, their messages and the message queue, over SDL2.
//
// The engine's window procedure sees the messages it was written for. SDL events become those
// messages inside PeekMessage: window state (activation, focus, size, close, cursor) is sent to
// the window procedure at once, input (keys, characters, wheel, drops) is posted to the queue.
// Calls that change a window deliver their messages before they return:
//   CreateWindow          WM_CREATE
//   first ShowWindow      WM_SIZE, WM_ACTIVATE (WA_ACTIVE), WM_SETFOCUS; SDL's own first shown
//                         and focus events are then dropped
//   ShowWindow/SetWindowPos that resize, minimise or restore   WM_SIZE
//   DestroyWindow         WM_DESTROY
// The default handler turns Alt+F4 into SC_CLOSE and SC_CLOSE into WM_CLOSE. SDL's quit event
// never becomes WM_QUIT: only PostQuitMessage posts it.
#include <string>
#include <vector>

#include "Platform/Window/WinTypes.h"

union SDL_Event;
struct SDL_Window;

namespace Platform {

// Starts the video subsystem (idempotent); false with LastError() set when it cannot start.
bool InitialiseVideo();
// SDL's error text of the last failed call of this layer.
std::string LastError();

// Window classes.
struct WindowClass {
    UINT style = 0;
    WNDPROC procedure = nullptr;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HICON smallIcon = nullptr;
    HCURSOR cursor = nullptr;
    const wchar_t* className = nullptr;
};
// Fails when the video subsystem cannot start, the class has no name or procedure, or a class
// of that name exists.
bool RegisterClass(const WindowClass& windowClass);
bool UnregisterClass(const wchar_t* className);

// Creates a window of a registered class (hidden until shown); sends WM_CREATE. x and width may
// be CW_USEDEFAULT. The size is the outer size; windows here have no frame of their own, so the
// client area has the same size. Null when the class is unknown or the size is negative.
HWND CreateWindow(const wchar_t* className, const wchar_t* title, DWORD style, int x, int y, int width,
                  int height, HWND parent = nullptr, HINSTANCE instance = nullptr);
// Sends WM_DESTROY, releases the GL binding and the SDL window. False for a handle that is not a
// live window.
bool DestroyWindow(HWND window);
bool IsWindow(HWND window);
bool IsWindowVisible(HWND window);
bool IsIconic(HWND window); // minimised
bool IsZoomed(HWND window); // maximised
// Returns whether the window was visible before.
bool ShowWindow(HWND window, int command);
bool UpdateWindow(HWND window);
bool SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
LONG GetWindowLong(HWND window, int index);
LONG SetWindowLong(HWND window, int index, LONG value); // returns the previous value
bool SetWindowText(HWND window, const wchar_t* text);
std::wstring GetWindowText(HWND window);
bool GetClientRect(HWND window, RECT* rect);
bool GetWindowRect(HWND window, RECT* rect);
// The window with the keyboard focus (null when none of ours has it).
HWND GetFocus();
// A pseudo-window covering the primary screen (GetWindowRect gives the screen size).
HWND GetDesktopWindow();
// The SDL window behind a handle (null before its pixel format is set, or when not a window).
SDL_Window* GetSDLWindow(HWND window);

// Messages.
bool PeekMessage(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
bool TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);

// Device contexts (every window owns one).
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
HWND WindowFromDC(HDC dc);

// Dropped files: a window that accepts them gets one WM_DROPFILES per drop.
void DragAcceptFiles(HWND window, bool accept);
// index 0xFFFFFFFF: the number of files. Otherwise copies up to size - 1 characters of the
// file's name and a terminating zero into buffer and returns the number copied (the name's length
// when buffer is null); 0 for a bad index or handle.
UINT DragQueryFile(HDROP drop, UINT index, wchar_t* buffer, UINT size);
void DragFinish(HDROP drop);

// Keyboard accelerators.
struct Accelerator {
    uint8_t flags; // FVIRTKEY, FSHIFT, FCONTROL, FALT; without FVIRTKEY `key` is a character
    WORD key;
    WORD command;
};
HACCEL CreateAcceleratorTable(const Accelerator* entries, int count);
bool DestroyAcceleratorTable(HACCEL table);
// When the message matches an entry, sends WM_COMMAND (low word the command, high word 1) to
// the window and returns true.
bool TranslateAccelerator(HWND window, HACCEL table, const MSG* msg);

// Keyboard and mouse state as the processed messages left it.
// High bit set (negative) while the key or mouse button (VK_LBUTTON, VK_RBUTTON, VK_MBUTTON) is
// down; bit 0 toggles on each press.
short GetKeyState(int virtualKey);

// Test seams: drive the layer without a display.
namespace Testing {
// While set, GetFocus() returns this window and SDL focus events are not translated (headless
// drivers and a bare X server may never give focus). Null returns to the real focus.
void ForceFocus(HWND window);
// Puts an SDL event on SDL's queue; PeekMessage translates it like a real one.
bool InjectEvent(const SDL_Event& event);
// Convenience builders of injected events for a window.
bool InjectWindowEvent(HWND window, int sdlWindowEventId, int data1 = 0, int data2 = 0);
bool InjectKey(HWND window, int sdlScancode, bool down, unsigned sdlModifiers = 0, bool repeat = false);
bool InjectText(HWND window, const std::string& utf8);
bool InjectWheel(HWND window, int notches);
bool InjectMouseMotion(HWND window, int x, int y);
bool InjectMouseButton(HWND window, int sdlButton, bool down, int x, int y);
bool InjectDrop(HWND window, const std::vector<std::string>& paths);
// Number of DestroyWindow calls that destroyed a window, and calls that were refused.
int DestroyedWindowCount();
int RefusedDestroyCount();
// Forgets every window, class, queued message and seam (for a fresh state inside one process).
void Reset();
} // namespace Testing

} // namespace Platform
