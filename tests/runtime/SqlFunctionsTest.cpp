// The separated-text SQL functions that every runtime database registers at open.
#include "DatabaseTestSupport.h"

namespace {

// Each test runs constant expressions through a database opened afresh in SetUp. No table is
// needed, because opening the connection is what makes the functions available.
class SqlFunctionsTest : public DeviceRootTest {
protected:
    void SetUp() override { ASSERT_TRUE(m_database.Open(u"\\f.qdb", u"", kDatabaseBusyTimeoutMs, false)); }

    // typeof(expression) + ":" + the value as text.
    CString Evaluate(const CString& expression)
    {
        // The expression is pasted in twice, once for its type and once for its value, so it must
        // give the same result both times. A NULL result would make the whole concatenation NULL,
        // so an expected "text:" proves an empty text and not NULL.
        return Scalar(m_database, u"Select typeof(" + expression + u") || ':' || " + expression);
    }

    Database m_database;
};

TEST_F(SqlFunctionsTest, ExtractString)
{
    // Fields count from 0, and a field outside the text, or a negative one, reads as empty text.
    // The separator may be a character code (59 is ';'), and only the first character of a longer
    // one counts: '||' still splits 'a|b'. With an empty separator the whole text is field 0.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"extractstring('a;b;c', 0, ';')", u"text:a"},
        {u"extractstring('a;b;c', 1, ';')", u"text:b"},
        {u"extractstring('a;b;c', 2, ';')", u"text:c"},
        {u"extractstring('a;b;c', 3, ';')", u"text:"},
        {u"extractstring('abc', 0, ';')", u"text:abc"},
        {u"extractstring('abc', 1, ';')", u"text:"},
        {u"extractstring('a;;c', 1, ';')", u"text:"},
        {u"extractstring('a;b', 1, 59)", u"text:b"},
        {u"extractstring('a|b', 1, '||')", u"text:b"},
        {u"extractstring(NULL, 0, ';')", u"text:"},
        {u"extractstring('a;b', 0, '')", u"text:a;b"},
        {u"extractstring('a;b', 1, NULL)", u"text:"},
        {u"extractstring('a;b', 1, 0)", u"text:"},
        {u"extractstring('a;b', -1, ';')", u"text:"},
        {u"extractstring(12.5, 0, '.')", u"text:12"},
        {u"extractstring('\u00e9;\u4e2d', 1, ';')", u"text:\u4e2d"},
    };
    for (const auto& [expression, expected] : cases)
        EXPECT_EQ(Evaluate(expression), CString(expected)) << CString(expression).ToUtf8();
}

TEST_F(SqlFunctionsTest, ExtractStringD)
{
    // The field is cut out first, then its leading number is read: ' -2.5e2kg' skips the space,
    // stops at 'k' and gives -250.0. Without a number the result is 0.0, still a real.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"extractstringD('1.5;x', 0, ';')", u"real:1.5"},
        {u"extractstringD('1.5;x', 1, ';')", u"real:0.0"},
        {u"extractstringD('1.5;x', 5, ';')", u"real:0.0"},
        {u"extractstringD(NULL, 0, ';')", u"real:0.0"},
        {u"extractstringD(' -2.5e2kg;1', 0, ';')", u"real:-250.0"},
        {u"extractstringD('a;+.25', 1, 59)", u"real:0.25"},
        {u"extractstringD('7,5', 0, '')", u"real:7.0"},
    };
    for (const auto& [expression, expected] : cases)
        EXPECT_EQ(Evaluate(expression), CString(expected)) << CString(expression).ToUtf8();
}

TEST_F(SqlFunctionsTest, SetString)
{
    // Writing past the last field adds the separators in between: field 4 of 'a;b;c' leaves field
    // 3 empty and gives 'a;b;c;;v'. A NULL text counts as empty, and a NULL value empties the
    // field.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"setstring('a;b;c', 0, 'v', ';')", u"text:v;b;c"},
        {u"setstring('a;b;c', 1, 'v', ';')", u"text:a;v;c"},
        {u"setstring('a;b;c', 2, 'v', ';')", u"text:a;b;v"},
        {u"setstring('a;b;c', 4, 'v', ';')", u"text:a;b;c;;v"},
        {u"setstring('a;b', 3, 'x', ';')", u"text:a;b;;x"},
        {u"setstring('', 0, 'v', ';')", u"text:v"},
        {u"setstring('', 2, 'v', ';')", u"text:;;v"},
        {u"setstring(NULL, 1, 'v', 59)", u"text:;v"},
        {u"setstring('a;b', 1, NULL, ';')", u"text:a;"},
        {u"setstring('a;;c', 1, 'v', ';')", u"text:a;v;c"},
    };
    for (const auto& [expression, expected] : cases)
        EXPECT_EQ(Evaluate(expression), CString(expected)) << CString(expression).ToUtf8();
}

// A field number far past the text's end would pad the text beyond any value the
// database keeps: the statement fails as too big, and nothing of that size is made.
TEST_F(SqlFunctionsTest, SetStringFarPastTheEndIsTooBig)
{
    Query query(&m_database);
    EXPECT_FALSE(query.Execute(u"Select setstring('a', 2000000000, 'v', ';')"));
    EXPECT_EQ(query.errorText.Find(u"string or blob too big"), 0) << query.errorText.ToUtf8();
    // One 'a', 1000000 separators and one 'v' make 1000002 characters.
    EXPECT_EQ(Scalar(m_database, u"Select length(setstring('a', 1000000, 'v', ';'))"), CString(u"1000002"));
}

TEST_F(SqlFunctionsTest, CharactGivesOneByte)
{
    EXPECT_EQ(Evaluate(u"charact(59)"), CString(u"text:;"));
    // Only the low byte of the code is kept: 256 + 65 gives 65, hex 41.
    EXPECT_EQ(Scalar(m_database, u"Select hex(charact(2)) || hex(charact(256 + 65))"), CString(u"0241"));
    // The cast makes length count bytes, where 200 encoded as a UTF-8 character would take two.
    EXPECT_EQ(Scalar(m_database, u"Select length(CAST(charact(200) AS BLOB))"), CString(u"1"));
    EXPECT_EQ(Scalar(m_database, u"Select extractstring('a' || charact(2) || 'b', 1, 2)"), CString(u"b"));
}

}  // namespace
