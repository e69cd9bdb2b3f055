// Event, language and recording commands. The phrase lookup of a voice event binds the
// language id and the phrase id as values, so no text of the project reaches the SQL.
#include "commands/system/EventCommands.h"

#include "actions/CommandSupport.h"
#include "actions/RaiseEvent.h"
#include "actions/ReferenceAssignment.h"
#include "foundation/Conversions.h"
#include "foundation/TextSearch.h"
#include "pages/CMyFormDlg.h"
#include "pages/ControlContainer.h"
#include "runtime/AppState.h"
#include "runtime/Query.h"
#include "voice/VoiceEngine.h"

using namespace command_support;

namespace {

// The length test comes first, so a text shorter than the prefix is refused before its start is
// compared. With the prefix "V_", both "V_12" and "v_12" match, while "V" does not.
bool StartsWithNoCase(const CString& text, const char16_t* prefix)
{
    const CString start(prefix);
    return text.GetLength() >= start.GetLength() && text.Left(start.GetLength()).CompareNoCase(start) == 0;
}

// "V_" followed by the phrase of the current language, or the code as it was.
// differs: label-query-values-bound
CString TranslateVoiceEvent(CMyFormDlg& page, const CommandArgs& args, const CString& eventCode)
{
    // A code that starts with "V_(" keeps its text, as does one without the "V_" prefix; neither
    // costs a query.
    if (!StartsWithNoCase(eventCode, u"V_") || StartsWithNoCase(eventCode, u"V_("))
        return eventCode;
    Database* database = ProjectDatabase(page);
    if (database == nullptr || page.appState == nullptr)
        return eventCode;
    Query query(database);
    const CString sql = u"Select MLVVAL From " + RunningPrefix(page, args) +
                        u"MFMLV Where MLVIDL=CAST(? AS INTEGER) And MLVIDR=?";
    // The stored language text goes through a number and back, so the value bound to the CAST is
    // written as an integer.
    const CString language = IntToString(StringToInt(page.appState->flags.multiLanguageText));
    // A failed query and a phrase without a row end alike: the caller raises the untranslated
    // code, and no error is set here.
    if (!query.ExecuteWithValues(sql, {language, eventCode.Mid(2)}, true) || !query.MoveFirst())
        return eventCode;
    // The first two characters are taken from the code itself, so their case survives: "v_7" with
    // the phrase "Open" becomes "v_Open".
    return eventCode.Left(2) + query.GetField(0);
}

}  // namespace

int32_t CmdRaiseEvent(CMyFormDlg* page, CommandArgs args, uint8_t* endedFlag, bool translate)
{
    if (page == nullptr)
        return 0;
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const CString target = FieldAt(fields, 0);
    CString eventCode = FieldAt(fields, 1);
    // This id goes to RaiseEvent when the target is not a control; a CTRL target replaces it
    // below.
    int32_t controlId = -2;
    if (StartsWithNoCase(target, u"CTRL")) {
        // Skips the five characters of "CTRL(" and drops the closing one: "CTRL(12)" has 8
        // characters, so Mid(5, 2) gives "12". A text of five characters or fewer gives control 0.
        controlId = target.GetLength() > 5 ? StringToInt(target.Mid(5, target.GetLength() - 6)) : 0;
    } else if (translate) {
        // Reached only for a target that is not a control, so a control's event code is passed on
        // as written even when translation is asked for.
        eventCode = TranslateVoiceEvent(*page, args, eventCode);
    }
    return RaiseEvent(*page, page->pageId, controlId, eventCode, CString(), CString(), endedFlag, false) ? 1 : 0;
}

int32_t CmdRaiseEventAction(CMyFormDlg* page, CommandArgs args, const CommandCall& call)
{
    return CmdRaiseEvent(page, std::move(args), call.endedFlag, true);
}

int32_t CmdReadDefaultLanguage(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    // The field is kept unevaluated because it names the place to write to, not a value to read.
    const CString reference = FieldAt(SplitPlain(args.parameters, kFieldSeparator), 0);
    Query query(ProjectDatabase(*page));
    // The null test stands before Execute, so no statement runs without a database; both cases
    // share one error.
    if (ProjectDatabase(*page) == nullptr ||
        !query.Execute(u"Select TERVAL From MFTER Where TERPAR='DEF_LANG'", true)) {
        Fail(args, -103, u"Error reading default language ID!\r\n" + query.errorText, u"1.927");
        return 0;
    }
    // A project without this row gets "0", which counts as success.
    const CString value = query.MoveFirst() ? query.GetField(0) : CString(u"0");
    AssignToReference(*page, reference, value, true, false, args.context);
    Succeed(args);
    return 0;
}

int32_t CmdStartAudioRecording(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || page->appState == nullptr)
        return 0;
    AppState& state = *page->appState;
    // A recognizer that is not ready makes the command succeed without evaluating its text field
    // or touching the engine.
    if (!state.flags.asrReady) {
        Succeed(args);
        return 0;
    }
    const CString text = EvaluateTextField(*page, FieldAt(SplitPlain(args.parameters, kFieldSeparator), 0),
                                           args.context);
    voice::VoiceEngine& engine = voice::EngineOf(state);
    const CString message = engine.StartAudioRecording(text);
    // An empty message is the engine's sign of success; otherwise its own code and location go
    // into the failure.
    if (message.IsEmpty())
        Succeed(args);
    else
        Fail(args, engine.ErrorCode(), message, (u"1.1189;" + engine.ErrorLocation()).GetString());
    return 0;
}

// Evaluates both fields and looks the control up, but drops the results and sets neither success
// nor failure. "CTRL(7)" leads to a lookup of id 7.
int32_t CmdControlNoOp(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const int32_t id = StringToInt(ExtractBetween(u"CTRL(", FieldAt(fields, 0), u")", true));
    EvaluateTextField(*page, FieldAt(fields, 1), args.context);
    if (page->Controls() != nullptr)
        page->Controls()->FindControlById(id);
    return 0;
}
