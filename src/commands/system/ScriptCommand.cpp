// The script host: one Duktape heap per run, built with a counting allocator that
// refuses to grow past the cap and a fatal handler that jumps back to the evaluation
// instead of ending the program. Nothing is published to the heap (no module loader, no
// I/O): the script's inputs are the values spliced into its text. Duktape is bound when
// the first script host is made; without it no script class is registered.
#include "commands/system/ScriptCommand.h"

#include "platform/Diagnostics.h"
#include "actions/CommandSupport.h"
#include "actions/ReferenceAssignment.h"
#include "foundation/Conversions.h"
#include "pages/CMyFormDlg.h"
#include "platform/LeftThreads.h"
#include "platform/SystemLibrary.h"
#include "platform/TextRules.h"
#include "platform/Threads.h"

#include <duktape.h>

#include <charconv>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

using namespace command_support;

namespace {

// The functions of Duktape's that the host calls (the compile and error tests of its header
// are written out as these calls).
#define QCLIENT_DUKTAPE_FUNCTIONS(F)                                                                                   \
    F(duk_create_heap) F(duk_destroy_heap) F(duk_compile_raw) F(duk_pcall) F(duk_push_string) F(duk_dup)               \
    F(duk_pop) F(duk_get_type) F(duk_get_boolean) F(duk_get_int) F(duk_get_number) F(duk_get_lstring)                  \
    F(duk_get_prop_string) F(duk_get_error_code) F(duk_is_number) F(duk_is_string) F(duk_safe_to_lstring)
QCLIENT_SYSTEM_LIBRARY(DuktapeLibrary, Duktape, "libduktape.so.207", QCLIENT_DUKTAPE_FUNCTIONS)

// The block header that lets the allocator know what it frees.
struct alignas(std::max_align_t) BlockHeader {
    size_t size;
};

}  // namespace

struct ScriptSite::Heap {
    duk_context* context = nullptr;
    size_t used = 0;
    std::jmp_buf fatal;  // where the fatal handler returns to
    bool inEvaluation = false;
    bool broken = false;  // a fatal error left the heap unusable
    std::string fatalMessage;

    static void* Allocate(void* data, duk_size_t size)
    {
        auto* heap = static_cast<Heap*>(data);
        if (size == 0)
            return nullptr;
        if (size > kScriptHeapLimit || heap->used + size > kScriptHeapLimit)
            return nullptr;
        auto* block = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
        if (block == nullptr)
            return nullptr;
        block->size = size;
        heap->used += size;
        return block + 1;
    }
    static void* Reallocate(void* data, void* pointer, duk_size_t size)
    {
        auto* heap = static_cast<Heap*>(data);
        if (pointer == nullptr)
            return Allocate(data, size);
        BlockHeader* block = static_cast<BlockHeader*>(pointer) - 1;
        if (size == 0) {
            heap->used -= block->size;
            std::free(block);
            return nullptr;
        }
        const size_t old = block->size;
        if (size > old && (size > kScriptHeapLimit || heap->used - old + size > kScriptHeapLimit))
            return nullptr;
        auto* grown = static_cast<BlockHeader*>(std::realloc(block, sizeof(BlockHeader) + size));
        if (grown == nullptr)
            return nullptr;
        grown->size = size;
        heap->used = heap->used - old + size;
        return grown + 1;
    }
    static void Free(void* data, void* pointer)
    {
        if (pointer == nullptr)
            return;
        auto* heap = static_cast<Heap*>(data);
        BlockHeader* block = static_cast<BlockHeader*>(pointer) - 1;
        heap->used -= block->size;
        std::free(block);
    }
    static void Fatal(void* data, const char* message)
    {
        auto* heap = static_cast<Heap*>(data);
        heap->fatalMessage = message != nullptr ? message : "";
        if (heap->inEvaluation) {
            heap->broken = true;
            std::longjmp(heap->fatal, 1);
        }
        // Outside an evaluation nothing can resume; this only happens on an internal
        // fault of the engine.
        platform::WriteDiagnostic("script engine: fatal error: " + heap->fatalMessage + "\n");
        platform::FlushDiagnosticsAtEnd();
        std::abort();
    }
};

namespace {

CString FromUtf8(const char* text, size_t length)
{
    return CString::FromUtf8(std::string_view(text != nullptr ? text : "", text != nullptr ? length : 0));
}

CString StringOf(duk_context* context, duk_idx_t index)
{
    duk_size_t length = 0;
    const char* text = Duktape()->duk_get_lstring(context, index, &length);
    return FromUtf8(text, length);
}

// The number as the device's automation conversion writes it: 15 significant digits,
// integers without exponent below 1e21.
CString NumberText(double value)
{
    if (std::isnan(value))
        return u"NaN";
    if (std::isinf(value))
        return value > 0 ? u"Infinity" : u"-Infinity";
    if (value == 0)
        return u"0";
    // Written with a point whatever the host's locale says.
    std::string text = DoubleText(value, 'g', 15);
    if (text.find('e') != std::string::npos && std::fabs(value) < 1e21 && std::fabs(value) >= 1) {
        // A large integer written out: the 15 digits, then zeros.
        double rounded = 0;
        std::from_chars(text.data(), text.data() + text.size(), rounded);
        text = DoubleText(rounded, 'f', 0);
    }
    return CString(text);
}

// The message of an error value: its "message" for Error objects, else its text.
CString ErrorDescription(duk_context* context)
{
    if (Duktape()->duk_get_error_code(context, -1) != 0) {
        Duktape()->duk_get_prop_string(context, -1, "message");
        CString message = Duktape()->duk_is_string(context, -1) ? StringOf(context, -1) : CString();
        Duktape()->duk_pop(context);
        return message;
    }
    return ScriptValueText(context);
}

}  // namespace

CString ScriptValueText(duk_hthread* context)
{
    switch (Duktape()->duk_get_type(context, -1)) {
    case DUK_TYPE_STRING:
        return StringOf(context, -1);
    case DUK_TYPE_NUMBER:
        return NumberText(Duktape()->duk_get_number(context, -1));
    case DUK_TYPE_BOOLEAN:
        return Duktape()->duk_get_boolean(context, -1) ? u"-1" : u"0";
    case DUK_TYPE_NONE:
    case DUK_TYPE_UNDEFINED:
    case DUK_TYPE_NULL:
        return {};
    default: {
        Duktape()->duk_dup(context, -1);
        duk_size_t length = 0;
        const char* text = Duktape()->duk_safe_to_lstring(context, -1, &length);
        CString value = FromUtf8(text, length);
        Duktape()->duk_pop(context);
        return value;
    }
    }
}

ScriptSite::ScriptSite(const CString& progId)
{
    if ((progId.CompareNoCase(u"JScript") != 0 && progId.CompareNoCase(u"JavaScript") != 0) || Duktape() == nullptr) {
        m_lastResult = kScriptNoClass;
        return;
    }
    m_heap = new Heap;
    m_heap->context = Duktape()->duk_create_heap(&Heap::Allocate, &Heap::Reallocate, &Heap::Free, m_heap, &Heap::Fatal);
    if (m_heap->context == nullptr) {
        delete m_heap;
        m_heap = nullptr;
        m_lastResult = kScriptOutOfMemory;
    }
}

ScriptSite::~ScriptSite()
{
    if (m_heap == nullptr)
        return;
    // A heap a fatal error left behind cannot be walked any more; its memory is given up.
    if (!m_heap->broken) {
        Duktape()->duk_destroy_heap(m_heap->context);
        delete m_heap;
    }
}

int ScriptSite::Evaluate(const CString& code, CString& result, CString& error)
{
    result.Empty();
    error.Empty();
    if (m_heap == nullptr || m_heap->broken) {
        m_lastResult = m_heap == nullptr ? m_lastResult : kScriptUnexpected;
        error = CString::Formatted(u"Error executing javascript(%d)!", m_lastResult);
        return 0;
    }
    duk_context* context = m_heap->context;
    const DuktapeLibrary& duk = *Duktape();  // bound when the heap was made
    const std::string source = code.ToUtf8();
    m_heap->inEvaluation = true;
    if (setjmp(m_heap->fatal) != 0) {
        m_heap->inEvaluation = false;
        m_lastResult = kScriptUnexpected;
        error = CString::Formatted(u"Error executing javascript(%d)!", m_lastResult);
        return 0;
    }
    duk.duk_push_string(context, "script");
    if (duk.duk_compile_raw(context, source.data(), source.size(),
                            1 | DUK_COMPILE_EVAL | DUK_COMPILE_SAFE | DUK_COMPILE_NOSOURCE) != 0) {
        m_lastResult = static_cast<int32_t>(0x80020101);  // a syntax error
        int line = 0;
        if (duk.duk_get_error_code(context, -1) != 0) {
            duk.duk_get_prop_string(context, -1, "lineNumber");
            line = duk.duk_is_number(context, -1) ? static_cast<int>(duk.duk_get_int(context, -1)) : 0;
            duk.duk_pop(context);
        }
        const CString description = ErrorDescription(context);
        // The engine reports the line alone; the character position is written as 0.
        error = CString::Formatted(u"Line: %d Char: 0\r\n", line) +
                (description.IsEmpty() ? CString(u"Undetermined error!") : description);
        duk.duk_pop(context);
        m_heap->inEvaluation = false;
        return 0;
    }
    if (duk.duk_pcall(context, 0) != 0) {
        m_lastResult = static_cast<int32_t>(0x80020009);  // an exception
        error = ErrorDescription(context);
        duk.duk_pop(context);
        m_heap->inEvaluation = false;
        return 0;
    }
    result = ScriptValueText(context);
    duk.duk_pop(context);
    m_heap->inEvaluation = false;
    m_lastResult = kScriptOk;
    return 1;
}

// differs: script-values-as-literals
CString ScriptStringLiteralBody(const CString& value)
{
    CString escaped;
    for (int index = 0; index < value.GetLength(); ++index) {
        const char16_t character = value[index];
        switch (character) {
        case u'\\': escaped += u"\\\\"; break;
        case u'"': escaped += u"\\\""; break;
        case u'\n': escaped += u"\\n"; break;
        case u'\r': escaped += u"\\r"; break;
        case u'\u2028': escaped += u"\\u2028"; break;
        case u'\u2029': escaped += u"\\u2029"; break;
        default: escaped += character; break;
        }
    }
    return escaped;
}

namespace {

// differs: script-values-as-literals
// Replaces each stretch between `marker` and the next one, left to right, in one walk of
// the text. What a replacement brings is never searched again: a value that holds the
// marker stays a value and is not taken for an expression. A marker without a partner
// stays where it is.
template <typename Replace>
CString SpliceStretches(const CString& text, char16_t marker, Replace replace)
{
    CString spliced;
    int from = 0;
    for (;;) {
        const int first = text.Find(marker, from);
        if (first < 0)
            break;
        const int second = text.Find(marker, first + 1);
        if (second < 0)
            break;
        spliced += text.Mid(from, first - from);
        spliced += replace(text.Mid(first + 1, second - first - 1));
        from = second + 1;
    }
    spliced += text.Mid(from);
    return spliced;
}

}  // namespace

CString SpliceScriptText(ActionPage& page, CString script, ExecutionContext* context)
{
    script = SpliceStretches(script, u'\x06', [&](const CString& expression) {
        return EvaluateNumericField(page, expression, context);
    });
    return SpliceStretches(script, u'\x05', [&](const CString& expression) {
        return u"\"" + ScriptStringLiteralBody(EvaluateTextField(page, expression, context)) + u"\"";
    });
}

int32_t CmdRunScript(CMyFormDlg* page, CommandArgs args)
{
    return page != nullptr ? RunScriptCommand(*page, args) : 0;
}

namespace {

// One evaluation and what it gives, shared by the thread that runs it and the thread
// that waits for it: the last of the two to let go frees it.
struct ScriptEvaluation {
    CString script;
    CString result;
    CString error;
    bool evaluated = false;
    platform::Event done{true, false};
    // A thread left with a script that does not end runs in idle time from then on.
    platform::LeftThread thread;
};

// Evaluates the script on a thread of its own, the calling thread waiting for it through
// the wait that the run's end and the calling thread's owner end. The engine has no hook
// to stop a script that never ends (`for(;;){}`): such a script is left to its thread,
// which owns its heap and the evaluation from then on, and ends with the process; it runs
// in the host's idle time from then on, so that it costs no other work a processor. False
// when the wait was ended so.
bool EvaluateOnItsThread(const std::shared_ptr<ScriptEvaluation>& evaluation)
{
    platform::Thread worker;
    const bool started = worker.Start([evaluation](std::stop_token) {
        evaluation->thread.Started();
        ScriptSite site(u"JScript");
        evaluation->evaluated =
            site.LastResult() == kScriptOk && site.Evaluate(evaluation->script, evaluation->result, evaluation->error) == 1;
        evaluation->done.Set();
    });
    if (!started) {
        // No thread to be had: the script runs here, as it did before.
        ScriptSite site(u"JScript");
        evaluation->evaluated =
            site.LastResult() == kScriptOk && site.Evaluate(evaluation->script, evaluation->result, evaluation->error) == 1;
        return true;
    }
    uint32_t waited = platform::kWaitStopped;
    try {
        waited = platform::WaitForSingleObjectUnlessStopped(evaluation->done, platform::kInfinite);
    } catch (const platform::RunEnding&) {
        // The run's end unwinds the command: the thread is left first (its owner would
        // wait for it).
        worker.Detach();
        evaluation->thread.Leave();
        throw;
    }
    if (waited == platform::kWaitStopped) {
        worker.Detach();
        evaluation->thread.Leave();
        return false;
    }
    worker.Join();
    return true;
}

}  // namespace

int32_t RunScriptCommand(ActionPage& page, const CommandArgs& args)
{
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    auto evaluation = std::make_shared<ScriptEvaluation>();
    evaluation->script = SpliceScriptText(page, FieldAt(fields, 3), args.context);
    // A script the run's end (or the end of the set that runs it) left behind fails
    // nothing: the list ends there.
    if (!EvaluateOnItsThread(evaluation))
        return 0;
    if (evaluation->evaluated) {
        AssignToReference(page, FieldAt(fields, 2), evaluation->result, false, true, args.context);
        Succeed(args);
        return 1;
    }
    Fail(args, -1, evaluation->error, u"1.2030");
    return 0;
}
