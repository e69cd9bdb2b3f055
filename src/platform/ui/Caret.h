// The caret: the blinking bar of the window that takes typed text. One caret at a time;
// it is drawn by inverting its rectangle in its window, blinks on a timer of the thread
// that made it, and is taken away while its window paints and put back afterwards.
#pragma once

#include "platform/ui/Types.h"

namespace ui {

BOOL CreateCaret(HWND hwnd, int width, int height);  // hidden until ShowCaret
BOOL DestroyCaret();
BOOL SetCaretPos(int x, int y);                       // client coordinates
BOOL GetCaretPos(POINT* point);
BOOL ShowCaret(HWND hwnd);                            // null: the caret's own window
BOOL HideCaret(HWND hwnd);
UINT GetCaretBlinkTime();
BOOL SetCaretBlinkTime(UINT milliseconds);

}  // namespace ui
