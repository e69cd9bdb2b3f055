// The cursor that an X server shows over a window, read through XFixes on a connection
// of the test's own (kept apart from the tests, since the X headers define common words
// as macros).
#pragma once

#include <cstdint>
#include <vector>

namespace system_test {

struct CursorPicture {
    int width = 0;
    int height = 0;
    int xhot = 0;
    int yhot = 0;
    std::vector<unsigned long> pixels;
    bool operator==(const CursorPicture&) const = default;
};

class XCursorProbe {
public:
    XCursorProbe();  // the display of $DISPLAY
    ~XCursorProbe();
    XCursorProbe(const XCursorProbe&) = delete;
    XCursorProbe& operator=(const XCursorProbe&) = delete;

    // Whether the server is reached and offers XFixes.
    bool Ready() const { return m_ready; }
    // Moves the pointer into the window (at x, y of it) and reads the cursor shown there.
    CursorPicture ShownOver(uint64_t window, int x = 20, int y = 20);

private:
    void* m_display = nullptr;
    bool m_ready = false;
};

}  // namespace system_test
