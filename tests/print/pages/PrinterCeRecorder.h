// A PrinterCE component for tests that records every call it receives as one line of
// text (the time of the clock in use at each creation), measures every character 2 mm
// wide and every line 5 mm high, moves its vertical position by a line per printed text,
// and at the end of a job on the file port writes the calls of the job to "\OUTPUT.PRN".
#pragma once

#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "print/engine/PrinterComponents.h"

#include <cstdio>
#include <deque>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace printerce_testing {

// Held jointly by the test and each component the factory makes, so the calls can still be read
// after a component is gone. A test also scripts answers here before the run. Nothing in this type
// clears it, so calls of successive components pile up in one list.
struct Recording {
    std::vector<std::string> calls;
    // Results of the next PrinterCeSelect calls (1 when none is left).
    std::deque<int> selectResults;
    // What PrinterCePictureHeight reports.
    float pictureHeight = 0.0f;
    // When not empty, PrinterCeEndJob fails with this reason.
    CString endJobError;
    int created = 0;

    // Ends each call with a newline, the last included, so a search for several whole lines can
    // end in "\n" too.
    std::string Joined() const
    {
        std::string all;
        for (const std::string& call : calls)
            all += call + "\n";
        return all;
    }
    // Matches a whole line, arguments included: "SetBold(1)" can be found, "SetBold" can't.
    bool Has(const std::string& call) const
    {
        for (const std::string& one : calls)
            if (one == call)
                return true;
        return false;
    }
    // Counts calls that start with the prefix; rfind from position 0 can match only at the start.
    // "SetPos" counts both SetPosX and SetPosY lines, and an empty prefix counts every call.
    int Count(const std::string& prefix) const
    {
        int n = 0;
        for (const std::string& one : calls)
            n += one.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
};

// Stream formatting drops trailing zeros, which std::to_string would keep: 210.0f gives "210" and
// not "210.000000". Expected lines in tests depend on this form.
inline std::string Num(float value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

class RecordingPrinterCe final : public PrinterCeComponent {
public:
    explicit RecordingPrinterCe(std::shared_ptr<Recording> recording) : m_rec(std::move(recording))
    {
        ++m_rec->created;
        Log("Create@" + std::to_string(platform::GetClock().MonotonicMs()));
    }

    void PrinterCeSelectSwitch(int on) override { Log("SelectSwitch(" + std::to_string(on) + ")"); }
    void PrinterCeChoose(int type) override { Log("Choose(" + std::to_string(type) + ")"); }
    void PrinterCeSelect(int type, int port, int baud, int& selected) override
    {
        // Kept until PrinterCeEndJob, where port 8 decides that the calls are written out. A later
        // select replaces it.
        m_toFile = port == 8;
        selected = 1;
        // Scripted results are used up from the front, one per call: with {0, 1} the first select
        // reports 0, the second 1, and later ones 1 again. The logged line holds the arguments,
        // not the result.
        if (!m_rec->selectResults.empty()) {
            selected = m_rec->selectResults.front();
            m_rec->selectResults.pop_front();
        }
        Log("Select(" + std::to_string(type) + "," + std::to_string(port) + "," + std::to_string(baud) + ")");
    }
    void PrinterCeSetAddress(const CString& address, int& result) override
    {
        result = 1;
        Log("SetAddress(" + address.ToUtf8() + ")");
    }
    void PrinterCeMeasure(int unit) override { Log("Measure(" + std::to_string(unit) + ")"); }
    void PrinterCePageSize(int kind, int orientation, float width, float height, float left, float top,
                           float right, float bottom, int& accepted) override
    {
        accepted = 1;
        Log("PageSize(" + std::to_string(kind) + "," + std::to_string(orientation) + "," + Num(width) + "," +
            Num(height) + "," + Num(left) + "," + Num(top) + "," + Num(right) + "," + Num(bottom) + ")");
    }
    void PrinterCePaper(int kind, int a, int b, int c, int colour, int d, int e, int f, int& result) override
    {
        result = 1;
        Log("Paper(" + std::to_string(kind) + "," + std::to_string(a) + "," + std::to_string(b) + "," +
            std::to_string(c) + "," + std::to_string(colour) + "," + std::to_string(d) + "," + std::to_string(e) +
            "," + std::to_string(f) + ")");
    }
    void PrinterCeLineWidth(float width) override { Log("LineWidth(" + Num(width) + ")"); }
    void PrinterCeVerticalPosition(float y) override
    {
        m_y = y;
        Log("SetPosY(" + Num(y) + ")");
    }
    void PrinterCeReadVerticalPosition(float& y) override { y = m_y; }
    void PrinterCeNewPage() override
    {
        // The position returns to the top without a SetPosY line, so the record shows only the
        // positions the caller set.
        m_y = 0.0f;
        Log("NewPage");
    }
    // Logged before the text is joined, so "EndJob" is also in the file. A scripted error comes
    // first and leaves no file, whatever the port.
    bool PrinterCeEndJob(CString& error) override
    {
        Log("EndJob");
        if (!m_rec->endJobError.IsEmpty()) {
            error = m_rec->endJobError;
            return false;
        }
        if (!m_toFile)
            return true;
        FILE* file = platform::OpenFile(CString(u"\\OUTPUT.PRN"), u"wb");
        if (file == nullptr)
            return true;
        // Takes everything in the shared recording, including the Create line and calls of earlier
        // components on it.
        const std::string text = m_rec->Joined();
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
        return true;
    }
    void PrinterCeDiscard() override { Log("Discard"); }
    void PrinterCeSetBold(bool on) override { Log(std::string("SetBold(") + (on ? "1" : "0") + ")"); }
    void PrinterCeSetItalic(bool on) override { Log(std::string("SetItalic(") + (on ? "1" : "0") + ")"); }
    void PrinterCeSetUnderline(bool on) override { Log(std::string("SetUnderline(") + (on ? "1" : "0") + ")"); }
    // Recorded as SetStrikeout, so a search for "SetInverse" finds nothing.
    void PrinterCeSetInverse(bool on) override { Log(std::string("SetStrikeout(") + (on ? "1" : "0") + ")"); }
    void PrinterCeSetFontName(const CString& name) override { Log("SetFontName(" + name.ToUtf8() + ")"); }
    void PrinterCeSetFontSize(int size) override { Log("SetFontSize(" + std::to_string(size) + ")"); }
    void PrinterCeSetTextColor(int colour) override { Log("SetTextColour(" + std::to_string(colour) + ")"); }
    void PrinterCeTextWidth(const CString& text, float& width) override
    {
        // Measuring isn't logged: a ten-character text gives 20 and leaves no line in the record.
        width = 2.0f * static_cast<float>(text.GetLength());
    }
    void PrinterCeRelease() override { Log("Release"); }
    void PrinterCeDrawLine(float x1, float y1, float x2, float y2) override
    {
        Log("DrawLine(" + Num(x1) + "," + Num(y1) + "," + Num(x2) + "," + Num(y2) + ")");
    }
    void PrinterCeDrawCircle(float x, float y, float radius) override
    {
        Log("DrawCircle(" + Num(x) + "," + Num(y) + "," + Num(radius) + ")");
    }
    void PrinterCeDrawRectangle(float x1, float y1, float x2, float y2) override
    {
        Log("DrawRectangle(" + Num(x1) + "," + Num(y1) + "," + Num(x2) + "," + Num(y2) + ")");
    }
    void PrinterCePrintText(const CString& text) override
    {
        // A lone line break is spelled out as CRLF to keep one call on one line.
        Log("PrintText(" + (text == u"\r\n" ? std::string("CRLF") : text.ToUtf8()) + ")");
        // Each print moves down 5, even for an empty text, and logs no SetPosY: after SetPosY(20)
        // and one print, the position reads 25. The step equals the height PrinterCeTextHeight
        // reports.
        m_y += 5.0f;
    }
    void PrinterCeTextHeight(const CString&, float& height) override { height = 5.0f; }
    void PrinterCeSetAlignment(int alignment) override { Log("SetAlignment(" + std::to_string(alignment) + ")"); }
    void PrinterCeHorizontalPosition(float x) override { Log("SetPosX(" + Num(x) + ")"); }
    void PrinterCeSetFillMode(int mode) override { Log("SetFillMode(" + std::to_string(mode) + ")"); }
    void PrinterCeSetFillColor(int colour) override { Log("SetFillColour(" + std::to_string(colour) + ")"); }
    void PrinterCeDrawPicture(const CString& file, float x, float y, float width, float height,
                              bool keepAspect) override
    {
        const std::string name = file.ToUtf8();
        // Only the part after the last backslash is kept, so the record doesn't depend on the
        // folder. Without a backslash, npos + 1 wraps to 0 and the whole name stays.
        Log("DrawPicture(" + name.substr(name.find_last_of('\\') + 1) + "," + Num(x) + "," + Num(y) + "," +
            Num(width) + "," + Num(height) + "," + (keepAspect ? "1" : "0") + ")");
    }
    void PrinterCePictureHeight(const CString&, float& height) override { height = m_rec->pictureHeight; }
    // Ignores both units and divides by 8, so 16 becomes 2.
    void PrinterCeConvertUnits(float value, int, int, float& result) override { result = value / 8.0f; }

private:
    void Log(std::string call) { m_rec->calls.push_back(std::move(call)); }

    std::shared_ptr<Recording> m_rec;
    float m_y = 0.0f;
    bool m_toFile = false;
};

// Installs the recording component as the one creation makes, for one test.
class ScopedRecordingPrinterCe {
public:
    ScopedRecordingPrinterCe()
    {
        // The lambda holds its own reference to the recording, and each component made shares it.
        // The member is declared further down but is already initialised when this body runs.
        SetPrinterCeFactory([rec = recording] { return std::make_unique<RecordingPrinterCe>(rec); });
    }
    ~ScopedRecordingPrinterCe() { SetPrinterCeFactory(nullptr); }
    // A copy's destructor would reset the factory while the original is still in use.
    ScopedRecordingPrinterCe(const ScopedRecordingPrinterCe&) = delete;
    ScopedRecordingPrinterCe& operator=(const ScopedRecordingPrinterCe&) = delete;

    std::shared_ptr<Recording> recording = std::make_shared<Recording>();
};

}  // namespace printerce_testing
