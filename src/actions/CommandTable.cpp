// The command table itself: one row per action code 1 to 622, in code order, with the
// owner subsystem, the argument rule, the bound function and the command's name. The
// compiler checks the size, the order, the counts and that each row's function fits its
// rule; the lookups read the rows. A subsystem wires its commands by editing its rows.
#include "actions/CommandTable.h"

#include "actions/ControlReferenceCommands.h"
#include "actions/ValueCommands.h"
#include "commands/database/DatabaseCommands.h"
#include "commands/dataexchange/AdapterList.h"
#include "commands/system/ClipboardCommand.h"
#include "commands/system/CommandStubs.h"
#include "commands/system/EventCommands.h"
#include "commands/system/ExternalLibraryCommands.h"
#include "commands/system/FileListing.h"
#include "commands/system/CriticalSectionCommands.h"
#include "commands/system/CryptCommands.h"
#include "commands/system/DigestCommand.h"
#include "commands/system/FolderCopy.h"
#include "commands/system/IniCommands.h"
#include "commands/system/InputCommands.h"
#include "commands/system/NumberedFiles.h"
#include "commands/system/PopupCommand.h"
#include "commands/system/PositionCommands.h"
#include "commands/system/PowerCommands.h"
#include "commands/system/ProcessCommands.h"
#include "commands/system/ReaderCommands.h"
#include "commands/system/RegistryCommands.h"
#include "commands/system/ScriptCommand.h"
#include "commands/system/SettingsCommands.h"
#include "commands/system/TerminalCodeCommands.h"
#include "commands/system/WholeFiles.h"
#include "commands/system/XmlRootCommands.h"
#include "commands/system/ZipCommands.h"
#include "commands/dataexchange/FileRoutes.h"
#include "commands/dataexchange/JsonExport.h"
#include "commands/dataexchange/JsonImport.h"
#include "commands/dataexchange/JsonValueCommands.h"
#include "commands/dataexchange/TextExport.h"
#include "commands/dataexchange/TextImport.h"
#include "commands/dataexchange/XmlExport.h"
#include "commands/dataexchange/XmlImport.h"
#include "companion/CompanionCommands.h"
#include "controls/CMyLooper.h"
#include "controls/DrawCommands.h"
#include "controls/FileOpenCommand.h"
#include "controls/InputDialogCommand.h"
#include "controls/TableCommands.h"
#include "internet/FtpCommands.h"
#include "internet/MailCommands.h"
#include "devices/links/GpsCommands.h"
#include "devices/links/NavigatorCommands.h"
#include "devices/links/NetCommands.h"
#include "devices/links/PortCommands.h"
#include "devices/rfid/Rfid.h"
#include "devices/scanners/Scanners.h"
#include "internet/WebCommands.h"
#include "internet/XmlTextCommands.h"
#include "voice/AnalyseVoiceSignalDialog.h"
#include "voice/VoiceCommands.h"
#include "voice/VoiceTrainingDialog.h"
#include "pages/LanguageSwitch.h"
#include "pages/PageCommands.h"
#include "pages/PageOpen.h"
#include "pages/PageRefresh.h"
#include "pages/PageTimers.h"
#include "print/engine/PrintCommands.h"
#include "symbols/BarcodeImageCommand.h"
#include "symbols/ControlPictureCommands.h"
#include "symbols/Gs1DataCommand.h"
#include "symbols/ImageFileCommands.h"
#include "sync/control/commands/LocalCommands.h"
#include "sync/control/commands/SyncCommands.h"

#include <atomic>
#include <cassert>
#include <iterator>
#include <utility>

namespace {

using enum ArgumentRule;

// Owner of the flow codes: the action interpreter.
constexpr int FlowOwner = 4;

// Reached only while the table is built at compile time, from a row whose rule does not
// fit its kind or its function: the build stops here and names the fault.
void RowRuleDoesNotFitItsFunction() {}

// A command that takes only the page and the action.
constexpr CommandEntry Command(std::int32_t code, int owner, ArgumentRule rule, CommandFunction function,
                               std::u16string_view name)
{
    // A CommandFunction receives the page and the arguments and has no parameter for the values of
    // a CommandCall, so PageAndAction is the one rule that fits it. Any other rule reaches the
    // call below. That function is not constexpr, so the constant evaluation of CommandTable ends
    // there with a compile error. For instance, a Command row carrying ControlId does not build.
    if (rule != PageAndAction)
        RowRuleDoesNotFitItsFunction();
    // The fields are filled by position: code, kind, owner, rule, function, callFunction, name.
    // The nullptr stands in the callFunction place, which is how CallCommand later tells this kind
    // of row from a CommandWith row. The cast on owner is needed because a braced initializer
    // refuses to narrow an int parameter to eight bits. recordFunction and onPageThread are not
    // named here and keep their defaults until another helper sets them.
    return {code, CommandKind::Command, static_cast<std::uint8_t>(owner), rule, function, nullptr, name};
}

// A command that takes the values of its rule as well.
constexpr CommandEntry CommandWith(std::int32_t code, int owner, ArgumentRule rule, CommandCallFunction function,
                                   std::u16string_view name)
{
    // Three rules are turned away. PageAndAction would mean that there is no value to pass, so
    // such a row belongs to Command. PageActionSet and GlobalActionSet describe what a flow code
    // hands on, as in rows 47 and 226, so they belong to Flow. Rules such as ControlId, NumberZero
    // or EndDialog pass. A new rule added to ArgumentRule is accepted here unless it is listed in
    // this test.
    if (rule == PageAndAction || rule == PageActionSet || rule == GlobalActionSet)
        RowRuleDoesNotFitItsFunction();
    // The order of the two pointers is the reverse of that in Command: function is null and
    // callFunction is set. Exactly one of them should be filled in a command row, because
    // CallCommand tests function first and would pass over callFunction if both were set.
    return {code, CommandKind::Command, static_cast<std::uint8_t>(owner), rule, nullptr, function, name};
}

// A command of the second kind that also has a record form (see CommandRecordFunction).
constexpr CommandEntry ReadingCommandWith(std::int32_t code, int owner, ArgumentRule rule,
                                          CommandCallFunction function, CommandRecordFunction recordFunction,
                                          std::u16string_view name)
{
    // The row is made by CommandWith, so the check of the rule applies here too, and callFunction
    // is filled as in any other row of that kind. A change to the field order then has to be made
    // in the basic helpers and not here.
    CommandEntry row = CommandWith(code, owner, rule, function, name);
    // The record form is added beside callFunction and does not replace it. CallCommand still uses
    // callFunction, while CallCommandOnRecord prefers this one. Codes 33, 46 and 371 are built
    // this way, so the two functions of such a row have to give the same effect for the same
    // action, whichever way the executor enters.
    row.recordFunction = recordFunction;
    // The finished row is returned by value, and the table stores it as a constant. The changes to
    // the local row happen during compilation, so no row is altered at run time.
    return row;
}

// The same two for a command that works on the page's windows (see onPageThread).
constexpr CommandEntry UiCommand(std::int32_t code, int owner, ArgumentRule rule, CommandFunction function,
                                 std::u16string_view name)
{
    // Command does the rule check, so a UiCommand row is held to PageAndAction just as a plain one
    // is. The two helpers differ in the thread flag alone.
    CommandEntry row = Command(code, owner, rule, function, name);
    // This only marks the row. CallCommand does not look at the flag and runs the function on
    // whatever thread it is called from, so the move to the page's thread has to happen before
    // that call. Changing a row from UiCommand to Command therefore lets its function run on an
    // action set's thread.
    row.onPageThread = true;
    // Apart from onPageThread the row equals what Command would give. The kind is still
    // CommandKind::Command, so the row is counted and checked with the other commands.
    return row;
}

// This joins the two traits: the function takes the values of its rule and has to run on the
// page's thread. Code 16 is an example, with rule CloseCodeFive, and so is code 34, with rule
// ControlId. It sets no record form, so CallCommandOnRecord treats such a row through its ordinary
// function, with a copy of the arguments.
constexpr CommandEntry UiCommandWith(std::int32_t code, int owner, ArgumentRule rule, CommandCallFunction function,
                                     std::u16string_view name)
{
    // Going through CommandWith keeps the refusal of PageAndAction and of the two action-set
    // rules. A window command without extra values has to be written with UiCommand instead, or
    // the build stops.
    CommandEntry row = CommandWith(code, owner, rule, function, name);
    // As in UiCommand, the flag is information for the caller and has no effect inside
    // CallCommand. It has to be set after the row is made, because the basic helpers leave it at
    // its default.
    row.onPageThread = true;
    // The result has callFunction and onPageThread set, while function and recordFunction stay
    // null. CallCommand will thus reach the function through its second test.
    return row;
}

// A flow code; its rule says what the executor hands to the action-set call.
constexpr CommandEntry Flow(std::int32_t code, ArgumentRule rule, std::u16string_view name)
{
    // A flow code either needs nothing beyond the page and the action, like IF or LOOP, or it
    // starts an action set: code 47 uses PageActionSet and code 226 uses GlobalActionSet. A rule
    // that produces values for a CommandCall has no function to receive them here, so it stops the
    // build in the same way as in the command helpers.
    if (rule != PageAndAction && rule != PageActionSet && rule != GlobalActionSet)
        RowRuleDoesNotFitItsFunction();
    // Both function pointers are null because there is nothing to call: the interpreter acts on
    // the code itself. Such a row must not be given to CallCommand, which asserts the kind. The
    // owner is no parameter, so every flow row gets FlowOwner, as RowIsWellFormed demands.
    return {code, CommandKind::Flow, static_cast<std::uint8_t>(FlowOwner), rule, nullptr, nullptr, name};
}

// This holds the place of a code that has no command. The row cannot be left out, because
// FindCommandEntry computes the index from the code: without rows 18 and 19, code 20 would find
// the row of code 22. To give such a code a command, replace its row in place and adjust the
// counts checked below the table.
constexpr CommandEntry NoCommand(std::int32_t code)
{
    // Owner 0, the empty name and PageAndAction are the values RowIsWellFormed requires of an
    // empty row. They are also what CommandOwnerOf, CommandNameOf and ArgumentRuleOf answer for a
    // code outside the table, so for these three lookups an empty code and an unknown one look
    // alike. CommandKindOf still tells them apart.
    return {code, CommandKind::Empty, 0, PageAndAction, nullptr, nullptr, {}};
}

// Commands without a given name carry a short name of their role; rows of one role share
// it (the code tells them apart). Names of the flow codes are the action language's own.
// UiCommand rows work on the page's windows: from a set's thread they run on the page's.
// A control read or stored through a reference (CTRL, DYN_CTRL) goes to the page's thread
// by the page itself, so the commands that only do that stay on the set's thread.
constexpr CommandEntry CommandTable[] = {
    //           code owner rule             function     name
    Command    (  1,  3, PageAndAction,   CmdOpenPage, u"CmdOpenPage"),
    UiCommand  (  2,  3, PageAndAction,   CmdResetPageControls, u"CmdResetPageControls"),
    Command    (  3, 11, PageAndAction,   CmdRunSynchronization, u"CmdRunSynchronization"),
    Command    (  4, 13, PageAndAction,   CmdPrintReport, u"CmdPrintReport"),
    Command    (  5,  3, PageAndAction,   CmdMessageBox, u"CmdMessageBox"),
    Command    (  6,  8, PageAndAction,   CmdTableInsertOrUpdate, u"CmdTableInsertOrUpdate"),
    Command    (  7,  8, PageAndAction,   CmdTableInsert, u"CmdTableInsert"),
    Command    (  8,  8, PageAndAction,   CmdTableUpdate, u"CmdTableUpdate"),
    Command    (  9,  8, PageAndAction,   CmdTableDelete, u"CmdTableDelete"),
    Command    ( 10,  8, PageAndAction,   CmdTableNext, u"CmdTableNext"),
    Command    ( 11,  8, PageAndAction,   CmdTablePrevious, u"CmdTablePrevious"),
    Command    ( 12,  8, PageAndAction,   CmdTableFirst, u"CmdTableFirst"),
    Command    ( 13,  8, PageAndAction,   CmdTableLast, u"CmdTableLast"),
    UiCommand  ( 14,  4, PageAndAction,   CmdClearDrawArea, u"CmdClearDrawArea"),
    UiCommand  ( 15, 16, PageAndAction,   CmdSaveDrawing, u"CmdSaveDrawing"),
    UiCommandWith( 16,  3, CloseCodeFive,   CmdCloseCurrentPage, u"CmdCloseCurrentPage"),
    UiCommand  ( 17,  2, PageAndAction,   CmdOpenOtherProject, u"CmdOpenOtherProject"),
    NoCommand  ( 18),
    NoCommand  ( 19),
    Command    ( 20,  8, PageAndAction,   CmdTableDeleteSynchronized, u"CmdTableDeleteSynchronized"),
    UiCommand  ( 21,  3, PageAndAction,   CmdRefreshPageControls, u"CmdRefreshPageControls"),
    Command    ( 22,  8, PageAndAction,   CmdSqlStatement, u"CmdSqlStatement"),
    UiCommandWith( 23,  3, EndDialog,       CmdCloseForm, u"CMyFormDlg::CloseForm"),
    UiCommand  ( 24,  3, PageAndAction,   CmdRefreshControl, u"CmdRefreshControl"),
    Flow       ( 25,     PageAndAction,                u"ELSE"),
    UiCommand  ( 26,  3, PageAndAction,   CmdFirstPlane, u"CmdFirstPlane"),
    UiCommand  ( 27,  3, PageAndAction,   CmdLastPlane, u"CmdLastPlane"),
    UiCommand  ( 28,  3, PageAndAction,   CmdNextPlane, u"CmdNextPlane"),
    UiCommand  ( 29,  3, PageAndAction,   CmdPreviousPlane, u"CmdPreviousPlane"),
    UiCommand  ( 30,  3, PageAndAction,   CmdSetPlane, u"CmdSetPlane"),
    Flow       ( 31,     PageAndAction,                u"IF"),
    Flow       ( 32,     PageAndAction,                u"END IF"),
    ReadingCommandWith( 33,  3, ControlId, CmdAssignValue, AssignValueOnRecord, u"CmdAssignValue"),
    UiCommandWith( 34,  3, ControlId,       CmdSetPropertyById, u"CmdSetPropertyById"),
    UiCommand  ( 35,  4, PageAndAction,   CmdPopupMenu, u"CmdPopupMenu"),
    UiCommand  ( 36,  3, PageAndAction,   CmdMoveFocus, u"CmdMoveFocus"),
    NoCommand  ( 37),
    Flow       ( 38,     PageAndAction,                u"STOP"),
    UiCommand  ( 39,  3, PageAndAction,   CmdInputDialog, u"CmdInputDialog"),
    Command    ( 40, 24, PageAndAction,   CmdCopyFiles, u"CmdCopyFiles"),
    Command    ( 41,  8, PageAndAction,   CmdCallProcedure, u"CmdCallProcedure"),
    UiCommand  ( 42,  3, PageAndAction,   CmdResetPlaneControls, u"CmdResetPlaneControls"),
    UiCommand  ( 43,  3, PageAndAction,   CmdRefreshPlane, u"CmdRefreshPlane"),
    Command    ( 44,  8, PageAndAction,   CmdTableRequery, u"TableRequery"),
    UiCommand  ( 45,  4, PageAndAction,   CmdControlReference, u"CmdControlReference"),
    ReadingCommandWith( 46,  3, ControlId, CmdAssignValue, AssignValueOnRecord, u"CmdAssignValue"),
    Flow       ( 47,     PageActionSet,                u"CALL ACTION SET"),
    Command    ( 48, 24, PageAndAction,   CmdRunProgram, u"CmdRunProgram"),
    Command    ( 49, 23, PageAndAction,   links::CmdPortOpen, u"CmdPortOpen"),
    Command    ( 50, 23, PageAndAction,   links::CmdPortWrite, u"CmdPortWrite"),
    Command    ( 51, 23, PageAndAction,   links::CmdPortRead, u"CmdPortRead"),
    Command    ( 52, 23, PageAndAction,   links::CmdPortDiscardInput, u"CmdPortDiscardInput"),
    Command    ( 53, 23, PageAndAction,   links::CmdPortClose, u"CmdPortClose"),
    Command    ( 54, 24, PageAndAction,   CmdWait, u"CmdWait"),
    Command    ( 55, 24, PageAndAction,   CmdIniWrite, u"CmdIniWrite"),
    Command    ( 56, 24, PageAndAction,   CmdIniValue, u"CmdIniValue"),
    Command    ( 57, 24, PageAndAction,   CmdRunScript, u"CmdRunScript"),
    Command    ( 58, 16, PageAndAction,   CmdParseGs1, u"CmdParseGs1"),
    Command    ( 59,  8, PageAndAction,   CmdExecuteSql, u"CmdExecuteSql"),
    UiCommand  ( 60,  3, PageAndAction,   CmdSetTimer, u"CmdSetTimer"),
    UiCommand  ( 61,  4, PageAndAction,   CmdStopTimer, u"CmdStopTimer"),
    Command    ( 62, 19, PageAndAction,   rfid::CmdRfidJetSetLabelType, u"CmdRfidJetSetLabelType"),
    Command    ( 63, 19, PageAndAction,   rfid::CmdRfidJetReadId, u"CmdRfidJetReadId"),
    Command    ( 64, 19, PageAndAction,   rfid::CmdRfidJetReadText, u"CmdRfidJetReadText"),
    Command    ( 65, 19, PageAndAction,   rfid::CmdRfidJetWriteText, u"CmdRfidJetWriteText"),
    Command    ( 66, 19, PageAndAction,   rfid::CmdSerialRfid1, u"CmdSerialRfid1"),
    Command    ( 67, 19, PageAndAction,   rfid::CmdSerialRfid2, u"CmdSerialRfid2"),
    Command    ( 68, 19, PageAndAction,   rfid::CmdSerialRfid3, u"CmdSerialRfid3"),
    Command    ( 69, 19, PageAndAction,   rfid::CmdSerialRfid4, u"CmdSerialRfid4"),
    Flow       ( 70,     PageAndAction,                u"LOOP"),
    Flow       ( 71,     PageAndAction,                u"END LOOP"),
    Flow       ( 72,     PageAndAction,                u"BREAK"),
    Flow       ( 73,     PageAndAction,                u"CONTINUE"),
    Flow       ( 74,     PageAndAction,                u"STOP AND END"),
    Flow       ( 75,     PageAndAction,                u"WHILE"),
    Flow       ( 76,     PageAndAction,                u"END WHILE"),
    CommandWith( 77, 24, EndedFlag,       CmdRaiseEventAction, u"CmdRaiseEvent"),
    Command    ( 78, 23, PageAndAction,   links::CmdSocketConnect, u"CmdSocketConnect"),
    Command    ( 79, 23, PageAndAction,   links::CmdSocketWrite, u"CmdSocketWrite"),
    Command    ( 80, 23, PageAndAction,   links::CmdSocketRead, u"CmdSocketRead"),
    Command    ( 81, 23, PageAndAction,   links::CmdSocketClose, u"CmdSocketClose"),
    Command    ( 82,  8, PageAndAction,   CmdDatabaseBackup, u"CmdDatabaseBackup"),
    Command    ( 83, 21, PageAndAction,   voice::CmdSelectVocabulary, u"CmdSelectVocabulary"),
    Command    ( 84, 21, PageAndAction,   voice::CmdRecogniseWord, u"CmdRecogniseWord"),
    Command    ( 85,  3, PageAndAction,   CmdStopRecognizer, u"CmdStopRecognizer"),
    Command    ( 86, 21, PageAndAction,   voice::CmdSpeak, u"CmdSpeak"),
    Command    ( 87, 21, PageAndAction,   voice::CmdSpeakControl, u"CmdSpeakControl"),
    Command    ( 88, 11, PageAndAction,   CmdSetCommMessages, u"CmdSetCommMessages"),
    Command    ( 89, 21, PageAndAction,   voice::CmdRecognitionOption, u"CmdRecognitionOption"),
    Command    ( 90, 21, PageAndAction,   voice::CmdVoiceProfileApply, u"CmdVoiceProfileApply"),
    Command    ( 91, 21, PageAndAction,   voice::CmdRecognitionReload, u"CmdRecognitionReload"),
    Command    ( 92,  3, PageAndAction,   CmdStopSpeaking, u"CmdStopSpeaking"),
    Command    ( 93, 21, PageAndAction,   voice::CmdPlaySound, u"CmdPlaySound"),
    UiCommand  ( 94,  4, PageAndAction,   CmdBlink, u"CmdBlink"),
    Command    ( 95, 21, PageAndAction,   voice::CmdRecognitionLanguage, u"CmdRecognitionLanguage"),
    Command    ( 96, 24, PageAndAction,   CmdSendKeys, u"CmdSendKeys"),
    Command    ( 97, 23, PageAndAction,   links::CmdNetlog, u"CmdNetlog"),
    Command    ( 98,  3, PageAndAction,   CmdStopNetlog, u"CmdStopNetlog"),
    Command    ( 99, 24, PageAndAction,   CmdFileOpen, u"CmdFileOpen"),
    Command    (100, 24, PageAndAction,   CmdFileRead, u"CmdFileRead"),
    UiCommand  (101, 24, PageAndAction,   CmdScrollPage, u"CmdScrollPage"),
    Command    (102, 24, PageAndAction,   CmdFileWrite, u"CmdFileWrite"),
    UiCommand  (103,  7, PageAndAction,   CmdTableCtrlSetColumnTitle, u"TableOrLooperCommand"),
    Command    (104, 24, PageAndAction,   CmdFileClose, u"CmdFileClose"),
    Command    (105, 21, PageAndAction,   voice::CmdDeleteFileOrFolder, u"CmdDeleteFileOrFolder"),
    Command    (106, 21, PageAndAction,   voice::CmdMoveFile, u"CmdMoveFile"),
    Command    (107, 21, PageAndAction,   voice::CmdRecognitionSetting, u"CmdRecognitionSetting"),
    Command    (108, 23, PageAndAction,   links::CmdSocketAccept, u"CmdSocketAccept"),
    Command    (109, 22, PageAndAction,   CmdFtpConnect, u"CmdFtpConnect"),
    Command    (110, 11, PageAndAction,   CmdFtpChangeFolder, u"CmdFtpChangeFolder"),
    Command    (111, 22, PageAndAction,   CmdFtpGetFile, u"CmdFtpGetFile"),
    Command    (112, 22, PageAndAction,   CmdFtpPutFile, u"CmdFtpPutFile"),
    CommandWith(113, 22, NumberZero,      CmdFtpFindFile, u"CmdFtpFindFile"),
    Command    (114,  3, PageAndAction,   CmdFtpDisconnect, u"CmdFtpDisconnect"),
    Command    (115, 24, PageAndAction,   CmdFileExists, u"CmdFileExists"),
    Command    (116, 11, PageAndAction,   CmdSetDeviceDate, u"CmdSetDeviceDate"),
    Command    (117, 11, PageAndAction,   CmdSetDeviceTime, u"CmdSetDeviceTime"),
    Command    (118,  8, PageAndAction,   CmdUpdateSyncProfile, u"CmdUpdateSyncProfile"),
    Command    (119, 23, PageAndAction,   CmdNavigatorGetCoordinates, u"CmdNavigatorGetCoordinates"),
    Command    (120, 23, PageAndAction,   CmdNavigatorNavigateTo, u"CmdNavigatorNavigateTo"),
    Command    (121, 21, PageAndAction,   voice::CmdNavigatorToForeground, u"NavigatorToForeground"),
    Command    (122, 23, PageAndAction,   CmdNavigatorGetLocationInfo, u"CmdNavigatorGetLocationInfo"),
    Command    (123, 23, PageAndAction,   CmdNavigatorShowOnMap, u"CmdNavigatorShowOnMap"),
    Command    (124, 24, PageAndAction,   CmdClipboardSetText, u"CmdClipboardSetText"),
    Command    (125, 23, PageAndAction,   links::CmdClipboardGetText, u"CmdClipboardGetText"),
    Command    (126, 11, PageAndAction,   CmdSyncProfileConnect, u"CmdSyncProfileConnect"),
    UiCommand  (127,  4, PageAndAction,   CmdGetSelectedIndex, u"CmdGetSelectedIndex"),
    UiCommand  (128,  4, PageAndAction,   CmdGetItemCount, u"CmdGetItemCount"),
    Command    (129, 11, PageAndAction,   CmdCreateFolderPath, u"CmdCreateFolderPath"),
    Command    (130, 11, PageAndAction,   CmdFtpCreateFolder, u"CmdFtpCreateFolder"),
    Command    (131, 11, PageAndAction,   CmdFtpDelete, u"CmdFtpDelete"),
    Command    (132, 11, PageAndAction,   CmdFtpRename, u"CmdFtpRename"),
    Command    (133,  4, PageAndAction,   CmdGetDeviceId, u"CmdGetDeviceId"),
    Command    (134, 11, PageAndAction,   CmdUpdateDbProfile, u"CmdUpdateDbProfile"),
    UiCommand  (135,  4, PageAndAction,   CmdSelectInputText, u"CmdSelectInputText"),
    Command    (136,  8, PageAndAction,   CmdTableMarkSynchronised, u"CmdTableMarkSynchronised"),
    Command    (137, 24, PageAndAction,   CmdBringToForeground, u"CmdBringToForeground"),
    Command    (138,  3, PageAndAction,   CmdKeepDeviceActive, u"CmdKeepDeviceActive"),
    Command    (139, 19, PageAndAction,   rfid::CmdCfReaderOpen, u"CmdCfReaderOpen"),
    Command    (140,  3, PageAndAction,   CmdReaderApiClose, u"CmdReaderApiClose"),
    Command    (141, 19, PageAndAction,   rfid::CmdCfReaderSelectProtocol, u"CmdCfReaderSelectProtocol"),
    Command    (142, 19, PageAndAction,   rfid::CmdCfReaderMultilist, u"CmdCfReaderMultilist"),
    Command    (143, 19, PageAndAction,   rfid::CmdCfReaderMultiselect, u"CmdCfReaderMultiselect"),
    Command    (144, 19, PageAndAction,   rfid::CmdCfReaderReadBlock, u"CmdCfReaderReadBlock"),
    Command    (145, 19, PageAndAction,   rfid::CmdCfReaderWriteBlock, u"CmdCfReaderWriteBlock"),
    Command    (146, 19, PageAndAction,   rfid::CmdCfReaderSend, u"CmdCfReaderSend"),
    Command    (147, 19, PageAndAction,   rfid::CmdCfReaderReceive, u"CmdCfReaderReceive"),
    Command    (148, 19, PageAndAction,   rfid::CmdRfidTextConnect, u"CmdRfidTextConnect"),
    Command    (149,  3, PageAndAction,   CmdRfidTextDisconnect, u"CmdRfidTextDisconnect"),
    Command    (150, 19, PageAndAction,   rfid::CmdRfidTextTagType, u"CmdRfidTextTagType"),
    Command    (151, 19, PageAndAction,   rfid::CmdRfidTextReadId, u"CmdRfidTextReadId"),
    Command    (152, 19, PageAndAction,   rfid::CmdRfidTextReadHex, u"CmdRfidTextReadHex"),
    Command    (153, 19, PageAndAction,   rfid::CmdRfidTextWriteHex, u"CmdRfidTextWriteHex"),
    Command    (154, 19, PageAndAction,   rfid::CmdRfidTextOp154, u"CmdRfidTextOp154"),
    Command    (155, 19, PageAndAction,   rfid::CmdRfidTextOp155, u"RfidTextCommand"),
    Command    (156, 19, PageAndAction,   rfid::CmdRfidTextOp156, u"RfidTextCommand"),
    Command    (157, 24, PageAndAction,   CmdNoOperation, u"CmdNoOperation"),
    UiCommand  (158, 21, PageAndAction,   voice::CmdRepaint, u"RepaintCommand"),
    Command    (159,  8, PageAndAction,   CmdUpdatePrinterProfile, u"CmdUpdatePrinterProfile"),
    NoCommand  (160),
    Command    (161, 22, PageAndAction,   CmdSmtpConnect, u"CmdSmtpConnect"),
    Command    (162, 22, PageAndAction,   CmdSendMail, u"CmdSendMail"),
    Command    (163,  3, PageAndAction,   CmdSmtpDisconnect, u"CmdSmtpDisconnect"),
    Command    (164, 22, PageAndAction,   CmdPop3Connect, u"CmdPop3Connect"),
    Command    (165, 22, PageAndAction,   CmdPop3MessageCount, u"CmdPop3MessageCount"),
    Command    (166, 22, PageAndAction,   CmdPop3ReadMessage, u"CmdPop3ReadMessage"),
    Command    (167, 22, PageAndAction,   CmdPop3DeleteMessage, u"CmdPop3DeleteMessage"),
    Command    (168,  3, PageAndAction,   CmdPop3Disconnect, u"CmdPop3Disconnect"),
    Command    (169, 11, PageAndAction,   CmdReadMailFile, u"CmdReadMailFile"),
    Command    (170, 24, PageAndAction,   CmdStub<170>, u"WindowsMobileOnlyStub"),
    Command    (171, 21, PageAndAction,   voice::CmdNavigatorInitialize, u"NavigatorCommand"),
    Command    (172, 23, PageAndAction,   CmdNavigatorIsRunning, u"CmdNavigatorIsRunning"),
    Command    (173, 23, PageAndAction,   CmdGpsOpen, u"GpsOpenPort"),
    Command    (174, 23, PageAndAction,   CmdGpsRead, u"GpsReadFix"),
    Command    (175, 21, PageAndAction,   voice::CmdGpsClose, u"GpsCommand"),
    Command    (176, 23, PageAndAction,   CmdGpsDistance, u"CoordinateDistance"),
    UiCommand  (177,  6, PageAndAction,   CmdDrawSetStyle, u"DrawControlCommand"),
    UiCommand  (178, 24, PageAndAction,   CmdGetSelectedCell, u"CmdGetSelectedCell"),
    UiCommand  (179,  6, PageAndAction,   CmdDrawImageFile, u"DrawControlCommand"),
    UiCommand  (180, 11, PageAndAction,   CmdGetDrawingState, u"CmdGetDrawingState"),
    UiCommand  (181,  6, PageAndAction,   CmdDrawText, u"DrawControlCommand"),
    Command    (182, 16, PageAndAction,   CmdConvertImage, u"CmdConvertImage"),
    Command    (183, 11, PageAndAction,   CmdRunRemoteApplication, u"CmdRunRemoteApplication"),
    Command    (184, 23, PageAndAction,   links::CmdConnectionActivate, u"CmdConnectionActivate"),
    Command    (185, 24, PageAndAction,   links::CmdConnectionIsActive, u"CmdConnectionIsActive"),
    Command    (186, 23, PageAndAction,   links::CmdConnectionDeactivate, u"CmdConnectionDeactivate"),
    Command    (187, 24, PageAndAction,   CmdWaitCursor, u"CmdWaitCursor"),
    Command    (188, 16, PageAndAction,   CmdGetImageSize, u"CmdGetImageSize"),
    Command    (189, 11, PageAndAction,   CmdPrintPdfOnServer, u"CmdPrintPdfOnServer"),
    Command    (190, 19, PageAndAction,   rfid::CmdCfReaderAcgOpen, u"CmdCfReaderAcgOpen"),
    Command    (191,  3, PageAndAction,   CmdReaderAcgClose, u"CmdReaderAcgClose"),
    Command    (192, 19, PageAndAction,   rfid::CmdCfReaderAcgSelectProtocol, u"CmdCfReaderAcgSelectProtocol"),
    Command    (193, 11, PageAndAction,   CmdAcgListTags, u"CmdAcgListTags"),
    Command    (194, 11, PageAndAction,   CmdAcgSelectTag, u"CmdAcgSelectTag"),
    Command    (195, 19, PageAndAction,   rfid::CmdCfReaderAcgReadBlock, u"CmdCfReaderAcgReadBlock"),
    Command    (196, 19, PageAndAction,   rfid::CmdCfReaderAcgWriteBlock, u"CmdCfReaderAcgWriteBlock"),
    Command    (197, 11, PageAndAction,   CmdAcgSendCommand, u"CmdAcgSendCommand"),
    Command    (198, 11, PageAndAction,   CmdAcgReceiveAnswer, u"CmdAcgReceiveAnswer"),
    Command    (199, 24, PageAndAction,   CmdBatteryStatus, u"CmdBatteryStatus"),
    Command    (200, 11, PageAndAction,   CmdGetMemoryStatus, u"CmdGetMemoryStatus"),
    Command    (201, 23, PageAndAction,   links::CmdSendSms, u"CmdSendSms"),
    Command    (202, 24, PageAndAction,   CmdStub<202>, u"WindowsMobileOnlyStub"),
    Command    (203, 24, PageAndAction,   CmdStub<203>, u"WindowsMobileOnlyStub"),
    Command    (204, 24, PageAndAction,   CmdStub<204>, u"WindowsMobileOnlyStub"),
    Command    (205, 24, PageAndAction,   CmdStub<205>, u"WindowsMobileOnlyStub"),
    Command    (206, 24, PageAndAction,   CmdStub<206>, u"WindowsMobileOnlyStub"),
    Command    (207, 24, PageAndAction,   CmdStub<207>, u"WindowsMobileOnlyStub"),
    Command    (208, 21, PageAndAction,   voice::CmdRecogniseList, u"CmdRecogniseList"),
    Command    (209, 22, PageAndAction,   CmdListLocalFiles, u"CmdListLocalFiles"),
    Command    (210, 22, PageAndAction,   CmdListFtpFiles, u"CmdListFtpFiles"),
    Command    (211, 11, PageAndAction,   CmdBeginTransaction, u"CmdBeginTransaction"),
    Command    (212, 11, PageAndAction,   CmdCommitTransaction, u"CmdCommitTransaction"),
    Command    (213, 11, PageAndAction,   CmdRollbackTransaction, u"CmdRollbackTransaction"),
    UiCommand  (214,  7, PageAndAction,   CmdTableCtrlSetColumnWidth, u"TableOrLooperCommand"),
    UiCommand  (215,  7, PageAndAction,   CmdSetTableColumnOrder, u"TableControlCommand"),
    UiCommand  (216,  7, PageAndAction,   CmdTableCtrlInsertLine, u"TableOrLooperCommand"),
    UiCommand  (217,  7, PageAndAction,   CmdTableCtrlDeleteLine, u"TableOrLooperCommand"),
    UiCommand  (218,  7, PageAndAction,   CmdTableCtrlGetCell, u"TableOrLooperCommand"),
    UiCommand  (219,  7, PageAndAction,   CmdTableCtrlSetCell, u"TableOrLooperCommand"),
    Command    (220, 11, PageAndAction,   CmdSendFileToServer, u"CmdSendFileToServer"),
    Command    (221, 11, PageAndAction,   CmdGetFileFromServer, u"CmdGetFileFromServer"),
    Command    (222, 24, PageAndAction,   CmdSetTerminalCode, u"CmdSetTerminalCode"),
    Command    (223, 24, PageAndAction,   CmdGetTerminalCode, u"CmdGetTerminalCode"),
    Command    (224, 24, PageAndAction,   CmdCameraCapture, u"CmdCameraCapture"),
    Command    (225, 24, PageAndAction,   CmdInputPanel, u"CmdInputPanel"),
    Flow       (226,     GlobalActionSet,              u"CALL GLOBAL ACTION SET"),
    NoCommand  (227),
    Command    (228, 24, PageAndAction,   CmdLoadDll, u"CmdLoadDll"),
    Command    (229, 24, PageAndAction,   CmdUnloadDll, u"CmdUnloadDll"),
    Command    (230, 24, PageAndAction,   CmdCallDllFunction, u"CmdCallDllFunction"),
    Command    (231,  8, PageAndAction,   CmdTableSetFilter, u"TableRefresh"),
    UiCommand  (232,  7, PageAndAction,   CmdTableCtrlEditCell, u"TableOrLooperCommand"),
    Command    (233, 23, PageAndAction,   links::CmdScreenMetrics, u"CmdScreenMetrics"),
    Command    (234, 24, PageAndAction,   CmdGetMessagePosition, u"CmdGetMessagePosition"),
    Flow       (235,     PageAndAction,                u"ELSE IF"),
    Command    (236, 23, PageAndAction,   links::CmdPing, u"CmdPing"),
    UiCommand  (237,  7, PageAndAction,   CmdTableCtrlFind, u"TableOrLooperCommand"),
    Command    (238, 24, PageAndAction,   CmdRegistryGetValue, u"CmdRegistryGetValue"),
    Command    (239, 24, PageAndAction,   CmdRegistrySetValue, u"CmdRegistrySetValue"),
    Command    (240, 11, PageAndAction,   CmdListServerFiles, u"CmdListServerFiles"),
    Command    (241, 24, PageAndAction,   CmdProcessKill, u"CmdProcessKill"),
    Command    (242, 24, PageAndAction,   CmdProcessCount, u"CmdProcessCount"),
    Command    (243, 11, PageAndAction,   CmdTerminateRemoteApplication, u"CmdTerminateRemoteApplication"),
    Command    (244, 11, PageAndAction,   CmdListRemoteApplications, u"CmdListRemoteApplications"),
    Command    (245,  9, PageAndAction,   CmdImportTextToTable, u"CmdImportTextToTable"),
    Command    (246,  9, PageAndAction,   CmdExportQueryToText, u"CmdExportQueryToText"),
    Command    (247, 16, PageAndAction,   CmdRotateImage, u"CmdRotateImage"),
    Command    (248, 24, PageAndAction,   CmdEnterCriticalSection, u"CmdEnterCriticalSection"),
    Command    (249, 24, PageAndAction,   CmdLeaveCriticalSection, u"CmdLeaveCriticalSection"),
    Command    (250, 24, PageAndAction,   CmdTestCriticalSection, u"CmdTestCriticalSection"),
    UiCommand  (251,  6, PageAndAction,   CmdDrawRectangle, u"DrawControlCommand"),
    UiCommand  (252,  6, PageAndAction,   CmdDrawEllipse, u"DrawControlCommand"),
    UiCommand  (253,  3, PageAndAction,   CmdGoToPage, u"CmdGoToPage"),
    Command    (254, 24, PageAndAction,   CmdPopupMessage, u"CmdPopupMessage"),
    CommandWith(255,  3, NumberZero,      CmdClosePopupMessage, u"CmdClosePopupMessage"),
    Command    (256, 21, PageAndAction,   voice::CmdVoiceTraining, u"CmdVoiceTraining"),
    UiCommand  (257,  7, PageAndAction,   CmdTableCtrlSelectCell, u"TableOrLooperCommand"),
    Command    (258, 21, PageAndAction,   voice::CmdVoiceProfileReset, u"CmdVoiceProfileReset"),
    Command    (259, 21, PageAndAction,   voice::CmdVoiceProfileDelete, u"CmdVoiceProfileDelete"),
    Command    (260, 21, PageAndAction,   voice::CmdVoiceRecognitionQuery, u"CmdVoiceRecognitionQuery"),
    Command    (261, 21, PageAndAction,   voice::CmdVoiceProfileWordList, u"CmdVoiceProfileWordList"),
    Command    (262, 21, PageAndAction,   voice::CmdVoiceProfileRemoveWord, u"CmdVoiceProfileRemoveWord"),
    Command    (263, 21, PageAndAction,   voice::CmdRepeatSpeech, u"CmdRepeatSpeech"),
    Command    (264, 21, PageAndAction,   voice::CmdTtsLanguage, u"CmdTtsLanguage"),
    Command    (265, 21, PageAndAction,   voice::CmdDescribeVocabulary, u"CmdDescribeVocabulary"),
    Command    (266, 24, PageAndAction,   CmdSetRuntimeFlag, u"CmdSetRuntimeFlag"),
    Command    (267, 24, PageAndAction,   CmdZipAdd, u"CmdZipAdd"),
    Command    (268, 24, PageAndAction,   CmdZipExtract, u"CmdZipExtract"),
    Command    (269, 24, PageAndAction,   CmdZipList, u"CmdZipList"),
    Command    (270, 22, PageAndAction,   CmdSoapCall, u"CmdSoapCall"),
    Command    (271, 22, PageAndAction,   CmdXmlGetElement, u"CmdXmlGetElement"),
    Command    (272, 22, PageAndAction,   CmdXmlListElements, u"CmdXmlListElements"),
    Command    (273, 24, PageAndAction,   CmdXmlRootAttribute, u"CmdXmlRootAttribute"),
    Command    (274, 24, PageAndAction,   CmdXmlRootContent, u"CmdXmlRootContent"),
    Command    (275, 24, PageAndAction,   CmdXmlRootAttributeNames, u"CmdXmlRootAttributeNames"),
    Command    (276, 22, PageAndAction,   CmdXmlGetRootName, u"CmdXmlGetRootName"),
    Command    (277, 22, PageAndAction,   CmdXmlFragmentGetElement, u"CmdXmlFragmentGetElement"),
    Command    (278, 22, PageAndAction,   CmdXmlFragmentListElements, u"CmdXmlFragmentListElements"),
    Command    (279, 22, PageAndAction,   CmdHttpRequest, u"CmdHttpRequest"),
    UiCommand  (280,  3, PageAndAction,   CmdSetLanguage, u"CmdSetLanguage"),
    Command    (281, 24, PageAndAction,   CmdBaracodaInitialize, u"CmdBaracodaInitialize"),
    Command    (282, 24, PageAndAction,   CmdBaracodaUninitialize, u"CmdBaracodaUninitialize"),
    Command    (283, 19, PageAndAction,   rfid::CmdBaracodaInquiry, u"BaracodaInquiry"),
    Command    (284, 23, PageAndAction,   links::CmdBaracodaPair, u"CmdBaracodaPair"),
    Command    (285, 23, PageAndAction,   links::CmdBaracodaUnpair, u"CmdBaracodaUnpair"),
    Command    (286, 23, PageAndAction,   links::CmdBaracodaIsPaired, u"CmdBaracodaIsPaired"),
    Command    (287, 19, PageAndAction,   rfid::CmdBaracodaConnect, u"BaracodaConnect"),
    Command    (288, 24, PageAndAction,   CmdBaracodaUnpair, u"CmdBaracodaUnpair"),
    Command    (289, 23, PageAndAction,   links::CmdBaracodaIsConnected, u"CmdBaracodaIsConnected"),
    Command    (290, 19, PageAndAction,   rfid::CmdBaracodaSendAck, u"BaracodaAcknowledge"),
    Command    (291, 19, PageAndAction,   rfid::CmdBaracodaReadTagData, u"BaracodaReadTag"),
    Command    (292, 19, PageAndAction,   rfid::CmdBaracodaWriteTagData, u"BaracodaWriteTag"),
    UiCommandWith(293,  3, ControlId,       CmdGetPropertyById, u"CmdGetPropertyById"),
    Command    (294, 23, PageAndAction,   links::CmdCellTowerInfo, u"CmdCellTowerInfo"),
    Command    (295, 24, PageAndAction,   CmdPowerControl, u"CmdPowerControl"),
    UiCommand  (296,  2, PageAndAction,   CmdRunConfigurator, u"CmdRunConfigurator"),
    Command    (297, 24, PageAndAction,   CmdStub<297>, u"WindowsMobileOnlyStub"),
    Command    (298, 24, PageAndAction,   CmdStub<298>, u"WindowsMobileOnlyStub"),
    Command    (299,  3, PageAndAction,   CmdCloseServerConnections, u"CmdCloseServerConnections"),
    Command    (300,  8, PageAndAction,   CmdAttachDatabase, u"DatabaseAttach"),
    Command    (301,  8, PageAndAction,   CmdDetachDatabase, u"DatabaseDetach"),
    Command    (302, 11, PageAndAction,   CmdStartRemoteController, u"CmdStartRemoteController"),
    Command    (303, 24, PageAndAction,   CmdRemoteControllerEnd, u"CmdRemoteControllerEnd"),
    Command    (304, 11, PageAndAction,   CmdPingServer, u"CmdPingServer"),
    Command    (305, 11, PageAndAction,   CmdGetServerInfo, u"CmdGetServerInfo"),
    Command    (306, 24, PageAndAction,   CmdEncrypt, u"Encrypt"),
    Command    (307, 24, PageAndAction,   CmdDecrypt, u"Decrypt"),
    Command    (308, 24, PageAndAction,   CmdSimulateTap, u"CmdSimulateTap"),
    UiCommand  (309, 16, PageAndAction,   CmdBarcodeImage, u"CmdBarcodeImage"),
    Command    (310, 23, PageAndAction,   links::CmdSystemInfo, u"CmdSystemInfo"),
    Command    (311, 24, PageAndAction,   CmdStub<311>, u"WindowsMobileOnlyStub"),
    Command    (312, 24, PageAndAction,   CmdStub<312>, u"WindowsMobileOnlyStub"),
    Command    (313, 24, PageAndAction,   CmdStub<313>, u"WindowsMobileOnlyStub"),
    Command    (314, 24, PageAndAction,   CmdStub<314>, u"WindowsMobileOnlyStub"),
    Command    (315, 24, PageAndAction,   CmdStub<315>, u"WindowsMobileOnlyStub"),
    Command    (316, 21, PageAndAction,   voice::CmdAnalyseVoiceSignal, u"CmdAnalyseVoiceSignal"),
    Command    (317, 25, PageAndAction,   CmdWaitForCompanionRequest, u"CompanionWaitRequest"),
    Command    (318, 25, PageAndAction,   CmdAnswerCompanionRequest, u"CompanionAnswerRequest"),
    Command    (319, 25, PageAndAction,   CmdSendCompanionRequest, u"CompanionSendRequest"),
    Command    (320, 25, PageAndAction,   CmdWaitForCompanionAnswer, u"CompanionRequestCommand"),
    Command    (321, 20, PageAndAction,   rfid::CmdUhfReaderOpen, u"CmdUhfReaderOpen"),
    Command    (322, 24, PageAndAction,   CmdUhfReaderClose, u"CmdUhfReaderClose"),
    Command    (323, 20, PageAndAction,   rfid::CmdUhfReaderInventory, u"CmdUhfReaderInventory"),
    Command    (324, 20, PageAndAction,   rfid::CmdUhfReaderReadTag, u"CmdUhfReaderReadTag"),
    Command    (325, 20, PageAndAction,   rfid::CmdUhfReaderWriteTag, u"CmdUhfReaderWriteTag"),
    Command    (326, 20, PageAndAction,   rfid::CmdUhfReaderSendPassword, u"CmdUhfReaderSendPassword"),
    Command    (327, 20, PageAndAction,   rfid::CmdUhfReaderGetSettings, u"CmdUhfReaderGetSettings"),
    Command    (328, 20, PageAndAction,   rfid::CmdUhfReaderSetSettings, u"CmdUhfReaderSetSettings"),
    Command    (329, 16, PageAndAction,   CmdImageResize, u"CmdImageResize"),
    Command    (330,  8, PageAndAction,   CmdReadSyncProfile, u"CmdReadSyncProfile"),
    Command    (331,  8, PageAndAction,   CmdReadDbProfile, u"CmdReadDbProfile"),
    Command    (332,  8, PageAndAction,   CmdReadPrinterProfile, u"CmdReadPrinterProfile"),
    Command    (333, 24, PageAndAction,   CmdDigest, u"CmdDigest"),
    UiCommand  (334,  6, PageAndAction,   CmdDrawLine, u"DrawControlCommand"),
    Command    (335, 24, PageAndAction,   CmdDisplayMode, u"CmdDisplayMode"),
    Command    (336, 24, PageAndAction,   CmdStartAudioRecording, u"CmdStartAudioRecording"),
    Command    (337,  3, PageAndAction,   CmdStopAudioRecording, u"CmdStopAudioRecording"),
    Command    (338, 19, PageAndAction,   rfid::CmdNordicIdInitialize, u"CmdNordicIdInitialize"),
    Command    (339, 19, PageAndAction,   rfid::CmdNordicIdUninitialize, u"CmdNordicIdUninitialize"),
    Command    (340, 20, PageAndAction,   rfid::CmdHfInterfaceGetProperty, u"CmdHfInterfaceGetProperty"),
    Command    (341, 20, PageAndAction,   rfid::CmdHfInterfaceSetProperty, u"CmdHfInterfaceSetProperty"),
    Command    (342, 19, PageAndAction,   rfid::CmdNordicIdExecute, u"CmdNordicIdExecute"),
    Command    (343, 19, PageAndAction,   rfid::CmdNordicIdSelectTagType, u"CmdNordicIdSelectTagType"),
    Command    (344, 19, PageAndAction,   rfid::CmdNordicIdReadTags, u"CmdNordicIdReadTags"),
    Command    (345, 20, PageAndAction,   rfid::CmdHfInterfaceSelectTag, u"CmdHfInterfaceSelectTag"),
    Command    (346, 20, PageAndAction,   rfid::CmdHfInterfaceReadTag, u"CmdHfInterfaceReadTag"),
    Command    (347, 20, PageAndAction,   rfid::CmdHfInterfaceWriteTag, u"CmdHfInterfaceWriteTag"),
    Command    (348, 22, PageAndAction,   CmdPop3ListUniqueIds, u"CmdPop3ListUniqueIds"),
    Command    (349, 22, PageAndAction,   CmdPop3ReadTop, u"CmdPop3ReadTop"),
    Command    (350, 23, PageAndAction,   CmdSatNavStart, u"SatNavCommand"),
    Command    (351, 23, PageAndAction,   CmdSatNavExit, u"SatNavCommand"),
    Command    (352, 23, PageAndAction,   CmdSatNavConnect, u"CmdSatNavConnect"),
    Command    (353, 24, PageAndAction,   CmdSatNavDisconnect, u"CmdSatNavDisconnect"),
    Command    (354, 23, PageAndAction,   CmdSatNavShow, u"SatNavCommand"),
    Command    (355, 23, PageAndAction,   CmdSatNavHide, u"SatNavCommand"),
    Command    (356, 23, PageAndAction,   CmdSatNavSetDestination, u"CmdSatNavSetDestination"),
    Command    (357, 23, PageAndAction,   CmdSatNavSetLocation, u"CmdSatNavSetLocation"),
    CommandWith(358, 18, NumberOne,       scanners::CmdReaderInitCall, u"CmdReaderInit"),
    CommandWith(359, 17, NumberOne,       scanners::CmdReaderCloseCall, u"CmdReaderClose"),
    Command    (360, 17, PageAndAction,   scanners::CmdCipherLabGetReaderType, u"CmdCipherLabGetReaderType"),
    CommandWith(361, 17, NumberOne,       scanners::CmdCipherLabResetReaderCall, u"CmdCipherLabResetReader"),
    CommandWith(362, 17, NumberZero,      scanners::CmdScannerReadCipherLabCall, u"CmdScannerReadCipherLab"),
    Command    (363, 18, PageAndAction,   scanners::CmdCipherLabUserPreferences, u"CmdCipherLabUserPreferences"),
    NoCommand  (364),
    Command    (365, 18, PageAndAction,   scanners::CmdCipherLabSetSymbologies, u"CmdCipherLabSetSymbologies"),
    Command    (366, 23, PageAndAction,   CmdSatNavGetPosition, u"SatNavCommand"),
    Command    (367, 23, PageAndAction,   CmdSatNavSendCommand, u"SatNavCommand"),
    Flow       (368,     PageAndAction,                u"IF ERROR"),
    Flow       (369,     PageAndAction,                u"END IF"),
    UiCommand  (370,  7, PageAndAction,   CmdTableCtrlSetColor, u"TableOrLooperCommand"),
    ReadingCommandWith(371,  3, ControlId, CmdAssignValue, AssignValueOnRecord, u"CmdAssignValue"),
    Command    (372, 24, PageAndAction,   CmdSetThreadPriority, u"CmdSetThreadPriority"),
    UiCommand  (373,  7, PageAndAction,   CmdTableCtrlGetColor, u"TableOrLooperCommand"),
    Command    (374, 17, PageAndAction,   scanners::CmdScannerFindDevicesScnApi, u"CmdScannerFindDevicesScnApi"),
    Command    (375, 17, PageAndAction,   scanners::CmdScannerConnectScnApi, u"CmdScannerConnectScnApi"),
    Command    (376, 17, PageAndAction,   scanners::CmdScannerCloseScnApi, u"CmdScannerCloseScnApi"),
    Command    (377, 17, PageAndAction,   scanners::CmdScannerEnableScnApi, u"CmdScannerEnableScnApi"),
    Command    (378, 17, PageAndAction,   scanners::CmdScannerDisableScnApi, u"CmdScannerDisableScnApi"),
    Command    (379, 17, PageAndAction,   scanners::CmdScannerReadScnApi, u"CmdScannerReadScnApi"),
    Command    (380, 17, PageAndAction,   scanners::CmdScannerSetSymbologiesScnApi, u"CmdScannerSetSymbologiesScnApi"),
    Command    (381, 17, PageAndAction,   scanners::CmdScannerGetSymbologiesScnApi, u"CmdScannerGetSymbologiesScnApi"),
    CommandWith(382, 18, NumberZero,      scanners::CmdScannerConnectPsionCall, u"CmdScannerConnectPsion"),
    Command    (383, 18, PageAndAction,   scanners::CmdScannerClosePsion, u"CmdScannerClosePsion"),
    Command    (384, 18, PageAndAction,   scanners::CmdScannerEnablePsion, u"CmdScannerEnablePsion"),
    Command    (385, 18, PageAndAction,   scanners::CmdScannerDisablePsion, u"CmdScannerDisablePsion"),
    Command    (386, 18, PageAndAction,   scanners::CmdScannerReadPsion, u"CmdScannerReadPsion"),
    Command    (387, 18, PageAndAction,   scanners::CmdScannerSetPropertyPsion, u"CmdScannerSetPropertyPsion"),
    Command    (388, 18, PageAndAction,   scanners::CmdScannerGetPropertyPsion, u"CmdScannerGetPropertyPsion"),
    Command    (389, 17, PageAndAction,   scanners::CmdScannerEnumDevicesIntermec, u"CmdScannerEnumDevicesIntermec"),
    Command    (390, 17, PageAndAction,   scanners::CmdScannerConnectIntermec, u"CmdScannerConnectIntermec"),
    Command    (391, 17, PageAndAction,   scanners::CmdScannerCloseIntermec, u"CmdScannerCloseIntermec"),
    Command    (392, 17, PageAndAction,   scanners::CmdScannerEnableIntermec, u"CmdScannerEnableIntermec"),
    Command    (393, 17, PageAndAction,   scanners::CmdScannerDisableIntermec, u"CmdScannerDisableIntermec"),
    Command    (394, 17, PageAndAction,   scanners::CmdScannerReadIntermec, u"CmdScannerReadIntermec"),
    Command    (395, 17, PageAndAction,   scanners::CmdScannerSetSymbologiesIntermec, u"CmdScannerSetSymbologiesIntermec"),
    Command    (396, 17, PageAndAction,   scanners::CmdScannerGetSymbologiesIntermec, u"CmdScannerGetSymbologiesIntermec"),
    Command    (397, 17, PageAndAction,   scanners::CmdScannerSendConfigIntermec, u"CmdScannerSendConfigIntermec"),
    Command    (398, 17, PageAndAction,   scanners::CmdScannerGetConfigIntermec, u"CmdScannerGetConfigIntermec"),
    Command    (399, 18, PageAndAction,   scanners::CmdSetSystemSwitch, u"CmdSetSystemSwitch"),
    Command    (400, 24, PageAndAction,   CmdShellExecute, u"CmdShellExecute"),
    Command    (401, 11, PageAndAction,   CmdRemoteShellCommand, u"CmdRemoteShellCommand"),
    UiCommandWith(402,  4, ControlId,       CmdGetControlTag, u"CmdGetControlTag"),
    UiCommandWith(403,  4, ControlId,       CmdSetControlTag, u"CmdSetControlTag"),
    Command    (404, 11, PageAndAction,   CmdSyncServiceRequest2, u"CmdSyncServiceRequest2"),
    Command    (405, 11, PageAndAction,   CmdSyncServiceRequest3, u"CmdSyncServiceRequest3"),
    Command    (406, 11, PageAndAction,   CmdSyncServiceRequest4, u"CmdSyncServiceRequest4"),
    Command    (407, 11, PageAndAction,   CmdSyncServiceRequest5, u"CmdSyncServiceRequest5"),
    Command    (408,  4, PageAndAction,   CmdBuildGs1String, u"CmdBuildGs1String"),
    Command    (409, 18, PageAndAction,   scanners::CmdScannerAutoConnect, u"CmdScannerAutoConnect"),
    Command    (410, 17, PageAndAction,   scanners::CmdScannerClose, u"CmdScannerClose"),
    Command    (411, 17, PageAndAction,   scanners::CmdScannerEnable, u"CmdScannerEnable"),
    Command    (412, 17, PageAndAction,   scanners::CmdScannerDisable, u"CmdScannerDisable"),
    Command    (413, 18, PageAndAction,   scanners::CmdScannerRead, u"CmdScannerRead"),
    Command    (414, 17, PageAndAction,   scanners::CmdScannerSetSymbologies, u"CmdScannerSetSymbologies"),
    Command    (415, 17, PageAndAction,   scanners::CmdScannerGetSymbologies, u"CmdScannerGetSymbologies"),
    Command    (416, 23, PageAndAction,   links::CmdWifiSignal, u"CmdWifiSignal"),
    Command    (417, 18, PageAndAction,   scanners::CmdScannerConnectUnitech, u"CmdScannerConnectUnitech"),
    Command    (418, 18, PageAndAction,   scanners::CmdScannerCloseUnitech, u"CmdScannerCloseUnitech"),
    Command    (419, 18, PageAndAction,   scanners::CmdScannerEnableUnitech, u"CmdScannerEnableUnitech"),
    Command    (420, 18, PageAndAction,   scanners::CmdScannerDisableUnitech, u"CmdScannerDisableUnitech"),
    Command    (421, 18, PageAndAction,   scanners::CmdScannerReadUnitech, u"CmdScannerReadUnitech"),
    Command    (422, 17, PageAndAction,   scanners::CmdScannerConnectDecoder, u"CmdScannerConnectDecoder"),
    Command    (423, 17, PageAndAction,   scanners::CmdScannerCloseDecoder, u"CmdScannerCloseDecoder"),
    Command    (424, 17, PageAndAction,   scanners::CmdScannerEnableDecoder, u"CmdScannerEnableDecoder"),
    Command    (425, 17, PageAndAction,   scanners::CmdScannerDisableDecoder, u"CmdScannerDisableDecoder"),
    Command    (426, 17, PageAndAction,   scanners::CmdScannerReadDecoder, u"CmdScannerReadDecoder"),
    Command    (427, 17, PageAndAction,   scanners::CmdScannerSetSymbologiesDecoder, u"CmdScannerSetSymbologiesDecoder"),
    Command    (428, 17, PageAndAction,   scanners::CmdScannerGetSymbologiesDecoder, u"CmdScannerGetSymbologiesDecoder"),
    Command    (429, 13, PageAndAction,   CmdPrintRemote, u"CmdPrintRemote"),
    Command    (430,  9, PageAndAction,   CmdListNetworkAdapters, u"CmdListNetworkAdapters"),
    Command    (431,  8, PageAndAction,   CmdTableLookup, u"CmdTableLookup"),
    UiCommand  (432,  3, PageAndAction,   CmdStopControlFilling, u"CmdStopControlFilling"),
    Command    (433,  9, PageAndAction,   CmdExportQueryToXml, u"CmdExportQueryToXml"),
    Command    (434,  9, PageAndAction,   CmdImportXmlToTable, u"CmdImportXmlToTable"),
    Command    (435, 24, PageAndAction,   CmdReadDefaultLanguage, u"CmdReadDefaultLanguage"),
    Command    (436, 24, PageAndAction,   CmdStub<436>, u"WindowsMobileOnlyStub"),
    Command    (437, 24, PageAndAction,   CmdStub<437>, u"WindowsMobileOnlyStub"),
    Command    (438, 24, PageAndAction,   CmdStub<438>, u"WindowsMobileOnlyStub"),
    Command    (439, 24, PageAndAction,   CmdStub<439>, u"WindowsMobileOnlyStub"),
    Command    (440, 24, PageAndAction,   CmdStub<440>, u"WindowsMobileOnlyStub"),
    Command    (441, 23, PageAndAction,   CmdSatNavSuspend, u"SatNavCommand"),
    Command    (442, 23, PageAndAction,   CmdSatNavResume, u"SatNavCommand"),
    Command    (443, 23, PageAndAction,   CmdSatNavStop, u"SatNavCommand"),
    Command    (444, 24, PageAndAction,   CmdReadUnicodeFile, u"CmdReadUnicodeFile"),
    Command    (445, 24, PageAndAction,   CmdWriteUnicodeFile, u"CmdWriteUnicodeFile"),
    CommandWith(446, 18, NumberTwo,       scanners::CmdReaderInitCall, u"CmdReaderInit"),
    CommandWith(447, 17, NumberTwo,       scanners::CmdReaderCloseCall, u"CmdReaderClose"),
    CommandWith(448, 17, NumberTwo,       scanners::CmdCipherLabResetReaderCall, u"CmdCipherLabResetReader"),
    Command    (449, 18, PageAndAction,   scanners::CmdCipherLabReadRfidData, u"CmdCipherLabReadRfidData"),
    Command    (450, 18, PageAndAction,   scanners::CmdCipherLabReadRfidTag, u"CmdCipherLabReadRfidTag"),
    Command    (451, 18, PageAndAction,   scanners::CmdCipherLabWriteRfidData, u"CmdCipherLabWriteRfidData"),
    Command    (452, 20, PageAndAction,   rfid::CmdRfidManagerConnect, u"CmdRfidManagerConnect"),
    Command    (453, 20, PageAndAction,   rfid::CmdRfidManagerDisconnect, u"CmdRfidManagerDisconnect"),
    Command    (454, 20, PageAndAction,   rfid::CmdRfidManagerReadTags, u"CmdRfidManagerReadTags"),
    Command    (455, 20, PageAndAction,   rfid::CmdRfidManagerReadData, u"CmdRfidManagerReadData"),
    Command    (456, 20, PageAndAction,   rfid::CmdRfidManagerWriteData, u"CmdRfidManagerWriteData"),
    Command    (457, 20, PageAndAction,   rfid::CmdRfidManagerGetProperty, u"CmdRfidManagerGetProperty"),
    Command    (458, 20, PageAndAction,   rfid::CmdRfidManagerSetProperty, u"CmdRfidManagerSetProperty"),
    Command    (459, 20, PageAndAction,   rfid::CmdRfidManagerSetPassword, u"CmdRfidManagerSetPassword"),
    Command    (460, 20, PageAndAction,   rfid::CmdRfidManagerLockTag, u"CmdRfidManagerLockTag"),
    Command    (461, 20, PageAndAction,   rfid::CmdRfidManagerKillTag, u"CmdRfidManagerKillTag"),
    Command    (462, 20, PageAndAction,   rfid::CmdHfReaderConnect, u"CmdHfReaderConnect"),
    Command    (463, 20, PageAndAction,   rfid::CmdHfReaderDisconnect, u"CmdHfReaderDisconnect"),
    Command    (464, 20, PageAndAction,   rfid::CmdHfReaderGetTagList, u"CmdHfReaderGetTagList"),
    Command    (465, 20, PageAndAction,   rfid::CmdHfReaderReadTag, u"CmdHfReaderReadTag"),
    Command    (466, 20, PageAndAction,   rfid::CmdHfReaderWriteTag, u"CmdHfReaderWriteTag"),
    Command    (467, 20, PageAndAction,   rfid::CmdHfReaderSetTagConfig, u"CmdHfReaderSetTagConfig"),
    Command    (468,  9, PageAndAction,   CmdSetReceivedFileRoute, u"CmdSetReceivedFileRoute"),
    UiCommand  (469,  7, PageAndAction,   CmdTableCtrlGetColumnWidth, u"TableOrLooperCommand"),
    Command    (470, 17, PageAndAction,   scanners::CmdScannerEnableCipherLab, u"CmdScannerEnableCipherLab"),
    Command    (471, 17, PageAndAction,   scanners::CmdScannerDisableCipherLab, u"CmdScannerDisableCipherLab"),
    Command    (472, 17, PageAndAction,   scanners::CmdScannerConnectDecodeApi, u"CmdScannerConnectDecodeApi"),
    Command    (473, 17, PageAndAction,   scanners::CmdScannerCloseDecodeApi, u"CmdScannerCloseDecodeApi"),
    Command    (474, 17, PageAndAction,   scanners::CmdScannerEnableDecodeApi, u"CmdScannerEnableDecodeApi"),
    Command    (475, 17, PageAndAction,   scanners::CmdScannerDisableDecodeApi, u"CmdScannerDisableDecodeApi"),
    Command    (476, 17, PageAndAction,   scanners::CmdScannerReadDecodeApi, u"CmdScannerReadDecodeApi"),
    Command    (477, 17, PageAndAction,   scanners::CmdScannerSetSymbologiesDecodeApi, u"CmdScannerSetSymbologiesDecodeApi"),
    Command    (478, 17, PageAndAction,   scanners::CmdScannerGetSymbologiesDecodeApi, u"CmdScannerGetSymbologiesDecodeApi"),
    Command    (479,  8, PageAndAction,   CmdGetProjectParameter, u"CmdGetProjectParameter"),
    Command    (480,  8, PageAndAction,   CmdSetProjectParameter, u"CmdSetProjectParameter"),
    Command    (481, 20, PageAndAction,   rfid::CmdHfReaderGetTagInfo, u"CmdHfReaderGetTagInfo"),
    Command    (482, 20, PageAndAction,   rfid::CmdRfidApi32Connect, u"CmdRfidApi32Connect"),
    Command    (483, 20, PageAndAction,   rfid::CmdCloseRfidApi32Reader, u"CmdCloseRfidApi32Reader"),
    Command    (484, 20, PageAndAction,   rfid::CmdRfidApi32ReadTags, u"CmdRfidApi32ReadTags"),
    Command    (485, 20, PageAndAction,   rfid::CmdRfidApi32ReadData, u"CmdRfidApi32ReadData"),
    Command    (486, 20, PageAndAction,   rfid::CmdRfidApi32WriteData, u"CmdRfidApi32WriteData"),
    Command    (487, 20, PageAndAction,   rfid::CmdRfidApi32SetPasswords, u"CmdRfidApi32SetPasswords"),
    Command    (488, 20, PageAndAction,   rfid::CmdRfidApi32LockTag, u"CmdRfidApi32LockTag"),
    Command    (489, 20, PageAndAction,   rfid::CmdRfidApi32KillTag, u"CmdRfidApi32KillTag"),
    Command    (490,  8, PageAndAction,   CmdDatabaseRestore, u"CmdDatabaseRestore"),
    CommandWith(491,  3, ReturnValues,    CmdReturnValues, u"CmdReturnValues"),
    Command    (492, 20, PageAndAction,   rfid::CmdRfidApi32GetAntennaConfig, u"CmdRfidApi32GetAntennaConfig"),
    Command    (493, 20, PageAndAction,   rfid::CmdRfidApi32SetAntennaConfig, u"CmdRfidApi32SetAntennaConfig"),
    Command    (494, 17, PageAndAction,   scanners::CmdScannerConnectM3, u"CmdScannerConnectM3"),
    Command    (495, 17, PageAndAction,   scanners::CmdScannerCloseM3, u"CmdScannerCloseM3"),
    Command    (496, 17, PageAndAction,   scanners::CmdScannerEnableM3, u"CmdScannerEnableM3"),
    Command    (497, 17, PageAndAction,   scanners::CmdScannerDisableM3, u"CmdScannerDisableM3"),
    Command    (498, 17, PageAndAction,   scanners::CmdScannerReadM3, u"CmdScannerReadM3"),
    Command    (499, 17, PageAndAction,   scanners::CmdScannerSetSymbologiesM3, u"CmdScannerSetSymbologiesM3"),
    Command    (500, 17, PageAndAction,   scanners::CmdScannerGetSymbologiesM3, u"CmdScannerGetSymbologiesM3"),
    Command    (501, 20, PageAndAction,   rfid::CmdHfReaderExecuteCommand, u"CmdHfReaderExecuteCommand"),
    Command    (502, 18, PageAndAction,   scanners::CmdScannerConnectBB, u"CmdScannerConnectBB"),
    Command    (503, 18, PageAndAction,   scanners::CmdScannerCloseBB, u"CmdScannerCloseBB"),
    Command    (504, 18, PageAndAction,   scanners::CmdScannerEnableBB, u"CmdScannerEnableBB"),
    Command    (505, 18, PageAndAction,   scanners::CmdScannerDisableBB, u"CmdScannerDisableBB"),
    Command    (506, 18, PageAndAction,   scanners::CmdScannerReadBB, u"CmdScannerReadBB"),
    Command    (507, 18, PageAndAction,   scanners::CmdScannerSetSymbologiesBB, u"CmdScannerSetSymbologiesBB"),
    Command    (508, 18, PageAndAction,   scanners::CmdScannerGetSymbologiesBB, u"CmdScannerGetSymbologiesBB"),
    Command    (509, 20, PageAndAction,   rfid::CmdRfidApi32Gpio, u"CmdRfidApi32Gpio"),
    Command    (510, 20, PageAndAction,   rfid::CmdRfidApi32Inventory, u"CmdRfidApi32Inventory"),
    Command    (511, 20, PageAndAction,   rfid::CmdNurConnect, u"CmdNurConnect"),
    Command    (512, 20, PageAndAction,   rfid::CmdNurDisconnect, u"CmdNurDisconnect"),
    Command    (513, 20, PageAndAction,   rfid::CmdNurIsConnected, u"CmdNurIsConnected"),
    Command    (514, 20, PageAndAction,   rfid::CmdNurInventory, u"CmdNurInventory"),
    Command    (515, 20, PageAndAction,   rfid::CmdNurInventoryStream, u"CmdNurInventoryStream"),
    Command    (516, 20, PageAndAction,   rfid::CmdNurReadData, u"CmdNurReadData"),
    Command    (517, 20, PageAndAction,   rfid::CmdNurWriteData, u"CmdNurWriteData"),
    Command    (518, 20, PageAndAction,   rfid::CmdNurSetPasswords, u"CmdNurSetPasswords"),
    Command    (519, 20, PageAndAction,   rfid::CmdNurLockTag, u"CmdNurLockTag"),
    Command    (520, 20, PageAndAction,   rfid::CmdNurKillTag, u"CmdNurKillTag"),
    Command    (521, 20, PageAndAction,   rfid::CmdNurGetModuleSetup, u"CmdNurGetModuleSetup"),
    Command    (522, 20, PageAndAction,   rfid::CmdNurSetModuleSetup, u"CmdNurSetModuleSetup"),
    Command    (523, 17, PageAndAction,   scanners::CmdScannerConnectBht, u"CmdScannerConnectBht"),
    Command    (524, 17, PageAndAction,   scanners::CmdScannerCloseBht, u"CmdScannerCloseBht"),
    Command    (525, 17, PageAndAction,   scanners::CmdScannerEnableBht, u"CmdScannerEnableBht"),
    Command    (526, 17, PageAndAction,   scanners::CmdScannerDisableBht, u"CmdScannerDisableBht"),
    Command    (527, 17, PageAndAction,   scanners::CmdScannerReadBht, u"CmdScannerReadBht"),
    Command    (528, 17, PageAndAction,   scanners::CmdScannerSetSymbologiesBht, u"CmdScannerSetSymbologiesBht"),
    Command    (529, 17, PageAndAction,   scanners::CmdScannerGetSymbologiesBht, u"CmdScannerGetSymbologiesBht"),
    Command    (530,  3, PageAndAction,   CmdNoEffect, u"NoEffectCommand"),
    UiCommand  (531,  4, PageAndAction,   CmdGetControlText, u"CmdGetControlText"),
    UiCommand  (532, 16, PageAndAction,   CmdSaveChart, u"CmdSaveChart"),
    Command    (533,  9, PageAndAction,   CmdJsonGetItem, u"CmdJsonGetItem"),
    Command    (534,  9, PageAndAction,   CmdJsonGetArraySize, u"CmdJsonGetArraySize"),
    Command    (535,  9, PageAndAction,   CmdJsonGetArrayItem, u"CmdJsonGetArrayItem"),
    Command    (536,  9, PageAndAction,   CmdJsonGetObjectKeys, u"CmdJsonGetObjectKeys"),
    UiCommand  (537,  7, PageAndAction,   CmdTableCtrlColumnLayout, u"TableOrLooperCommand"),
    UiCommand  (538,  7, PageAndAction,   CmdLooperAddLine, u"TableOrLooperCommand"),
    UiCommand  (539,  7, PageAndAction,   CmdLooperDeleteLine, u"TableOrLooperCommand"),
    Command    (540, 24, PageAndAction,   CmdStub<540>, u"NotAvailableStub"),
    Command    (541, 24, PageAndAction,   CmdStub<541>, u"NotAvailableStub"),
    Command    (542, 24, PageAndAction,   CmdStub<542>, u"NotAvailableStub"),
    Command    (543, 24, PageAndAction,   CmdStub<543>, u"NotAvailableStub"),
    Command    (544, 24, PageAndAction,   CmdStub<544>, u"NotAvailableStub"),
    Command    (545,  3, PageAndAction,   CmdNoEffect, u"NoEffectCommand"),
    NoCommand  (546),
    NoCommand  (547),
    Command    (548, 24, PageAndAction,   CmdStub<548>, u"NotAvailableStub"),
    Command    (549, 24, PageAndAction,   CmdStub<549>, u"NotAvailableStub"),
    Command    (550, 24, PageAndAction,   CmdStub<550>, u"NotAvailableStub"),
    Command    (551, 24, PageAndAction,   CmdStub<551>, u"NotAvailableStub"),
    Command    (552, 24, PageAndAction,   CmdStub<552>, u"NotAvailableStub"),
    Command    (553, 24, PageAndAction,   CmdStub<553>, u"NotAvailableStub"),
    Command    (554, 24, PageAndAction,   CmdStub<554>, u"NotAvailableStub"),
    Command    (555, 24, PageAndAction,   CmdStub<555>, u"NotAvailableStub"),
    Command    (556, 24, PageAndAction,   CmdStub<556>, u"NotAvailableStub"),
    Command    (557, 24, PageAndAction,   CmdStub<557>, u"NotAvailableStub"),
    Command    (558, 11, PageAndAction,   CmdCheckProjectUpdate, u"CmdCheckProjectUpdate"),
    UiCommand  (559, 24, PageAndAction,   CmdControlNoOp, u"CmdControlNoOp"),
    Command    (560, 17, PageAndAction,   scanners::CmdScannerConnectScanApi, u"CmdScannerConnectScanApi"),
    Command    (561, 17, PageAndAction,   scanners::CmdScannerCloseScanApi, u"CmdScannerCloseScanApi"),
    Command    (562, 17, PageAndAction,   scanners::CmdScannerEnableScanApi, u"CmdScannerEnableScanApi"),
    Command    (563, 17, PageAndAction,   scanners::CmdScannerDisableScanApi, u"CmdScannerDisableScanApi"),
    Command    (564, 17, PageAndAction,   scanners::CmdScannerReadScanApi, u"CmdScannerReadScanApi"),
    Command    (565, 17, PageAndAction,   scanners::CmdScannerSetSymbologiesScanApi, u"CmdScannerSetSymbologiesScanApi"),
    Command    (566, 17, PageAndAction,   scanners::CmdScannerGetSymbologiesScanApi, u"CmdScannerGetSymbologiesScanApi"),
    Command    (567,  9, PageAndAction,   CmdImportJsonToTable, u"CmdImportJsonToTable"),
    Command    (568,  9, PageAndAction,   CmdExportQueryToJson, u"CmdExportQueryToJson"),
    Command    (569, 24, PageAndAction,   CmdStub<569>, u"NotAvailableStub"),
    Command    (570, 24, PageAndAction,   CmdStub<570>, u"NotAvailableStub"),
    Command    (571, 24, PageAndAction,   CmdStub<571>, u"NotAvailableStub"),
    Command    (572, 24, PageAndAction,   CmdStub<572>, u"NotAvailableStub"),
    Command    (573, 24, PageAndAction,   CmdStub<573>, u"NotAvailableStub"),
    Command    (574, 24, PageAndAction,   CmdStub<574>, u"NotAvailableStub"),
    Command    (575, 24, PageAndAction,   CmdStub<575>, u"NotAvailableStub"),
    Command    (576, 24, PageAndAction,   CmdStub<576>, u"NotAvailableStub"),
    Command    (577, 23, PageAndAction,   links::CmdBluetoothDiscover, u"CmdBluetoothDiscover"),
    Command    (578,  3, PageAndAction,   CmdStopDeviceDiscovery, u"CmdStopDeviceDiscovery"),
    Command    (579, 23, PageAndAction,   links::CmdBluetoothAuthenticate, u"CmdBluetoothAuthenticate"),
    Command    (580, 23, PageAndAction,   links::CmdBluetoothIsAuthenticated, u"CmdBluetoothIsAuthenticated"),
    Command    (581, 18, PageAndAction,   scanners::CmdScannerConnectPM, u"CmdScannerConnectPM"),
    Command    (582, 18, PageAndAction,   scanners::CmdScannerClosePM, u"CmdScannerClosePM"),
    Command    (583, 18, PageAndAction,   scanners::CmdScannerEnablePM, u"CmdScannerEnablePM"),
    Command    (584, 18, PageAndAction,   scanners::CmdScannerDisablePM, u"CmdScannerDisablePM"),
    Command    (585, 18, PageAndAction,   scanners::CmdScannerReadPM, u"CmdScannerReadPM"),
    Command    (586, 18, PageAndAction,   scanners::CmdScannerSetSymbologiesPM, u"CmdScannerSetSymbologiesPM"),
    Command    (587, 18, PageAndAction,   scanners::CmdScannerGetSymbologiesPM, u"CmdScannerGetSymbologiesPM"),
    Command    (588, 18, PageAndAction,   scanners::CmdScannerConnectNdsi, u"CmdScannerConnectNdsi"),
    Command    (589, 18, PageAndAction,   scanners::CmdScannerCloseNdsi, u"CmdScannerCloseNdsi"),
    Command    (590, 18, PageAndAction,   scanners::CmdScannerEnableNdsi, u"CmdScannerEnableNdsi"),
    Command    (591, 18, PageAndAction,   scanners::CmdScannerDisableNdsi, u"CmdScannerDisableNdsi"),
    Command    (592, 18, PageAndAction,   scanners::CmdScannerReadNdsi, u"CmdScannerReadNdsi"),
    Command    (593, 18, PageAndAction,   scanners::CmdScannerSetSymbologiesNdsi, u"CmdScannerSetSymbologiesNdsi"),
    Command    (594, 18, PageAndAction,   scanners::CmdScannerGetSymbologiesNdsi, u"CmdScannerGetSymbologiesNdsi"),
    NoCommand  (595),
    NoCommand  (596),
    NoCommand  (597),
    NoCommand  (598),
    NoCommand  (599),
    NoCommand  (600),
    NoCommand  (601),
    UiCommand  (602,  6, PageAndAction,   CmdFileOpenDialog, u"CmdFileOpenDialog"),
    NoCommand  (603),
    NoCommand  (604),
    NoCommand  (605),
    NoCommand  (606),
    NoCommand  (607),
    NoCommand  (608),
    NoCommand  (609),
    NoCommand  (610),
    Command    (611, 22, PageAndAction,   CmdMailto, u"CmdMailto"),
    NoCommand  (612),
    Command    (613, 24, PageAndAction,   CmdStub<613>, u"NotAvailableInClientStub"),
    Command    (614, 24, PageAndAction,   CmdStub<614>, u"NotAvailableInClientStub"),
    NoCommand  (615),
    Command    (616, 18, PageAndAction,   scanners::CmdScannerConnectNordicId, u"CmdScannerConnectNordicId"),
    Command    (617, 18, PageAndAction,   scanners::CmdScannerCloseNordicId, u"CmdScannerCloseNordicId"),
    Command    (618, 18, PageAndAction,   scanners::CmdScannerEnableNordicId, u"CmdScannerEnableNordicId"),
    Command    (619, 18, PageAndAction,   scanners::CmdScannerDisableNordicId, u"CmdScannerDisableNordicId"),
    Command    (620, 18, PageAndAction,   scanners::CmdScannerReadNordicId, u"CmdScannerReadNordicId"),
    Command    (621, 18, PageAndAction,   scanners::CmdScannerSetSymbologiesNordicId, u"CmdScannerSetSymbologiesNordicId"),
    Command    (622, 18, PageAndAction,   scanners::CmdScannerGetSymbologiesNordicId, u"CmdScannerGetSymbologiesNordicId"),
};

// The size may be compared with the last code directly because the codes begin at 1. This is the
// upper half of what the lookup needs: code 622 maps to index 621, the last row. A row dropped by
// mistake leaves 621 rows and the build stops. A new code 623 needs a new row and a higher
// LastCommandCode together.
static_assert(std::size(CommandTable) == LastCommandCode, "one row per code 1 to 622");

// This compares each row's written code with its position, at compile time only, since a consteval
// function cannot be called with run-time values. It catches what the size check cannot see, such
// as two rows that have changed places.
consteval bool RowsInCodeOrder()
{
    // The loop runs by index and not by element because the position is half of the comparison. It
    // covers the whole table, empty rows included, since they occupy positions as well.
    for (std::size_t i = 0; i < std::size(CommandTable); ++i) {
        // Row 0 has to hold code 1 and row 32 code 33. If code 41 were written twice, the second
        // one would stand at index 41, where 42 is expected, and the check would fail there. The
        // cast brings the unsigned index to the signed type of the code, so that both sides are
        // compared as the same kind of number.
        if (CommandTable[i].code != static_cast<std::int32_t>(i) + FirstCommandCode)
            return false;
    }
    // Arriving here means that the codes rise by one from row to row, which rules out gaps and
    // duplicates as well as a wrong order.
    return true;
}
// FindCommandEntry relies on this: it subtracts FirstCommandCode and takes the row at that index
// without comparing the code again. With two rows exchanged, one action would silently run the
// command of another, so the mistake is stopped here at build time.
static_assert(RowsInCodeOrder(), "row i holds code i + 1");

// A command row has an owner and a name; a flow row has the executor's owner and a name;
// an empty row has nothing. (Which function field a row fills is fixed by the helper
// that made it, together with its rule.)
consteval bool RowIsWellFormed(const CommandEntry& row)
{
    // The kind decides which of the other fields must be filled. The switch has no default, so a
    // compiler that warns about unhandled enumerators can point here when a new kind is added to
    // CommandKind.
    switch (row.kind) {
    // Command owners run from 2 to 25. Owner 4 is allowed here although it is also FlowOwner: code
    // 14, for one, is a command of subsystem 4. The owner alone therefore does not tell whether a
    // code is a flow code; the kind does. The name may not be empty, because
    // CommandNotBuiltMessage shows it to tell which command is meant.
    case CommandKind::Command: return row.owner >= 2 && row.owner <= 25 && !row.name.empty();
    // The owner is compared although Flow fills it in by itself, so that a row written without
    // that helper is held to the same rule. Several flow rows may share a name: 32 and 369 are
    // both END IF.
    case CommandKind::Flow: return row.owner == FlowOwner && !row.name.empty();
    // All three fields have to be at their neutral value. An empty row with a leftover owner or
    // name would make CommandOwnerOf or CommandNameOf report something for a code that
    // IsSkippedCode calls skipped.
    case CommandKind::Empty: return row.owner == 0 && row.rule == PageAndAction && row.name.empty();
    // NoEntry is the answer of CommandKindOf for a code that lies outside the table. A row that
    // carried it would make a code inside the range look like one outside it, so no row may have
    // this kind.
    case CommandKind::NoEntry: return false;
    }
    // Reached only if the kind holds a value that is none of the enumerators, since each case
    // above returns. Such a row is refused, and the function has a result on every path.
    return false;
}

// This applies the rule for one row to the whole table during compilation. The result is a single
// yes or no, so a failing build tells that some row is wrong but the message does not give its
// code.
consteval bool RowsAreWellFormed()
{
    // The rows are taken by reference and in any order would do: unlike RowsInCodeOrder, this
    // check does not depend on where a row stands.
    for (const CommandEntry& row : CommandTable) {
        // The first unfit row settles the answer, and the rows after it are not looked at. When
        // the build fails here, correcting one row may therefore bring up the next.
        if (!RowIsWellFormed(row))
            return false;
    }
    // Every row has passed the test of its own kind at this point. How many rows there are of each
    // kind is not known from this; the counts below settle that.
    return true;
}
// Together with the size and order checks this lets the lookups return a row's fields without
// testing them. For example, a caller that finds the kind Command may count on an owner and a name
// being there.
static_assert(RowsAreWellFormed(), "every row has the owner and name of its kind");

// This one is constexpr where the checks above are consteval, because it has two uses: the
// assertions below run it during compilation, and CountCommandRows runs it with a kind that is
// known only at run time. Making it consteval would break the second use.
constexpr int CountRows(CommandKind kind)
{
    // The count starts at 0, so a kind that no row has gives 0. NoEntry is such a kind, since
    // RowIsWellFormed refuses it.
    int count = 0;
    // Each call walks all 622 rows. That costs nothing at run time for the assertions; a run-time
    // caller that needs the number often may keep it, since the table is constant.
    for (const CommandEntry& row : CommandTable)
        count += row.kind == kind ? 1 : 0;
    // Summed over Command, Flow and Empty the results give the size of the table: 581 + 16 + 25 =
    // 622.
    return count;
}
// The number is written out so that a row cannot change its kind unnoticed. Turning the empty code
// 18 into a command gives 582 commands and 24 empty rows, so this line and the one for the empty
// rows both have to be edited. Stubs such as code 170 count here too, since they do have a
// function to call.
static_assert(CountRows(CommandKind::Command) == 581, "581 codes call a command");
// The sixteen are the branches, loops, stops and the two calls of action sets. A new flow code has
// to be taught to the interpreter as well as to the table, since its row holds no function that
// could do the work.
static_assert(CountRows(CommandKind::Flow) == 16, "16 flow codes");
// Filling an empty code lowers this number and raises one of the other two by the same amount, as
// long as LastCommandCode stays as it is.
static_assert(CountRows(CommandKind::Empty) == 25, "25 codes without a command");

}  // namespace

// The table has internal linkage, so this is the way for other code to walk through all of it. Row
// i belongs to code i + 1. Empty rows are part of the view, and a caller that wants commands has
// to look at the kind of each row.
std::span<const CommandEntry> CommandTableRows()
{
    // The array converts to a span over its 622 rows without copying them. The table is static, so
    // the view stays valid for the whole run, and the const element type keeps callers from
    // changing a row.
    return CommandTable;
}

// The common lookup behind the functions that follow. It takes constant time, since the row's
// place is computed from the code and nothing is searched. Null means a code outside 1 to 622. A
// code inside the range gives a row even if it has no command: code 18 yields a row of kind Empty
// and not null, so a caller that wants to run something must test the kind as well.
const CommandEntry* FindCommandEntry(std::int32_t code)
{
    // Both ends are tested before any arithmetic on the code. Code 0 would otherwise lead to index
    // -1, in front of the table, and code 623 to index 622, one past the last row. Negative codes
    // are caught by the first comparison.
    if (code < FirstCommandCode || code > LastCommandCode)
        return nullptr;
    // Code 1 becomes index 0, code 33 index 32 and code 622 index 621. That the row found has the
    // code asked for is proved at build time by RowsInCodeOrder. The pointer refers to the static
    // table, so it stays valid and must not be freed.
    return &CommandTable[code - FirstCommandCode];
}

// This is the lookup that separates the two ways in which a code can have no command: code 18
// gives Empty, code 700 gives NoEntry. It can be asked for any number, so it suits codes that come
// from project data.
CommandKind CommandKindOf(std::int32_t code)
{
    // The range test lies in FindCommandEntry, so the lookups here need only a null test and agree
    // about which codes exist.
    const CommandEntry* entry = FindCommandEntry(code);
    // NoEntry arises here and nowhere in the table, which is why it can stand for a code outside
    // the range without being confused with a row.
    return entry != nullptr ? entry->kind : CommandKind::NoEntry;
}

// The name is meant for messages and not as a key: codes 33, 46 and 371 are all called
// CmdAssignValue, and many rows share the name of a role. An empty result means either an empty
// row or a code outside the table.
std::u16string_view CommandNameOf(std::int32_t code)
{
    // No kind is tested after this, so a flow code gives its name as well; code 31 gives IF.
    const CommandEntry* entry = FindCommandEntry(code);
    // The view refers to a string literal in the table and so does not dangle, however long it is
    // kept. For an unknown code a default view of length 0 is returned, equal in content to the
    // name of an empty row.
    return entry != nullptr ? entry->name : std::u16string_view();
}

// The result is the number of the subsystem that owns the code, from 2 to 25, or 0 if no command
// or flow code stands there. Code 3 gives 11, while codes 18 and 700 both give 0.
int CommandOwnerOf(std::int32_t code)
{
    // As in the other lookups, a null result stands for a code outside the table, while an empty
    // row is found and supplies its own 0.
    const CommandEntry* entry = FindCommandEntry(code);
    // The owner is stored in eight bits and widened to int here. No command or flow row can have
    // owner 0, as the build checks, so 0 is free to mean that there is no owner.
    return entry != nullptr ? entry->owner : 0;
}

// This tells which values the executor has to prepare before the call. PageAndAction is also the
// answer for empty rows and for codes outside the table, so it does not prove that there is
// something to run; CommandKindOf or IsSkippedCode has to answer that.
ArgumentRule ArgumentRuleOf(std::int32_t code)
{
    // For code 16 this finds the row with CloseCodeFive, for code 47 the one with PageActionSet.
    // Both come from the same field, although one row is a command and the other a flow code.
    const CommandEntry* entry = FindCommandEntry(code);
    // The fallback asks for nothing beyond the page and the action, so a caller that looks up the
    // rule of an unknown code is not led to look for a control, a number or an action set.
    return entry != nullptr ? entry->rule : PageAndAction;
}

// True for a code with nothing behind it, whether it has an empty row or lies outside the table:
// 18, 0 and 700 all give true. A command that does little, such as code 157 or a stub like code
// 170, has a row of kind Command and gives false, and so does a flow code.
bool IsSkippedCode(std::int32_t code)
{
    // The kind is fetched once and then compared twice, so the range test and the table access are
    // not repeated.
    const CommandKind kind = CommandKindOf(code);
    // Naming the two kinds without anything to run means that a kind added later counts as not
    // skipped until it is listed here. That choice has to be made when CommandKind grows.
    return kind == CommandKind::Empty || kind == CommandKind::NoEntry;
}

// CountRows is local to this source, so this passes its answer to other code. The numbers match
// the three assertions: 581 for Command, 16 for Flow, 25 for Empty, and 0 for NoEntry.
int CountCommandRows(CommandKind kind)
{
    // Here the argument is an ordinary parameter, so the count is made at run time by going
    // through the table on each call.
    return CountRows(kind);
}

namespace {

// One total for the whole process, raised from whichever thread starts a counted call. It is
// atomic because action sets can run on threads of their own, and two plain increments at the same
// moment could lose one. It only grows; the end of a command does not lower it.
std::atomic<std::uint64_t> g_commandCalls{0};
// The number of counted calls that are open on the current thread. Each thread has its own copy
// starting at 0, so no lock is needed. It is a number and not a flag because commands can nest: if
// one command starts another, the depth goes 1, 2, 1, 0, whereas a flag would already be cleared
// when the inner one ends.
thread_local int t_commandDepth = 0;

}  // namespace

// An object of this type is held for as long as a command runs: its construction counts the call
// and its destruction closes it. It must be destroyed on the thread that made it, since the depth
// belongs to the thread. CallCommand does not create one, so a caller that wants a call counted
// has to hold the object around it.
CountedCommandCall::CountedCommandCall()
{
    // The call is counted when it begins, so a command that fails, throws or is still running is
    // in the total too. fetch_add reads and raises the number in one step, which keeps
    // simultaneous starts on several threads apart.
    g_commandCalls.fetch_add(1);
    // From here until the destructor runs, InsideCommandOnThisThread answers true on this thread.
    // Other threads see no change.
    ++t_commandDepth;
}

// Since this is a destructor, it also runs when the scope is left by an early return or by an
// exception. The depth therefore returns to its earlier value without any work by the caller.
CountedCommandCall::~CountedCommandCall()
{
    // This undoes the one increment of the constructor. With a nested call the depth goes from 2
    // back to 1, so the outer command still counts as running. g_commandCalls is left alone,
    // because it counts calls made and not calls open.
    --t_commandDepth;
}

// The total since the program started, over all threads and with nested calls counted separately.
// There is no reset, so to learn how many commands a stretch of work took, read it before and
// after and subtract. Calls that other threads start in between are part of that difference.
std::uint64_t CommandCallCount()
{
    // The atomic load gives a whole 64-bit value even while another thread is adding to it. The
    // number may be out of date by the time the caller looks at it.
    return g_commandCalls.load();
}

// The answer concerns the calling thread alone. While a counted command runs on an action set's
// thread, a call from the page's thread still gets false unless a counted call is open there too.
// It therefore cannot tell whether the program as a whole is idle.
bool InsideCommandOnThisThread()
{
    // Any depth above 0 counts, so the answer is the same for one open command as for several
    // nested ones, and it turns false when the outermost one ends.
    return t_commandDepth > 0;
}

// Runs the function of a command row and returns its result unchanged. The row itself tells which
// of the two call forms applies, so the caller need not know it, but it must have filled call
// according to entry.rule beforehand. Neither the thread nor the count is dealt with here: a row
// with onPageThread has to be brought to the page's thread first, and CountedCommandCall is up to
// the caller.
std::int32_t CallCommand(const CommandEntry& entry, CMyFormDlg* page, CommandArgs args, const CommandCall& call)
{
    // Flow codes and empty codes have no function, so the caller has to sort them out before, by
    // the kind of the row. In a build with NDEBUG this test is absent, and such a row passes
    // through both tests below and gives 0.
    assert(entry.kind == CommandKind::Command);
    // Rows made by Command or UiCommand take this path, and call is not used for them. The
    // arguments are moved on, since this function owns its copy and returns at once, so they are
    // not read again after the move.
    if (entry.function != nullptr)
        return entry.function(page, std::move(args));
    // Rows made by CommandWith, ReadingCommandWith or UiCommandWith arrive here with function
    // null. The command gets call by reference and so reads the values the executor prepared, for
    // instance the number that separates code 358 (NumberOne) from code 446 (NumberTwo), which
    // share one function.
    if (entry.callFunction != nullptr)
        return entry.callFunction(page, std::move(args), call);
    // Neither pointer is set in flow and empty rows, and 0 is returned without anything having
    // run. The value alone does not tell this from a command that itself returned 0.
    return 0;
}

// The entry for a caller that keeps an action's record and wants to run it without giving it away.
// The record is taken by const reference and is not changed, so the same one can be used again, as
// in a loop. The context comes separately because it belongs to the run and not to the stored
// action. If the command has a record form no copy is made here; otherwise a copy is made for this
// call.
std::int32_t CallCommandOnRecord(const CommandEntry& entry, CMyFormDlg* page, const CommandArgs& record,
                                 ExecutionContext* context, const CommandCall& call)
{
    // The same condition as in CallCommand, repeated here because the record form below is called
    // without going through that function.
    assert(entry.kind == CommandKind::Command);
    // Codes 33, 46 and 371 have a record form, AssignValueOnRecord. It receives the record itself
    // and the context as a parameter of its own, so it has to use that parameter and not the
    // context field of the record, which is not set here.
    if (entry.recordFunction != nullptr)
        return entry.recordFunction(page, record, context, call);
    // The other commands take their arguments by value and may change them, so they get a copy and
    // the caller's record stays as it was. This copy is the cost that the record form avoids.
    CommandArgs args = record;
    // The context has to be in place before the call, and it replaces whatever the record held.
    // The helpers in command_support work through it: Errors takes the error record from it,
    // StoreRecordCount the record counter and RunningPrefix the project prefix. With a null
    // context, Errors returns null, StoreRecordCount stores nothing and RunningPrefix falls back
    // to the page's prefix.
    args.context = context;
    // The local copy is moved on, so the arguments are copied once and not twice. CallCommand then
    // chooses between function and callFunction as for any other call, and its result is passed
    // back as it is.
    return CallCommand(entry, page, std::move(args), call);
}

std::int32_t CmdNotBuilt(CMyFormDlg*, CommandArgs)
{
    // The fixed result marks the command as not built but does not say which one it was. The
    // caller knows the code and can turn it into a text with CommandNotBuiltMessage.
    return CommandNotBuiltResult;
}

// The same for rows whose function takes a CommandCall. The two overloads share one name, and the
// parameter type of the helper picks the right one: written in a Command row, CmdNotBuilt means
// the form with two parameters, and in a CommandWith row the form with three. The rule of the row
// can thus stay as it is.
std::int32_t CmdNotBuilt(CMyFormDlg*, CommandArgs, const CommandCall&)
{
    // The result is the same as in the other overload, so a caller compares with one value
    // whatever the form of the row. The prepared values in the call are ignored.
    return CommandNotBuiltResult;
}

// Builds the text for a command that answered with CommandNotBuiltResult. For code 48 it reads:
// Command 48 (CmdRunProgram) is not available in this build. The number is needed beside the name
// because rows may share a name. For an empty code or one outside the table the brackets stay
// empty.
CString CommandNotBuiltMessage(std::int32_t code)
{
    // The name is turned into a CString first because CommandNameOf returns a view, and a view
    // carries its length apart and does not promise a closing null, which makes it unfit for %s.
    // The temporary lives until the end of the full expression, so it is still there while the
    // text is formatted.
    return CString::Formatted(u"Command %d (%s) is not available in this build", code,
                              CString(CommandNameOf(code)));
}
