// The rich-text window library as the messaging modules use it: a global window class that
// shows plain text in one default font, face, size, style bits and colour, at a magnification,
// on a background colour, with an inner margin and optional word wrap.
//
// A TveWindow is the caller's object: TveWindowDestroy frees it, and destroys its window when
// that still exists (a dialog may destroy the window first; the object then only waits to be
// freed). The setters take the window handle and answer 0 for windows that are not text
// windows of this process.
//
// Style bits (as the appearance record holds them): 1 underline, 2 bold, 4 italic,
// 8 strike-out.
//
// Threads: call from the thread that made the window.
#ifndef TVEWIN_H
#define TVEWIN_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TveWindow TveWindow;

// instance is the window's instance; margin the inner margin in pixels; bit 0 of options
// turns word wrap on. Null when the window cannot be made.
TveWindow* WINAPI TveWindowCreate(DWORD style, const RECT* rect, HWND parent, UINT id,
                                  HINSTANCE instance, UINT margin, UINT options);
HWND WINAPI TveWindowGetWindow(TveWindow* window);
void WINAPI TveWindowDestroy(TveWindow* window);
// Adds the move to batch and answers the batch DeferWindowPos gives back; with a null batch the
// window moves at once and the answer is null.
HDWP WINAPI TveWindowDeferWindowPos(TveWindow* window, HDWP batch, HWND insertAfter, int x, int y,
                                    int cx, int cy, UINT flags);

// The nearest of 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48 and 72; ties go to
// the smaller.
int WINAPI TveGetNearestPointSize(int points);

BOOL WINAPI TveSetBackColor(HWND window, COLORREF colour);
// points is taken to the nearest size.
BOOL WINAPI TveSetDefaultFont(HWND window, const char* face, int points, DWORD styleBits,
                              COLORREF colour);
// Percent, kept within 25 to 400.
BOOL WINAPI TveSetMagnification(HWND window, int percent);
BOOL WINAPI TveSetText(HWND window, const char* text);

#ifdef __cplusplus
}
#endif

#endif
