// What the command families do alike: report into the run's error record, store the
// record count, name the project of the running actions, reach the databases, quote an
// SQL text, split parameter fields and read a TBL( COL( DBPRF( PRJ( reference.
#pragma once

#include "actions/ActionPage.h"
#include "actions/CommandReferences.h"
#include "actions/ExecutionContext.h"
#include "foundation/CommandArgs.h"
#include "platform/CString.h"
#include "runtime/DataSource.h"
#include "runtime/ErrorRecord.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace command_support {

constexpr char16_t kFieldSeparator = u'\x02';
constexpr char16_t kItemSeparator = u'\x04';
constexpr char16_t kPartSeparator = u'\x05';

inline ErrorRecord* Errors(const CommandArgs& args)
{
    return args.context != nullptr ? args.context->GetErrorRecord() : nullptr;
}

inline void Fail(const CommandArgs& args, int32_t code, const CString& message, const char16_t* location)
{
    SetError(Errors(args), code, message, location, args.actionId);
}

inline void Succeed(const CommandArgs& args)
{
    ClearError(Errors(args));
}

// Fails the action as any text past the one cap on texts does (runtime/TextLimits.h)
// when a text of `units` UTF-16 units would pass it; true then. A command that reads a
// whole file, stream, answer or buffer into one text asks before it reads where the size
// is known, so that memory stays bounded, and stores nothing when refused.
bool RefuseTextPastCap(const CommandArgs& args, uint64_t units);

// Fails the action as memory does (-9995) when the parser refused a JSON or XML text of
// more values than the settings allow (XmlDocument::ValuesPastBound, JsonLoad); returns
// pastBound. The parsers count and stop by themselves: a command only reports.
bool RefuseValuesPastBound(const CommandArgs& args, bool pastBound);

inline void StoreRecordCount(const CommandArgs& args, int32_t count)
{
    if (args.context != nullptr && args.context->GetRecordCount() != nullptr)
        StoreCounter(args.context->GetRecordCount(), count);
}

// The design-table prefix of the project that owns the running actions.
inline CString RunningPrefix(ActionPage& page, const CommandArgs& args)
{
    return args.context != nullptr ? args.context->GetProjectPrefix() : page.GetProjectPrefix();
}

inline DataSourceHost* Host(ActionPage& page)
{
    return page.Environment().dataSources;
}

inline Database* DataDatabase(ActionPage& page)
{
    ActionEnvironment& environment = page.Environment();
    if (environment.dataDatabase != nullptr)
        return environment.dataDatabase;
    return environment.dataSources != nullptr ? environment.dataSources->DataDatabase() : nullptr;
}

inline Database* ProjectDatabase(ActionPage& page)
{
    ActionEnvironment& environment = page.Environment();
    if (environment.projectDatabase != nullptr)
        return environment.projectDatabase;
    return environment.dataSources != nullptr ? environment.dataSources->ProjectDatabase() : nullptr;
}

using command_references::NumberLiteral;
using command_references::ProjectPrefixOf;
using command_references::ReferenceName;

// A value as an SQL text literal: between single quotes with every quote doubled.
// differs: sql-apostrophes-doubled
CString QuoteText(const CString& value);


}  // namespace command_support

namespace command_support {

// The fields of a text split with the quote-aware tokenizer (quoted texts kept whole) or
// the plain one; `FieldAt` reads past the end as the empty text.
std::vector<CString> SplitQuoted(const CString& text, char16_t separator);
std::vector<CString> SplitPlain(const CString& text, char16_t separator);
inline CString FieldAt(const std::vector<CString>& fields, size_t index)
{
    return index < fields.size() ? fields[index] : CString();
}

}  // namespace command_support
