// What the voice folder's commands share. See VoiceCommandSupport.h.
#include "voice/VoiceCommandSupport.h"

#include "actions/CommandSupport.h"
#include "runtime/ErrorRecord.h"
#include "voice/VoiceEngine.h"

#include <cstdlib>

namespace voice {

// Takes apart the packed texts that commands receive and reports an engine's answer back. A
// parameter text splits into fields, and within a vocabulary item PickWord pairs language numbers
// with words by their position. Each level has its own separator character and there is no escape
// for one.
int ToInt(const CString& text) { return std::atoi(text.ToUtf8().c_str()); }

std::vector<CString> Split(const CString& text, char16_t separator)
{
    std::vector<CString> fields;
    if (text.IsEmpty())
        return fields;
    int start = 0;
    for (;;) {
        const int end = text.Find(separator, start);
        if (end < 0) {
            fields.push_back(text.Mid(start));
            return fields;
        }
        fields.push_back(text.Mid(start, end - start));
        start = end + 1;
    }
}

// Walks the separators instead of splitting the whole text: for field 2 of "a", U+0002, "b" the
// search finds position 1, steps to 2 and returns the rest, "b".
CString Field(const CString& text, int number)
{
    int start = 0;
    for (int field = 1; field < number; ++field) {
        start = text.Find(u'\x02', start);
        if (start < 0)
            return CString();
        ++start;
    }
    const int end = text.Find(u'\x02', start);
    return end < 0 ? text.Mid(start) : text.Mid(start, end - start);
}

CString PickWord(const CString& numbers, const CString& words, int32_t language)
{
    const std::vector<CString> languages = Split(numbers, u'\x07'), texts = Split(words, u'\x07');
    if (languages.empty())
        return CString();
    // With numbers 1 and 2 and language 5 the loop finds nothing and index 1 stays chosen.
    size_t chosen = languages.size() - 1;
    for (size_t i = 0; i < languages.size(); ++i)
        if (ToInt(languages[i]) == language) {
            chosen = i;
            break;
        }
    // Fewer words than numbers give the empty text.
    return chosen < texts.size() ? texts[chosen] : CString();
}

void ReportEngine(const CommandArgs& args, VoiceEngine& engine, const CString& message, const char16_t* location)
{
    if (message.IsEmpty())
        command_support::Succeed(args);
    else
        SetError(command_support::Errors(args), engine.ErrorCode(), message, CString(location) + engine.ErrorLocation(),
                 args.actionId);
}

}  // namespace voice
