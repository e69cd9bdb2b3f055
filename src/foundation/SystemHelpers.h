// Thin helpers over the platform that the whole runtime shares: error texts, file and
// folder checks, library release, pumping one window's messages, socket connects with a
// time-out, the screen's orientation, the power options, unit conversions, byte-buffer
// helpers and the cursor over a detached query result.
#pragma once

#include "platform/CString.h"
#include "platform/Library.h"
#include "platform/Sockets.h"
#include "platform/ui/Types.h"

#include <cstdint>

// The message of the thread's last error + "(" + code + ")"; with the internet flag the
// last internet response text follows the message on a new line.
CString GetLastErrorText(bool internet = false);
// The message of a given code + "(" + code as signed decimal + ")".
CString GetErrorCodeText(uint32_t code);

// 1 when a file search for the path finds anything (file, folder or wildcard pattern).
int FileExists(const CString& path);
// Deletes the files of a folder (and, recursively, its subfolders) and then the folder;
// 1 when everything went and the folder is gone, 0 otherwise.
int DeleteFolderTree(const CString& folder, bool recursive);

int FreeLibraryChecked(platform::ModuleHandle module);

// Handles the messages that wait for the window (and its children, as the window layer
// filters) on the calling thread when it is called, once: translated and dispatched, until
// none of those is left (what they post waits for the next call), a timer
// that ran in this call is due again (a timer of 0 ms always is, so "none left" alone may
// never come) or limitMs milliseconds have passed. Messages of other windows stay
// queued; WM_QUIT ends the pump and stays for the loop that owns the run. Waits of pages
// and drivers call it to keep one window alive.
constexpr uint32_t kPumpLimitMs = 1000;
void PumpWindowMessages(ui::HWND window, uint32_t limitMs = kPumpLimitMs);

// Connects a socket, trying `attempts` times for up to 1.1 s each; 0 when connected
// (left non-blocking with keepNonBlocking), -1 on any failure (the socket stays open
// and non-blocking; closing it is the caller's).
int ConnectWithTimeout(platform::Socket* socket, const sockaddr* address, socklen_t length, bool keepNonBlocking,
                       int attempts);

// 1 when the screen's orientation differs from that of the pages' design size (the
// application state's design width and height): each is landscape when its height is
// less than its width, otherwise portrait (a square is portrait).
int IsScreenRotated(int designWidth, int designHeight);

// The power command's options: reboot, power off, nothing, idle and on.
int RebootDevice();
uint32_t PowerOffDevice();
uint32_t SetPowerStateIdle();
uint32_t SetPowerStateOn();
int PowerOptionNoOp(int value);

// Font height for a point size: -(points * dpi / 72); dpi 0 means the screen's.
int PointSizeToFontHeight(int points, int dpi);
double InchesToMillimetres(double inches);
double MillimetresToInches(double millimetres);

// One byte of the system code page as a UTF-16 unit.
char16_t ByteToWideChar(unsigned char byte);
// Makes room for n units: a buffer of 2n + 1 units (the old content kept), capacity 2n.
void GrowWideBuffer(char16_t*& buffer, int& capacity, int n);
// The first place where the pattern (up to its first zero byte) stands in the buffer,
// not across a zero byte of the buffer; null when none or either length is 0.
unsigned char* FindInBuffer(unsigned char* buffer, int length, const unsigned char* pattern, int patternLength);
// Each byte as three decimal digits ("007", "255") into out (3 x count characters).
void BytesToDecimalDigits(const unsigned char* bytes, int count, char16_t* out);
// Each complete group of three digits back to one byte.
void DecimalDigitsToBytes(const char16_t* digits, int count, unsigned char* out);
// 1 while the position differs from the text's length.
int NotAtEnd(const CString& text, int& position);

// The cursor record over a detached query result that table handles keep. The owner
// allocates and frees the cells.
struct ResultTable {
    int32_t rowCount = 0;
    int32_t columnCount = 0;
    int32_t currentRow = -1;   // 0-based; negative before the first move
    char** cells = nullptr;    // get-table form: (rowCount + 1) x columnCount UTF-8 cells, names first
    CString* rowTexts = nullptr;  // text-rows form: one text per row, fields separated by U+0005
    bool textRows = false;     // selects rowTexts
    bool atEnd = false;        // set by a failed move; no cell can be read while set
};

int ResultMoveFirst(ResultTable* table);
int ResultMoveNext(ResultTable* table);
int ResultMovePrevious(ResultTable* table);
int ResultMoveLast(ResultTable* table);
int ResultMoveTo(ResultTable* table, int row);
int ResultGetRowCount(const ResultTable* table);
// A cell of a row (negative: the current row); empty for a null cell and whenever no
// cell can be read.
CString ResultGetCell(const ResultTable* table, int column, int row);
