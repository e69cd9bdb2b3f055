// The voice profile commands (apply, reset, delete, word list, remove word) over the
// files <project folder>\VoiceProfiles\<name>.<language code>.<extension>, and the file
// delete and move commands.
#include "actions/CommandSupport.h"
#include "actions/ExecutionContext.h"
#include "actions/ReferenceAssignment.h"
#include "foundation/CommandArgs.h"
#include "foundation/SystemHelpers.h"
#include "foundation/TextEscapes.h"
#include "pages/CMyFormDlg.h"
#include "platform/DevicePath.h"
#include "platform/FileSystem.h"
#include "runtime/AppState.h"
#include "runtime/ErrorRecord.h"
#include "voice/VoiceCommands.h"
#include "voice/VoiceCommandSupport.h"
#include "voice/VoiceEngine.h"

namespace voice {

namespace {

using command_support::Errors;
using command_support::Fail;
using command_support::Succeed;

// The evaluated field must be exactly the text "1". "0", "2" and an empty result all count as not
// selected, so a missing option parameter simply leaves that option off.
bool Flag(CMyFormDlg* page, const CommandArgs& args, const CString& field)
{
    return EvaluateNumericField(*page, field, args.context) == u"1";
}

// The profile name of a reference: VPRF(name) literally, else the expression's value.
CString ProfileName(CMyFormDlg* page, const CommandArgs& args, const CString& field)
{
    // The literal form is matched without regard to case and is not evaluated as an expression.
    // "VPRF(desk)" has 10 characters, so Mid(5, 4) yields "desk". Without the closing parenthesis,
    // as in "VPRF(desk", the name comes back empty instead of being cut short. The length test
    // keeps shorter texts on the expression path.
    if (field.GetLength() >= 5 && field.Left(5).CompareNoCase(u"VPRF(") == 0)
        return field.Right(1) == u")" ? field.Mid(5, field.GetLength() - 6) : CString();
    return EvaluateTextField(*page, field, args.context);
}

// A name becomes part of a file name under \VoiceProfiles\: it may not lead elsewhere, and
// the host must hold it as it is (no U+0000, where the library's copy of the path would
// end and name another profile's file; no surrogate without its pair).
// differs: voice-profile-names
bool RefuseProfileName(const CString& name, const CommandArgs& args, const char16_t* location)
{
    // All three tests must pass for the name to be accepted. A single dot is allowed, so
    // "desk.old" passes, while "desk..old" and "a\b" are refused. On refusal the error is already
    // recorded through Fail, so a caller that gets true only has to return, and must do so before
    // building a path from the name.
    if (name.FindOneOf(u"\\/:") < 0 && name.Find(u"..") < 0 && platform::HostBytes(name))
        return false;
    Fail(args, -1106, u"Invalid voice profile name!\r\n" + name, location);
    return true;
}

// The language code comes from the engine's current recognition language, so the same profile name
// stands for different files after a language change. With folder "C:\App", name "desk", code
// "ENU" and extension ".QSA" the result is "C:\App\VoiceProfiles\desk.ENU.QSA". The name is
// inserted as it is, which is why callers run RefuseProfileName first.
CString ProfilePath(AppState& state, const CString& name, const char16_t* extension)
{
    CString code;
    GetSpeechLanguage(EngineOf(state).RecognitionLanguage(), CString(), &code, nullptr);
    CString folder = state.folders.applicationFolder;
    // The empty test comes first because the index of the last character would be -1 for an empty
    // folder. A folder that already ends in a backslash does not get a second one.
    if (folder.IsEmpty() || folder[folder.GetLength() - 1] != u'\\')
        folder += u'\\';
    return folder + u"VoiceProfiles\\" + name + u"." + code + extension;
}

// Turns the path of a missing file into an empty string, so the engine is handed either a path
// that existed at this moment or nothing.
CString Existing(const CString& path) { return FileExists(path) ? path : CString(); }

}  // namespace

// Applies the stored files of a profile through one engine call. Parameter 1 is the name, 2 and 4
// choose the two parts to apply, 3 is the reference that receives the resulting number, and 5 is
// passed on to the engine as 0 or 1.
int32_t CmdVoiceProfileApply(CMyFormDlg* page, CommandArgs args)
{
    // When the recognizer is not ready the command reports success and does nothing, so an action
    // sequence continues on a station without speech recognition. No parameter is evaluated on
    // this path.
    if (page == nullptr || page->appState == nullptr || !page->appState->flags.asrReady) {
        Succeed(args);
        return 0;
    }
    AppState& state = *page->appState;
    const CString name = ProfileName(page, args, Field(args.parameters, 1));
    const bool applySpa = Flag(page, args, Field(args.parameters, 2));
    const CString target = Field(args.parameters, 3);
    const bool applyUsw = Flag(page, args, Field(args.parameters, 4));
    const uint8_t flag = Flag(page, args, Field(args.parameters, 5)) ? 1 : 0;
    // This test precedes the name check, so a call with no option and a bad name reports the
    // missing option.
    if (!applySpa && !applyUsw) {
        Fail(args, -1106, u"No profile option was selected!", u"1.375");
        return 0;
    }
    if (RefuseProfileName(name, args, u"1.376"))
        return 0;
    VoiceEngine& engine = EngineOf(state);
    int32_t number = 0;
    // All four files are looked up whichever options are set; the two booleans tell the engine
    // which part is wanted. An empty message means success, and number is filled through the
    // pointer.
    const CString message = engine.ApplyVoiceProfile(
        applySpa, Existing(ProfilePath(state, name, u".QSA")), Existing(ProfilePath(state, name, u".QEA")),
        Existing(ProfilePath(state, name, u".QEF")), &number, applyUsw, Existing(ProfilePath(state, name, u".QUD")),
        flag);
    if (!message.IsEmpty()) {
        ReportEngine(args, engine, message, u"1.376;");
        return 0;
    }
    // The number belongs to the first part only. When just the second option is set, the target
    // reference keeps its old value.
    if (applySpa)
        AssignToReference(*page, target, CString(std::to_string(number)), true, false, args.context);
    Succeed(args);
    return 0;
}

// Uses the same engine call as CmdVoiceProfileApply, but with every path empty and the last
// argument fixed at 1. No profile name is involved, so no file is looked up and RefuseProfileName
// is not needed.
int32_t CmdVoiceProfileReset(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || page->appState == nullptr || !page->appState->flags.asrReady) {
        Succeed(args);
        return 0;
    }
    const bool resetSpa = Flag(page, args, Field(args.parameters, 1));
    const bool resetUsw = Flag(page, args, Field(args.parameters, 2));
    if (!resetSpa && !resetUsw) {
        Fail(args, -1106, u"No option selected for reset!", u"1.410");
        return 0;
    }
    VoiceEngine& engine = EngineOf(*page->appState);
    int32_t number = 0;
    // The engine's message goes straight to ReportEngine, empty or not; unlike in
    // CmdVoiceProfileApply there is no separate Succeed call after it.
    ReportEngine(args, engine,
                 engine.ApplyVoiceProfile(resetSpa, {}, {}, {}, &number, resetUsw, {}, 1), u"1.411;");
    return 0;
}

// Works on the files alone, so unlike apply and reset it does not require the recognizer to be
// ready. The engine is consulted only for the language code in the path.
int32_t CmdVoiceProfileDelete(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || page->appState == nullptr)
        return 0;
    AppState& state = *page->appState;
    const CString name = ProfileName(page, args, Field(args.parameters, 1));
    const bool deleteSpa = Flag(page, args, Field(args.parameters, 2));
    const bool deleteUsw = Flag(page, args, Field(args.parameters, 3));
    if (!deleteSpa && !deleteUsw) {
        Fail(args, -1106, u"No option selected for delete!", u"1.412");
        return 0;
    }
    // differs: voice-profile-names
    if (RefuseProfileName(name, args, u"1.2380"))
        return 0;
    struct File {
        const char16_t* extension;
        const char16_t* location;
        bool spa;
    };
    // The spa column ties each extension to the option that deletes it, and each row has its own
    // location so that an error identifies the file concerned. A new profile file needs only a row
    // here.
    static constexpr File kFiles[] = {{u".QSA", u"1.413", true},
                                      {u".QEA", u"1.414", true},
                                      {u".QEF", u"1.415", true},
                                      {u".TXT", u"1.416", true},
                                      {u".QUD", u"1.417", false}};
    for (const File& file : kFiles) {
        // With only deleteUsw set, the first four rows are skipped and just ".QUD" is handled;
        // with only deleteSpa set it is the reverse.
        if (file.spa ? !deleteSpa : !deleteUsw)
            continue;
        const CString path = ProfilePath(state, name, file.extension);
        // A file that does not exist is not an error, because a profile need not have all five.
        // The first failed deletion ends the command, and files from earlier rows stay deleted: if
        // ".QEA" fails, ".QSA" is already gone.
        if (FileExists(path) && !platform::DeleteFile(path)) {
            Fail(args, -513, u"Error deleting file :" + path + u"!\r\n" + GetLastErrorText(), file.location);
            return 0;
        }
    }
    Succeed(args);
    return 0;
}

// Fetches the trained words of a profile's ".QUD" file, counts them and writes the list and the
// count to two references. If the engine reports an error, neither reference is changed.
int32_t CmdVoiceProfileWordList(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || page->appState == nullptr)
        return 0;
    AppState& state = *page->appState;
    const CString name = ProfileName(page, args, Field(args.parameters, 1));
    const CString listTarget = Field(args.parameters, 2);
    const CString countTarget = Field(args.parameters, 3);
    // The separator is evaluated first and its control codes decoded afterwards, so an expression
    // may produce the codes. An empty result falls back to a carriage return.
    CString separator = DecodeControlCodes(EvaluateTextField(*page, Field(args.parameters, 4), args.context));
    if (separator.IsEmpty())
        separator = u"\r";
    if (RefuseProfileName(name, args, u"1.419"))
        return 0;
    VoiceEngine& engine = EngineOf(state);
    CString words;
    const CString message = engine.USW_FetchTrainedWordsList(ProfilePath(state, name, u".QUD"), words);
    if (!message.IsEmpty()) {
        ReportEngine(args, engine, message, u"1.419;");
        return 0;
    }
    // Trimming comes before counting so that a list of nothing but blanks counts as 0 words.
    words.Trim();
    int count = 0;
    // The engine separates words with U+0004, so the count is the number of separators plus one:
    // two separators give 3, none gives 1, and an empty list gives 0. This must happen before the
    // replacement below, since the caller's separator could also occur inside a word.
    for (int i = 0; i < words.GetLength(); ++i)
        count += words[i] == u'\x04' ? 1 : 0;
    count = count > 0 ? count + 1 : (words.IsEmpty() ? 0 : 1);
    words.Replace(CString(u'\x04'), separator);
    AssignToReference(*page, listTarget, words, true, true, args.context);
    AssignToReference(*page, countTarget, CString(std::to_string(count)), true, false, args.context);
    Succeed(args);
    return 0;
}

// Removes one word from the stored ".QUD" file through the engine. The name is checked before the
// path is built, and the engine's message alone decides the outcome reported.
int32_t CmdVoiceProfileRemoveWord(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || page->appState == nullptr)
        return 0;
    AppState& state = *page->appState;
    const CString name = ProfileName(page, args, Field(args.parameters, 1));
    const CString word = EvaluateTextField(*page, Field(args.parameters, 2), args.context);
    if (RefuseProfileName(name, args, u"1.420"))
        return 0;
    VoiceEngine& engine = EngineOf(state);
    ReportEngine(args, engine, engine.USW_RemoveWordFromStoredProfile(ProfilePath(state, name, u".QUD"), word),
                 u"1.420;");
    return 0;
}

// The whole parameter text is one expression here, not a list of fields as in the other commands.
int32_t CmdDeleteFileOrFolder(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const CString path = EvaluateTextField(*page, args.parameters, args.context);
    // A trailing backslash alone decides what is deleted: "D:\Data\Old\" is removed as a folder,
    // "D:\Data\Old" as a file. The disk is not asked which it is. The choice also selects the
    // error code and location.
    const bool folder = !path.IsEmpty() && path[path.GetLength() - 1] == u'\\';
    const bool done = folder ? platform::RemoveDirectory(path) : platform::DeleteFile(path);
    if (!done)
        Fail(args, folder ? -516 : -513, GetLastErrorText(), folder ? u"1.406" : u"1.407");
    else
        Succeed(args);
    return 0;
}

// Parameters 1 and 2 are the source and the destination. Both are passed to the platform call as
// evaluated, and its result alone decides between success and error -514.
int32_t CmdMoveFile(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const CString from = EvaluateTextField(*page, Field(args.parameters, 1), args.context);
    const CString to = EvaluateTextField(*page, Field(args.parameters, 2), args.context);
    if (!platform::MoveFile(from, to))
        Fail(args, -514, GetLastErrorText(), u"1.408");
    else
        Succeed(args);
    return 0;
}

}  // namespace voice

namespace voice {

namespace {

// Builds the readable form of one entry. Kind 3 with a length check, lengths "2" and "4", decimals
// allowed, decimal word "point" and confirmation word "OK" gives "Repeat(0..19 point 0..19, 2, 4)
// OK". Kinds up to 1 have no pattern, so only their text is shown.
CString DescribeEntry(const WordEntry& entry, const CString& decimalWord, const CString& confirmationWord)
{
    CString pattern;
    if (entry.kind > 1) {
        // The parenthesis opened here is closed under the same test further down; the two
        // conditions must stay alike.
        if (entry.lengthCheck > 0)
            pattern += u"Repeat(";
        static constexpr const char16_t* kRanges[] = {u"0..9", u"0..19", u"0..99", u"0..999"};
        const char16_t* chars = entry.substitutionMode == 1   ? u"chars"
                                : entry.substitutionMode == 2 ? u"allias"
                                                              : u"chars/allias";
        // The bounds keep the index within kRanges: kind 2 reads element 0 and kind 5 element 3. A
        // decimal form exists only for these numeric kinds.
        if (entry.kind >= 2 && entry.kind <= 5) {
            const CString range = kRanges[entry.kind - 2];
            pattern += entry.decimalAllowed ? range + u" " + decimalWord + u" " + range : range;
        } else if (entry.kind == 6) {
            pattern += chars;
        } else if (entry.kind == 7) {
            pattern += CString(chars) + u"/0..9";
        }
        if (entry.lengthCheck > 0)
            pattern += u", " + entry.minimumLength + u", " + entry.maximumLength + u")";
        if (entry.needsConfirmationWord)
            pattern += u" " + confirmationWord;
    }
    // The space is added only when both parts exist. If both are empty the result is empty, which
    // CmdDescribeVocabulary uses to drop the entry.
    if (!entry.text.IsEmpty() && !pattern.IsEmpty())
        return entry.text + u" " + pattern;
    return entry.text.IsEmpty() ? pattern : entry.text;
}

}  // namespace

// Describes the words the engine holds now, not the project's actions, so the result reflects the
// last configuration given to the engine.
int32_t CmdDescribeVocabulary(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || page->appState == nullptr)
        return 0;
    VoiceEngine& engine = EngineOf(*page->appState);
    CString separator = DecodeControlCodes(EvaluateTextField(*page, Field(args.parameters, 3), args.context));
    if (separator.IsEmpty())
        separator = u"\r";
    CString description;
    int count = 0;
    for (const WordEntry& entry : engine.Words().Entries()) {
        const CString element = DescribeEntry(entry, engine.decimalWord, engine.ConfirmationWord());
        // Skipped entries are left out of the count too, so the count matches the elements in the
        // text.
        if (element.IsEmpty())
            continue;
        description += separator + element;
        ++count;
    }
    // Each element was added with a separator in front, so the first one is cut off: with ";" the
    // text ";yes;no" becomes "yes;no". The separator is never empty here, so an empty description
    // does not match and stays empty.
    if (description.Left(separator.GetLength()) == separator)
        description = description.Mid(separator.GetLength());
    AssignToReference(*page, Field(args.parameters, 1), description, true, true, args.context);
    AssignToReference(*page, Field(args.parameters, 2), CString(std::to_string(count)), true, false, args.context);
    Succeed(args);
    return 0;
}

}  // namespace voice
