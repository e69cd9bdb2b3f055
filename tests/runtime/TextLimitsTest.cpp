// Where a refused value goes: inside an action's command it unwinds to the executor, and
// outside commands to the work that owns it (RunRefusable); a window's handler (sent a
// message by the command or the work, or dispatched by a modal loop the command runs)
// evaluates apart from it, with the empty value and no note left for it.
#include "WindowDisplay.h"

#include "expressions/EvaluationGuard.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Window.h"
#include "runtime/TextLimits.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

constexpr ui::UINT kEvaluate = ui::WM_APP + 1;
constexpr ui::UINT kStatement = ui::WM_APP + 2;

CString RefusedEvaluation()
{
    return GuardedEvaluation([]() -> CString { RefuseTextTooLong(); }, CString(u"empty"));
}

CString RefusedStatement()
{
    return GuardedStatement([]() -> CString { RefuseTextTooLong(); }, CString(u"empty"));
}

// What a handler or timer callback that builds a statement got to: its displayed value,
// and whether it went on after the statement.
struct StatementProbe {
    int calls = 0;
    CString shown;
    bool ranOn = false;
    void Run()
    {
        ++calls;
        shown = RefusedEvaluation();
        const CString statement = RefusedStatement();
        ranOn = true;
    }
};
StatementProbe g_timerProbe;

void StatementTimer(ui::HWND hwnd, ui::UINT, ui::UINT_PTR id, ui::DWORD)
{
    ui::KillTimer(hwnd, id);
    g_timerProbe.Run();
}

// Evaluates a refused value when it gets kEvaluate, and says what it saw.
class EvaluatingWindow : public ui::Window {
public:
    int handled = 0;
    bool insideCommand = true;
    bool threw = false;
    CString value;
    StatementProbe statement;

protected:
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override
    {
        if (message == kStatement) {
            statement.Run();
            return 1;
        }
        if (message != kEvaluate)
            return Window::WindowProc(message, wParam, lParam);
        ++handled;
        insideCommand = InsideCommand();
        try {
            value = RefusedEvaluation();
        } catch (const ValueRefused&) {
            threw = true;
        }
        return 1;
    }
};

class RefusalFramesTest : public runtime_test::WindowLayerTest {};

TEST_F(RefusalFramesTest, AWindowsHandlerEvaluatesApartFromTheCommandBelowIt)
{
    EvaluatingWindow window;
    ASSERT_TRUE(window.Create(u"Probe", u"probe", ui::WS_POPUP, ui::RECT{0, 0, 10, 10}, ui::HWND(), 0));
    TakeValueRefusal();
    {
        const CommandFrame command;
        // Sent by the command, and posted and dispatched by a modal loop inside it.
        window.SendMessage(kEvaluate, 0, 0);
        ASSERT_TRUE(ui::PostMessage(window.GetSafeHwnd(), kEvaluate, 0, 0));
        ui::RunModalLoop(window.GetSafeHwnd(), [&window] { return window.handled == 2; });
        EXPECT_EQ(window.handled, 2);
        EXPECT_FALSE(window.insideCommand);
        EXPECT_FALSE(window.threw);
        EXPECT_EQ(window.value, u"empty");
        EXPECT_TRUE(InsideCommand());
        EXPECT_FALSE(TakeValueRefusal()) << "the handler's refusal is not the command's";

        // The command's own evaluation unwinds, and a note made before a handler runs
        // is there after it.
        EXPECT_THROW(RefusedEvaluation(), ValueRefused);
        window.SendMessage(kEvaluate, 0, 0);
        EXPECT_TRUE(TakeValueRefusal());
    }
    // Outside commands: the empty value, and no note.
    EXPECT_FALSE(InsideCommand());
    EXPECT_EQ(RefusedEvaluation(), u"empty");
    EXPECT_FALSE(TakeValueRefusal());
    window.DestroyWindow();
}

TEST_F(RefusalFramesTest, WorkOutsideCommandsOwnsTheRefusalsOfWhatItEvaluates)
{
    EvaluatingWindow window;
    ASSERT_TRUE(window.Create(u"Probe", u"probe", ui::WS_POPUP, ui::RECT{0, 0, 10, 10}, ui::HWND(), 0));
    TakeValueRefusal();
    const auto refusedResult = [](const ValueRefusal& refusal) { return CString(refusal.location); };

    // The refusal unwinds from the outermost evaluation to the work, past the code after
    // it; the note made before the work is there after it, and the work's own is not.
    NoteValueRefused(kExpressionTooDeep);
    bool ranOn = false;
    const CString result = RunRefusable(
        [&] {
            const CString value = RefusedEvaluation();
            ranOn = true;
            return value;
        },
        refusedResult);
    EXPECT_FALSE(ranOn);
    EXPECT_EQ(result, CString(kTextTooLongLocation));
    const std::optional<ValueRefusal> before = TakeValueRefusal();
    ASSERT_TRUE(before.has_value());
    EXPECT_EQ(before->code, kExpressionTooDeepError);
    EXPECT_FALSE(TakeValueRefusal());

    // A refusal only noted (a stored text) stops the work where it looks; a window's
    // handler inside the work evaluates apart, and the work goes on after it.
    EXPECT_EQ(RunRefusable(
                  [&] {
                      window.SendMessage(kEvaluate, 0, 0);
                      EXPECT_FALSE(window.threw);
                      EXPECT_EQ(window.value, u"empty");
                      ThrowIfValueRefused();
                      NoteTextTooLong();
                      ThrowIfValueRefused();
                      return CString(u"ran on");
                  },
                  refusedResult),
              CString(kTextTooLongLocation));
    EXPECT_FALSE(TakeValueRefusal());
    EXPECT_EQ(RefusedEvaluation(), u"empty") << "after the work, outside commands as before";

    // Inside a command the refusal goes on to the executor.
    {
        const CommandFrame command;
        EXPECT_THROW(RunRefusable([] { return RefusedEvaluation(); }, refusedResult), ValueRefused);
        EXPECT_TRUE(TakeValueRefusal());
    }
    window.DestroyWindow();
}

// Regression: a statement text (SQL) refused in a window's handler or a timer's callback
// that no fill or run owned used to come back empty, and the statement ran without it.
// Now it ends the handler there: the window layer answers 0 and the event loop never sees
// the exception. A value only shown still gives its empty value.
TEST_F(RefusalFramesTest, ARefusedStatementEndsTheHandlerThatNoWorkOwns)
{
    EvaluatingWindow window;
    ASSERT_TRUE(window.Create(u"Probe", u"probe", ui::WS_POPUP, ui::RECT{0, 0, 10, 10}, ui::HWND(), 0));
    TakeValueRefusal();
    for (const bool underCommand : {false, true}) {
        SCOPED_TRACE(underCommand ? "sent by a command" : "sent outside commands");
        std::optional<CommandFrame> command;
        if (underCommand)
            command.emplace();
        window.statement = {};
        EXPECT_EQ(window.SendMessage(kStatement, 0, 0), 0);
        EXPECT_EQ(window.statement.calls, 1);
        EXPECT_EQ(window.statement.shown, u"empty");
        EXPECT_FALSE(window.statement.ranOn);
        EXPECT_EQ(InsideCommand(), underCommand);
        EXPECT_FALSE(TakeValueRefusal()) << "the handler's refusal is not the code's below it";
    }

    g_timerProbe = {};
    ASSERT_NE(ui::SetTimer(window.GetSafeHwnd(), 7, 0, &StatementTimer), 0u);
    ui::RunModalLoop(window.GetSafeHwnd(), [] { return g_timerProbe.calls > 0; });
    EXPECT_EQ(g_timerProbe.calls, 1);
    EXPECT_EQ(g_timerProbe.shown, u"empty");
    EXPECT_FALSE(g_timerProbe.ranOn);
    EXPECT_FALSE(TakeValueRefusal());
    window.DestroyWindow();
}

}  // namespace
