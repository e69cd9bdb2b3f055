// System helpers over the platform layer: error texts, files and folders, libraries,
// window messages, sockets, the screen, power, units, byte buffers and the result-table
// cursor.
#include "foundation/SystemHelpers.h"

#include "foundation/Files.h"
#include "foundation/Tokenizer.h"
#include "platform/CodePage.h"
#include "platform/Device.h"
#include "platform/FileSystem.h"
#include "platform/LastError.h"
#include "platform/LastErrorDetail.h"
#include "platform/ScreenDpi.h"
#include "platform/Time.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// A failed move: the end flag stays set and the current row unchanged.
int MoveTo(ResultTable* table, bool possible, int row)
{
    if (!possible)
        return 0;
    table->currentRow = row;
    // Each Move function sets the end flag before it calls here, so this line is what makes cells
    // readable again after an earlier failed move.
    table->atEnd = false;
    return 1;
}

}  // namespace

CString GetLastErrorText(bool internet)
{
    // The code is read before the other platform calls, so that the number at the end belongs to
    // the error the caller met even if one of those calls sets a new one.
    const uint32_t code = platform::GetLastError();
    CString text = platform::GetSystemMessage(code);
    const CString detail = platform::GetLastErrorDetail();
    if (!detail.IsEmpty())
        text += detail + u"\r\n";
    if (internet) {
        const CString response = platform::GetInternetResponseText().Left(1000);
        if (!response.IsEmpty())
            text += u"\n" + response;
    }
    text.AppendFormat(u"(%u)", code);
    return text;
}

CString GetErrorCodeText(uint32_t code)
{
    CString text = platform::GetSystemMessage(code);
    // The cast shows codes with the top bit set as negative: 0x80070005 gives "(-2147024891)",
    // where GetLastErrorText would print 2147942405.
    text.AppendFormat(u"(%d)", static_cast<int32_t>(code));
    return text;
}

int FileExists(const CString& path)
{
    platform::FileSearch search;
    return search.Start(path) ? 1 : 0;
}

// Works depth first, since a folder's content has to go before the folder itself. Without the
// recursive flag subfolders are skipped and stay, so the result then depends on whether the folder
// can be removed around them. A failure ends the walk at once, and what was deleted before it is
// not restored.
int DeleteFolderTree(const CString& folder, bool recursive)
{
    const CString base = EnsureTrailingBackslash(folder);
    // The folder counts as removed when it is gone afterwards, also when it never was.
    // differs: folder-tree-result-counts-folder
    auto removeFolder = [&folder]() {
        if (platform::RemoveDirectory(folder))
            return 1;
        const uint32_t error = platform::GetLastError();
        return error == platform::kErrorFileNotFound || error == platform::kErrorPathNotFound ? 1 : 0;
    };
    platform::FileSearch search;
    if (!search.Start(base + u"*.*"))
        return removeFolder();
    do {
        const platform::FileInfo& entry = search.Data();
        if (entry.attributes & platform::kFileAttributeDirectory) {
            // "." and ".." must be passed over, or the recursion would enter this folder again or
            // climb to its parent. In a do loop, continue goes to the search.Next() test, so the
            // walk still advances.
            if (entry.name == u"." || entry.name == u".." || !recursive)
                continue;
            if (!DeleteFolderTree(base + entry.name + u"\\", true)) {
                // The result is 0 whatever this attempt gives.
                removeFolder();
                return 0;
            }
        } else if (!platform::DeleteFile(base + entry.name)) {
            removeFolder();
            return 0;
        }
    } while (search.Next());
    return removeFolder();
}

int FreeLibraryChecked(platform::ModuleHandle module)
{
    return platform::FreeLibrary(module) ? 1 : 0;
}

void PumpWindowMessages(ui::HWND window, uint32_t limitMs)
{
    const uint32_t start = platform::GetTickCount();
    // differs: pump-pending-only
    // The timers run in this pump: one that comes round again ends it.
    std::vector<std::pair<ui::HWND, ui::UINT_PTR>> timersRun;
    const auto ranAlready = [&timersRun](const ui::MSG& message) {
        return message.message == ui::WM_TIMER &&
               std::find(timersRun.begin(), timersRun.end(), std::pair{message.hwnd, message.wParam}) !=
                   timersRun.end();
    };
    // What is pending now: messages that the handled ones post (a key whose actions post
    // another) wait for the next pump.
    const uint64_t mark = ui::GetQueueMark();
    ui::MSG message;
    // The unsigned difference stays right when the tick count wraps: start 0xFFFFFFF0 and now 0x10
    // give 32 ms. The time is checked between messages, so one slow handler can exceed the limit,
    // and a limit of 0 handles nothing.
    while (platform::GetTickCount() - start < limitMs &&
           ui::PeekMessageUpTo(&message, window, 0, 0, ui::PM_NOREMOVE, mark)) {
        // The first look leaves the message queued, so a timer that already ran here is still
        // there for the next pump. The removing call may yield another message than the one looked
        // at, hence the second test.
        if (ranAlready(message) || !ui::PeekMessageUpTo(&message, window, 0, 0, ui::PM_REMOVE, mark) ||
            ranAlready(message))
            break;
        if (message.message == ui::WM_QUIT) {
            // The end of the run belongs to the loop that owns it.
            ui::PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        if (message.message == ui::WM_TIMER)
            timersRun.emplace_back(message.hwnd, message.wParam);
        ui::TranslateMessage(&message);
        ui::DispatchMessage(&message);
    }
}

int ConnectWithTimeout(platform::Socket* socket, const sockaddr* address, socklen_t length, bool keepNonBlocking,
                       int attempts)
{
    // The connect must not block, or the waits below could not bound its time.
    if (!socket || !platform::SetSocketNonBlocking(*socket, true))
        return -1;
    if (platform::ConnectSocket(*socket, address, length) != 0) {
        // "Would block" means that the connect is under way; other errors are final.
        if (platform::GetLastError() != platform::kWsaEWouldBlock)
            return -1;
        bool connected = false;
        for (int attempt = 0; attempt < attempts && !connected; ++attempt) {
            // Winsock reports a failed connect through the exception set, so that is looked at
            // before writability. Nonzero covers both a reported failure and an error of the wait
            // itself. With 3 attempts the loop takes up to 3.3 s; with 0 a pending connect counts
            // as failed.
            if (platform::WaitSocket(*socket, platform::SocketWait::Exception, 100) != 0)
                return -1;
            const int writable = platform::WaitSocket(*socket, platform::SocketWait::Writable, 1000);
            if (writable < 0)
                return -1;
            connected = writable > 0;
        }
        if (!connected)
            return -1;
    }
    if (keepNonBlocking)
        return 0;
    // A connected socket that cannot be set back to blocking is reported as a failure too.
    return platform::SetSocketNonBlocking(*socket, false) ? 0 : -1;
}

int IsScreenRotated(int designWidth, int designHeight)
{
    const bool designLandscape = designHeight < designWidth;
    const bool screenLandscape = ui::GetSystemMetrics(ui::SM_CYSCREEN) < ui::GetSystemMetrics(ui::SM_CXSCREEN);
    // A 480 x 800 design on an 800 x 480 screen gives 1.
    return designLandscape != screenLandscape ? 1 : 0;
}

int RebootDevice()
{
    return platform::RebootDevice() ? 1 : 0;
}

uint32_t PowerOffDevice()
{
    return platform::SetSystemPowerState(platform::kPowerStateOff);
}

uint32_t SetPowerStateIdle()
{
    return platform::SetSystemPowerState(platform::kPowerStateIdle);
}

uint32_t SetPowerStateOn()
{
    return platform::SetSystemPowerState(platform::kPowerStateOn);
}

int PowerOptionNoOp(int value)
{
    return value;
}

int PointSizeToFontHeight(int points, int dpi)
{
    if (dpi == 0)
        dpi = platform::GetScreenDpi();
    // The product is formed in 64 bits so that it cannot overflow, and the division cuts towards
    // zero: 10 points at 96 dpi are 960 / -72 = -13. In Windows fonts a negative height means the
    // character height without internal leading.
    return static_cast<int>(static_cast<int64_t>(points) * dpi / -72);
}

double InchesToMillimetres(double inches)
{
    return inches * 25.4;
}

double MillimetresToInches(double millimetres)
{
    return millimetres * 0.03937007874015748;
}

char16_t ByteToWideChar(unsigned char byte)
{
    return platform::AnsiByteToUnit(byte);
}

void GrowWideBuffer(char16_t*& buffer, int& capacity, int n)
{
    if (n < capacity)
        return;
    // Growth starts already at n equal to capacity: capacity 4 and n 4 give 9 zeroed units and
    // capacity 8. The unit beyond the capacity leaves room for a terminator. The old buffer must
    // come from new[], and pointers into it end here.
    auto* grown = new char16_t[static_cast<size_t>(2) * n + 1]();
    if (buffer && capacity > 0)
        std::memcpy(grown, buffer, static_cast<size_t>(capacity) * sizeof(char16_t));
    delete[] buffer;
    buffer = grown;
    capacity = 2 * n;
}

unsigned char* FindInBuffer(unsigned char* buffer, int length, const unsigned char* pattern, int patternLength)
{
    if (!buffer || !pattern || length <= 0 || patternLength <= 0)
        return nullptr;
    // The pattern counts up to its first zero byte; a match may not span a zero byte of
    // the buffer, but the scan goes on past one.
    const size_t size = static_cast<size_t>(length);
    const size_t needle = ::strnlen(reinterpret_cast<const char*>(pattern), static_cast<size_t>(patternLength));
    if (needle == 0) {
        // A pattern that begins with a zero byte finds the buffer's first zero byte.
        void* zero = std::memchr(buffer, 0, size);
        return static_cast<unsigned char*>(zero);
    }
    // Adding on the left avoids the unsigned wrap that size - needle would give for a pattern
    // longer than the buffer.
    for (size_t i = 0; i + needle <= size; ++i) {
        if (buffer[i] == pattern[0] && std::memcmp(buffer + i, pattern, needle) == 0)
            return buffer + i;
    }
    return nullptr;
}

// Writes no terminating zero; 200 becomes "200" and 7 becomes "007".
void BytesToDecimalDigits(const unsigned char* bytes, int count, char16_t* out)
{
    for (int i = 0; i < count; ++i) {
        const int value = bytes[i];
        out[3 * i] = static_cast<char16_t>(u'0' + value / 100);
        out[3 * i + 1] = static_cast<char16_t>(u'0' + value / 10 % 10);
        out[3 * i + 2] = static_cast<char16_t>(u'0' + value % 10);
    }
}

void DecimalDigitsToBytes(const char16_t* digits, int count, unsigned char* out)
{
    // count is in characters, not bytes: 7 characters give 2 bytes and the last one is ignored.
    for (int group = 0; group < count / 3; ++group) {
        int value = 0;
        for (int i = 0; i < 3; ++i) {
            const char16_t unit = digits[3 * group + i];
            // A non-digit ends its group early, but the next group still starts three characters
            // on: "1x5" gives 1.
            if (unit < u'0' || unit > u'9')
                break;
            value = value * 10 + (unit - u'0');
        }
        // Values above 255 keep their low byte: "300" gives 44.
        out[group] = static_cast<unsigned char>(value & 0xFF);
    }
}

int NotAtEnd(const CString& text, int& position)
{
    // A position past the end gives 1 as well, so a loop on this has to land exactly on the
    // length.
    return position != text.GetLength() ? 1 : 0;
}

int ResultMoveFirst(ResultTable* table)
{
    if (!table)
        return 0;
    table->atEnd = true;
    return MoveTo(table, table->rowCount > 0, 0);
}

int ResultMoveNext(ResultTable* table)
{
    if (!table)
        return 0;
    table->atEnd = true;
    // Before the first move the row is negative, so the first call lands on row 0. With 3 rows, a
    // call on row 2 fails and leaves the row at 2; ResultMovePrevious then goes to row 1.
    const int next = table->currentRow < 0 ? 0 : table->currentRow + 1;
    return MoveTo(table, table->rowCount > 0 && table->currentRow < table->rowCount - 1, next);
}

int ResultMovePrevious(ResultTable* table)
{
    if (!table)
        return 0;
    table->atEnd = true;
    return MoveTo(table, table->rowCount > 0 && table->currentRow > 0, table->currentRow - 1);
}

int ResultMoveLast(ResultTable* table)
{
    if (!table)
        return 0;
    table->atEnd = true;
    return MoveTo(table, table->rowCount > 0, table->rowCount - 1);
}

int ResultMoveTo(ResultTable* table, int row)
{
    if (!table)
        return 0;
    table->atEnd = true;
    return MoveTo(table, table->rowCount > 0 && row >= 0 && row <= table->rowCount - 1, row);
}

int ResultGetRowCount(const ResultTable* table)
{
    return table ? table->rowCount : 0;
}

CString ResultGetCell(const ResultTable* table, int column, int row)
{
    // The end flag blocks reading even when the caller names a row explicitly.
    if (!table || table->rowCount <= 0 || table->atEnd || column >= table->columnCount || column < 0)
        return CString();
    if (row < 0)
        row = table->currentRow < 0 ? 0 : table->currentRow;
    if (row >= table->rowCount)
        return CString();  // outside the table: nothing to read
    if (table->textRows)
        return table->rowTexts ? GetDelimitedField(table->rowTexts[row], column, u'\x05') : CString();
    if (!table->cells)
        return CString();
    // The names fill the first row of cells, hence row + 1: with 3 columns, column 1 of row 2 is
    // cell 1 + 3 * 3 = 10.
    const char* cell = table->cells[column + table->columnCount * (row + 1)];
    return cell ? CString::FromUtf8(cell) : CString();
}
