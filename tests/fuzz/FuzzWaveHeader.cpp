// Fuzz target: the chunk walk of WAVE files, as the sound player reads sound files and
// the program's WAVE resources. Any head and any file size end in a layout that lies
// inside the file and holds whole frames, or in none.
#include "FuzzSupport.h"

#include "platform/Sound.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const uint64_t extra = input.ConsumeIntegralInRange<uint64_t>(0, 1u << 20);
    const std::vector<uint8_t> head = input.ConsumeRemainingBytes<uint8_t>();
    for (const uint64_t fileSize : {uint64_t{head.size()}, head.size() + extra}) {
        const std::optional<platform::WaveLayout> layout = platform::ParseWaveHeader(head, fileSize);
        if (!layout)
            continue;
        if (layout->blockAlign == 0 || layout->dataSize % layout->blockAlign != 0 ||
            layout->dataOffset + layout->dataSize > fileSize || layout->channels == 0)
            std::abort();
    }
    return 0;
}
