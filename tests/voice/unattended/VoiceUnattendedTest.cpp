// Headless, nobody to answer: the dialogs of the voice and synchronisation subsystems that
// wait for a person take the answer they announce on standard error and close, so the
// page's actions go on. Through the commands that open them (Analyse Voice Signal, 316:
// its Exit button; voice training, 256: its Cancel button) and, for every such dialog
// class, opened on its own. The fault: 316 and 256 waited for ever.
#include "../VoiceSims.h"

#include "platform/Diagnostics.h"
#include "platform/ui/Display.h"
#include "sync/control/SyncProfileDialog.h"
#include "voice/AnalyseVoiceSignalDialog.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace voice_test {
namespace {

bool HoldsInOrder(const std::string& text, const std::vector<std::string>& parts)
{
    size_t at = 0;
    for (const std::string& part : parts) {
        at = text.find(part, at);
        if (at == std::string::npos)
            return false;
        at += part.size();
    }
    return true;
}

class VoiceUnattendedTest : public VoicePageTest {
protected:
    void SetUp() override
    {
        VoicePageTest::SetUp();
        project.SetParameter(u"Voice_ASR", u"1");
        project.SetParameter(u"VOICE_LANG_ASR", u"1");
        AddWord(1, 10, 1, u"one");
        // A new speaker: no profile, no profile folder.
        asr.Get<void (*)(const char*)>("Sim_SetDeviceRoot")(project.DeviceRoot().string().c_str());
    }
};

TEST_F(VoiceUnattendedTest, VoiceCommandsTakeTheAnswerTheyAnnounceAndTheActionsGoOn)
{
    ASSERT_TRUE(ui::IsUnattended());
    struct Case {
        const char* name;
        int code;
        const char16_t* parameters;
        std::vector<std::string> told;
        std::string record;  // ERRORCODE, ERRORMSG, IERRORCODE after the row
    };
    const std::vector<Case> cases = {
        {"Analyse Voice Signal (316)", 316, u"\"Signal\"¤\"Heard\"¤\"Threshold\"¤\"Sensitivity\"¤\"Apply\"¤\"Close\"",
         {"dialog \"Signal\"\n  nobody to answer: Close (default)\n"}, "[0][][]"},
        {"Analyse Voice Signal without captions", 316, u"", {"dialog \"", "  nobody to answer: Exit (default)\n"},
         "[0][][]"},
        {"voice training (256)", 256,
         u"VPRF(Anna)¤0¤0¤0¤\"say [TRAIN WORD]\"¤\"done\"¤\"Training\"¤\"Save\"¤\"Give up\"¤\"Train\"¤\"Stop\"¤"
         u"\"Accept\"¤\"Reject\"¤\"Remove\"",
         {"dialog \"Training\"\n  nobody to answer: Give up (default)\n"},
         "[-8][Operation cancelled by the user!][2.21]"},
    };
    int pageId = 0;
    for (const Case& c : cases)
        AddCasePage(++pageId, {{c.code, Fields(c.parameters)}, Report({u"ERRORCODE", u"ERRORMSG", u"IERRORCODE"})});
    OpenProjectAndData();
    state.flags.asrReady = true;
    UseProjectFolder();
    pageId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        const auto reports = RunCase(++pageId);
        // The lines go out through the program's writer of standard error: all of them first.
        platform::FlushDiagnostics(std::chrono::seconds(10), std::chrono::seconds(10));
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Describe(LastReport(reports)), c.record);
        EXPECT_TRUE(HoldsInOrder(told, c.told)) << told;
    }
}

// Every dialog class of these subsystems that waits for a person, opened on its own:
// each ends by itself with the answer it announces. (The training dialog needs its
// profile and words, which command 256 above gives it; the synchronisation's progress
// windows end by themselves with their runs.)
TEST_F(VoiceUnattendedTest, EveryDialogClassThatWaitsForAPersonEndsWithItsAnnouncedAnswer)
{
    ASSERT_TRUE(ui::IsUnattended());
    struct Case {
        const char* name;
        std::function<intptr_t()> open;
        std::vector<std::string> told;
    };
    const std::vector<Case> cases = {
        {"voice::AnalyseVoiceSignalDialog",
         [this] {
             voice::AnalyseVoiceSignalDialog dialog(state);
             return dialog.DoModal();
         },
         {"dialog \"", "  nobody to answer: Exit (default)\n"}},
        // Without the synchronisation's tables its start reports the failed read in a
        // message box, which takes its answer, and the dialog ends.
        {"SyncProfileDialog",
         [] {
             SyncProfileDialog dialog;
             return dialog.DoModal();
         },
         {"message box \"", "  Error reading table MFSYN\n", "  answer: OK (default)\n"}},
    };
    OpenProjectAndData();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        const intptr_t result = c.open();
        // The lines go out through the program's writer of standard error: all of them first.
        platform::FlushDiagnostics(std::chrono::seconds(10), std::chrono::seconds(10));
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_NE(result, -1) << "the dialog ran and ended";
        EXPECT_TRUE(HoldsInOrder(told, c.told)) << told;
    }
}

}  // namespace
}  // namespace voice_test
