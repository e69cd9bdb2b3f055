// The voice commands as a project runs them: a spoken word end to end (vocabulary,
// background listening, a phrase posted by the library's thread, the confirmation by
// voice, the value in VAR(n) and the page's word event), the recognizer configuration
// from the project and the recognition language change on the project file.
#include "VoiceSims.h"

#include "runtime/Query.h"
#include "support/Tools.h"

namespace voice_test {
namespace {

class VoiceCommandsTest : public VoicePageTest {
protected:
    // A project using recognition in language 1 with a confirmation dialogue.
    void AddRecognitionProject()
    {
        project.SetParameter(u"Voice_ASR", u"1");
        project.SetParameter(u"VOICE_LANG_ASR", u"1");
        project.SetParameter(u"Confidence_Tolerance", u"1000");
        project.SetParameter(u"Confidence_Sentence", u"50");
        project.SetParameter(u"Confidence_Conf_Word", u"51");
        project.SetParameter(u"Confidence_Canc_Word", u"52");
        AddWord(1, 50, 3, u"did you say [RECWORD]");
        AddWord(1, 51, 3, u"yes");
        AddWord(1, 52, 3, u"no");
        AddWord(1, 10, 1, u"apple");
        AddWord(2, 10, 1, u"pomme");
    }
    void Open()
    {
        OpenProjectAndData();
        state.flags.asrReady = true;
        // The run holds an exclusive transaction on the project database.
        Query query(&database);
        ASSERT_TRUE(query.BeginExclusiveTransaction());
    }
};

TEST_F(VoiceCommandsTest, OneSpokenWordEndToEnd)
{
    AddRecognitionProject();
    project.AddPage(1, u"Voice", true, {{u"PAGEVN", u"X13"}});
    int order = 0;
    auto add = [&](const CString& event, const Row& row) { project.AddAction(1, -2, event, ++order, row.code, row.parameter); };
    add(u"X13", {83, Fields(u"1§apple¤1¤1¤0¤0¤0¤0¤0¤0¤5000¤0")});
    add(u"X13", {84, Fields(u"0¤0¤VAR(3)¤0¤0¤¤1")});
    add(u"X13", Report({u"ERRORCODE"}));
    add(u"X13", Check(u"speak", [this](CMyFormDlg&) {
        QueueAnswer("yes", 9000);
        ASSERT_TRUE(DeliverPhrase("apple", 1200));
        ASSERT_TRUE(WaitIdle());
        ui::PumpMessages();
    }));
    add(u"X13", Report({u"VAR(3)", u"RECCONFIDENCE"}));
    add(u"X13", {kCloseFormCode, u""});
    add(u"V_apple", Report({u"\"V_apple\"", u"VAR(3)"}));
    Open();

    const auto reports = RunCase(1);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0], std::vector<CString>{u"0"});
    EXPECT_EQ(Describe(reports[1]), "[V_apple][apple]");
    EXPECT_EQ(Describe(reports[2]), "[apple][1200]");
    // The library heard the phrase, the engine asked for confirmation with the confirm
    // and cancel words and listened in the background again afterwards.
    const std::vector<std::string> selections = asr.Calls("ISelectWords");
    ASSERT_GE(selections.size(), 3u);
    EXPECT_EQ(selections[0], "ISelectWords([apple/1/0/0/0/0/0/0]|1|4000)");
    EXPECT_EQ(selections[1], "ISelectWords([yes/1/0/0/0/0/0/0],[no/1/0/0/0/0/0/0]|2|5000)");
    EXPECT_EQ(selections[2], "ISelectWords([apple/1/0/0/0/0/0/0]|1|4000)");
    const std::vector<std::string> activations = asr.Calls("IActivateRecognizer");
    ASSERT_EQ(activations.size(), 3u);
    EXPECT_EQ(activations[0], "IActivateRecognizer(0|0|score|second|window|0|1|(null)|1)");
    EXPECT_EQ(activations[1], "IActivateRecognizer(1|10000|(null)|(null)|(null)|0|1|(null)|1)");
    EXPECT_EQ(activations[2], "IActivateRecognizer(0|0|score|second|window|0|1|(null)|1)");
}

TEST_F(VoiceCommandsTest, WordWithoutItsOwnEventRaisesTheGeneralWordEvent)
{
    AddRecognitionProject();
    project.AddPage(1, u"Voice", true, {{u"PAGEVN", u"X13"}});
    int order = 0;
    auto add = [&](const CString& event, const Row& row) { project.AddAction(1, -2, event, ++order, row.code, row.parameter); };
    add(u"X13", {83, Fields(u"1§pear¤1¤1¤0¤0¤0¤0¤0¤0¤5000¤0")});
    add(u"X13", {84, Fields(u"0¤0¤VAR(3)¤0¤0¤¤1")});
    add(u"X13", Check(u"speak", [this](CMyFormDlg&) {
        ASSERT_TRUE(DeliverPhrase("pear", 9000));
        ASSERT_TRUE(WaitIdle());
        ui::PumpMessages();
    }));
    add(u"X13", {kCloseFormCode, u""});
    add(u"V_(2)", Report({u"\"V_(2)\"", u"VAR(3)"}));
    Open();
    EXPECT_EQ(Describe(LastReport(RunCase(1))), "[V_(2)][pear]");
    EXPECT_TRUE(asr.Calls("IStopRecognizer").size() <= 1u);  // no confirmation dialogue
}

TEST_F(VoiceCommandsTest, RecognizerConfigurationFromTheProject)
{
    AddRecognitionProject();
    const std::pair<const char16_t*, const char16_t*> parameters[] = {
        {u"VOICE_ACOUSTIC_MODEL", u"1"}, {u"Voice_Dec_Reco", u"53"},      {u"Voice_Dec_Ret", u","},
        {u"Confirmation_Word", u"54"},   {u"VOICE_ACTIVATION_WORD", u"55"}, {u"VOICE_RECEXTRAEVENT", u"1"},
        {u"VOICE_THREAD_QUAN", u"2"},    {u"VOICE_THREAD_PRIO", u"3"},     {u"VOICE_INIT_BEAM_WIDTH", u"4"},
        {u"VOICE_FIRSTPASS_DISTANCE", u"5"}, {u"MaxNBest_SecondPass", u"6"}, {u"Accuracy", u"7"},
        {u"Trailing_Silence", u"8"}};
    for (const auto& [name, value] : parameters)
        project.SetParameter(name, value);
    AddWord(1, 53, 3, u"point");
    AddWord(1, 54, 3, u"done");
    AddWord(1, 55, 3, u"hey");
    AddWord(1, 11, 1, u"pear");
    AddWord(1, 60, 2, CString(u"A  ") + u'\x02' + u"alpha ");
    AddWord(1, 61, 2, u"B");
    AddCasePage(1, {});
    project.AddAction(1, -2, u"X99", 1, 83,
                      Fields(u"2\x07" u"1§pomme\x07" u"apple§1¦1§count§3§1§1§3§1§0§0¤2¤1¤0¤5¤9¤0¤0¤0¤5000¤1"));
    project.AddAction(1, -2, u"X99", 2, 83, Fields(u"1§apple§1"));
    project.AddAction(1, -2, u"X99", 3, 208, Fields(u"\"which\"¤ 1§pear ¤VAR(1)¤5¤0"));
    Open();
    RunCase(1);

    const CString folder = state.folders.workingFolder.IsEmpty() || state.folders.workingFolder.Right(1) != u"\\"
                               ? state.folders.workingFolder + u"\\"
                               : state.folders.workingFolder;
    const std::string base = (state.folders.applicationFolder + u"\\Shop.ENU").ToUtf8();
    const std::string expected =
        "IInitialize(0|\"" + folder.ToUtf8() + "\"|\"American English Full\"|"
        "[/2/0/0/0/0/0/0],[apple/1/0/0/0/0/0/0],[count/3/1/1/3/1/0/0],[pear/1/0/0/0/0/0/0],[yes/1/0/0/0/0/0/0],"
        "[no/1/0/0/0/0/0/0]|6|\"done\"|\"hey\"|\"\"A\" | \"B\"\"|\"\"alpha\" | \"B\"\"|\"point\"|8|7|6|5|4|3|2|1|"
        "signal|0|\"" + base + ".QCT\"|\"" + base + ".QTC\"|\"apple\"|\"" + base + ".QCU\")";
    ASSERT_EQ(asr.Calls("IInitialize").size(), 1u);
    EXPECT_EQ(asr.Calls("IInitialize")[0], expected);
    voice::VoiceEngine& engine = Engine();
    EXPECT_EQ(engine.confirmationTimeout, 10);
    EXPECT_EQ(engine.confirmationSentence, CString(u"did you say [RECWORD]"));
    EXPECT_EQ(engine.decimalText, CString(u","));
    EXPECT_EQ(engine.recogniserOption, 1);
    EXPECT_EQ(engine.AcousticModel(), CString(u"Full"));
    // The root page's end unloads the library.
    EXPECT_FALSE(state.asrLoaded);
    EXPECT_EQ(asr.Calls("IUninitialize").size(), 1u);
}

TEST_F(VoiceCommandsTest, InvalidLanguageEndsTheRootPage)
{
    AddRecognitionProject();
    project.SetParameter(u"VOICE_LANG_ASR", u"8");
    AddCasePage(1, {Report({u"\"ran\""})});
    Open();
    ui::QueueMessageBoxAnswer(1);
    EXPECT_TRUE(RunCase(1).empty());
    EXPECT_TRUE(asr.Calls("IInitialize").empty());
}

// ---- The recognition language change ------------------------------------------------------

class RecognitionLanguageTest : public VoiceCommandsTest {
protected:
    std::string Sqlite(const std::string& sql)
    {
        project.Close();
        return testing_support::RunTool({"sqlite3", "-batch", project.ProjectFile().string(), sql}, {},
                                        testing_support::ToolErrors::kIntoOutput)
            .output;
    }
};

TEST_F(RecognitionLanguageTest, RenamesWordEventsAndStoresTheLanguage)
{
    AddRecognitionProject();
    AddWord(1, 11, 1, u"o'clock");
    AddWord(2, 11, 1, u"heure");
    AddWord(1, 12, 1, u"lonely");  // no word in language 2: its events stay
    AddCasePage(1, {{95, u"2"}, Report({u"ERRORCODE", u"ERRORMSG"})});
    project.AddAction(1, -2, u"V_APPLE", 1, kReportCode, u"1");
    project.AddAction(1, -2, u"V_o'clock", 1, kReportCode, u"2");
    project.AddAction(1, -2, u"V_lonely", 1, kReportCode, u"3");
    Open();
    const auto reports = RunCase(1);
    EXPECT_EQ(Describe(LastReport(reports)), "[0][]");
    database.Close();
    state.projectDatabase = nullptr;
    EXPECT_EQ(Sqlite("select ACTEVN from MFACT where ACTEVN like 'V_%' order by ACTEVN;"),
              "V_heure\nV_lonely\nV_pomme\n");
    EXPECT_EQ(Sqlite("select TERVAL from MFTER where TERPAR='VOICE_LANG_ASR';"), "2\n");
    // The recognizer was configured again for the new language.
    EXPECT_EQ(asr.Calls("IInitialize").size(), 2u);
}

TEST_F(RecognitionLanguageTest, FailureRollsEverythingBack)
{
    AddRecognitionProject();
    AddCasePage(1, {Check(u"break", [this](CMyFormDlg&) {
                        Query query(state.projectDatabase);
                        ASSERT_TRUE(query.Execute(u"Create Trigger NoRename Before Update On MFACT "
                                                  u"Begin Select Raise(Abort, 'renaming refused'); End"));
                    }),
                    {95, u"2"},
                    Report({u"ERRORCODE", u"ERRORMSG"})});
    project.AddAction(1, -2, u"V_apple", 1, kReportCode, u"1");
    Open();
    const auto reports = RunCase(1);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(Describe(LastReport(reports)).substr(0, 40), "[-103][Error updating word events!\r\nren");
    database.Close();
    state.projectDatabase = nullptr;
    EXPECT_EQ(Sqlite("select ACTEVN from MFACT where ACTEVN like 'V_%';"), "V_apple\n");
    EXPECT_EQ(Sqlite("select TERVAL from MFTER where TERPAR='VOICE_LANG_ASR';"), "1\n");
    EXPECT_FALSE(state.asrLoaded);
}

TEST_F(RecognitionLanguageTest, SameLanguageKeepsTheLibrary)
{
    AddRecognitionProject();
    AddCasePage(1, {{95, u" 01"}, Check(u"loaded", [this](CMyFormDlg&) { EXPECT_TRUE(state.asrLoaded); })});
    Open();
    RunCase(1);
    EXPECT_EQ(asr.Calls("IInitialize").size(), 1u);
}

}  // namespace
}  // namespace voice_test
