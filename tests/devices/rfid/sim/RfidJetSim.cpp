// A simulated "RFIDJetDLL.dll": the four exports answer with the results and texts the
// test sets through Sim_ controls, and keep what they were given.
#include "devices/rfid/rfidjet/vendor/RFIDJetDLL.h"

#include <string>

namespace {

// The controls and the four exports share these globals. Nothing here resets them, so a result or
// text set by one test is still answered in the next until Sim_Set replaces it.
int32_t g_result = 1;
std::u16string g_text;
std::u16string g_written;
// Each export writes only the slots it has values for: after a read with 1, 2, 3, ISetLabelType
// changes slot 0 and leaves 2 and 3.
int32_t g_arguments[3] = {};

int32_t Answer(RfidJetText* text)
{
    // The text is handed over whatever the result is, so a failing result can still come with
    // text. Exports without an output text pass null.
    if (text != nullptr)
        text->assign(text->owner, g_text.data(), static_cast<int32_t>(g_text.size()));
    return g_result;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void Sim_Set(int32_t result, const char16_t* text)
{
    g_result = result;
    g_text = text != nullptr ? text : u"";
}
// The pointer is into g_written and holds only until the next write changes that string.
__attribute__((visibility("default"))) const char16_t* Sim_Written() { return g_written.c_str(); }
// The index must be 0 to 2.
__attribute__((visibility("default"))) int32_t Sim_Argument(int32_t index) { return g_arguments[index]; }

__attribute__((visibility("default"))) int32_t ISetLabelType(int32_t, int32_t labelType)
{
    g_arguments[0] = labelType;
    return Answer(nullptr);
}

__attribute__((visibility("default"))) int32_t IReadIdFromTAG(int32_t, RfidJetText* text)
{
    return Answer(text);
}

__attribute__((visibility("default"))) int32_t IReadTextFromTAG(int32_t, int32_t mode, int32_t address, int32_t count,
                                                                RfidJetText* text)
{
    g_arguments[0] = mode;
    g_arguments[1] = address;
    g_arguments[2] = count;
    return Answer(text);
}

__attribute__((visibility("default"))) int32_t IWriteTextToTAG(int32_t, const char16_t* data, int32_t first,
                                                               int32_t second)
{
    g_written = data != nullptr ? data : u"";
    g_arguments[0] = first;
    g_arguments[1] = second;
    return Answer(nullptr);
}

}  // extern "C"
