// Cutting arithmetic chains once and reading their operands by the sort found then.
#include "expressions/CompiledChain.h"

#include "expressions/Operand.h"
#include "expressions/ParsedTextCache.h"
#include "expressions/StoredExpression.h"

#include <string_view>

namespace {

bool HeadStarts(const CString& head, std::u16string_view name)
{
    // The match is anchored at the first character, so a head that begins with TVAR( or LVAR( does
    // not pass for VAR(.
    return head.View().starts_with(name);
}

// The sort of an operand, by the tests of EvaluateOperand in their order; whatever
// those tests would hand on to system variables, functions or dynamic names is Other.
CompiledOperand CompileOperand(const CString& operand, int depth)
{
    using Kind = CompiledOperand::Kind;
    // Starts as a Constant with empty text; the quoted and number branches below fill in only the
    // text and rely on that default kind.
    CompiledOperand compiled;
    if (depth > kMaxExpressionDepth) {
        // Left to the operand evaluator, which refuses it.
        compiled.kind = CompiledOperand::Kind::Other;
        compiled.text = operand;
        return compiled;
    }
    const CString head = OperandHead(operand);
    if (HeadStarts(head, u"\"")) {
        // The text is taken from the operand, not from its head, and loses one character at each
        // end: "AB" with its quotes has length 4, so Mid(1, 2) gives AB. A lone quote has no
        // inside and gives empty text.
        compiled.text = operand.GetLength() < 2 ? CString() : operand.Mid(1, operand.GetLength() - 2);
        return compiled;
    }
    // Tested after the quote, so a quoted 12 has already been returned as a text with its quotes
    // removed.
    if (IsNumberText(operand)) {
        compiled.text = operand;
        return compiled;
    }
    struct Reference {
        const char16_t* name;
        Kind kind;
    };
    // DYN_CTRL( and DYN_VAR( are tested between these in the evaluator; neither head
    // starts with one of these names, so the order among these four is kept.
    static constexpr Reference kReferences[] = {{u"TVAR(", Kind::RunVariable},
                                                {u"CTRL(", Kind::Control},
                                                {u"VAR(", Kind::GlobalVariable},
                                                {u"LVAR(", Kind::LocalVariable}};
    for (const Reference& reference : kReferences) {
        if (HeadStarts(head, reference.name)) {
            compiled.kind = reference.kind;
            // Only the number is read here. The value is fetched at evaluation, so a kept chain
            // sees later changes of the variable or control.
            compiled.index = ReferenceIndex(operand, reference.name);
            return compiled;
        }
    }
    compiled.kind = Kind::Other;
    compiled.text = operand;
    return compiled;
}

ChainOperator OperatorOf(const CString& text)
{
    if (text == u"+")
        return ChainOperator::Add;
    if (text == u"-")
        return ChainOperator::Subtract;
    if (text == u"*")
        return ChainOperator::Multiply;
    if (text == u"/")
        return ChainOperator::Divide;
    if (text == u"%")
        return ChainOperator::Remainder;
    // An unknown operator does not stop the cutting; its spelling is kept in operatorTexts for the
    // evaluator's message.
    return ChainOperator::Unknown;
}

}  // namespace

CompiledChain CompileChain(const CString& expression, char16_t marker, int depth)
{
    CompiledChain chain;
    chain.marker = marker;
    chain.depth = depth;
    // Without the marker no separator can occur, so the whole text becomes the single operand and
    // both operator lists stay empty.
    if (!HoldsMarker(expression)) {
        chain.operands.push_back(CompileOperand(expression, depth));
        return chain;
    }
    const std::vector<CString> parts =
        SplitChain(RemoveLineBreakMarkers(expression), BuildSeparator(marker, kChainArithmetic, depth));
    chain.operands.push_back(CompileOperand(parts[0], depth));
    // Operands stand at even positions and operators at odd ones: the parts A, +, B, *, C give the
    // operands A, B, C and the operators Add, Multiply. Each turn adds one of both, which keeps
    // operands one longer than operators.
    for (size_t index = 1; index < parts.size(); index += 2) {
        chain.operators.push_back(OperatorOf(parts[index]));
        chain.operatorTexts.push_back(parts[index]);
        // When the chain ends in an operator, index + 1 lies past the last part, so the operand is
        // fetched through ChainPart and not by subscript.
        chain.operands.push_back(CompileOperand(ChainPart(parts, index + 1), depth));
    }
    return chain;
}

HeldChain FindCompiledChain(const CString& expression, char16_t marker, int depth)
{
    // One store per thread, so no locking is needed here. The text alone does not identify a form,
    // because the separator depends on marker and depth; the second lambda accepts a kept chain
    // only when both agree.
    thread_local ParsedTextCache<CompiledChain> chains;
    return chains.Find(
        expression, [&](const CString& text) { return CompileChain(text, marker, depth); },
        [&](const CompiledChain& chain) { return chain.marker == marker && chain.depth == depth; });
}

CString EvaluateCompiledOperand(ExpressionEnvironment& page, const CompiledOperand& operand, ExecutionContext* context,
                                int depth, int type, const ExpressionOptions& options)
{
    using Kind = CompiledOperand::Kind;
    switch (operand.kind) {
    case Kind::Constant: return operand.text;
    case Kind::RunVariable: return ReadVariable(page.GetRunVariables(context), operand.index);
    case Kind::Control: {
        CString value;
        page.GetControlValue(operand.index, value);
        return value;
    }
    case Kind::GlobalVariable: return ReadVariable(page.GetGlobalVariables(context), operand.index);
    case Kind::LocalVariable: return ReadVariable(page.GetLocalVariables(), operand.index);
    case Kind::Other: break;
    }
    // Everything not sorted beforehand goes through the full evaluator with its original text,
    // including operands that were too deep when the chain was cut.
    return EvaluateOperand(page, operand.text, context, depth, type, options);
}
