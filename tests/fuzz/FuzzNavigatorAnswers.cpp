// What the navigator answers over its link: any text, judged by the answer check and
// read as a position answer. Both only read the document; a refusal always carries the
// refusal text, and a position is complete or not given at all.
#include "devices/links/NavigatorCommands.h"
#include "foundation/Conversions.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    const CString answer = Utf8ToString(text.c_str(), -1);
    const SatNavVerdict verdict = CheckSatNavAnswer(answer);
    if (verdict.step < 0 || verdict.step > 4 || (verdict.step == 0) != (verdict.code == 0))
        std::abort();
    if (verdict.step == 4 && verdict.message.Find(CString(u"Error executing command on SatNav!")) != 0)
        std::abort();
    const SatNavPosition position = ReadSatNavPosition(answer);
    if (position.step != 0 && !(position.time.IsEmpty() && position.latitude.IsEmpty() && position.heading.IsEmpty()))
        std::abort();
    return 0;
}
