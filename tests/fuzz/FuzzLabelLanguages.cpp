// Fuzz target: the label and plain-text printer languages. Any template runs through the
// Zebra back-end (ZPL, CPCL with and without the justification commands) into an output
// file and through the plain-text interpreter, with two data slots of rows and a memory
// slot taken from the input. A fixed label that prints the memory slot as a field always
// comes out as one label with one field: a value never becomes printer commands.
#include "FuzzSupport.h"

#include "platform/Clock.h"
#include "print/engine/PrintContext.h"
#include "print/languages/PrinterLanguages.h"
#include "runtime/AppState.h"
#include "runtime/PrinterProfile.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kLabelTypes[] = {-4, -3, -5};

// Two slots of text rows from the input (fields separated by U+0005).
void FillSlots(PrintContext& context, FuzzedDataProvider& input)
{
    for (int slot = 0; slot < 2; ++slot) {
        const int rows = input.ConsumeIntegralInRange<int>(0, 4);
        ResultTable& table = context.dataSlotResult[static_cast<size_t>(slot)];
        table.textRows = true;
        table.rowCount = rows;
        table.columnCount = 2;
        table.rowTexts = new CString[static_cast<size_t>(rows > 0 ? rows : 1)];
        for (int row = 0; row < rows; ++row)
            table.rowTexts[row] = CString(input.ConsumeRandomLengthString(16)) + u'\x05' +
                                  CString(input.ConsumeRandomLengthString(8));
        table.currentRow = rows > 0 ? 0 : -1;
    }
}

std::string Output(const PrintContext& context)
{
    return std::string(reinterpret_cast<const char*>(context.outputBuffer.data()),
                       static_cast<size_t>(context.outputLength));
}

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::DeviceRoot& root = fuzzing::DeviceRoot::Get();
    FuzzedDataProvider input(data, size);
    static platform::VirtualClock clock;
    platform::ScopedClock installed(clock);
    static AppState state;
    state.messages.SetDefaultPrintMessages();
    const int type = kLabelTypes[input.ConsumeIntegralInRange<int>(0, 2)];
    const std::string value = input.ConsumeRandomLengthString(40);

    // The fixed label: the value as one field on one label.
    {
        state.currentPrinter.printerType = type;
        PrintContext context;
        context.appState = &state;
        context.memorySlotsInitial[5] = CString::FromUtf8(value);
        const char fixed[] = "<PP 80 0 0 0 0 0><CA 0 5 T L 0 0 70 -1><EF>";
        const CString path = root.Write("fixed.txt", reinterpret_cast<const uint8_t*>(fixed), sizeof fixed - 1);
        if (PrintZebraLabel(context, path, root.Write("out.prn", nullptr, 0)) != 1)
            std::abort();
        const std::string bytes = Output(context);
        const bool zpl = type == -4;
        if (Occurrences(bytes, zpl ? "^XA" : "\r\nPRINT\r\n") != 1 || (zpl && Occurrences(bytes, "^XZ") != 1))
            std::abort();
        if (zpl && (Occurrences(bytes, "^FD") != 1 || Occurrences(bytes, "^FS") != 1))
            std::abort();
        if (!zpl && Occurrences(bytes, "\r\n") != 3)
            std::abort();
    }

    // Any template, on a label printer and as plain text.
    const int slots = 2;
    std::string rowsInput = input.ConsumeRandomLengthString(96);
    const std::vector<uint8_t> bytes = input.ConsumeRemainingBytes<uint8_t>();
    const std::string file(bytes.begin(), bytes.end());
    const CString path = root.Write("template.txt", reinterpret_cast<const uint8_t*>(file.data()), file.size());
    for (int text = 0; text < 2; ++text) {
        state.currentPrinter.printerType = text == 0 ? type : -1;
        PrintContext context;
        context.appState = &state;
        context.SetDataSlotCount(slots);
        FuzzedDataProvider rows(reinterpret_cast<const uint8_t*>(rowsInput.data()), rowsInput.size());
        FillSlots(context, rows);
        context.replayAnswers = true;
        // One copy, whatever NI asks.
        context.copiesLeft = 1;
        if (text == 0) {
            PrintZebraLabel(context, path, root.Write("out.prn", nullptr, 0));
            continue;
        }
        if (context.OpenTemplate(path) != 1)
            continue;
        context.textLine = 1.0f;
        CString name;
        TagArguments arguments;
        int count = 0;
        for (size_t tags = 0; tags < 16 * (file.size() + 16); ++tags)
            if (InterpretTextTag(context, name, arguments, count) != 1)
                break;
    }
    return 0;
}
