// What other folders use of the RFID readers: every reader command the command table
// binds, one group per reader family. The families' links, bindings and drivers stay in
// their folders.
#pragma once

#include "devices/rfid/psionhf/HfModuleCommands.h"
#include "devices/rfid/rfidapi32/RfidApi32Commands.h"
#include "devices/rfid/uhf/UhfCommands.h"
#include "foundation/CommandArgs.h"
#include "platform/CString.h"

#include <cstdint>

class AppState;
class CMyFormDlg;
namespace scanners {
class NordicIdApi;
}

namespace rfid {

// ---- Text-protocol network reader (ASCII lines over TCP) ------------------------------
std::int32_t CmdRfidTextConnect(CMyFormDlg* page, CommandArgs args);   // 148
std::int32_t CmdRfidTextTagType(CMyFormDlg* page, CommandArgs args);   // 150
std::int32_t CmdRfidTextReadId(CMyFormDlg* page, CommandArgs args);    // 151
std::int32_t CmdRfidTextReadHex(CMyFormDlg* page, CommandArgs args);   // 152
std::int32_t CmdRfidTextWriteHex(CMyFormDlg* page, CommandArgs args);  // 153
std::int32_t CmdRfidTextOp154(CMyFormDlg* page, CommandArgs args);     // 154
std::int32_t CmdRfidTextOp155(CMyFormDlg* page, CommandArgs args);     // 155
std::int32_t CmdRfidTextOp156(CMyFormDlg* page, CommandArgs args);     // 156

// ---- CFReader and ACG readers on a serial port ("CFReader.dll", "CFReaderACG.dll") -------
std::int32_t CmdCfReaderOpen(CMyFormDlg* page, CommandArgs args);               // 139
std::int32_t CmdCfReaderSelectProtocol(CMyFormDlg* page, CommandArgs args);     // 141
std::int32_t CmdCfReaderMultilist(CMyFormDlg* page, CommandArgs args);          // 142
std::int32_t CmdCfReaderMultiselect(CMyFormDlg* page, CommandArgs args);        // 143
std::int32_t CmdCfReaderReadBlock(CMyFormDlg* page, CommandArgs args);          // 144
std::int32_t CmdCfReaderWriteBlock(CMyFormDlg* page, CommandArgs args);         // 145
std::int32_t CmdCfReaderSend(CMyFormDlg* page, CommandArgs args);               // 146
std::int32_t CmdCfReaderReceive(CMyFormDlg* page, CommandArgs args);            // 147
std::int32_t CmdCfReaderAcgOpen(CMyFormDlg* page, CommandArgs args);            // 190
std::int32_t CmdCfReaderAcgSelectProtocol(CMyFormDlg* page, CommandArgs args);  // 192
std::int32_t CmdCfReaderAcgReadBlock(CMyFormDlg* page, CommandArgs args);       // 195
std::int32_t CmdCfReaderAcgWriteBlock(CMyFormDlg* page, CommandArgs args);      // 196

// ---- RFIDJet reader (the library "RFIDJetDLL.dll") -------------------------------------
std::int32_t CmdRfidJetSetLabelType(CMyFormDlg* page, CommandArgs args);  // 62
std::int32_t CmdRfidJetReadId(CMyFormDlg* page, CommandArgs args);        // 63
std::int32_t CmdRfidJetReadText(CMyFormDlg* page, CommandArgs args);      // 64
std::int32_t CmdRfidJetWriteText(CMyFormDlg* page, CommandArgs args);     // 65

// ---- Baracoda Bluetooth readers (the library "BaracodaDLL.dll", once initialised) --------
std::int32_t CmdBaracodaInquiry(CMyFormDlg* page, CommandArgs args);       // 283
std::int32_t CmdBaracodaConnect(CMyFormDlg* page, CommandArgs args);       // 287
std::int32_t CmdBaracodaSendAck(CMyFormDlg* page, CommandArgs args);       // 290
std::int32_t CmdBaracodaReadTagData(CMyFormDlg* page, CommandArgs args);   // 291
std::int32_t CmdBaracodaWriteTagData(CMyFormDlg* page, CommandArgs args);  // 292

// ---- Serial reader (binary frames over a COM or LPT port of the port table) ----------
std::int32_t CmdSerialRfid1(CMyFormDlg* page, CommandArgs args);  // 66: one configuration byte
std::int32_t CmdSerialRfid2(CMyFormDlg* page, CommandArgs args);  // 67: the tag identifier
std::int32_t CmdSerialRfid3(CMyFormDlg* page, CommandArgs args);  // 68: read a block
std::int32_t CmdSerialRfid4(CMyFormDlg* page, CommandArgs args);  // 69: write a block
// The 16 upper-case hexadecimal digits of 8 identifier bytes, first byte first.
CString TagIdToHex(const unsigned char* bytes);

// ---- RFIDAPI32 network readers (the library "RFIDAPI32.Dll") ------------------------------
class RfidApi32Reader;
// The application state's reader driver, made on first use. Its commands (482 to 489, 492,
// 493, 509, 510) are in rfidapi32/RfidApi32Commands.h.
RfidApi32Reader& GetRfidApi32Reader(AppState& state);

// ---- Nordic ID readers (the library "NordicIDDLL.dll") -------------------------------------
std::int32_t CmdNordicIdInitialize(CMyFormDlg* page, CommandArgs args);    // 338
std::int32_t CmdNordicIdUninitialize(CMyFormDlg* page, CommandArgs args);  // 339
std::int32_t CmdNordicIdExecute(CMyFormDlg* page, CommandArgs args);       // 342
std::int32_t CmdNordicIdSelectTagType(CMyFormDlg* page, CommandArgs args); // 343
std::int32_t CmdNordicIdReadTags(CMyFormDlg* page, CommandArgs args);      // 344
// The HF interface commands on the same binding.
std::int32_t CmdHfInterfaceGetProperty(CMyFormDlg* page, CommandArgs args);  // 340
std::int32_t CmdHfInterfaceSetProperty(CMyFormDlg* page, CommandArgs args);  // 341
std::int32_t CmdHfInterfaceSelectTag(CMyFormDlg* page, CommandArgs args);    // 345
std::int32_t CmdHfInterfaceReadTag(CMyFormDlg* page, CommandArgs args);      // 346
std::int32_t CmdHfInterfaceWriteTag(CMyFormDlg* page, CommandArgs args);     // 347
// The binding the initialise command made; null before it or after the release.
scanners::NordicIdApi* FindNordicIdRfidApi(AppState& state);

// ---- NUR reader modules (the library "NURAPI.dll", through the driver AppState holds) ----
std::int32_t CmdNurConnect(CMyFormDlg* page, CommandArgs args);          // 511
std::int32_t CmdNurDisconnect(CMyFormDlg* page, CommandArgs args);       // 512
std::int32_t CmdNurIsConnected(CMyFormDlg* page, CommandArgs args);      // 513
std::int32_t CmdNurInventory(CMyFormDlg* page, CommandArgs args);        // 514
std::int32_t CmdNurInventoryStream(CMyFormDlg* page, CommandArgs args);  // 515
std::int32_t CmdNurReadData(CMyFormDlg* page, CommandArgs args);         // 516
std::int32_t CmdNurWriteData(CMyFormDlg* page, CommandArgs args);        // 517
std::int32_t CmdNurSetPasswords(CMyFormDlg* page, CommandArgs args);     // 518
std::int32_t CmdNurLockTag(CMyFormDlg* page, CommandArgs args);          // 519
std::int32_t CmdNurKillTag(CMyFormDlg* page, CommandArgs args);          // 520
std::int32_t CmdNurGetModuleSetup(CMyFormDlg* page, CommandArgs args);   // 521
std::int32_t CmdNurSetModuleSetup(CMyFormDlg* page, CommandArgs args);   // 522
// ---- UHF reader behind the RFID manager "RFD1:" (the library "CaenRfidLib.dll") ----------
class CaenReader;
// The application state's CAEN reader driver, made on first use.
CaenReader& GetCaenReader(AppState& state);
std::int32_t CmdRfidManagerConnect(CMyFormDlg* page, CommandArgs args);      // 452
std::int32_t CmdRfidManagerDisconnect(CMyFormDlg* page, CommandArgs args);   // 453
std::int32_t CmdRfidManagerReadTags(CMyFormDlg* page, CommandArgs args);     // 454
std::int32_t CmdRfidManagerReadData(CMyFormDlg* page, CommandArgs args);     // 455
std::int32_t CmdRfidManagerWriteData(CMyFormDlg* page, CommandArgs args);    // 456
std::int32_t CmdRfidManagerGetProperty(CMyFormDlg* page, CommandArgs args);  // 457
std::int32_t CmdRfidManagerSetProperty(CMyFormDlg* page, CommandArgs args);  // 458
std::int32_t CmdRfidManagerSetPassword(CMyFormDlg* page, CommandArgs args);  // 459
std::int32_t CmdRfidManagerLockTag(CMyFormDlg* page, CommandArgs args);      // 460
std::int32_t CmdRfidManagerKillTag(CMyFormDlg* page, CommandArgs args);      // 461

}  // namespace rfid
