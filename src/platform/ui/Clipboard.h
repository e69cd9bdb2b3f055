// The clipboard shared by the whole process: one set of blocks, one per format, that a
// window puts there (OpenClipboard, EmptyClipboard, SetClipboardData, CloseClipboard)
// and any window reads back. One thread at a time holds it open; the others are refused
// until it is closed. Texts travel as the device keeps them: CF_UNICODETEXT as UTF-16
// units with a terminating 0, CF_TEXT as bytes with a terminating 0. No format is made
// from another: a reader that wants either asks for both. With a display the host's
// clipboard stands behind it (HostClipboard.h): closing it after a change gives the host
// the Unicode text, else the 8-bit text a byte per character; opening it while another
// program owns the host's clipboard replaces the blocks with that program's text as
// CF_UNICODETEXT (none when it copied no text).
#pragma once

#include "platform/CString.h"
#include "platform/ui/Types.h"

#include <memory>
#include <vector>

namespace ui {

constexpr UINT CF_TEXT = 1;
constexpr UINT CF_BITMAP = 2;  // a picture, kept as the bytes of a BMP file
constexpr UINT CF_UNICODETEXT = 13;

// A block of clipboard data: the bytes of one format. Shared, so that a block read
// stays valid after the clipboard was emptied or closed.
using ClipboardBlock = std::shared_ptr<const std::vector<BYTE>>;

// Opens the clipboard for the calling thread, `owner` (may be null) becoming its owner
// at EmptyClipboard. Fails with 5 (access denied) while another thread holds it open;
// opening it again on the holding thread succeeds.
BOOL OpenClipboard(HWND owner);
// Closes it; fails with 1418 when the calling thread does not hold it open.
BOOL CloseClipboard();
// Takes every block away and makes the opener the owner (1418 when not open).
BOOL EmptyClipboard();
// Puts a copy of `size` bytes at `data` on the clipboard as `format`, replacing that
// format's block (1418 when the caller does not hold it open; 87 for format 0).
BOOL SetClipboardData(UINT format, const void* data, size_t size);
// The block of a format, or null when there is none (or when the caller does not hold
// the clipboard open: 1418).
ClipboardBlock GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
HWND GetClipboardOwner();

// Short forms for text: each opens, works and closes the clipboard itself.
// SetClipboardText puts the text as CF_UNICODETEXT (replacing everything);
// GetClipboardText reads CF_UNICODETEXT, else CF_TEXT (each byte one unit), up to the
// terminator. False when the clipboard is held by another thread or holds no text.
BOOL SetClipboardText(HWND owner, const CString& text);
BOOL GetClipboardText(HWND owner, CString* text);
// The text of a CF_UNICODETEXT or CF_TEXT block up to its terminator.
CString ClipboardBlockText(UINT format, const ClipboardBlock& block);

}  // namespace ui
