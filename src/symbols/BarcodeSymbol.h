// The base of the linear barcode classes: holds the text and geometry of one symbol,
// works out its width in pixels, creates the white image it is drawn into (or draws into
// a device context) and draws one character at a time from a pattern text of letters.
// The symbologies themselves (code sets, check characters, patterns) live in the
// classes' own files; quiet zones and human-readable text are the caller's.
#pragma once

#include "platform/CString.h"
#include "platform/imaging/Image.h"
#include "platform/ui/Gdi.h"

#include <cstdint>
#include <memory>
#include <vector>

// What Prepare found. The symbol is prepared (and can be drawn) in every case; a caller
// that must not draw data the symbology cannot carry checks for DataRefused.
enum class SymbolStatus {
    Ready,        // every character of the data is encoded
    DataRefused,  // the data holds characters this symbology cannot encode
    NoImage,      // the image was asked for but could not be created (too large)
};

// Symbologies by the value of `kind` (1 is not used).
constexpr int32_t kSymbolCodabar = 0;
constexpr int32_t kSymbolInterleaved2of5 = 2;
constexpr int32_t kSymbolCode39 = 3;
constexpr int32_t kSymbolCode128 = 4;
constexpr int32_t kSymbolEan13 = 5;
constexpr int32_t kSymbolCode93 = 6;

class BarcodeSymbol {
public:
    using Image = platform::imaging::Image;

    BarcodeSymbol(const BarcodeSymbol&) = delete;
    BarcodeSymbol& operator=(const BarcodeSymbol&) = delete;
    // Never deletes the image: it belongs to the caller.
    virtual ~BarcodeSymbol() = default;

    // Stores the text and geometry and computes the symbol width. Without a device
    // context (`hdc` null) it creates a white 24-bit image of symbol width + 2x by
    // bar height + 2y (raised to the minimums), tagged with `imageType`, and hands it to
    // `imageOut`; the bars start x pixels from the left and y pixels from the top. With
    // a device context, x and y are the position of the symbol's top left corner.
    // `characterCount` is the number of Code 128 symbol characters (-1: the length of the
    // text); `wideRatio` the wide-to-narrow element ratio. Widths and the bar height are
    // truncated to whole pixels.
    SymbolStatus Prepare(const CString& text, double narrowWidth, double barHeight, ui::HDC hdc,
                         std::unique_ptr<Image>* imageOut, uint32_t imageType, int32_t x, int32_t y,
                         int32_t minWidth, int32_t minHeight, int32_t characterCount, double wideRatio);

    int32_t GetSymbolWidth() const { return m_symbolWidth; }

    // Draws the whole symbol from the current position (once, after Prepare).
    virtual void Encode() = 0;
    // Draws the symbol into a new bitmap without margins and puts it on the clipboard as
    // CF_BITMAP; false when the clipboard cannot be opened or the bitmap not made.
    virtual bool CopyToClipboard() = 0;
    // Draws one pattern text at the current position and moves it on.
    virtual void DrawPattern(const CString& pattern) = 0;

    const CString& GetText() const { return m_text; }
    int32_t GetKind() const { return m_kind; }
    int32_t GetNarrowWidth() const { return m_narrowWidth; }
    int32_t GetWideWidth() const { return m_wideWidth; }
    int32_t GetBarHeight() const { return m_barHeight; }
    int32_t GetX() const { return m_x; }
    int32_t GetY() const { return m_y; }

protected:
    explicit BarcodeSymbol(int32_t kind) : m_kind(kind) {}

    // Module patterns: "b" is a black module, any other letter a white one; every module
    // is narrowWidth wide.
    void DrawModulePattern(const CString& pattern, int32_t height);
    // Element patterns: "n" is a narrow element, any other letter a wide one; elements
    // alternate bar, space, ... from a bar at the first letter.
    void DrawElementPattern(const CString& pattern, int32_t height);
    // The module pattern of a width text: each digit the modules of one element, from a
    // bar at the first digit ("211" gives "bbsb").
    static CString ModulePatternOfWidths(const char* widths);
    // One element of `width` pixels at the current position.
    void DrawElement(int32_t width, int32_t height, bool black);
    // The clipboard form shared by the classes: a screen-compatible memory bitmap of
    // the symbol's size, drawn by `Encode` with the device context set to it.
    bool CopySymbolToClipboard();

    CString m_text;
    ui::HDC m_hdc = nullptr;
    Image* m_image = nullptr;  // not owned
    int32_t m_symbolWidth = 0;
    int32_t m_narrowWidth = 0;
    int32_t m_barHeight = 0;
    int32_t m_x = 0;
    int32_t m_y = 0;
    int32_t m_kind;
    int32_t m_wideWidth = 0;

private:
    struct RunElement {
        int32_t width;
        bool black;
    };
    // Draws the elements of m_run, left to right from the current position, into the
    // image in one pass; false (nothing drawn) where the run must go element by element.
    bool DrawRunIntoImage(int32_t height);
    std::vector<RunElement> m_run;
    std::vector<uint8_t> m_runRow;
};
