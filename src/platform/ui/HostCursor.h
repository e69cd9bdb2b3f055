// The device shell's cursor and input panel handed to the host: while the wait cursor is
// shown, Qt's override cursor over every window of the application is the busy cursor;
// the input panel is Qt's input method panel, where the host has one. Both act on the
// thread of the application object (calls from other threads are queued to it, in
// order); without an application object they do nothing.
#pragma once

namespace ui::detail {

void ShowHostCursor(bool wait);
void ShowHostInputPanel(bool show);

}  // namespace ui::detail
