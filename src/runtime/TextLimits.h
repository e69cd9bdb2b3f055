// The one cap on the texts the language builds or reads, and how a refusal reaches the
// work that caused it: the place that refuses a value notes it for its thread and
// throws ValueRefused. While an action's command runs, the refusal unwinds from the
// evaluation itself to the executor, which records it; outside commands, work that owns
// what it evaluates (a control's fill) runs under RunRefusable and the refusal unwinds to
// it the same way: no caller sees a cut value. Elsewhere (a window drawing a caption)
// the outermost evaluation on the thread ends with its empty value and leaves no note.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>

// The longest text (UTF-16 units): texts that would grow past it are refused, values
// longer than it are not read (the databases refuse them as "string or blob too big"),
// so that one text never exhausts memory.
constexpr int kMaxTextLength = 16 * 1024 * 1024;

// The longest value the databases store, in bytes: a text within the cap takes at most
// three bytes a unit in UTF-8 (two in UTF-16), and a row of several such values has room
// beside it. Well under SQLite's own greatest length.
constexpr int kMaxValueBytes = 4 * kMaxTextLength + 1024 * 1024;

// What a run records for an action whose text was refused, or whose command ran out of
// memory; the list goes on with the next action.
constexpr int32_t kTextTooLongError = -9996;
inline constexpr const char16_t* kTextTooLongMessage = u"Text too long! A text holds at most 16777216 characters.";
inline constexpr const char16_t* kTextTooLongLocation = u"1.9996";
constexpr int32_t kOutOfMemoryError = -9995;
inline constexpr const char16_t* kOutOfMemoryMessage = u"Can not allocate memory";
inline constexpr const char16_t* kOutOfMemoryLocation = u"1.9995";

// What a run records for an action whose expression nests deeper than the evaluators go
// (the nesting refusal's code, with a location of its own).
constexpr int32_t kExpressionTooDeepError = -9998;
inline constexpr const char16_t* kExpressionTooDeepMessage =
    u"Expression nested too deeply! An expression holds at most 200 levels.";
inline constexpr const char16_t* kExpressionTooDeepLocation = u"1.9993";

// Whether a text of `length` units stays within the cap.
constexpr bool FitsTextCap(int64_t length)
{
    return length <= kMaxTextLength;
}

// Why a value was refused: the error record of the action that asked for it.
struct ValueRefusal {
    int32_t code = kTextTooLongError;
    const char16_t* message = kTextTooLongMessage;
    const char16_t* location = kTextTooLongLocation;
};
inline constexpr ValueRefusal kTextTooLong{};
inline constexpr ValueRefusal kExpressionTooDeep{kExpressionTooDeepError, kExpressionTooDeepMessage,
                                                 kExpressionTooDeepLocation};

// Thrown where a value is refused; the note for the thread is made first.
class ValueRefused : public std::exception {
public:
    explicit ValueRefused(const ValueRefusal& refusal) : m_refusal(refusal) {}
    const ValueRefusal& Refusal() const { return m_refusal; }
    const char* what() const noexcept override;

private:
    ValueRefusal m_refusal;
};

// Notes a refused value for the action running on this thread (the first note of an
// action stands).
void NoteValueRefused(const ValueRefusal& refusal);
inline void NoteTextTooLong()
{
    NoteValueRefused(kTextTooLong);
}
// Notes the refusal and throws ValueRefused.
[[noreturn]] void RefuseValue(const ValueRefusal& refusal);
[[noreturn]] inline void RefuseTextTooLong()
{
    RefuseValue(kTextTooLong);
}
// Whether a value was refused since the last take; clears the note.
std::optional<ValueRefusal> TakeValueRefusal();
inline bool TakeTextTooLong()
{
    return TakeValueRefusal().has_value();
}

// The evaluations running inside each other on this thread: a refusal unwinds them all
// while a command runs; elsewhere the outermost one turns it into its empty value. A
// command and a window's handler start a count of their own.
class EvaluationLevel {
public:
    EvaluationLevel();
    ~EvaluationLevel();
    EvaluationLevel(const EvaluationLevel&) = delete;
    EvaluationLevel& operator=(const EvaluationLevel&) = delete;
    bool Outermost() const { return m_level == 1; }
    // Whether a refusal met here goes on unwinding: inside the evaluations around this
    // one, inside an action's command or inside work run by RunRefusable.
    bool RefusalUnwinds() const;
    // The same for a text that becomes a statement (SQL): inside a window's handler too,
    // whose hooks end the handler it reaches, so no statement runs with the empty value.
    bool StatementRefusalUnwinds() const;
    // Outside commands, after the outermost evaluation gave its empty value: the note its
    // refusal made is dropped, since no action takes it (a note made before stays).
    void ForgetRefusal();

private:
    int m_level;
    bool m_notedBefore;
};

// While an action's command runs on this thread: a value its command asks for that is
// refused unwinds by ValueRefused to the executor, and evaluations start a new count.
class CommandFrame {
public:
    CommandFrame();
    ~CommandFrame();
    CommandFrame(const CommandFrame&) = delete;
    CommandFrame& operator=(const CommandFrame&) = delete;

private:
    int m_outerLevel;
    bool m_outerFrame;
};

// While a window handles a message (the window layer's hooks put one around every
// handler) or the page is refreshed after a list: what is evaluated there is the
// window's, not the command's that may run lower on the stack (one that opened a modal
// page or showed a box): a refused value gives its empty value (a refused statement text
// in a handler ends the handler instead), and neither the note nor the count of the
// code below is touched.
class OutsideCommandFrame {
public:
    OutsideCommandFrame();
    ~OutsideCommandFrame();
    OutsideCommandFrame(const OutsideCommandFrame&) = delete;
    OutsideCommandFrame& operator=(const OutsideCommandFrame&) = delete;

private:
    int m_outerLevel;
    bool m_outerFrame;
    bool m_outerBoundary;
    bool m_outerHandler;
    std::optional<ValueRefusal> m_outerNote;
};

// Whether an action's command runs on this thread (and no window's handler above it).
bool InsideCommand();

// While work outside an action's command owns what it evaluates: a value refused there
// unwinds by ValueRefused to the work, and the note and count of the code below are
// kept apart, as a window's handler keeps them. Used by RunRefusable.
class RefusalBoundary {
public:
    RefusalBoundary();
    RefusalBoundary(const RefusalBoundary&) = delete;
    RefusalBoundary& operator=(const RefusalBoundary&) = delete;

private:
    OutsideCommandFrame m_apart;  // keeps, and gives back, the state of the code below
};

// Runs `work`, which owns the values it evaluates (a fill that builds and runs its
// statement): a value refused while it runs ends it, and `refused(refusal)` gives its
// result instead, so no statement of the work runs with a cut value. Inside an action's
// command the refusal goes on to the executor, as every refusal of a command does.
template <class Work, class Refused>
auto RunRefusable(Work&& work, Refused&& refused) -> decltype(work())
{
    if (InsideCommand())
        return work();
    const RefusalBoundary boundary;
    try {
        return work();
    } catch (const ValueRefused& refusal) {
        return refused(refusal.Refusal());
    }
}

// For code that notes a refusal without throwing it: inside an action's command (or work
// run by RunRefusable), a value refused since it began throws ValueRefused, so the
// command stops there; elsewhere nothing happens. The evaluators throw by themselves.
void ThrowIfValueRefused();
