// Variable tables with their lock, the global tables of the main and linked projects,
// the store operation and the statement of the multi-language readers.
#include "runtime/Variables.h"

#include "foundation/Tokenizer.h"
#include "runtime/Query.h"
#include "runtime/StoredText.h"

#include <atomic>

// Whether a short text held by no reader is written over in place. The order between a
// reader letting go on another thread and the write is an acquire fence after reading the
// hold count, which ThreadSanitizer does not model: under it every store makes a new text.
#if defined(__SANITIZE_THREAD__)
constexpr bool kWriteOverInPlace = false;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kWriteOverInPlace = false;
#else
constexpr bool kWriteOverInPlace = true;
#endif
#else
constexpr bool kWriteOverInPlace = true;
#endif

namespace {

// The position among the non-empty names of a ";"-separated list, or -1.
int FindLinkedProject(const CString& list, const CString& name)
{
    Tokenizer tokens(list, u';');
    int position = 0;
    while (tokens.HasMoreTokens()) {
        const CString token = tokens.NextToken();
        if (token.IsEmpty())
            continue;
        if (token == name)
            return position;
        ++position;
    }
    return -1;
}

int CountLinkedProjects(const CString& list)
{
    Tokenizer tokens(list, u';');
    int count = 0;
    while (tokens.HasMoreTokens()) {
        if (!tokens.NextToken().IsEmpty())
            ++count;
    }
    return count;
}

const std::shared_ptr<const CString>& SharedEmptyText()
{
    static const std::shared_ptr<const CString> empty = std::make_shared<const CString>();
    return empty;
}

bool IsDigit(char16_t unit)
{
    return unit >= u'0' && unit <= u'9';
}

}  // namespace

// ---- VariableTable ------------------------------------------------------------------------

VariableTable::VariableTable(int size, uint8_t flag)
    : m_values(static_cast<size_t>(size > 0 ? size : 0)), m_flags(static_cast<size_t>(size > 0 ? size : 0), flag)
{
}

VariableTable::VariableTable(const VariableTable& other)
{
    std::lock_guard lock(other.m_lock);
    m_values = other.m_values;
    m_flags = other.m_flags;
}

VariableTable& VariableTable::operator=(const VariableTable& other)
{
    if (this != &other) {
        std::scoped_lock lock(m_lock, other.m_lock);
        m_values = other.m_values;
        m_flags = other.m_flags;
    }
    return *this;
}

bool VariableTable::Set(int index, const CString& value, bool setFlag, uint8_t flag)
{
    if (!IsValidIndex(index) || !AdmitStoredText(value))
        return false;
    // A long text is made outside the lock; the old one goes when its last reader lets go.
    const bool shortText = value.GetLength() <= kShortText;
    std::shared_ptr<CString> stored =
        value.IsEmpty() || shortText ? nullptr : std::make_shared<CString>(value);
    std::lock_guard lock(m_lock);
    if (setFlag)
        m_flags[static_cast<size_t>(index)] = flag;
    std::shared_ptr<CString>& slot = m_values[static_cast<size_t>(index)];
    if (!value.IsEmpty() && shortText) {
        // The slot's own short text, held by no reader (a reader takes its hold under this
        // lock, and the fence orders a hold let go on another thread before the write),
        // is written over; a buffer grown by a long text is not kept for short ones.
        if (kWriteOverInPlace && slot && slot.use_count() == 1 &&
            slot->Str().capacity() <= static_cast<size_t>(kShortText)) {
            std::atomic_thread_fence(std::memory_order_acquire);
            *slot = value;
            return true;
        }
        stored = std::make_shared<CString>(value);
    }
    slot.swap(stored);
    return true;
}

CString VariableTable::GetValue(int index) const
{
    if (!IsValidIndex(index))
        return CString();
    std::shared_ptr<const CString> held;
    {
        std::lock_guard lock(m_lock);
        const std::shared_ptr<CString>& value = m_values[static_cast<size_t>(index)];
        if (!value)
            return CString();
        // A short text is copied while the lock is held; a long one outside it.
        if (value->GetLength() <= kShortText)
            return *value;
        held = value;
    }
    return *held;
}

std::shared_ptr<const CString> VariableTable::GetShared(int index) const
{
    if (!IsValidIndex(index))
        return SharedEmptyText();
    std::lock_guard lock(m_lock);
    const std::shared_ptr<CString>& value = m_values[static_cast<size_t>(index)];
    if (!value)
        return SharedEmptyText();
    return value;
}

uint8_t VariableTable::GetFlag(int index) const
{
    if (!IsValidIndex(index))
        return kVariableText;
    std::lock_guard lock(m_lock);
    return m_flags[static_cast<size_t>(index)];
}

bool VariableTable::Get(int index, CString& value, uint8_t& flag) const
{
    if (!IsValidIndex(index))
        return false;
    std::shared_ptr<const CString> stored;
    {
        std::lock_guard lock(m_lock);
        stored = m_values[static_cast<size_t>(index)];
        flag = m_flags[static_cast<size_t>(index)];
    }
    value = stored ? *stored : CString();
    return true;
}

void VariableTable::Reset(uint8_t flag)
{
    std::vector<std::shared_ptr<CString>> released(m_values.size());
    {
        std::lock_guard lock(m_lock);
        m_values.swap(released);
        for (uint8_t& slotFlag : m_flags)
            slotFlag = flag;
    }
}

// ---- GlobalVariables ----------------------------------------------------------------------

GlobalVariables::GlobalVariables() : m_main(std::make_shared<VariableTable>(kGlobalVariableCount, kVariableText))
{
}

void GlobalVariables::ResetMainTable()
{
    m_main->Reset(kVariableText);
}

CString GlobalVariables::GetLinkedProjects() const
{
    std::lock_guard lock(m_lock);
    return linkedProjects;
}

int GlobalVariables::GetLinkedProjectCount() const
{
    std::lock_guard lock(m_lock);
    return linkedProjectCount;
}

void GlobalVariables::AddLinkedProject(const CString& name)
{
    std::lock_guard lock(m_lock);
    if (linkedProjectCount > 0)
        linkedProjects += u';';
    linkedProjects += name;
    ++linkedProjectCount;
}

void GlobalVariables::BuildLinkedTables()
{
    std::lock_guard lock(m_lock);
    m_linkedTables.clear();
    for (int i = 0; i < linkedProjectCount; ++i)
        m_linkedTables.push_back(std::make_shared<VariableTable>(kGlobalVariableCount, kVariableText));
}

void GlobalVariables::SetLinkedProjects(const CString& list)
{
    {
        std::lock_guard lock(m_lock);
        linkedProjects = list;
        linkedProjectCount = CountLinkedProjects(list);
    }
    BuildLinkedTables();
}

void GlobalVariables::ClearLinkedProjects()
{
    std::lock_guard lock(m_lock);
    linkedProjects.Empty();
    linkedProjectCount = 0;
    m_linkedTables.clear();
}

std::shared_ptr<VariableTable> GlobalVariables::Resolve(const CString& projectName) const
{
    if (projectName.IsEmpty())
        return m_main;
    const int point = projectName.Find(u'.');
    const CString name = point >= 0 ? projectName.Left(point) : projectName;
    std::lock_guard lock(m_lock);
    const int position = FindLinkedProject(linkedProjects, name);
    if (position < 0)
        return m_main;
    // A listed name whose table was never built (or lies beyond the count) is refused
    // rather than taken for another project's table.
    if (position >= linkedProjectCount || static_cast<size_t>(position) >= m_linkedTables.size())
        return nullptr;
    return m_linkedTables[static_cast<size_t>(position)];
}

// ---- Store operation ----------------------------------------------------------------------

std::shared_ptr<VariableTable> ResolveVariableTable(const GlobalVariables& globals, const CString& projectName)
{
    return globals.Resolve(projectName);
}

bool SetVariable(GlobalVariables& globals, VariableTable* pageTable, VariableTable* runTable, int index,
                 const CString& value, bool setFlag, uint8_t flag, const CString& projectName)
{
    if (pageTable)
        return static_cast<unsigned>(index) < kLocalVariableCount && pageTable->Set(index, value, setFlag, flag);
    if (runTable)
        return static_cast<unsigned>(index) < kLocalVariableCount && runTable->Set(index, value, setFlag, flag);
    if (static_cast<unsigned>(index) >= kGlobalVariableCount)
        return false;
    const std::shared_ptr<VariableTable> table = globals.Resolve(projectName);
    return table && table->Set(index, value, setFlag, flag);
}

// ---- Multi-language values ----------------------------------------------------------------

CString BuildMlvStatement(int language, const CString& reference, const CString& type, const CString& prefix)
{
    const CString select = u"Select MLVVAL From " + prefix + u"MFMLV Where ";
    CString languageText;
    languageText.Format(u"%d", language);
    if (!reference.IsEmpty())
        return select + u"MLVIDL=" + languageText + u" And MLVIDR=" + reference;
    if (!type.IsEmpty())
        return select + u"MLVIDL=" + languageText + u" And MLVTYP=" + type;
    return select + u"1=2";
}

// differs: mlv-keys-literal
bool IsSqlLiteral(const CString& text)
{
    CString literal = text;
    literal.Trim();
    const int length = literal.GetLength();
    if (length == 0)
        return false;
    if (literal[0] == u'\'') {
        // A quoted text: a doubled quote stands for one quote; nothing after the closing one.
        int position = 1;
        while (position < length) {
            if (literal[position] == u'\'') {
                if (position + 1 < length && literal[position + 1] == u'\'') {
                    position += 2;
                    continue;
                }
                return position == length - 1;
            }
            ++position;
        }
        return false;
    }
    // A decimal number: optional sign, digits, optional fraction.
    int position = 0;
    if (literal[0] == u'-' || literal[0] == u'+')
        ++position;
    int digits = 0;
    while (position < length && IsDigit(literal[position])) {
        ++position;
        ++digits;
    }
    if (position < length && literal[position] == u'.') {
        ++position;
        while (position < length && IsDigit(literal[position])) {
            ++position;
            ++digits;
        }
    }
    return digits > 0 && position == length;
}

CString ReadMlvValue(const ShowMessageFunction& showMessage, Query& query, int language, const CString& reference,
                     const CString& type, const CString& prefix)
{
    if (reference.IsEmpty() && type.IsEmpty())
        return CString();
    const CString& key = reference.IsEmpty() ? type : reference;
    if (!IsSqlLiteral(key) || !query.Execute(BuildMlvStatement(language, reference, type, prefix), false)) {
        if (showMessage)
            showMessage(kMlvReadErrorMessage);
        return CString();
    }
    if (!query.MoveFirst())
        return CString();
    return query.GetField(0);
}

bool QueryMlvValues(const ShowMessageFunction& showMessage, Query& query, int language, const CString& reference,
                    const CString& type, const CString& prefix)
{
    const CString& key = reference.IsEmpty() ? type : reference;
    const bool refused = !key.IsEmpty() && !IsSqlLiteral(key);
    if (refused || !query.Execute(BuildMlvStatement(language, reference, type, prefix), false)) {
        if (showMessage)
            showMessage(kMlvReadErrorMessage);
        return false;
    }
    return true;
}
