// The Voice Training dialog, its word list and command 256.
#include "voice/VoiceTrainingDialog.h"

#include "actions/CommandSupport.h"
#include "actions/ExecutionContext.h"
#include "actions/ReferenceAssignment.h"
#include "foundation/CommandArgs.h"
#include "foundation/SystemHelpers.h"
#include "foundation/Tokenizer.h"
#include "pages/CMyFormDlg.h"
#include "platform/FileSystem.h"
#include "platform/Sound.h"
#include "platform/ui/Button.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Messages.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/Static.h"
#include "platform/ui/UnattendedDefault.h"
#include "runtime/AppState.h"
#include "runtime/ErrorRecord.h"
#include "runtime/Query.h"
#include "runtime/TerminalParameters.h"
#include "runtime/Variables.h"
#include "voice/VoiceEngine.h"

#include <random>

namespace voice {

namespace {

// Runs a modal session in which a person speaks listed words one at a time and accepts or rejects
// each recording. The command parses its fields and fills the dialog's public members, then the
// dialog builds the list, starts the engine mode and loads the profile. Training cycles through
// state 1 (choose), 2 (recording) and 3 (judge), with recognition messages moving 2 to 3. One
// flag, uswMode, picks the USW or SPA engine calls throughout; SPA works on copies of the profile
// files that saving swaps in. Results leave through the shared error record, not through the
// dialog's return value.
constexpr ui::UINT_PTR kTimerId = 1;
// The controls that SetTrainingState enables or disables. The status line is left out because it
// stays readable in each state.
constexpr int kControlIds[] = {VoiceTrainingDialog::kTrainId, VoiceTrainingDialog::kSaveId,
                               VoiceTrainingDialog::kCancelId, VoiceTrainingDialog::kListId,
                               VoiceTrainingDialog::kStopId, VoiceTrainingDialog::kAcceptId,
                               VoiceTrainingDialog::kRejectId};

// Builds the dialog in memory, with positions in dialog units. The caption and button texts are
// defaults, since OnInitDialog writes the caller's texts over them. Two buttons read Cancel: the
// upper one (kStopId) stops the word being recorded, the lower one (kCancelId) gives up the
// session.
ui::DialogTemplate Template()
{
    ui::DialogTemplate dialog;
    dialog.style = ui::WS_POPUP | ui::WS_CAPTION | ui::DS_MODALFRAME | ui::DS_SETFONT | ui::DS_CENTER;
    dialog.cx = 122;
    dialog.cy = 106;
    dialog.caption = u"Voice Training";
    dialog.fontName = u"Tahoma";
    dialog.pointSize = 10;
    const ui::DWORD button = ui::WS_VISIBLE | ui::WS_TABSTOP;
    dialog.items = {
        {u"BUTTON", u"Train", VoiceTrainingDialog::kTrainId, button, 69, 1, 50, 12},
        {u"BUTTON", u"Cancel", VoiceTrainingDialog::kStopId, button, 69, 14, 50, 12},
        {u"BUTTON", u"Accept", VoiceTrainingDialog::kAcceptId, button, 69, 27, 50, 12},
        {u"BUTTON", u"Reject", VoiceTrainingDialog::kRejectId, button, 69, 40, 50, 12},
        {u"BUTTON", u"Save", VoiceTrainingDialog::kSaveId, button, 1, 92, 50, 12},
        {u"BUTTON", u"Cancel", VoiceTrainingDialog::kCancelId, button, 69, 92, 50, 12},
        {u"LISTBOX", u"", VoiceTrainingDialog::kListId,
         ui::WS_VISIBLE | ui::WS_TABSTOP | ui::WS_VSCROLL | ui::WS_BORDER | ui::LBS_NOTIFY | ui::LBS_NOINTEGRALHEIGHT,
         1, 1, 65, 76},
        {u"STATIC", u"Status ...", VoiceTrainingDialog::kStatusId, ui::WS_VISIBLE, 1, 80, 119, 10},
    };
    return dialog;
}

CString Text(int32_t value) { return CString(std::to_string(value)); }

// Picks a number with both ends included. An empty or single-value range gives low, because the
// distribution requires low <= high.
int RandomInRange(int low, int high)
{
    // Static, so it is seeded once per process and later calls continue the same sequence.
    static std::mt19937 generator{std::random_device{}()};
    return low >= high ? low : std::uniform_int_distribution<int>(low, high)(generator);
}

}  // namespace

// The caller must set state, paths and the other public members between construction and DoModal,
// because OnInitDialog dereferences state at once. The record may be filled by Finish at any later
// point of the session.
VoiceTrainingDialog::VoiceTrainingDialog(ui::HWND parent, ErrorRecord* record)
    : ui::Dialog(Template(), parent), m_record(record)
{
    // The training waits for a person: an unattended run takes its Cancel button.
    ui::AnswerWhenUnattended(*this, [this] { return ui::ClickDialogButton(*this, kCancelId, u"Cancel"); });
}

// Looks the word up in a list separated by character 4. The separators keep a word from matching
// part of a longer one: with "one", "two" and "twenty" listed, "tw" is not found.
bool VoiceTrainingDialog::IsWordTrained(const CString& word, const CString& trained)
{
    if (trained.IsEmpty())
        return false;
    // A list of a single word holds no separator at all, so it is compared as a whole.
    if (trained.CompareNoCase(word) == 0)
        return true;
    const CString separator(u'\x04');
    if (trained.Find(separator + word + separator) >= 0)
        return true;
    // The first and last words have a separator on one side only, so the inner search misses them.
    // For the word "one" the length is 4, and the first 4 characters must be "one" plus the
    // separator; the last 4 are tested the other way round.
    const int length = word.GetLength() + 1;
    return trained.Left(length).CompareNoCase(word + separator) == 0 ||
           trained.Right(length).CompareNoCase(separator + word) == 0;
}

// Adds a row, with a two-character mark in USW mode: "x " for a trained word, two spaces for an
// untrained one. SelectedWord, OnAccept and OnWordDoubleClick rely on this exact prefix.
void VoiceTrainingDialog::AddEntry(const CString& word, const CString& trainedWords)
{
    if (!uswMode)
        m_list.AddString(word);
    else
        m_list.AddString((IsWordTrained(word, trainedWords) ? u"x " : u"  ") + word);
}

// Fills the list from the database words, the confirmation and decimal words, the numbers and the
// characters, in that order. Returns false only after Finish has already ended the dialog, so the
// caller must simply leave.
bool VoiceTrainingDialog::FillWordList()
{
    VoiceEngine& engine = EngineOf(*state);
    const int32_t language = engine.RecognitionLanguage();
    Query query(state->projectDatabase);
    const ShowMessageFunction show = [](const CString& text) { ui::MessageBox(ui::HWND(), text, CString(), ui::MB_OK); };
    auto mlvWord = [&](const char16_t* name) {
        const CString id = GetTerminalParameter(&query, name);
        CString word = id.IsEmpty() ? CString() : ReadMlvValue(show, query, language, id, CString(), CString());
        return word.Trim();
    };
    const CString confirmation = mlvWord(u"Confirmation_Word");
    const CString decimal = mlvWord(u"Voice_Dec_Reco");
    // An unset word counts as listed from the start, which keeps a blank row out of the list
    // further down.
    bool confirmationListed = confirmation.IsEmpty(), decimalListed = decimal.IsEmpty();
    CString trained;
    if (uswMode) {
        // The trained words are fetched before any row is added, since AddEntry needs them to
        // choose the mark. SPA mode leaves the list empty and shows no marks.
        const CString message = engine.USW_FetchTrainedWordsList(paths[QUD], trained);
        if (!message.IsEmpty()) {
            // A failed fetch also ends the training mode, and the location code tells whether that
            // second step worked: 2.8 if it did, 2.7 if not.
            const CString t = engine.USW_Terminate();
            if (t.IsEmpty())
                Finish(-1107, u"Error retrieving trained words list!\r\n" + message, u"2.8");
            else
                Finish(-1107, u"Error retrieving trained words list and terminating training mode!\r\n" + message +
                                  u"\r\n" + t,
                       u"2.7");
            return false;
        }
    }
    m_list.ResetContent();
    {
        Query rows(state->projectDatabase);
        if (QueryMlvValues(show, rows, language, CString(), u"1", CString())) {
            for (bool more = rows.MoveFirst(); more; more = rows.MoveNext()) {
                CString value = rows.GetField(0);
                value.Trim();
                // An empty value ends the reading of rows; it is not just skipped.
                if (value.IsEmpty())
                    break;
                AddEntry(value, trained);
                // Noting a match here, regardless of case, stops the same word from being added a
                // second time after the loop.
                confirmationListed = confirmationListed || value.CompareNoCase(confirmation) == 0;
                decimalListed = decimalListed || value.CompareNoCase(decimal) == 0;
            }
        }
    }
    if (!confirmationListed)
        AddEntry(confirmation, trained);
    if (!decimalListed)
        AddEntry(decimal, trained);
    // The number levels add up: 2 gives 0 to 9, 3 adds 10 to 19, 4 adds the tens up to 99 and 5
    // adds the hundreds up to 999. Level 4 thus lists the rows of levels 2 and 3 as well.
    if (numberLevel >= 2)
        for (int n = 0; n <= 9; ++n)
            AddEntry(Text(n), trained);
    if (numberLevel >= 3)
        for (int n = 10; n <= 19; ++n)
            AddEntry(Text(n), trained);
    // The multiples of `step` from `first` to `last`, each with the numbers up to the
    // next multiple: all of them in the full mode, else one picked at random.
    const auto addSpans = [&](int first, int last, int step) {
        // With first 20, last 90 and step 10, USW mode lists 20 to 99, which is 80 rows. SPA mode
        // lists 20 and one of 21 to 29, then 30 and one of 31 to 39, which is 16 rows.
        for (int t = first; t <= last; t += step) {
            if (uswMode) {
                for (int n = t; n <= t + step - 1; ++n)
                    AddEntry(Text(n), trained);
            } else {
                AddEntry(Text(t), trained);
                AddEntry(Text(RandomInRange(t + 1, t + step - 1)), trained);
            }
        }
    };
    if (numberLevel >= 4)
        addSpans(20, 90, 10);
    if (numberLevel >= 5)
        addSpans(100, 900, 100);
    // Level 2 lists the characters, 3 their aliases and 4 both.
    if (characterLevel >= 2) {
        Query rows(state->projectDatabase);
        if (QueryMlvValues(show, rows, language, CString(), u"2", CString())) {
            for (bool more = rows.MoveFirst(); more; more = rows.MoveNext()) {
                const CString value = rows.GetField(0);
                // A row holds a character and its alias around character 2. Without that separator
                // the whole value is the character and the alias stays empty.
                const int split = value.Find(u'\x02');
                CString character = split >= 0 ? value.Left(split) : value;
                CString alias = split >= 0 ? value.Mid(split + 1) : CString();
                // The alias is the row's second field: what a further separator adds is not.
                if (const int end = alias.Find(u'\x02'); end >= 0)
                    alias = alias.Left(end);
                character.Trim();
                alias.Trim();
                if ((characterLevel == 2 || characterLevel == 4) && !character.IsEmpty())
                    AddEntry(character, trained);
                // At level 4 an alias equal to its character is dropped, so the pair gives one row
                // and not two.
                if ((characterLevel == 3 && !alias.IsEmpty()) ||
                    (characterLevel == 4 && !alias.IsEmpty() && alias != character))
                    AddEntry(alias, trained);
            }
        }
    }
    if (!uswMode) {
        // These two rows exist in SPA mode only, and the random-numbers row must stay the last
        // one: OnTrain recognises it by its position, not by its text.
        m_list.AddString(u"1 2 3 4 5 6 7 8 9 0");
        m_list.AddString(randomNumbersText);
    }
    return true;
}

// Returns the selected row without its mark. Trimming removes the two spaces of an untrained row,
// and "x " is cut off afterwards, so "  seven" and "x seven" both give "seven".
CString VoiceTrainingDialog::SelectedWord()
{
    CString text = m_list.GetItemText(m_list.GetCurSel());
    text.Trim();
    if (text.Left(2) == u"x ")
        text = text.Mid(2);
    return text;
}

// Moves the dialog to a state and lets through only the controls that fit it: 1 for choosing, 2
// for recording with just the stop button, 3 for accepting or rejecting. This is what keeps the
// engine calls in order, as the handlers themselves do not check the state.
void VoiceTrainingDialog::SetTrainingState(int trainingState)
{
    m_trainingState = trainingState;
    for (int id : kControlIds) {
        const bool enabled = trainingState == 1   ? (id == kTrainId || id == kSaveId || id == kCancelId || id == kListId)
                             : trainingState == 2 ? id == kStopId
                             : trainingState == 3 ? (id == kAcceptId || id == kRejectId)
                                                  : true;
        ui::EnableWindow(GetDlgItem(id), enabled ? ui::TRUE : ui::FALSE);
    }
    // The focus is set after the enabling loop, because a disabled window cannot take the keyboard
    // focus.
    const int focus = trainingState == 1 ? kTrainId : trainingState == 2 ? kStopId : kAcceptId;
    ui::SetFocus(GetDlgItem(focus));
}

// Ends the session with one outcome: code 0 clears the record, any other code is stored with its
// message and location. EndDialog gets 0 either way, so callers must read the record. A handler
// should return right after this call.
void VoiceTrainingDialog::Finish(int32_t code, const CString& message, const CString& location)
{
    if (code == 0)
        ClearError(m_record);
    else
        SetError(m_record, code, message, location, actionId);
    // Tells OnCancel that an outcome is already stored, so a late Escape does not replace it.
    m_ended = true;
    EndDialog(0);
}

// Removes the SPA work files and leaves the profile files alone. USW mode makes no work copies,
// and a path is empty when the models were not asked for.
void VoiceTrainingDialog::DeleteWorkCopies()
{
    if (uswMode)
        return;
    for (Path path : {TSA, TEA, TEF, TMP})
        if (!paths[path].IsEmpty())
            platform::DeleteFile(paths[path]);
}

CString VoiceTrainingDialog::Terminate()
{
    VoiceEngine& engine = EngineOf(*state);
    return uswMode ? engine.USW_Terminate() : engine.SPA_Terminate();
}

// The common exit for engine errors. The first text and location apply when the training mode then
// ends cleanly; the second pair applies when ending it fails too, and that error is appended after
// the original one.
void VoiceTrainingDialog::TerminateAndReport(const CString& message, const CString& first, const CString& second,
                                             const char16_t* firstLocation, const char16_t* secondLocation)
{
    DeleteWorkCopies();
    const CString t = Terminate();
    if (t.IsEmpty())
        Finish(-1107, first + message, firstLocation);
    else
        Finish(-1107, second + message + u"\r\n" + t, secondLocation);
}

// Shows the number the engine wrote through spaResult, or 0 when the caller gave no place for it.
void VoiceTrainingDialog::ShowSpaResult()
{
    SetDlgItemText(kStatusId, (spaResult != nullptr ? Text(*spaResult) : CString(u"0")) + u" (ms)");
}

// Sets up in a fixed order: list, engine mode, work copies, profile, then level bars and timer.
// Each failure goes through Finish and returns early, so the timer starts only for a session that
// can really train.
ui::BOOL VoiceTrainingDialog::OnInitDialog()
{
    ui::Dialog::OnInitDialog();
    m_list.SubclassDlgItem(kListId, GetSafeHwnd());
    // Points the application's current and watched page window at this dialog for the session.
    // CmdVoiceTraining sets both back to the page after DoModal.
    state->currentPageWindow = GetSafeHwnd();
    state->watchedPageWindow.store(GetSafeHwnd().Value());
    SetWindowText(caption);
    // The order in which the caller's button texts arrive, which differs from the order in
    // kControlIds. Changing it would put texts on the wrong buttons.
    static constexpr int kButtons[] = {kSaveId, kCancelId, kTrainId, kStopId, kAcceptId, kRejectId};
    for (size_t i = 0; i < buttonTexts.size(); ++i)
        SetDlgItemText(kButtons[i], buttonTexts[i]);
    SetDlgItemText(kStatusId, CString());
    m_accepted = false;
    m_trainingState = 0;
    if (!FillWordList())
        return ui::TRUE;
    m_list.SetCurSel(0);
    SetTrainingState(1);
    VoiceEngine& engine = EngineOf(*state);
    // The SPA mode is given a file named after the main project and the language code, and the
    // address where it can put the confidence that PreTranslateMessage shows.
    const CString initialised =
        uswMode ? engine.USW_Initialize()
                : engine.SPA_Initialize(state->folders.applicationFolder + u"\\" + state->mainProjectName + u"." +
                                            languageCode + u".QTC",
                                        &state->recognitionConfidence);
    if (!initialised.IsEmpty()) {
        Finish(-1107, u"Error initializing training mode!\r\n" + initialised, uswMode ? u"2.1" : u"2.2");
        return ui::TRUE;
    }
    if (!uswMode) {
        // Files left by an earlier session go first. Training then runs on fresh copies, so
        // cancelling leaves the profile files untouched. TMP has no source here; it is first
        // handed to the engine when a word is accepted.
        DeleteWorkCopies();
        for (auto [from, to] : {std::pair{QSA, TSA}, std::pair{QEA, TEA}, std::pair{QEF, TEF}})
            if (!paths[to].IsEmpty())
                platform::CopyFile(paths[from], paths[to], false);
    }
    const CString loaded = uswMode ? engine.USW_LoadProfileForTraining(paths[QUD])
                                   : engine.SPA_LoadProfileForTraining(paths[TSA], paths[TEA], paths[TEF], spaResult);
    if (!loaded.IsEmpty()) {
        TerminateAndReport(loaded, u"Error loading profile!\r\n", u"Error loading profile and terminating training mode!\r\n",
                           uswMode ? u"2.4" : u"2.6", uswMode ? u"2.3" : u"2.5");
        return ui::TRUE;
    }
    if (uswMode)
        SetDlgItemText(kStatusId, CString());
    else
        ShowSpaResult();
    m_levelBar.Create(ui::WS_VISIBLE | ui::WS_BORDER, ui::RECT{120, 106, 207, 129}, GetSafeHwnd(), 1001);
    m_secondBar.Create(ui::WS_VISIBLE | ui::WS_BORDER, ui::RECT{120, 131, 207, 154}, GetSafeHwnd(), 1002);
    m_levelBar.SetRange(-7200, 1800);
    m_levelBar.SetDisplayValues(true, threshold, ui::RGB(255, 0, 0), false);
    m_secondBar.SetRange(-1800, 9000);
    // A single interval of 250 ms; ReadSignal sets the timer anew after each reading.
    m_timer = ui::SetTimer(GetSafeHwnd(), kTimerId, 250);
    // FALSE tells the system not to set a default focus, which keeps the one SetTrainingState gave
    // to the Train button.
    return ui::FALSE;
}

// Speaks the prompt, then starts the engine on the selected word and enters state 2. Any engine
// error ends the whole session.
void VoiceTrainingDialog::OnTrain()
{
    const CString word = SelectedWord();
    CString spoken = prompt;
    // A prompt "Say [TRAIN WORD]" with "seven" selected becomes "Say seven". An empty prompt falls
    // back to the word alone.
    spoken.Replace(u"[TRAIN WORD]", word);
    spoken.Trim();
    if (spoken.IsEmpty())
        spoken = word;
    VoiceEngine& engine = EngineOf(*state);
    engine.Speak(spoken, false);
    SetDlgItemText(kStatusId, spoken);
    if (!uswMode) {
        // Loading the work copies again starts each word from the last accepted state: OnAccept
        // saves into them, while OnReject and OnStopWord do not. No result address is passed, so
        // the stored value stays as it was.
        const CString reloaded = engine.SPA_LoadProfileForTraining(paths[TSA], paths[TEA], paths[TEF], nullptr);
        if (!reloaded.IsEmpty())
            return TerminateAndReport(reloaded, u"Error loading profile!\r\n",
                                      u"Error loading profile and terminating training mode!\r\n", u"2.23", u"2.22");
    }
    // The last SPA row is a display text and not a word to train, so the engine gets a fixed
    // marker in its place.
    const bool randomNumbers = !uswMode && m_list.GetCurSel() == m_list.GetCount() - 1;
    // The engine gets the address of the watched window, not its value, so that variable must
    // outlive the training; it belongs to the application state.
    const CString trained = uswMode ? engine.USW_TrainWord(word, &state->watchedPageWindow)
                                    : engine.SPA_TrainWord(randomNumbers ? CString(u"_RANDOM_NUMBERS_") : word,
                                                           &state->watchedPageWindow);
    if (!trained.IsEmpty())
        return TerminateAndReport(trained, u"Error activating engine for training word:" + word + u"!\r\n",
                                  u"Error activating engine for training word:" + word +
                                      u" and terminating training mode!\r\n",
                                  uswMode ? u"2.25" : u"2.27", uswMode ? u"2.24" : u"2.26");
    SetTrainingState(2);
}

// Breaks off the recording and returns to state 1. Nothing is saved and m_accepted keeps its
// value.
void VoiceTrainingDialog::OnStopWord()
{
    const CString word = SelectedWord();
    VoiceEngine& engine = EngineOf(*state);
    const CString stopped = uswMode ? engine.USW_StopTrainWord() : engine.SPA_StopTrainWord();
    if (!stopped.IsEmpty())
        return TerminateAndReport(stopped, u"Error stopping engine for training word:" + word + u"!\r\n",
                                  u"Error stopping engine for training word:" + word +
                                      u" and terminating training mode!\r\n",
                                  uswMode ? u"2.29" : u"2.31", uswMode ? u"2.28" : u"2.30");
    if (uswMode)
        SetDlgItemText(kStatusId, CString());
    else
        ShowSpaResult();
    SetTrainingState(1);
}

// Keeps the recording and moves on to the next row. SPA mode saves it to the work copies at once;
// USW mode only confirms it to the engine, and the file is written in OnSave.
void VoiceTrainingDialog::OnAccept()
{
    const CString word = SelectedWord();
    const int index = m_list.GetCurSel();
    VoiceEngine& engine = EngineOf(*state);
    if (!uswMode) {
        // The engine is stopped before its profile is saved; a failure of either step ends the
        // session.
        const CString stopped = engine.SPA_StopTrainWord();
        if (!stopped.IsEmpty())
            return TerminateAndReport(stopped, u"Error stopping engine for training word:" + word + u"!\r\n",
                                      u"Error stopping engine for training word:" + word +
                                          u" and terminating training mode!\r\n",
                                      u"2.35", u"2.34");
        const CString saved = engine.SPA_SaveProfile(paths[TSA], paths[TEA], paths[TEF], paths[TMP], spaResult);
        if (!saved.IsEmpty())
            return TerminateAndReport(saved, u"Error saving profile!\r\n",
                                      u"Error saving profile and terminating training mode!\r\n", u"2.37", u"2.36");
        ShowSpaResult();
    } else {
        const CString accepted = engine.USW_AcceptTraining(word);
        if (!accepted.IsEmpty()) {
            // Unlike the other engine errors, this one leaves the session open, so the person can
            // try the word again.
            ui::MessageBox(GetSafeHwnd(), u"Error accepting training for word:" + word + u"!\r\n" + accepted, CString(),
                           ui::MB_OK);
            SetTrainingState(1);
            return;
        }
        CString text = m_list.GetItemText(index);
        if (text.Left(2) != u"x ") {
            // The row is replaced by deleting and inserting it at the same index to change its
            // mark. Its selection is set again further down.
            m_list.DeleteString(index);
            m_list.InsertString(index, u"x " + word);
        }
        SetDlgItemText(kStatusId, CString());
    }
    m_accepted = true;
    // Must come before the end-of-list branch: it enables the Save button and puts the focus on
    // Train, which that branch then moves to Save.
    SetTrainingState(1);
    // With 5 rows, index 3 moves on to 4. Index 4 fails the test as 5 < 5, so the last row stays
    // selected, Save gets the focus and the end prompt is spoken.
    if (index + 1 < m_list.GetCount()) {
        m_list.SetCurSel(index + 1);
    } else {
        m_list.SetCurSel(index);
        ui::SetFocus(GetDlgItem(kSaveId));
        engine.Speak(endPrompt, false);
    }
}

// Drops the recording and keeps the same row selected for another try. In SPA mode skipping the
// save is enough, because OnTrain loads the work copies again.
void VoiceTrainingDialog::OnReject()
{
    const CString word = SelectedWord();
    VoiceEngine& engine = EngineOf(*state);
    if (!uswMode) {
        const CString stopped = engine.SPA_StopTrainWord();
        if (!stopped.IsEmpty())
            return TerminateAndReport(stopped, u"Error stopping engine for training word:" + word + u"!\r\n",
                                      u"Error stopping engine for training word:" + word +
                                          u" and terminating training mode!\r\n",
                                      u"2.41", u"2.40");
        ShowSpaResult();
    } else {
        const CString rejected = engine.USW_RejectTraining();
        if (!rejected.IsEmpty())
            return TerminateAndReport(rejected, u"Error rejecting training for word:" + word + u"!\r\n",
                                      u"Error rejecting training for word:" + word +
                                          u" and terminating training mode!\r\n",
                                      u"2.39", u"2.38");
        SetDlgItemText(kStatusId, CString());
    }
    SetTrainingState(1);
}

// Offers to remove the training of a marked row through a one-item menu. Unmarked rows are
// ignored.
void VoiceTrainingDialog::OnWordDoubleClick()
{
    const int index = m_list.GetCurSel();
    CString text = m_list.GetItemText(index);
    text.Trim();
    if (text.Left(2) != u"x ")
        return;
    const CString word = text.Mid(2);
    const ui::DWORD position = ui::GetMessagePos();
    // The position packs two signed 16-bit values. A screen left of the main one gives negative
    // ones: 0xFFF6 must become -10 and not 65526.
    int x = static_cast<int16_t>(ui::LOWORD(position)), y = static_cast<int16_t>(ui::HIWORD(position));
    const ui::RECT window = GetWindowRect();
    // If the message position lies outside the dialog, the menu opens 10 pixels inside its top
    // left corner.
    if (x < window.left || x >= window.right || y < window.top || y >= window.bottom) {
        x = window.left + 10;
        y = window.top + 10;
    }
    const ui::OwnedMenu menu = ui::CreatePopupMenu();
    ui::AppendMenu(menu.get(), ui::MF_STRING, 1, removeText);
    // TPM_RETURNCMD makes the call return the chosen item's number, here 1, instead of sending a
    // command. Closing the menu without a choice gives 0.
    const int chosen = ui::TrackPopupMenu(menu.get(), ui::TPM_RETURNCMD, x, y, 0, GetSafeHwnd(), nullptr);
    if (chosen != 1)
        return;
    const CString removed = EngineOf(*state).USW_RemoveWord(word);
    if (!removed.IsEmpty())
        return TerminateAndReport(removed, u"Error removing word:" + word + u"!\r\n",
                                  u"Error removing word:" + word + u" and terminating training mode!\r\n", u"2.43",
                                  u"2.42");
    m_list.DeleteString(index);
    // The row goes back to the two-space mark, so it keeps its place and can be trained again.
    m_list.InsertString(index, u"  " + word);
    m_list.SetCurSel(index);
}

// USW mode saves through the engine and then ends the training. SPA mode ends the training first
// and then moves the work copies into the profile. Code -1105 reports a session in which no word
// was accepted.
void VoiceTrainingDialog::OnSave()
{
    VoiceEngine& engine = EngineOf(*state);
    if (uswMode) {
        const CString saved = engine.USW_SaveProfile(paths[QUD]);
        if (!saved.IsEmpty()) {
            const CString t = engine.USW_Terminate();
            if (t.IsEmpty())
                return Finish(-1107, u"Error saving profile!\r\n" + saved, u"2.10");
            return Finish(-1107, u"Error saving profile!\r\nError terminating training mode!\r\n" + saved + u"\r\n" + t,
                          u"2.9");
        }
        const CString terminated = engine.USW_Terminate();
        if (!terminated.IsEmpty())
            return Finish(-1107, u"Profile saved!\r\nError terminating training mode!\r\n" + terminated, u"2.11");
        if (!m_accepted)
            return Finish(-1105, u"There was no training performed or accpeted!", u"2.12");
        return Finish(0, CString(), CString());
    }
    const CString terminated = engine.SPA_Terminate();
    if (!terminated.IsEmpty()) {
        DeleteWorkCopies();
        return Finish(-1107, u"Profile saved!\r\nError terminating training mode!\r\n" + terminated, u"2.13");
    }
    // In SPA mode the flag is set only after a successful SPA_SaveProfile, so past this test the
    // work files hold at least one accepted word.
    if (!m_accepted) {
        DeleteWorkCopies();
        return Finish(-1105, u"There was no training performed or accpeted!", u"2.14");
    }
    // differs: spa-save-whole
    // The work copies replace the profile as a whole: each is first copied beside its
    // profile file, and only when every copy succeeded are the profile files swapped;
    // a failure leaves (or puts back) the profile as it was.
    struct Pair {
        Path from, to;
        const char16_t* location;
    };
    static constexpr Pair kPairs[] = {{TSA, QSA, u"2.15"}, {TEA, QEA, u"2.16"}, {TEF, QEF, u"2.17"}, {TMP, TXT, u"2.18"}};
    // The files whose ".new" copy is complete. The pointers stay valid because kPairs is static.
    std::vector<const Pair*> staged;
    auto discard = [&] {
        for (const Pair* pair : staged)
            platform::DeleteFile(paths[pair->to] + u".new");
    };
    for (const Pair& pair : kPairs) {
        if (paths[pair.from].IsEmpty())
            continue;
        if (!platform::CopyFile(paths[pair.from], paths[pair.to] + u".new", false)) {
            // The error text is read before the clean-up, since the deletions could change the
            // last system error.
            const CString error = GetLastErrorText();
            discard();
            DeleteWorkCopies();
            return Finish(-501,
                          u"Error copying file:\r\n" + paths[pair.from] + u"\r\nTo:\r\n" + paths[pair.to] + u"!\r\n" +
                              error,
                          pair.location);
        }
        staged.push_back(&pair);
    }
    // kept holds the targets whose former file now has the name ".old"; swapped holds those
    // already carrying the new file. A profile saved for the first time has no former files, so
    // its targets appear in swapped only.
    std::vector<const Pair*> kept, swapped;
    bool failed = false;
    const Pair* failedPair = nullptr;
    CString error;
    for (const Pair* pair : staged) {
        const CString target = paths[pair->to];
        if (FileExists(target)) {
            if (!platform::MoveFile(target, target + u".old", true)) {
                failed = true;
            } else {
                kept.push_back(pair);
            }
        }
        // Skipped when the former file could not be set aside, so that file stays in place under
        // its own name.
        if (!failed && !platform::MoveFile(target + u".new", target, true))
            failed = true;
        if (failed) {
            failedPair = pair;
            error = GetLastErrorText();
            break;
        }
        swapped.push_back(pair);
    }
    if (failed) {
        // Rolls back in two steps. If QSA was swapped and QEA failed after its former file was set
        // aside, swapped is {QSA} and kept is {QSA, QEA}: the new QSA is deleted, then both former
        // files get their names back. The remaining ".new" files are discarded after that.
        for (const Pair* pair : swapped)
            platform::DeleteFile(paths[pair->to]);
        for (const Pair* pair : kept)
            platform::MoveFile(paths[pair->to] + u".old", paths[pair->to], true);
        discard();
        DeleteWorkCopies();
        return Finish(-501,
                      u"Error copying file:\r\n" + paths[failedPair->from] + u"\r\nTo:\r\n" + paths[failedPair->to] +
                          u"!\r\n" + error,
                      failedPair->location);
    }
    // The former files go only now that each staged file is in place; until here they are what a
    // rollback needs.
    for (const Pair* pair : kept)
        platform::DeleteFile(paths[pair->to] + u".old");
    DeleteWorkCopies();
    Finish(0, CString(), CString());
}

// Ends the engine mode, removes the work copies and reports -8, or -1107 if ending the mode
// failed. Both count as errors for the caller, so no result is assigned.
void VoiceTrainingDialog::OnCancelDialog()
{
    const CString terminated = Terminate();
    DeleteWorkCopies();
    if (!terminated.IsEmpty())
        return Finish(-1107, u"Operation cancelled by the user!\r\nError terminating training mode!\r\n" + terminated,
                      uswMode ? u"2.19" : u"2.20");
    Finish(-8, u"Operation cancelled by the user!", u"2.21");
}

// The Escape key and the system's cancel act as the Cancel button: the training mode
// ends and the work copies go.
void VoiceTrainingDialog::OnCancel()
{
    if (!m_ended)
        OnCancelDialog();
}

ui::BOOL VoiceTrainingDialog::OnCommand(ui::WPARAM wParam, ui::LPARAM lParam)
{
    // List messages are handled before the notification test below, because a double click carries
    // a non-zero code that would send it to the base class.
    if (ui::LOWORD(wParam) == kListId) {
        if (ui::HIWORD(wParam) == ui::LBN_DBLCLK)
            OnWordDoubleClick();
        return ui::TRUE;
    }
    // A button click has the notification code 0; other notifications go to the base class.
    if (ui::HIWORD(wParam) != 0)
        return ui::Dialog::OnCommand(wParam, lParam);
    switch (ui::LOWORD(wParam)) {
    case ui::IDOK: return ui::TRUE;  // the caption's OK does nothing
    case kSaveId: OnSave(); return ui::TRUE;
    case kCancelId: OnCancelDialog(); return ui::TRUE;
    case kTrainId: OnTrain(); return ui::TRUE;
    case kStopId: OnStopWord(); return ui::TRUE;
    case kAcceptId: OnAccept(); return ui::TRUE;
    case kRejectId: OnReject(); return ui::TRUE;
    default: return ui::Dialog::OnCommand(wParam, lParam);
    }
}

// Receives the recognition message and moves the session to state 3. It returns true for this
// message even when nothing is done, so it goes no further.
bool VoiceTrainingDialog::PreTranslateMessage(ui::MSG* msg)
{
    if (msg->message != ui::WM_USER + 4)
        return ui::Dialog::PreTranslateMessage(msg);
    if (!uswMode) {
        const CString text = EngineOf(*state).ResultText();
        // An SPA message without result text is ignored. Later results in state 3 renew the text
        // and beep, but skip the state change, which would move the focus back to Accept.
        if (!text.IsEmpty()) {
            SetDlgItemText(kStatusId, text + u" : " + Text(state->recognitionConfidence.load()));
            if (m_trainingState != 3)
                SetTrainingState(3);
            platform::MessageBeep(0xFFFFFFFF);
        }
    } else if (m_trainingState == 2) {
        SetDlgItemText(kStatusId, u"OK");
        SetTrainingState(3);
        platform::MessageBeep(0xFFFFFFFF);
    }
    return true;
}

// Reads the signal once and draws both bars. The timer is stopped for the reading and started
// again at the end, so ticks do not pile up if the engine is slow.
void VoiceTrainingDialog::ReadSignal()
{
    ui::KillTimer(GetSafeHwnd(), m_timer);
    // Start values for the case that the engine writes nothing; the level then sits at the lower
    // end of its bar.
    m_level = -7200;
    m_second = -7200;
    EngineOf(*state).GetSignalInfo(&m_level, &m_second);
    // Blue below the threshold, green from there up to 1000 and yellow from 1001. The threshold is
    // tested first, so it wins if it lies above 1001.
    const ui::COLORREF color = m_level < threshold ? ui::RGB(50, 150, 255)
                               : m_level < 1001    ? ui::RGB(0, 255, 0)
                                                   : ui::RGB(255, 255, 0);
    m_levelBar.SetBarColor(color, false);
    m_levelBar.SetPos(m_level);
    m_secondBar.SetPos(m_second);
    m_timer = ui::SetTimer(GetSafeHwnd(), kTimerId, 250);
}

// Handles its own timer only, and the test against 0 rules out ticks before the timer exists. The
// message goes on to the base class in any case.
ui::LRESULT VoiceTrainingDialog::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam)
{
    if (message == ui::WM_TIMER && wParam == m_timer && m_timer != 0)
        ReadSignal();
    return ui::Dialog::WindowProc(message, wParam, lParam);
}

// ---- Command 256 --------------------------------------------------------------------------

int32_t CmdVoiceTraining(CMyFormDlg* page, CommandArgs args)
{
    ErrorRecord* record = command_support::Errors(args);
    if (page == nullptr || page->appState == nullptr || !page->appState->flags.asrReady) {
        ClearError(record);
        return 0;
    }
    AppState& state = *page->appState;
    // Field numbers count from 1 here, while GetDelimitedField counts from 0.
    auto field = [&](int n) { return GetDelimitedField(args.parameters, n - 1, u'\x02'); };
    auto text = [&](int n) { return EvaluateTextField(*page, field(n), args.context); };
    // Text that is not a number gives 0 through atoi, which leaves an option off and a level below
    // its first step.
    auto number = [&](int n) { return std::atoi(EvaluateNumericField(*page, field(n), args.context).ToUtf8().c_str()); };
    const CString reference = field(1);
    CString name;
    // The profile may be given as a literal in VPRF(...), in any case of letters. "VPRF(user1)"
    // has 11 characters, so 5 are taken from position 5: "user1". Without the closing bracket the
    // name is empty. Any other text is evaluated as a text field.
    if (reference.GetLength() >= 5 && reference.Left(5).CompareNoCase(u"VPRF(") == 0)
        name = reference.Right(1) == u")" ? reference.Mid(5, reference.GetLength() - 6) : CString();
    else
        name = EvaluateTextField(*page, reference, args.context);
    const bool spa = number(2) == 1;
    VoiceTrainingDialog dialog(ui::HWND(), record);
    bool includeModels = false;
    CString resultTarget;
    // The two modes number their fields differently. SPA has the model switch at 3 and the result
    // target at 8, so its button texts start at 10 and not at 8, and field 16 holds the
    // random-numbers row. USW uses field 14 for the menu text.
    if (spa) {
        includeModels = number(3) == 1;
        dialog.numberLevel = number(4);
        dialog.characterLevel = number(5);
        dialog.prompt = text(6);
        dialog.endPrompt = text(7);
        resultTarget = field(8);
        dialog.caption = text(9);
        for (int i = 0; i < 6; ++i)
            dialog.buttonTexts[static_cast<size_t>(i)] = text(10 + i);
        dialog.randomNumbersText = text(16);
    } else {
        dialog.numberLevel = number(3);
        dialog.characterLevel = number(4);
        dialog.prompt = text(5);
        dialog.endPrompt = text(6);
        dialog.caption = text(7);
        for (int i = 0; i < 6; ++i)
            dialog.buttonTexts[static_cast<size_t>(i)] = text(8 + i);
        dialog.removeText = text(14);
    }
    // differs: voice-profile-names
    // The name becomes part of file names under \VoiceProfiles\: it may not lead elsewhere.
    if (name.FindOneOf(u"\\/:") >= 0 || name.Find(u"..") >= 0) {
        SetError(record, -1106, u"Invalid voice profile name!\r\n" + name, u"1.2381", args.actionId);
        return 0;
    }
    CString folder = state.folders.applicationFolder;
    // Tests for an empty folder first, since there is no last character to look at then.
    if (folder.IsEmpty() || folder[folder.GetLength() - 1] != u'\\')
        folder += u'\\';
    folder += u"VoiceProfiles";
    platform::CreateDirectory(folder);
    VoiceEngine& engine = EngineOf(state);
    CString code;
    GetSpeechLanguage(engine.RecognitionLanguage(), CString(), &code, nullptr);
    // The extensions must stand in the same order as the Path values, because one index serves
    // both.
    static constexpr const char16_t* kExtensions[] = {u".QSA", u".TSA", u".QEA", u".TEA", u".QEF",
                                                      u".TEF", u".TXT", u".TMP", u".QUD"};
    for (size_t i = 0; i < dialog.paths.size(); ++i) {
        // The paths from QEA to TEF are left empty unless the models are included. The dialog
        // takes an empty path as "no such file" when it copies, deletes and saves.
        const bool model = i >= VoiceTrainingDialog::QEA && i <= VoiceTrainingDialog::TEF;
        dialog.paths[i] = model && !includeModels ? CString() : folder + u"\\" + name + u"." + code + kExtensions[i];
    }
    // The dialog keeps the address of this local, which works because DoModal returns before the
    // function ends.
    int32_t spaResult = 0;
    dialog.state = &state;
    dialog.actionId = args.actionId;
    dialog.languageCode = code;
    dialog.uswMode = !spa;
    dialog.spaResult = &spaResult;
    dialog.threshold = engine.SignalThreshold();
    // The dialog handles messages while it is open, so the page can be destroyed in the meantime.
    // The token tells this without touching the page, and nothing of it may be used once the token
    // has expired.
    const std::weak_ptr<const void> lifetime = page->LifetimeToken();
    dialog.DoModal();
    if (lifetime.expired())
        return 0;
    // Undoes what OnInitDialog set, so that recognition messages reach the page again and not the
    // closed dialog.
    state.currentPageWindow = page->GetSafeHwnd();
    state.watchedPageWindow.store(page->GetSafeHwnd().Value());
    // The target is assigned only after a session that ended with code 0; cancelling or failing
    // leaves its former value. Without a record the outcome is unknown and nothing is assigned.
    if (spa && record != nullptr && record->code == 0)
        AssignToReference(*page, resultTarget, CString(std::to_string(spaResult)), true, false, args.context);
    return 0;
}

}  // namespace voice
