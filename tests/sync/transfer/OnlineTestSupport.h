// What the online synchronisation tests share: a fixture project whose data tables live
// behind the synchronisation server (MFTAB, MFTBC, MFODB, MFSYN), the first-version test
// server answering remote SQL from a plain SQLite database of its own, and a run of the
// holder on a real page of the project (its filters read that page's variables). The
// server's database is read back with the sqlite3 command-line tool.
#pragma once

#include "ActionRowsOnPage.h"

#include "expressions/StoredExpression.h"
#include "support/RemoteSqlPeer.h"
#include "support/Tools.h"
#include "sync/link/ServerConnectionPool.h"
#include "sync/transfer/SynchronizationDialog.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace online_test {

using namespace on_page_test;
using testing_support::RemoteSqlPeer;

inline constexpr char kFieldKey[] = "Wq3Er8Ty1Ui6Op0As5Df2Gh7Jk4Lz9Xc3Vb8Nm1Qa6Ws0Ed5Rf2Tg7";
inline constexpr int kPlainProfile = 7;   // bare names, no prefix
inline constexpr int kQuotedProfile = 8;  // quoted names, "(nolock)", prefix "dbo"

// A column of a synchronised table: its data column and what the server exchanges.
struct SyncColumn {
    SyncColumn(const CString& name, int type, bool key = false, bool sent = true, bool received = true,
               const CString& inputMask = {}, const CString& mask = {})
        : sent(sent), received(received), inputMask(inputMask), mask(mask)
    {
        column.name = name;
        column.type = type;
        column.key = key;
    }
    DataColumn column;
    bool sent;           // TBCTPC
    bool received;       // TBCTPD
    CString inputMask;   // TBCIMK: how the export writes dates and times
    CString mask;        // TBCMSK: how the server delivers them
};

// A designer's text operand of a stored expression.
inline CString Text(const CString& text)
{
    return u"\"" + text + u"\"";
}

// Operands joined by "+".
inline CString Concatenation(std::initializer_list<CString> operands)
{
    const CString separator = BuildSeparator(u'\x11', kChainArithmetic, 1);
    CString expression;
    for (const CString& operand : operands) {
        if (!expression.IsEmpty())
            expression += separator + u"+" + separator;
        expression += operand;
    }
    return expression;
}

// Entries of a table list: fields joined by U+0005, entries by U+0004.
inline CString TableList(std::initializer_list<std::initializer_list<const char16_t*>> entries)
{
    CString list;
    for (const auto& entry : entries) {
        if (!list.IsEmpty())
            list += u'\x04';
        bool first = true;
        for (const char16_t* field : entry) {
            if (!first)
                list += u'\x05';
            list += field;
            first = false;
        }
    }
    return list;
}

class OnlineTest : public ActionRowsPageTest {
protected:
    void SetUp() override
    {
        ActionRowsPageTest::SetUp();
        std::filesystem::create_directories(project.DeviceRoot() / "Windows");
        std::ofstream(project.DeviceRoot() / "Windows" / "qclient.ini")
            << "[Keys]\r\nSyncRequestFieldKey=" << kFieldKey << "\r\n";
        peer = std::make_unique<RemoteSqlPeer>(ServerDatabase());
        peer->SetRequestFieldKey(CString(kFieldKey));
        peer->SetNoLockHintAccepted(true);
        ASSERT_TRUE(peer->Start());
        peer->Query("ATTACH DATABASE '" + (project.DeviceRoot() / "dbo.db").string() + "' AS dbo");

        project.Insert(u"MFSYN", {{u"SYNNUM", u"3"}, {u"SYNSRV", u"127.0.0.1"},
                                  {u"SYNPRT", CString::FromUtf8(std::to_string(peer->Port()))}, {u"SYNTMO", u"5"},
                                  {u"SYNTNT", u"0"}});
        project.Insert(u"MFODB", {{u"ODBIDP", IntToString(kPlainProfile)}, {u"ODBTYP", u"1"}, {u"ODBNUM", u"3"},
                                  {u"ODBUAQ", u"0"}, {u"ODBODB", u"Shop"}, {u"ODBDBN", u"ShopDb"}});
        project.Insert(u"MFODB", {{u"ODBIDP", IntToString(kQuotedProfile)}, {u"ODBTYP", u"1"}, {u"ODBNUM", u"3"},
                                  {u"ODBUAQ", u"1"}, {u"ODBNLO", u"1"}, {u"ODBPRF", u"dbo"}, {u"ODBODB", u"Shop"},
                                  {u"ODBDBN", u"ShopDb"}});
    }
    void TearDown() override
    {
        if (state.serverPool)
            state.serverPool->CloseAll();
        peer.reset();
        ActionRowsPageTest::TearDown();
    }

    std::filesystem::path ServerDatabase() const { return project.DeviceRoot() / "server.db"; }

    // A data table behind a connection profile, with its exchange flags and masks.
    void AddSyncTable(int tableId, const CString& table, const std::vector<SyncColumn>& columns,
                      int profile = kPlainProfile, const FieldValues& tableValues = {})
    {
        std::vector<DataColumn> data;
        for (const SyncColumn& column : columns)
            data.push_back(column.column);
        project.AddDataTable(tableId, table, data);
        project.QueryProject(u"Update MFTAB Set TABIDP = ? Where TABIDO = ?",
                             {IntToString(profile), IntToString(tableId)});
        for (const auto& [name, value] : tableValues)
            project.QueryProject(u"Update MFTAB Set " + name + u" = ? Where TABIDO = ?", {value, IntToString(tableId)});
        for (const SyncColumn& column : columns)
            project.QueryProject(u"Update MFTBC Set TBCTPC = ?, TBCTPD = ?, TBCIMK = ?, TBCMSK = ? "
                                 u"Where TBCIDO = ? And TBCCOL = ?",
                                 {column.sent ? u"1" : u"0", column.received ? u"1" : u"0", column.inputMask,
                                  column.mask, IntToString(tableId), column.column.name});
    }

    // Runs the online synchronisation of the lists on a real page of the project (a page
    // of its own for each call): the holder's error fields after the run. `prepare` sees
    // the holder before the run, `inspect` after it.
    struct Outcome {
        int32_t code = 0;
        CString message;
        CString location;
        int32_t records = 0;
    };
    Outcome RunOnline(const CString& exports, const CString& imports, const CString& profileNumber = u"3",
                      std::function<void(SynchronizationDialog&)> prepare = {},
                      std::function<void(SynchronizationDialog&)> inspect = {})
    {
        Outcome outcome;
        const int pageId = ++m_pageId;
        AddCasePage(pageId, {Check(u"online" + IntToString(pageId), [&](CMyFormDlg& page) {
                        SynchronizationDialog holder;
                        holder.appState = &state;
                        holder.page = &page;
                        holder.silent = true;
                        holder.runMode = 2;
                        holder.profile.number = profileNumber;
                        holder.exportTables = exports;
                        holder.importTables = imports;
                        if (prepare)
                            prepare(holder);
                        holder.RunOnlineSynchronization(CString());
                        if (inspect)
                            inspect(holder);
                        outcome = {holder.errorCode, holder.errorMessage, holder.errorLocation, holder.recordCounter};
                    })});
        if (m_pageId == 1)
            OpenProjectAndData();
        RunCase(pageId);
        return outcome;
    }

    // The server's database as the sqlite3 tool reads it: one line per row, "|" between
    // the columns.
    std::string ServerRows(const std::string& sql) const
    {
        const auto result = testing_support::RunTool({"sqlite3", ServerDatabase().string(), sql});
        EXPECT_EQ(result.exitCode, 0) << sql;
        return result.output;
    }
    std::string QuotedServerRows(const std::string& sql) const
    {
        const auto result = testing_support::RunTool(
            {"sqlite3", ServerDatabase().string(),
             "ATTACH DATABASE '" + (project.DeviceRoot() / "dbo.db").string() + "' AS dbo", sql});
        EXPECT_EQ(result.exitCode, 0) << sql;
        return result.output;
    }

    // The statements the server received, from the n-th on.
    std::vector<std::string> Statements(size_t from = 0) const
    {
        std::vector<std::string> texts;
        const auto all = peer->Statements();
        for (size_t i = from; i < all.size(); ++i)
            texts.push_back(all[i].ToUtf8());
        return texts;
    }

    std::unique_ptr<RemoteSqlPeer> peer;
    int m_pageId = 0;
};

}  // namespace online_test
