// Functions that reach beyond their arguments: the sum of a Table column, a label in
// the current language, the existence of a record in a project table, a Yes/No question
// and the parts of a file path. The page supplies what they read through the
// environment; where it supplies nothing the functions give their "not available"
// answers ("0", the empty text).
#pragma once

#include "expressions/FunctionDispatch.h"

#include <vector>

class Database;
class DataSourceHost;

// Shown before the error text when the existence test's statement fails.
constexpr char16_t kRecordExistsError[] = u"Error verifying if the value exists on a table!\r\n";

// One condition of a record test: column, operator as the designer wrote it, value.
struct RecordCondition {
    CString column;
    CString operatorText;
    CString value;
    bool numeric = false;
};

// The project table prefix the running actions read: the context's, else the page's.
CString ProjectTablePrefix(ExpressionEnvironment& page, const ExecutionContext* context);

// MLTEXT(: LBLVAL of label `number` in `language` from prefix + MFLBL; the empty text
// without a row; "#MultiLanguageText(" + number + ")#" when it cannot be read.
CString GetLabelText(Database* database, const CString& prefix, const CString& language, const CString& number);

// The WHERE clause of a record test: " Where ", then each condition as column, operator
// and value with a blank between them and after the value, " And " before every one but
// the first (a blank before it); names quoted when asked. Text values go between
// apostrophes with their apostrophes doubled; numeric values stand bare when they are
// plain numbers ("0" when empty) and are quoted like texts otherwise.
CString BuildRecordConditions(const std::vector<RecordCondition>& conditions, bool quoteNames);
// The whole statement: the first condition's column from the prefixed table, "(nolock)"
// right behind the table when asked, then the WHERE clause.
CString BuildRecordExistsStatement(const std::vector<RecordCondition>& conditions, const CString& tablePrefix,
                                   const CString& table, bool quoteNames, bool noLock);
// LOOKUP(: 1 when the table's data source holds a row that meets every condition. A
// failing connection or statement shows its message and gives 0.
int RecordExists(ExpressionEnvironment& page, DataSourceHost* host, const CString& prefix, const CString& table,
                 const std::vector<RecordCondition>& conditions);

// FILEEXTRACTPART( as a plain operation.
CString FileExtractPart(const CString& path, CString part);

CString FunctionSum(FunctionArguments& arguments);
CString FunctionMlText(FunctionArguments& arguments);
CString FunctionLookup(FunctionArguments& arguments);
CString FunctionYesNo(FunctionArguments& arguments);
CString FunctionPopup(FunctionArguments& arguments);
CString FunctionFileExtractPart(FunctionArguments& arguments);
