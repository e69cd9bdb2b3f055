// Helpers of the label language tests: a label job run into an output file, golden
// files (QCLIENT_UPDATE_GOLDEN=1 rewrites them), and a small reader of ZPL and CPCL
// streams that counts label starts and ends, finds every field closed and decodes the
// text of each ZPL field (^FH escapes) or CPCL TEXT line.
#pragma once

#include "print/engine/PrintContext.h"
#include "print/engine/PrintReport.h"
#include "print/languages/PrinterLanguages.h"
#include "runtime/AppState.h"
#include "support/BuildPaths.h"
#include "support/DeviceFolder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace label_testing {

using testing_support::ReadBytes;

// The bytes equal the golden file `name`; with QCLIENT_UPDATE_GOLDEN=1 the file is
// written instead (to be checked by hand before it is committed).
inline void ExpectGolden(const std::string& name, const std::string& bytes)
{
    const std::filesystem::path path = std::filesystem::path(QCLIENT_LABEL_GOLDEN_DIR) / name;
    const char* update = std::getenv("QCLIENT_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
        std::ofstream(path, std::ios::binary) << bytes;
        return;
    }
    ASSERT_TRUE(std::filesystem::exists(path)) << "no golden file " << path;
    EXPECT_EQ(bytes, ReadBytes(path)) << "differs from " << name;
}

// What a label stream holds, as far as the tests look.
struct LabelStream {
    int starts = 0;               // ^XA, or "! " at a line start
    int ends = 0;                 // ^XZ, or PRINT lines
    bool fieldsClosed = true;     // every ^FD has its ^FS before the next ^FO or ^XZ
    std::vector<std::string> texts;  // decoded field data, in order
};

inline int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

inline LabelStream ReadZpl(const std::string& zpl)
{
    LabelStream stream;
    size_t at = 0;
    while ((at = zpl.find('^', at)) != std::string::npos) {
        const std::string command = zpl.substr(at + 1, 2);
        if (command == "XA")
            ++stream.starts;
        else if (command == "XZ")
            ++stream.ends;
        if (command != "FH" && command != "FD") {
            ++at;
            continue;
        }
        bool hex = false;
        if (command == "FH") {
            hex = true;
            at += 3;
            if (zpl.compare(at, 3, "^FD") != 0) {
                stream.fieldsClosed = false;
                continue;
            }
        }
        const size_t start = at + 3;
        const size_t end = zpl.find("^FS", start);
        const size_t nextOrigin = zpl.find("^FO", start);
        const size_t labelEnd = zpl.find("^XZ", start);
        if (end == std::string::npos || (nextOrigin != std::string::npos && nextOrigin < end) ||
            (labelEnd != std::string::npos && labelEnd < end)) {
            stream.fieldsClosed = false;
            at = start;
            continue;
        }
        std::string data = zpl.substr(start, end - start);
        if (hex) {
            std::string decoded;
            for (size_t i = 0; i < data.size(); ++i) {
                if (data[i] == '_' && i + 2 < data.size() && HexValue(data[i + 1]) >= 0 &&
                    HexValue(data[i + 2]) >= 0) {
                    decoded.push_back(static_cast<char>(HexValue(data[i + 1]) * 16 + HexValue(data[i + 2])));
                    i += 2;
                } else {
                    decoded.push_back(data[i]);
                }
            }
            data = decoded;
        }
        stream.texts.push_back(data);
        at = end + 3;
    }
    return stream;
}

inline LabelStream ReadCpcl(const std::string& cpcl)
{
    LabelStream stream;
    std::istringstream lines(cpcl);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        else if (!lines.eof())
            stream.fieldsClosed = false;  // a command line must end with CR LF
        if (line.rfind("! ", 0) == 0)
            ++stream.starts;
        else if (line == "PRINT")
            ++stream.ends;
        else if (line.rfind("TEXT ", 0) == 0) {
            // TEXT font size x y text
            size_t at = 0;
            for (int field = 0; field < 5 && at != std::string::npos; ++field)
                at = line.find(' ', at + 1);
            stream.texts.push_back(at == std::string::npos ? std::string() : line.substr(at + 1));
        }
    }
    return stream;
}

// A context and application state for label jobs of one printer type, templates and
// outputs in a device folder.
class LabelJob {
public:
    explicit LabelJob(int type)
    {
        state.messages.SetDefaultPrintMessages();
        state.currentPrinter.printerType = type;
        context.appState = &state;
        context.SetDataSlotCount(20);
    }
    // Runs the template through the print entry into "out.prn"; the bytes written
    // (empty when the job failed).
    std::string Run(const std::string& text)
    {
        folder.WriteFile("report.txt", text);
        std::filesystem::remove(folder.Path() / "out.prn");
        CString remote;
        result = PrintReport(context, folder.Device("report.txt"), CString(), CString(), CString(), CString(), nullptr,
                             &remote, folder.Device("out.prn"), ui::HWND());
        return ReadBytes(folder.Path() / "out.prn");
    }

    DeviceFolder folder;
    AppState state;
    PrintContext context;
    int result = 0;
};

}  // namespace label_testing
