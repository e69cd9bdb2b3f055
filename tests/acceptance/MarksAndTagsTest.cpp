// Acceptance: the synchronisation marks of table rows (136 marks, 20 deletes by mark and
// condition), the free tag text of controls (402, 403 by CTRL(n), DYN_CTRL and
// CURRENTCTRL, with their failures), a control's text (531) and the fixed system
// constants, all on a real first page.
#include "AcceptanceHarness.h"

namespace acceptance {
namespace {

using testing_support::DataColumn;
using testing_support::kLabelControl;
using testing_support::Rows;

constexpr int kMarkRowsCode = 136;
constexpr int kDeleteMarkedRowsCode = 20;
constexpr int kGetTagCode = 402;
constexpr int kSetTagCode = 403;
constexpr int kGetTextCode = 531;

// The error record as one text: location, code and message.
CString ErrorRecordText()
{
    return Calc({u"IERRORCODE", u"+", Text(u"|"), u"+", u"ERRORCODE", u"+", Text(u"|"), u"+", u"ERRORMSG"});
}

// The error record's location and code.
CString ErrorPlaceText()
{
    return Calc({u"IERRORCODE", u"+", Text(u"|"), u"+", u"ERRORCODE"});
}

class MarksAndTagsAcceptance : public AcceptanceTest {};

TEST_F(MarksAndTagsAcceptance, RowsAreMarkedAndDeletedByTheirMarkAndCondition)
{
    project.AddDataTable(1, u"ITEMS", {DataColumn{u"CODE", 1, u"20", u"0", true}});
    for (const auto& [code, mark] : {std::pair{u"A", u"Y"}, {u"B", u"N"}, {u"C", u"N"}, {u"D", u"Y"}, {u"E", u"Y"}})
        project.InsertDataRow(u"ITEMS", {{u"CODE", code}, {u"M_SYN", mark}});
    OpenForm()
        // A condition expression (blanks around it trimmed) marks A unsent; an SQL-text
        // condition marks B sent.
        .Add(kMarkRowsCode, Fields({u"0", u"TBL(ITEMS)", u"0", Text(u"  CODE = 'A'  ")}))
        .Note(u"mark A", u"ERRORCODE")
        .Add(kMarkRowsCode, Fields({u"2.4", u"TBL(ITEMS)", u"1", u"CODE = 'B'"}))
        .Note(u"mark B", u"ERRORCODE")
        // Restriction 3 without a condition: every unsent row (A, C) goes.
        .Add(kDeleteMarkedRowsCode, Fields({u"0", u"TBL(ITEMS)", u"3", CString()}))
        .Note(u"delete unsent", u"ERRORCODE")
        // Restriction 2 with a condition: the sent rows that match it (B, D) go.
        .Add(kDeleteMarkedRowsCode, Fields({u"0", u"TBL(ITEMS)", u"2", Text(u"CODE <> 'E'")}))
        .Note(u"delete sent", u"ERRORCODE")
        .Add(kMarkRowsCode, Fields({u"0", u"TBL(MISSING)", u"1", CString()}))
        .Note(u"missing table", ErrorPlaceText())
        .CloseAllPages();
    RunToEnd();

    EXPECT_EQ(project.QueryData(u"Select CODE, M_SYN From ITEMS Order By CODE"), (Rows{{u"E", u"Y"}}));
    EXPECT_EQ(ReadFindings(), (Findings{{"mark A", "0"},
                                        {"mark B", "0"},
                                        {"delete unsent", "0"},
                                        {"delete sent", "0"},
                                        {"missing table", "1.460|-103"}}));
}

TEST_F(MarksAndTagsAcceptance, TagsTextsAndConstantsOfThePage)
{
    project.AddControl(1, 1, kLabelControl, u"lblOne", {{u"PGDTXT", u"hello"}});
    OpenForm()
        .Add(kSetTagCode, Fields({u"DYN_CTRL(" + Text(u"LBLONE") + u")", Text(u"tagged")}))
        .Add(kGetTagCode, Fields({u"CTRL(1)", u"TVAR(1)"}))
        .Note(u"tag", u"TVAR(1)")
        .Add(kSetTagCode, Fields({u"CURRENTCTRL", Text(u"x")}))
        .Note(u"page event", ErrorRecordText())
        .Add(kGetTagCode, Fields({u"DYN_CTRL(" + Text(u"nobody") + u")", u"TVAR(2)"}))
        .Note(u"unknown name", ErrorRecordText())
        .Add(kGetTagCode, Fields({u"CTRL(77)", u"TVAR(2)"}))
        .Note(u"unknown id", ErrorRecordText())
        .Add(kGetTextCode, Fields({u"CTRL(1)", u"TVAR(3)"}))
        .Note(u"text", u"TVAR(3)")
        .Note(u"pi", u"PI")
        .Note(u"version", u"q_version")
        .Note(u"storage card", Calc({Text(u"["), u"+", u"SDFOLDER", u"+", u"PSDFOLDER", u"+", u"DFOLDER", u"+",
                                     Text(u"]")}))
        .Note(u"popup", u"POPUP")
        .CloseAllPages();
    RunToEnd();

    EXPECT_EQ(ReadFindings(), (Findings{{"tag", "tagged"},
                                        {"page event", "1.1446|-17|Control \"CTRL(-2)\"not found!"},
                                        {"unknown name", "1.1885|-17|Control \"nobody\"not found!"},
                                        {"unknown id", "1.1446|-17|Control \"CTRL(77)\"not found!"},
                                        {"text", "hello"},
                                        {"pi", "3.14159265358979"},
                                        {"version", "V4.0.0 2020-01-27"},
                                        {"storage card", "[]"},
                                        {"popup", "0"}}));
}

}  // namespace
}  // namespace acceptance
