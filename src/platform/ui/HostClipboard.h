// The host's clipboard (Qt's QClipboard, plain text) behind the process's own clipboard:
// with a display, what this program puts on its clipboard goes to the host's, where
// other programs paste it, and text that another program copied is what this program
// reads. Headless there is no host clipboard and the process's own stays alone. Qt is
// used on its own thread; another thread's request is handed to it.
#pragma once

#include <optional>
#include <string>

namespace ui {

// What the host's clipboard holds, as this program sees it.
struct HostClipboardContent {
    bool available = false;  // a display with a clipboard of its own
    bool ours = false;       // this program owns it (its own blocks are current)
    std::optional<std::u16string> text;  // the plain text another program offers
};

// Reads the host's clipboard. Another thread waits for Qt's thread only a short while;
// when it does not answer, the host's clipboard counts as not available.
HostClipboardContent ReadHostClipboard();

// Puts a plain text on the host's clipboard, or empties it (this program owns it in both
// cases). Does nothing without a display.
void WriteHostClipboard(const std::optional<std::u16string>& text);

}  // namespace ui
