// What runs around every call of a window procedure on the calling thread: the layers
// above the window layer keep there the state a window's handler runs in, apart from the
// code lower on the same stack (a command that opened a modal page, showed a box or sent
// the message), and say which exceptions end a handler quietly, so that none of theirs
// leaves a procedure for the event loop. One set for the program.
#pragma once

namespace ui {

struct WindowProcedureHooks {
    void (*enter)() = nullptr;  // before the procedure (or a timer's callback) runs
    void (*leave)() = nullptr;  // after it, also when it ends by an exception
    // Inside a catch block, after leave: true when the exception in flight is the layers'
    // own and ends the procedure (which answers 0); false lets it go on.
    bool (*absorb)() = nullptr;
};

// Installs the set; the calls that start after it see it.
void SetWindowProcedureHooks(WindowProcedureHooks hooks);

// Inside a catch block around a procedure or a timer's callback: whether the installed
// hooks take the exception in flight (none installed: no).
bool AbsorbProcedureException();

// Calls the hooks around its own life: what the window layer puts around a handler.
class WindowProcedureScope {
public:
    WindowProcedureScope();
    ~WindowProcedureScope();
    WindowProcedureScope(const WindowProcedureScope&) = delete;
    WindowProcedureScope& operator=(const WindowProcedureScope&) = delete;

private:
    void (*m_leave)();
};

}  // namespace ui
