// The script command (57): project values spliced into a JavaScript text, the text
// evaluated by a fresh engine that sees nothing of the runtime, and the value stored as
// text into a variable or control. `ScriptSite` is the engine of one run: a Duktape heap
// with a memory cap whose outcomes are a value, a syntax error with its position, a
// run-time exception, or another failure with its code.
#pragma once

#include "foundation/CommandArgs.h"
#include "platform/CString.h"

#include <cstddef>
#include <cstdint>

class CMyFormDlg;
class ActionPage;
class ExecutionContext;
struct duk_hthread;

// The result codes the site reports, as the device's script engines give them.
constexpr int32_t kScriptOk = 0;
constexpr int32_t kScriptNoClass = static_cast<int32_t>(0x800401F3);   // an unknown language
constexpr int32_t kScriptOutOfMemory = static_cast<int32_t>(0x8007000E);
constexpr int32_t kScriptUnexpected = static_cast<int32_t>(0x8000FFFF);  // the engine stopped

// The most a script's heap may take.
constexpr size_t kScriptHeapLimit = 64u * 1024 * 1024;

class ScriptSite {
public:
    // "JScript" (or "JavaScript") builds the engine; any other language leaves the site
    // unusable with kScriptNoClass.
    explicit ScriptSite(const CString& progId);
    ~ScriptSite();
    ScriptSite(const ScriptSite&) = delete;
    ScriptSite& operator=(const ScriptSite&) = delete;

    // The code run as the body of an eval: its value is the last expression's. 1 with the
    // value as text, or 0 with the error text.
    int Evaluate(const CString& code, CString& result, CString& error);
    int32_t LastResult() const { return m_lastResult; }

private:
    struct Heap;
    Heap* m_heap = nullptr;
    int32_t m_lastResult = kScriptOk;
};

// A script value as text: strings as they are, numbers with at most 15 significant
// digits, true "-1" and false "0", undefined and null empty, objects by their toString.
// Reads the value at the top of the stack and leaves it there.
CString ScriptValueText(duk_hthread* context);

// The script text with its marked stretches replaced: U+0006 ... U+0006 by the number of
// the numeric expression, then U+0005 ... U+0005 by the text value as a string literal
// (quote, backslash and line ends escaped). A marker without a partner stays.
CString SpliceScriptText(ActionPage& page, CString script, ExecutionContext* context);
// The inside of a double-quoted string literal holding `value`.
CString ScriptStringLiteralBody(const CString& value);

int32_t CmdRunScript(CMyFormDlg* page, CommandArgs args);  // 57
// The command on any page of actions: 1 when the script was evaluated and stored.
int32_t RunScriptCommand(ActionPage& page, const CommandArgs& args);
