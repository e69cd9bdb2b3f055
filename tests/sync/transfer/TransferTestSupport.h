// What the data transfer tests share: the synchronisation page fixture with data tables
// whose MFTBC rows say which columns are sent and received and with which masks, joined
// to a remote database profile of MFODB; a holder set on the opened project; transfer
// records written as bytes; and dumps of the data tables read through the raw library.
#pragma once

#include "SyncTestSupport.h"

#include "sync/transfer/SynchronizationDialog.h"
#include "sync/transfer/TransferFile.h"

#include <memory>
#include <string>

namespace sync_transfer_test {

using namespace sync_control_test;
using testing_support::DataColumn;
using testing_support::Rows;

// One column of a synchronised table.
struct SyncColumn {
    const char16_t* name;
    int type = 1;
    bool key = false;
    bool send = true;     // TBCTPC
    bool receive = true;  // TBCTPD
    const char16_t* inputMask = u"";  // TBCIMK: how the export lays dates out
    const char16_t* mask = u"";       // TBCMSK: how received dates are laid out
};

// A transfer record as bytes: RS, the letter, FS before each field, RE, CR LF.
inline std::string Record(char letter, const std::vector<std::string>& fields)
{
    std::string bytes = "\x02";
    bytes += letter;
    for (const std::string& field : fields)
        bytes += "\x08" + field;
    return bytes + "\x03\r\n";
}

class TransferTest : public SyncPageTest {
protected:
    void TearDown() override
    {
        transfer_file::SetTransferWriteFunction(nullptr);
        transfer_file::SetTransferSyncFunction(nullptr);
        SyncPageTest::TearDown();
    }

    // The remote database profile 1 that the tables are joined to.
    void AddRemoteProfile(const CString& type = u"1")
    {
        ASSERT_TRUE(project.Insert(u"MFODB", {{u"ODBIDP", u"1"},
                                              {u"ODBNOM", u"Stock"},
                                              {u"ODBTYP", type},
                                              {u"ODBODB", u"SRV1"},
                                              {u"ODBDBN", u"StockDb"},
                                              {u"ODBOUS", u"sa"},
                                              {u"ODBOPW", u"0831209876"},
                                              {u"ODBOLP", u"12"},
                                              {u"ODBPRT", u"1433x"},
                                              {u"ODBCST", u"cst"},
                                              {u"ODBLTM", u"0"},
                                              {u"ODBRTM", u"1"},
                                              {u"ODBUAQ", u"1"},
                                              {u"ODBNLO", u"0"},
                                              {u"ODBPRF", u"dbo"}}));
    }

    // A data table with its design rows, joined to the remote profile.
    void AddSyncTable(int tableId, const CString& table, const std::vector<SyncColumn>& columns)
    {
        std::vector<DataColumn> data;
        for (const SyncColumn& column : columns) {
            DataColumn c;
            c.name = column.name;
            c.type = column.type;
            c.size = column.type == 3 ? u"10" : u"50";
            c.decimals = column.type == 3 ? u"2" : u"0";
            c.key = column.key;
            data.push_back(c);
        }
        project.AddDataTable(tableId, table, data);
        for (const SyncColumn& column : columns)
            project.QueryProject(u"Update MFTBC Set TBCTPC = ?, TBCTPD = ?, TBCIMK = ?, TBCMSK = ? "
                                 u"Where TBCIDO = ? And TBCCOL = ?",
                                 {column.send ? u"1" : u"0", column.receive ? u"1" : u"0", column.inputMask,
                                  column.mask, IntToString(tableId), column.name});
        project.QueryProject(u"Update MFTAB Set TABIDP = 1 Where TABIDO = ?", {IntToString(tableId)});
    }

    // Orders (integer key, text, date by mask, a column kept on the device) and Lines
    // (text key, decimal), both joined to the remote profile.
    void AddShopTables()
    {
        AddRemoteProfile();
        AddSyncTable(1, u"Orders",
                     {{u"ONUM", 2, true},
                      {u"CUST", 1},
                      {u"ODATE", 4, false, true, true, u"DD/MM/YYYY", u"DD/MM/YYYY"},
                      {u"NOTE", 1, false, false, false}});
        AddSyncTable(2, u"Lines", {{u"LKEY", 1, true}, {u"QTY", 3}});
    }

    // Opens the project as a run does, with the working folder \QClient.
    void Open()
    {
        OpenProjectAndData();
        state.folders.workingFolder = u"\\QClient";
    }

    std::unique_ptr<SynchronizationDialog> Holder(bool silent = true)
    {
        auto holder = std::make_unique<SynchronizationDialog>();
        holder->appState = &state;
        holder->silent = silent;
        return holder;
    }

    std::filesystem::path Outgoing() const { return Host("QClient/ToPC/Shop.QDF"); }
    std::filesystem::path Incoming() const { return Host("QClient/ToPDA/Shop.QDF"); }

    // Every row of the tables, ordered, through the raw library with the data key.
    std::string Dump(std::initializer_list<const char16_t*> tables)
    {
        std::string text;
        for (const char16_t* table : tables) {
            text += CString(table).ToUtf8() + ":\n";
            for (const auto& row : project.QueryData(u"Select * From \"" + CString(table) + u"\" Order By 1"))
                text += Describe(row) + "\n";
        }
        return text;
    }

    // The M_SYN marks of a table in rowid order, one letter per row.
    std::string Marks(const CString& table)
    {
        std::string marks;
        for (const auto& row : project.QueryData(u"Select M_SYN From \"" + table + u"\" Order By _ROWID_"))
            marks += row[0].ToUtf8();
        return marks;
    }
};

}  // namespace sync_transfer_test
