// The cut form of an arithmetic chain: the chain of a stored expression cut once at the
// separator of its depth, each operand sorted by the operand evaluator's own tests into
// a constant, a variable or control reference with its number already read, or an
// operand left to the evaluator. The numeric and text evaluators run it in place of
// cutting the text again; forms are kept per thread by their text (ParsedTextCache).
#pragma once

#include "expressions/ExpressionEnvironment.h"
#include "expressions/ParsedTextCache.h"

#include <cstdint>
#include <memory>
#include <vector>

struct CompiledOperand {
    enum class Kind : std::uint8_t {
        Constant,        // a quoted text, a number or a missing operand: `text` is the value
        RunVariable,     // TVAR(index)
        Control,         // CTRL(index)
        GlobalVariable,  // VAR(index)
        LocalVariable,   // LVAR(index)
        Other,           // anything else: `text` goes to the operand evaluator
    };
    Kind kind = Kind::Constant;
    int index = 0;
    CString text;
};

enum class ChainOperator : std::uint8_t { Add, Subtract, Multiply, Divide, Remainder, Unknown };

// A chain of operands and operators; operands.size() == operators.size() + 1.
struct CompiledChain {
    char16_t marker = 0;
    int depth = 0;
    std::vector<CompiledOperand> operands;
    std::vector<ChainOperator> operators;
    std::vector<CString> operatorTexts;  // as written, for the messages
};

// A chain found, kept alive for as long as it is held (on the thread that found it).
using HeldChain = ParsedTextCache<CompiledChain>::Held;

// The chain of an expression, cut at the arithmetic separator of the marker and depth
// (line-break markers removed first); a text without the marker U+0011 is one operand.
HeldChain FindCompiledChain(const CString& expression, char16_t marker, int depth);

// The same chain cut afresh, for a caller that keeps it with its own parsed form.
CompiledChain CompileChain(const CString& expression, char16_t marker, int depth);

// One operand as EvaluateOperand gives it at the chain's depth.
CString EvaluateCompiledOperand(ExpressionEnvironment& page, const CompiledOperand& operand, ExecutionContext* context,
                                int depth, int type, const ExpressionOptions& options);
