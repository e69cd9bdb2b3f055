// The command table: every code 1 to 622 once and in order, the flow and empty codes,
// codes without an entry, the functions shared by several codes and their argument
// rules, the owner of every command code, the names, and the placeholder that stands for
// the commands whose subsystem is not built yet.
#include "actions/CommandTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string_view>
#include <vector>

namespace {

// These rows steer the action list itself, such as IF, LOOP and the two set calls. FlowCodes,
// EmptyCodes and the lists in CodesBySubsystem must not overlap and must together cover 1 to 622:
// 16 + 25 + 581 = 622.
const std::set<std::int32_t> FlowCodes = {25, 31, 32, 38, 47, 70, 71, 72, 73, 74, 75, 76, 226, 235, 368, 369};

// Codes that have a row in the table but no function behind it, which sets them apart from codes
// outside 1 to 622, for which no row is found at all.
const std::set<std::int32_t> EmptyCodes = {18,  19,  37,  160, 227, 364, 546, 547, 595, 596, 597, 598, 599,
                                           600, 601, 603, 604, 605, 606, 607, 608, 609, 610, 612, 615};

// The command codes of each subsystem, as its list gives them.
struct SubsystemCodes {
    // The number CommandOwnerOf must return for each code in the list. Rows without a command have
    // owner 0, so 0 is not used here.
    int owner;
    std::vector<std::int32_t> codes;
};

// A command code must stand here exactly once. A new command has to be added to its subsystem's
// list, and one that moves to another subsystem has to move here too, or
// EveryListedCodeIsACommandOfItsSubsystem fails. The order inside a list has no effect, because
// the test collects the codes in a set.
const std::vector<SubsystemCodes> CodesBySubsystem = {
    {3, {1, 2, 5, 16, 21, 23, 24, 26, 27, 28, 29, 30, 33, 34, 36, 39, 42, 43, 46, 60, 85, 92, 98, 114,
         138, 140, 149, 163, 168, 191, 253, 255, 280, 293, 299, 337, 371, 432, 491, 530, 545, 578}},
    {4, {14, 35, 45, 61, 94, 127, 128, 133, 135, 402, 403, 408, 531}},
    {2, {17, 296}},
    {6, {177, 179, 181, 251, 252, 334, 602}},
    {7, {103, 214, 216, 217, 218, 219, 232, 237, 257, 370, 373, 469, 537, 538, 539, 215}},
    {8, {6, 7, 8, 9, 10, 11, 12, 13, 20, 22, 41, 44, 59, 82, 118, 136, 159, 231, 300, 301, 330, 331, 332,
         431, 479, 480, 490}},
    {9, {245, 246, 430, 468, 534, 536, 433, 434, 533, 535, 567, 568}},
    {11, {3, 88, 110, 116, 117, 129, 130, 131, 132, 134, 126, 169, 180, 193, 194, 197, 198, 200, 244, 183,
         189, 211, 212, 213, 220, 221, 240, 243, 302, 304, 305, 401, 404, 405, 406, 407, 558}},
    {13, {4, 429}},
    {16, {15, 58, 182, 188, 247, 309, 329, 532}},
    {17, {359, 360, 361, 374, 389, 397, 398, 447, 448, 470, 471, 362, 375, 376, 377, 378, 380, 381, 391, 392,
         393, 423, 424, 425, 473, 474, 475, 495, 496, 497, 524, 525, 526, 390, 395, 396, 410, 411, 412, 414,
         415, 422, 427, 428, 472, 477, 478, 494, 499, 500, 523, 528, 529, 560, 561, 562, 563, 565, 566, 379,
         394, 426, 476, 498, 527, 564}},
    {18, {358, 363, 365, 386, 387, 399, 409, 413, 421, 446, 417, 418, 419, 420, 449, 450, 451, 506, 585, 592,
         620, 502, 503, 504, 505, 507, 508, 581, 582, 583, 584, 586, 587, 588, 589, 590, 591, 593, 594, 382,
         383, 384, 385, 388, 616, 617, 618, 619, 621, 622}},
    {19, {62, 63, 64, 65, 66, 67, 68, 69, 139, 141, 142, 143, 146, 155, 156, 144, 145, 147, 148, 150, 151,
         152, 153, 154, 190, 192, 195, 196, 283, 287, 290, 291, 292, 338, 342, 343, 344, 339}},
    {20, {321, 323, 324, 325, 326, 327, 328, 340, 341, 345, 346, 347, 452, 453, 454, 455, 456, 457, 458,
         459, 460, 461, 462, 464, 465, 466, 467, 481, 501, 463, 482, 484, 485, 486, 487, 488, 489, 493,
         509, 510, 483, 492, 511, 512, 513, 514, 515, 516, 517, 518, 519, 520, 521, 522}},
    {21, {83, 84, 86, 87, 89, 90, 91, 105, 106, 262, 316, 93, 95, 107, 121, 158, 171, 175, 208, 256, 258,
         259, 260, 261, 263, 264, 265}},
    {22, {109, 111, 112, 113, 161, 162, 164, 165, 166, 167, 209, 210, 270, 271, 272, 276, 277, 278, 279,
         348, 349, 611}},
    {23, {49, 50, 51, 52, 53, 78, 79, 80, 81, 97, 108, 119, 120, 122, 123, 125, 233, 284, 285, 286, 289,
         294, 310, 416, 579, 580, 172, 173, 174, 176, 184, 186, 201, 236, 350, 351, 354, 355, 366, 367,
         441, 442, 443, 352, 356, 357, 577}},
    {24, {40, 48, 54, 55, 56, 57, 77, 96, 99, 100, 101, 102, 104, 115, 124, 137, 157, 170, 202, 203, 204,
         205, 206, 207, 297, 298, 311, 312, 313, 314, 315, 436, 437, 438, 439, 440, 178, 223, 234, 185,
         187, 199, 222, 224, 225, 228, 229, 230, 238, 242, 273, 274, 275, 435, 239, 241, 248, 249, 250,
         254, 266, 267, 269, 268, 281, 282, 288, 295, 303, 306, 307, 308, 322, 333, 335, 336, 353, 372,
         400, 444, 445, 540, 541, 542, 543, 544, 548, 549, 550, 551, 552, 553, 554, 555, 556, 557, 569,
         570, 571, 572, 573, 574, 575, 576, 559, 613, 614}},
    {25, {317, 318, 319, 320}},
};

// The commands that have a name of their own.
struct GivenName {
    std::int32_t code;
    // A view is enough here, because the names are string literals, which live as long as the
    // program.
    std::u16string_view name;
};

// Names are compared letter for letter, and several codes may share one, as 33, 46 and 371 share
// CmdAssignValue. A command not listed here must have a name that does not start with "Cmd", so a
// row given such a name needs a line in this list as well.
const std::vector<GivenName> GivenNames = {
    {1, u"CmdOpenPage"}, {2, u"CmdResetPageControls"}, {5, u"CmdMessageBox"},
    {14, u"CmdClearDrawArea"}, {16, u"CmdCloseCurrentPage"}, {21, u"CmdRefreshPageControls"},
    {23, u"CMyFormDlg::CloseForm"}, {24, u"CmdRefreshControl"}, {26, u"CmdFirstPlane"},
    {27, u"CmdLastPlane"}, {28, u"CmdNextPlane"}, {29, u"CmdPreviousPlane"},
    {30, u"CmdSetPlane"}, {33, u"CmdAssignValue"}, {34, u"CmdSetPropertyById"},
    {35, u"CmdPopupMenu"}, {36, u"CmdMoveFocus"}, {39, u"CmdInputDialog"},
    {42, u"CmdResetPlaneControls"}, {43, u"CmdRefreshPlane"}, {45, u"CmdControlReference"},
    {46, u"CmdAssignValue"}, {60, u"CmdSetTimer"}, {61, u"CmdStopTimer"},
    {85, u"CmdStopRecognizer"}, {92, u"CmdStopSpeaking"}, {94, u"CmdBlink"},
    {98, u"CmdStopNetlog"}, {114, u"CmdFtpDisconnect"}, {127, u"CmdGetSelectedIndex"},
    {128, u"CmdGetItemCount"}, {133, u"CmdGetDeviceId"}, {135, u"CmdSelectInputText"},
    {138, u"CmdKeepDeviceActive"}, {140, u"CmdReaderApiClose"}, {149, u"CmdRfidTextDisconnect"},
    {163, u"CmdSmtpDisconnect"}, {168, u"CmdPop3Disconnect"}, {191, u"CmdReaderAcgClose"},
    {253, u"CmdGoToPage"}, {255, u"CmdClosePopupMessage"}, {280, u"CmdSetLanguage"},
    {293, u"CmdGetPropertyById"}, {299, u"CmdCloseServerConnections"}, {337, u"CmdStopAudioRecording"},
    {371, u"CmdAssignValue"}, {402, u"CmdGetControlTag"}, {403, u"CmdSetControlTag"},
    {408, u"CmdBuildGs1String"}, {432, u"CmdStopControlFilling"}, {491, u"CmdReturnValues"},
    {531, u"CmdGetControlText"}, {578, u"CmdStopDeviceDiscovery"}, {17, u"CmdOpenOtherProject"},
    {296, u"CmdRunConfigurator"}, {602, u"CmdFileOpenDialog"}, {6, u"CmdTableInsertOrUpdate"},
    {7, u"CmdTableInsert"}, {8, u"CmdTableUpdate"}, {9, u"CmdTableDelete"},
    {10, u"CmdTableNext"}, {11, u"CmdTablePrevious"}, {12, u"CmdTableFirst"},
    {13, u"CmdTableLast"}, {20, u"CmdTableDeleteSynchronized"}, {22, u"CmdSqlStatement"},
    {41, u"CmdCallProcedure"}, {59, u"CmdExecuteSql"}, {82, u"CmdDatabaseBackup"},
    {118, u"CmdUpdateSyncProfile"}, {136, u"CmdTableMarkSynchronised"}, {159, u"CmdUpdatePrinterProfile"},
    {330, u"CmdReadSyncProfile"}, {331, u"CmdReadDbProfile"}, {332, u"CmdReadPrinterProfile"},
    {431, u"CmdTableLookup"}, {479, u"CmdGetProjectParameter"}, {480, u"CmdSetProjectParameter"},
    {490, u"CmdDatabaseRestore"}, {433, u"CmdExportQueryToXml"}, {434, u"CmdImportXmlToTable"},
    {533, u"CmdJsonGetItem"}, {535, u"CmdJsonGetArrayItem"}, {567, u"CmdImportJsonToTable"},
    {245, u"CmdImportTextToTable"}, {534, u"CmdJsonGetArraySize"}, {536, u"CmdJsonGetObjectKeys"},
    {246, u"CmdExportQueryToText"}, {430, u"CmdListNetworkAdapters"}, {468, u"CmdSetReceivedFileRoute"},
    {568, u"CmdExportQueryToJson"}, {3, u"CmdRunSynchronization"}, {126, u"CmdSyncProfileConnect"},
    {406, u"CmdSyncServiceRequest4"}, {407, u"CmdSyncServiceRequest5"}, {558, u"CmdCheckProjectUpdate"},
    {183, u"CmdRunRemoteApplication"}, {189, u"CmdPrintPdfOnServer"}, {220, u"CmdSendFileToServer"},
    {221, u"CmdGetFileFromServer"}, {240, u"CmdListServerFiles"}, {243, u"CmdTerminateRemoteApplication"},
    {244, u"CmdListRemoteApplications"}, {304, u"CmdPingServer"}, {305, u"CmdGetServerInfo"},
    {401, u"CmdRemoteShellCommand"}, {404, u"CmdSyncServiceRequest2"}, {405, u"CmdSyncServiceRequest3"},
    {88, u"CmdSetCommMessages"}, {116, u"CmdSetDeviceDate"}, {117, u"CmdSetDeviceTime"},
    {129, u"CmdCreateFolderPath"}, {134, u"CmdUpdateDbProfile"}, {180, u"CmdGetDrawingState"},
    {200, u"CmdGetMemoryStatus"}, {211, u"CmdBeginTransaction"}, {212, u"CmdCommitTransaction"},
    {213, u"CmdRollbackTransaction"}, {302, u"CmdStartRemoteController"},
    {110, u"CmdFtpChangeFolder"}, {130, u"CmdFtpCreateFolder"}, {131, u"CmdFtpDelete"}, {132, u"CmdFtpRename"},
    {169, u"CmdReadMailFile"}, {248, u"CmdEnterCriticalSection"}, {249, u"CmdLeaveCriticalSection"},
    {250, u"CmdTestCriticalSection"}, {224, u"CmdCameraCapture"}, {241, u"CmdProcessKill"},
    {242, u"CmdProcessCount"}, {400, u"CmdShellExecute"},
    {4, u"CmdPrintReport"}, {429, u"CmdPrintRemote"}, {15, u"CmdSaveDrawing"},
    {58, u"CmdParseGs1"}, {329, u"CmdImageResize"}, {532, u"CmdSaveChart"}, {309, u"CmdBarcodeImage"},
    {182, u"CmdConvertImage"}, {188, u"CmdGetImageSize"}, {247, u"CmdRotateImage"},
    {362, u"CmdScannerReadCipherLab"}, {375, u"CmdScannerConnectScnApi"}, {376, u"CmdScannerCloseScnApi"},
    {377, u"CmdScannerEnableScnApi"}, {378, u"CmdScannerDisableScnApi"}, {380, u"CmdScannerSetSymbologiesScnApi"},
    {381, u"CmdScannerGetSymbologiesScnApi"}, {382, u"CmdScannerConnectPsion"}, {390, u"CmdScannerConnectIntermec"},
    {395, u"CmdScannerSetSymbologiesIntermec"}, {396, u"CmdScannerGetSymbologiesIntermec"}, {410, u"CmdScannerClose"},
    {411, u"CmdScannerEnable"}, {412, u"CmdScannerDisable"}, {414, u"CmdScannerSetSymbologies"},
    {415, u"CmdScannerGetSymbologies"}, {417, u"CmdScannerConnectUnitech"},
    {418, u"CmdScannerCloseUnitech"}, {419, u"CmdScannerEnableUnitech"}, {420, u"CmdScannerDisableUnitech"}, {422, u"CmdScannerConnectDecoder"},
    {427, u"CmdScannerSetSymbologiesDecoder"}, {428, u"CmdScannerGetSymbologiesDecoder"}, {472, u"CmdScannerConnectDecodeApi"},
    {477, u"CmdScannerSetSymbologiesDecodeApi"}, {478, u"CmdScannerGetSymbologiesDecodeApi"}, {494, u"CmdScannerConnectM3"},
    {499, u"CmdScannerSetSymbologiesM3"}, {500, u"CmdScannerGetSymbologiesM3"}, {502, u"CmdScannerConnectBB"},
    {507, u"CmdScannerSetSymbologiesBB"}, {508, u"CmdScannerGetSymbologiesBB"}, {523, u"CmdScannerConnectBht"},
    {528, u"CmdScannerSetSymbologiesBht"}, {529, u"CmdScannerGetSymbologiesBht"}, {560, u"CmdScannerConnectScanApi"},
    {561, u"CmdScannerCloseScanApi"}, {562, u"CmdScannerEnableScanApi"}, {563, u"CmdScannerDisableScanApi"},
    {565, u"CmdScannerSetSymbologiesScanApi"}, {566, u"CmdScannerGetSymbologiesScanApi"}, {581, u"CmdScannerConnectPM"},
    {586, u"CmdScannerSetSymbologiesPM"}, {587, u"CmdScannerGetSymbologiesPM"}, {588, u"CmdScannerConnectNdsi"},
    {593, u"CmdScannerSetSymbologiesNdsi"}, {594, u"CmdScannerGetSymbologiesNdsi"}, {616, u"CmdScannerConnectNordicId"},
    {621, u"CmdScannerSetSymbologiesNordicId"}, {622, u"CmdScannerGetSymbologiesNordicId"}, {358, u"CmdReaderInit"},
    {363, u"CmdCipherLabUserPreferences"}, {365, u"CmdCipherLabSetSymbologies"}, {379, u"CmdScannerReadScnApi"},
    {386, u"CmdScannerReadPsion"}, {387, u"CmdScannerSetPropertyPsion"}, {394, u"CmdScannerReadIntermec"},
    {399, u"CmdSetSystemSwitch"}, {409, u"CmdScannerAutoConnect"}, {413, u"CmdScannerRead"}, {421, u"CmdScannerReadUnitech"},
    {426, u"CmdScannerReadDecoder"}, {446, u"CmdReaderInit"}, {449, u"CmdCipherLabReadRfidData"},
    {450, u"CmdCipherLabReadRfidTag"}, {451, u"CmdCipherLabWriteRfidData"}, {476, u"CmdScannerReadDecodeApi"},
    {498, u"CmdScannerReadM3"}, {506, u"CmdScannerReadBB"}, {527, u"CmdScannerReadBht"},
    {564, u"CmdScannerReadScanApi"}, {585, u"CmdScannerReadPM"}, {592, u"CmdScannerReadNdsi"},
    {503, u"CmdScannerCloseBB"}, {504, u"CmdScannerEnableBB"}, {505, u"CmdScannerDisableBB"},
    {582, u"CmdScannerClosePM"}, {583, u"CmdScannerEnablePM"}, {584, u"CmdScannerDisablePM"},
    {589, u"CmdScannerCloseNdsi"}, {590, u"CmdScannerEnableNdsi"}, {591, u"CmdScannerDisableNdsi"},
    {620, u"CmdScannerReadNordicId"}, {617, u"CmdScannerCloseNordicId"}, {618, u"CmdScannerEnableNordicId"},
    {619, u"CmdScannerDisableNordicId"}, {383, u"CmdScannerClosePsion"}, {384, u"CmdScannerEnablePsion"},
    {385, u"CmdScannerDisablePsion"}, {388, u"CmdScannerGetPropertyPsion"},
    {359, u"CmdReaderClose"}, {360, u"CmdCipherLabGetReaderType"}, {361, u"CmdCipherLabResetReader"},
    {447, u"CmdReaderClose"}, {448, u"CmdCipherLabResetReader"},
    {470, u"CmdScannerEnableCipherLab"}, {471, u"CmdScannerDisableCipherLab"},
    {374, u"CmdScannerFindDevicesScnApi"}, {389, u"CmdScannerEnumDevicesIntermec"}, {391, u"CmdScannerCloseIntermec"},
    {392, u"CmdScannerEnableIntermec"}, {393, u"CmdScannerDisableIntermec"}, {397, u"CmdScannerSendConfigIntermec"},
    {398, u"CmdScannerGetConfigIntermec"}, {423, u"CmdScannerCloseDecoder"}, {424, u"CmdScannerEnableDecoder"},
    {425, u"CmdScannerDisableDecoder"}, {473, u"CmdScannerCloseDecodeApi"}, {474, u"CmdScannerEnableDecodeApi"},
    {475, u"CmdScannerDisableDecodeApi"}, {495, u"CmdScannerCloseM3"}, {496, u"CmdScannerEnableM3"},
    {497, u"CmdScannerDisableM3"}, {524, u"CmdScannerCloseBht"}, {525, u"CmdScannerEnableBht"},
    {526, u"CmdScannerDisableBht"},
    {62, u"CmdRfidJetSetLabelType"}, {63, u"CmdRfidJetReadId"},
    {64, u"CmdRfidJetReadText"}, {65, u"CmdRfidJetWriteText"}, {66, u"CmdSerialRfid1"},
    {67, u"CmdSerialRfid2"}, {68, u"CmdSerialRfid3"}, {69, u"CmdSerialRfid4"},
    {139, u"CmdCfReaderOpen"}, {141, u"CmdCfReaderSelectProtocol"}, {142, u"CmdCfReaderMultilist"},
    {143, u"CmdCfReaderMultiselect"}, {144, u"CmdCfReaderReadBlock"}, {145, u"CmdCfReaderWriteBlock"},
    {146, u"CmdCfReaderSend"}, {147, u"CmdCfReaderReceive"}, {190, u"CmdCfReaderAcgOpen"},
    {192, u"CmdCfReaderAcgSelectProtocol"}, {195, u"CmdCfReaderAcgReadBlock"}, {196, u"CmdCfReaderAcgWriteBlock"},
    {193, u"CmdAcgListTags"}, {194, u"CmdAcgSelectTag"}, {197, u"CmdAcgSendCommand"}, {198, u"CmdAcgReceiveAnswer"},
    {148, u"CmdRfidTextConnect"}, {150, u"CmdRfidTextTagType"}, {151, u"CmdRfidTextReadId"},
    {152, u"CmdRfidTextReadHex"}, {153, u"CmdRfidTextWriteHex"}, {154, u"CmdRfidTextOp154"},
    {338, u"CmdNordicIdInitialize"}, {339, u"CmdNordicIdUninitialize"}, {342, u"CmdNordicIdExecute"},
    {343, u"CmdNordicIdSelectTagType"}, {344, u"CmdNordicIdReadTags"},
    {321, u"CmdUhfReaderOpen"}, {323, u"CmdUhfReaderInventory"}, {324, u"CmdUhfReaderReadTag"},
    {325, u"CmdUhfReaderWriteTag"}, {326, u"CmdUhfReaderSendPassword"}, {327, u"CmdUhfReaderGetSettings"},
    {328, u"CmdUhfReaderSetSettings"}, {340, u"CmdHfInterfaceGetProperty"}, {341, u"CmdHfInterfaceSetProperty"},
    {345, u"CmdHfInterfaceSelectTag"}, {346, u"CmdHfInterfaceReadTag"}, {347, u"CmdHfInterfaceWriteTag"},
    {452, u"CmdRfidManagerConnect"}, {453, u"CmdRfidManagerDisconnect"}, {454, u"CmdRfidManagerReadTags"},
    {455, u"CmdRfidManagerReadData"}, {456, u"CmdRfidManagerWriteData"}, {457, u"CmdRfidManagerGetProperty"},
    {458, u"CmdRfidManagerSetProperty"}, {459, u"CmdRfidManagerSetPassword"}, {460, u"CmdRfidManagerLockTag"},
    {461, u"CmdRfidManagerKillTag"}, {463, u"CmdHfReaderDisconnect"},
    {462, u"CmdHfReaderConnect"}, {464, u"CmdHfReaderGetTagList"}, {465, u"CmdHfReaderReadTag"},
    {466, u"CmdHfReaderWriteTag"}, {467, u"CmdHfReaderSetTagConfig"}, {481, u"CmdHfReaderGetTagInfo"},
    {501, u"CmdHfReaderExecuteCommand"},
    {482, u"CmdRfidApi32Connect"}, {483, u"CmdCloseRfidApi32Reader"}, {484, u"CmdRfidApi32ReadTags"},
    {485, u"CmdRfidApi32ReadData"}, {486, u"CmdRfidApi32WriteData"}, {487, u"CmdRfidApi32SetPasswords"},
    {488, u"CmdRfidApi32LockTag"}, {489, u"CmdRfidApi32KillTag"}, {492, u"CmdRfidApi32GetAntennaConfig"},
    {493, u"CmdRfidApi32SetAntennaConfig"}, {509, u"CmdRfidApi32Gpio"}, {510, u"CmdRfidApi32Inventory"},
    {511, u"CmdNurConnect"}, {512, u"CmdNurDisconnect"}, {513, u"CmdNurIsConnected"},
    {514, u"CmdNurInventory"}, {515, u"CmdNurInventoryStream"}, {516, u"CmdNurReadData"}, {517, u"CmdNurWriteData"},
    {518, u"CmdNurSetPasswords"}, {519, u"CmdNurLockTag"}, {520, u"CmdNurKillTag"},
    {521, u"CmdNurGetModuleSetup"}, {522, u"CmdNurSetModuleSetup"}, {83, u"CmdSelectVocabulary"},
    {84, u"CmdRecogniseWord"}, {86, u"CmdSpeak"}, {87, u"CmdSpeakControl"},
    {89, u"CmdRecognitionOption"}, {90, u"CmdVoiceProfileApply"}, {93, u"CmdPlaySound"},
    {95, u"CmdRecognitionLanguage"}, {107, u"CmdRecognitionSetting"}, {208, u"CmdRecogniseList"},
    {256, u"CmdVoiceTraining"}, {258, u"CmdVoiceProfileReset"}, {259, u"CmdVoiceProfileDelete"},
    {260, u"CmdVoiceRecognitionQuery"}, {261, u"CmdVoiceProfileWordList"}, {263, u"CmdRepeatSpeech"},
    {264, u"CmdTtsLanguage"}, {265, u"CmdDescribeVocabulary"}, {91, u"CmdRecognitionReload"},
    {105, u"CmdDeleteFileOrFolder"}, {106, u"CmdMoveFile"}, {262, u"CmdVoiceProfileRemoveWord"},
    {316, u"CmdAnalyseVoiceSignal"}, {109, u"CmdFtpConnect"},
    {111, u"CmdFtpGetFile"}, {112, u"CmdFtpPutFile"}, {113, u"CmdFtpFindFile"},
    {209, u"CmdListLocalFiles"}, {210, u"CmdListFtpFiles"}, {270, u"CmdSoapCall"},
    {271, u"CmdXmlGetElement"}, {272, u"CmdXmlListElements"}, {276, u"CmdXmlGetRootName"},
    {277, u"CmdXmlFragmentGetElement"}, {278, u"CmdXmlFragmentListElements"}, {279, u"CmdHttpRequest"},
    {162, u"CmdSendMail"}, {165, u"CmdPop3MessageCount"}, {348, u"CmdPop3ListUniqueIds"},
    {161, u"CmdSmtpConnect"}, {164, u"CmdPop3Connect"}, {166, u"CmdPop3ReadMessage"},
    {167, u"CmdPop3DeleteMessage"}, {349, u"CmdPop3ReadTop"}, {611, u"CmdMailto"},
    {49, u"CmdPortOpen"}, {50, u"CmdPortWrite"}, {51, u"CmdPortRead"},
    {52, u"CmdPortDiscardInput"}, {53, u"CmdPortClose"}, {78, u"CmdSocketConnect"},
    {79, u"CmdSocketWrite"}, {80, u"CmdSocketRead"}, {81, u"CmdSocketClose"},
    {97, u"CmdNetlog"}, {108, u"CmdSocketAccept"}, {119, u"CmdNavigatorGetCoordinates"},
    {120, u"CmdNavigatorNavigateTo"}, {122, u"CmdNavigatorGetLocationInfo"}, {123, u"CmdNavigatorShowOnMap"},
    {172, u"CmdNavigatorIsRunning"}, {184, u"CmdConnectionActivate"}, {352, u"CmdSatNavConnect"},
    {356, u"CmdSatNavSetDestination"}, {357, u"CmdSatNavSetLocation"}, {40, u"CmdCopyFiles"},
    {186, u"CmdConnectionDeactivate"}, {201, u"CmdSendSms"},
    {48, u"CmdRunProgram"}, {54, u"CmdWait"}, {56, u"CmdIniValue"},
    {57, u"CmdRunScript"}, {77, u"CmdRaiseEvent"}, {96, u"CmdSendKeys"},
    {99, u"CmdFileOpen"}, {100, u"CmdFileRead"}, {102, u"CmdFileWrite"},
    {104, u"CmdFileClose"}, {115, u"CmdFileExists"}, {137, u"CmdBringToForeground"},
    {157, u"CmdNoOperation"}, {185, u"CmdConnectionIsActive"}, {199, u"CmdBatteryStatus"},
    {266, u"CmdSetRuntimeFlag"}, {335, u"CmdDisplayMode"}, {372, u"CmdSetThreadPriority"},
    {444, u"CmdReadUnicodeFile"}, {445, u"CmdWriteUnicodeFile"},
    {101, u"CmdScrollPage"}, {124, u"CmdClipboardSetText"}, {178, u"CmdGetSelectedCell"},
    {187, u"CmdWaitCursor"}, {222, u"CmdSetTerminalCode"}, {223, u"CmdGetTerminalCode"},
    {225, u"CmdInputPanel"}, {234, u"CmdGetMessagePosition"}, {238, u"CmdRegistryGetValue"},
    {239, u"CmdRegistrySetValue"}, {254, u"CmdPopupMessage"}, {281, u"CmdBaracodaInitialize"},
    {282, u"CmdBaracodaUninitialize"}, {288, u"CmdBaracodaUnpair"}, {295, u"CmdPowerControl"},
    {303, u"CmdRemoteControllerEnd"}, {308, u"CmdSimulateTap"}, {322, u"CmdUhfReaderClose"},
    {336, u"CmdStartAudioRecording"}, {353, u"CmdSatNavDisconnect"}, {435, u"CmdReadDefaultLanguage"},
    {559, u"CmdControlNoOp"},
    {55, u"CmdIniWrite"}, {267, u"CmdZipAdd"}, {268, u"CmdZipExtract"}, {269, u"CmdZipList"},
    {273, u"CmdXmlRootAttribute"}, {274, u"CmdXmlRootContent"}, {275, u"CmdXmlRootAttributeNames"},
    {333, u"CmdDigest"},
    {236, u"CmdPing"}, {125, u"CmdClipboardGetText"}, {233, u"CmdScreenMetrics"},
    {284, u"CmdBaracodaPair"}, {285, u"CmdBaracodaUnpair"}, {286, u"CmdBaracodaIsPaired"},
    {289, u"CmdBaracodaIsConnected"}, {294, u"CmdCellTowerInfo"}, {310, u"CmdSystemInfo"},
    {416, u"CmdWifiSignal"}, {577, u"CmdBluetoothDiscover"}, {579, u"CmdBluetoothAuthenticate"},
    {580, u"CmdBluetoothIsAuthenticated"},
    {228, u"CmdLoadDll"}, {229, u"CmdUnloadDll"}, {230, u"CmdCallDllFunction"},
};

// The arguments beyond the page and the action, by code; every other code takes none.
const std::map<std::int32_t, ArgumentRule> ExtraArguments = {
    {33, ArgumentRule::ControlId},     {46, ArgumentRule::ControlId},       {371, ArgumentRule::ControlId},
    {34, ArgumentRule::ControlId},     {293, ArgumentRule::ControlId},      {402, ArgumentRule::ControlId},
    {403, ArgumentRule::ControlId},    {113, ArgumentRule::NumberZero},     {255, ArgumentRule::NumberZero},
    {358, ArgumentRule::NumberOne},    {446, ArgumentRule::NumberTwo},      {359, ArgumentRule::NumberOne},
    {447, ArgumentRule::NumberTwo},    {361, ArgumentRule::NumberOne},      {448, ArgumentRule::NumberTwo},
    {362, ArgumentRule::NumberZero},   {382, ArgumentRule::NumberZero},     {16, ArgumentRule::CloseCodeFive},
    {23, ArgumentRule::EndDialog},     {47, ArgumentRule::PageActionSet},   {226, ArgumentRule::GlobalActionSet},
    {77, ArgumentRule::EndedFlag},     {491, ArgumentRule::ReturnValues},
};

// CmdNotBuilt is overloaded for the two function signatures, and the declared type of each
// constant picks the overload. Comparing an entry's field with the bare name would leave that
// choice to each place of use.
const CommandFunction NotBuilt = CmdNotBuilt;
const CommandCallFunction NotBuiltWithCall = CmdNotBuilt;

TEST(CommandTable, HoldsEveryCodeOnceInCodeOrder)
{
    const auto rows = CommandTableRows();
    // Asserted rather than expected, since a wrong size makes the index checks below pointless.
    // The code at index i is i + 1, so index 0 holds code 1 and index 621 holds code 622.
    ASSERT_EQ(rows.size(), 622u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].code, static_cast<std::int32_t>(i + 1));
        // Compares addresses, not contents: the lookup must return the row inside the table
        // itself. Other tests here rely on such pointers staying usable.
        EXPECT_EQ(FindCommandEntry(rows[i].code), &rows[i]);
    }
    // The four counts add up to the table's size: 581 + 16 + 25 + 0 = 622. When a code changes its
    // kind, two of these numbers change together, and so do the lists above.
    EXPECT_EQ(CountCommandRows(CommandKind::Command), 581);
    EXPECT_EQ(CountCommandRows(CommandKind::Flow), 16);
    EXPECT_EQ(CountCommandRows(CommandKind::Empty), 25);
    EXPECT_EQ(CountCommandRows(CommandKind::NoEntry), 0);
}

TEST(CommandTable, FlowAndEmptyRowsAreExactlyTheListedCodes)
{
    for (std::int32_t code = 1; code <= 622; ++code) {
        SCOPED_TRACE(code);
        // A code in neither set must be a command, so a code left out of both lists by mistake
        // shows up as a failure here. Flow is asked first, which matters only if a code stood in
        // both sets.
        const CommandKind expected = FlowCodes.count(code)    ? CommandKind::Flow
                                     : EmptyCodes.count(code) ? CommandKind::Empty
                                                              : CommandKind::Command;
        EXPECT_EQ(CommandKindOf(code), expected);
    }
}

TEST(CommandTable, CodesWithoutACommandAreSkipped)
{
    // Both neighbours of the valid range, 0 and 623, and the two ends of the integer type. The
    // smallest value matters because a lookup that worked out code - 1 before checking the range
    // would overflow on it.
    const std::int32_t outside[] = {0, -1, std::numeric_limits<std::int32_t>::min(), 623, 700,
                                    std::numeric_limits<std::int32_t>::max()};
    // Codes come from project data, so each question about an unknown code must have a harmless
    // answer: no entry, an empty name, owner 0 and the plain argument rule. Callers can then ask
    // without checking the code first.
    for (std::int32_t code : outside) {
        SCOPED_TRACE(code);
        EXPECT_EQ(FindCommandEntry(code), nullptr);
        EXPECT_EQ(CommandKindOf(code), CommandKind::NoEntry);
        EXPECT_TRUE(IsSkippedCode(code));
        EXPECT_TRUE(CommandNameOf(code).empty());
        EXPECT_EQ(CommandOwnerOf(code), 0);
        EXPECT_EQ(ArgumentRuleOf(code), ArgumentRule::PageAndAction);
    }
    for (std::int32_t code : EmptyCodes) {
        SCOPED_TRACE(code);
        // Unlike the codes outside the range, an empty code does have an entry. It is skipped
        // because of its kind, and both function fields are null, so a caller that ran it without
        // asking IsSkippedCode would have nothing to call.
        const CommandEntry* entry = FindCommandEntry(code);
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(IsSkippedCode(code));
        EXPECT_EQ(entry->function, nullptr);
        EXPECT_EQ(entry->callFunction, nullptr);
        EXPECT_EQ(entry->owner, 0);
    }
    EXPECT_EQ(CommandKindOf(18), CommandKind::Empty);
    // The first and the last code, and a flow code, are not skipped.
    for (std::int32_t code : {1, 622, 31})
        EXPECT_FALSE(IsSkippedCode(code)) << code;
}

TEST(CommandTable, SharedFunctionsDifferOnlyInTheirRule)
{
    // One case is a group of codes bound to the same function. The two vectors run in parallel:
    // numbers[i] is what codes[i] hands over, for example 1 for code 358 and 2 for code 446.
    struct Sharing {
        std::vector<std::int32_t> codes;
        std::vector<std::int32_t> numbers;  // the fixed number each code hands over
        std::u16string_view name;
    };
    const Sharing cases[] = {
        {{33, 46, 371}, {0, 0, 0}, u"CmdAssignValue"},
        {{358, 446}, {1, 2}, u"CmdReaderInit"},
        {{359, 447}, {1, 2}, u"CmdReaderClose"},
        {{361, 448}, {1, 2}, u"CmdCipherLabResetReader"},
    };
    for (const Sharing& sharing : cases) {
        // The first code of the group is the yardstick: the others must have the same owner and
        // the same function pointer. The pointers are dereferenced without a check, which relies
        // on every code from 1 to 622 having a row.
        const CommandEntry& first = *FindCommandEntry(sharing.codes.front());
        for (std::size_t i = 0; i < sharing.codes.size(); ++i) {
            SCOPED_TRACE(sharing.codes[i]);
            const CommandEntry& entry = *FindCommandEntry(sharing.codes[i]);
            EXPECT_EQ(entry.kind, CommandKind::Command);
            EXPECT_EQ(entry.name, sharing.name);
            EXPECT_EQ(entry.owner, first.owner);
            EXPECT_EQ(entry.callFunction, first.callFunction);
            EXPECT_NE(entry.callFunction, nullptr);
            // These functions take the extra argument, so they sit in callFunction and the plain
            // field must stay null.
            EXPECT_EQ(entry.function, nullptr);
            // Follows the path of a real call, from the entry's rule to the values handed over.
            // The control id 7 is arbitrary. Under the ControlId rule it goes into controlId and
            // number stays 0, which is why the assign-value group expects 0 three times.
            EXPECT_EQ(CommandCallFor(entry.rule, 7, nullptr, nullptr).number, sharing.numbers[i]);
        }
    }
    // The three assign-value codes run with the same arguments.
    EXPECT_EQ(ArgumentRuleOf(33), ArgumentRule::ControlId);
    EXPECT_EQ(ArgumentRuleOf(46), ArgumentRule::ControlId);
    EXPECT_EQ(ArgumentRuleOf(371), ArgumentRule::ControlId);
    // The pair 358 and 446 is told apart by the rule alone, since function, name and owner are the
    // same. If the two rules were swapped, each code would hand over the other's number.
    EXPECT_EQ(ArgumentRuleOf(358), ArgumentRule::NumberOne);
    EXPECT_EQ(ArgumentRuleOf(446), ArgumentRule::NumberTwo);
}

// A record form is a second way into a command that has its function: a caller that
// copies the action (a stand-in, a command handed to another thread) still finds one.
TEST(CommandTable, RecordFormsBelongToCommandsWithTheirFunction)
{
    // Filled in table order, so the codes come out ascending and can be compared with a plain list
    // at the end.
    std::vector<std::int32_t> withRecordForm;
    for (const CommandEntry& entry : CommandTableRows()) {
        if (entry.recordFunction == nullptr)
            continue;
        SCOPED_TRACE(entry.code);
        withRecordForm.push_back(entry.code);
        EXPECT_EQ(entry.kind, CommandKind::Command);
        // A record form alone is not enough. CallCommand takes its arguments by value, and a
        // caller using it needs one of these two functions.
        EXPECT_TRUE(entry.function != nullptr || entry.callFunction != nullptr);
    }
    // The exact list, so that a record form added to another command, or one lost from these
    // three, is noticed. The three codes share one function and are expected to gain or lose the
    // form together.
    EXPECT_EQ(withRecordForm, (std::vector<std::int32_t>{33, 46, 371}));
}

TEST(CommandTable, ExtraArgumentsOnlyWhereTheRowsNameThem)
{
    for (const CommandEntry& entry : CommandTableRows()) {
        SCOPED_TRACE(entry.code);
        // A code missing from ExtraArguments is expected to have the plain rule, so the test also
        // catches a row that was given an extra argument without being listed.
        const auto found = ExtraArguments.find(entry.code);
        const ArgumentRule expected = found != ExtraArguments.end() ? found->second : ArgumentRule::PageAndAction;
        EXPECT_EQ(entry.rule, expected);
        // The rule is checked for every row, the function fields just for commands. Codes 47 and
        // 226 are in the map and have a rule of their own, but they are flow rows, so nothing is
        // asked about their functions here.
        if (entry.kind == CommandKind::Command) {
            // The function field in use is the one of the rule's signature.
            EXPECT_EQ(entry.function != nullptr, expected == ArgumentRule::PageAndAction);
            // Together with the check before it, this means exactly one of the two fields is set
            // for a command. Code 33 with ControlId must have callFunction and no function, and
            // code 1 with the plain rule the reverse.
            EXPECT_EQ(entry.callFunction != nullptr, expected != ArgumentRule::PageAndAction);
        }
    }
}

TEST(CommandCallFor, GivesOnlyTheValuesItsRuleNames)
{
    std::uint8_t ended = 0;
    // Any address that is not null will do, because CommandCallFor passes the pointer on and the
    // test compares it. Reading through it would be invalid, as a single byte lies there.
    auto* returnValues = reinterpret_cast<PageReturnValues*>(&ended);  // only compared, never used
    // The rule goes in and the other members are the values expected to come out. The two flags
    // say whether the pointer given to the call must arrive or be replaced by null.
    struct Case {
        ArgumentRule rule;
        std::int32_t controlId;
        std::int32_t number;
        bool endedFlag;
        bool returnValues;
    };
    // Each case passes in control id 12, the flag and the return values, so a value that the rule
    // does not name has to be dropped. ControlId and the two action set rules let 12 through and
    // the rest give -2. EndedFlag hands over the number 1 along with its pointer.
    const Case cases[] = {
        {ArgumentRule::PageAndAction, -2, 0, false, false},  {ArgumentRule::ControlId, 12, 0, false, false},
        {ArgumentRule::NumberZero, -2, 0, false, false},     {ArgumentRule::NumberOne, -2, 1, false, false},
        {ArgumentRule::NumberTwo, -2, 2, false, false},      {ArgumentRule::CloseCodeFive, -2, 5, false, false},
        {ArgumentRule::EndDialog, -2, 1, false, false},      {ArgumentRule::PageActionSet, 12, 0, false, false},
        {ArgumentRule::GlobalActionSet, 12, 0, false, false}, {ArgumentRule::EndedFlag, -2, 1, true, false},
        {ArgumentRule::ReturnValues, -2, 0, false, true},
    };
    for (const Case& c : cases) {
        // A scoped enumeration does not turn into a number by itself, so it is cast to appear in
        // the trace.
        SCOPED_TRACE(static_cast<int>(c.rule));
        const CommandCall call = CommandCallFor(c.rule, 12, &ended, returnValues);
        EXPECT_EQ(call.controlId, c.controlId);
        EXPECT_EQ(call.number, c.number);
        EXPECT_EQ(call.endedFlag, c.endedFlag ? &ended : nullptr);
        EXPECT_EQ(call.returnValues, c.returnValues ? returnValues : nullptr);
    }
}

TEST(CommandTable, EveryListedCodeIsACommandOfItsSubsystem)
{
    // Gathers the codes of every list, first to find duplicates and then to search for commands
    // that no list names.
    std::set<std::int32_t> listed;
    for (const SubsystemCodes& subsystem : CodesBySubsystem) {
        for (std::int32_t code : subsystem.codes) {
            SCOPED_TRACE(code);
            // insert reports false in its second member when the code is already there, so this
            // catches a code repeated in one list as well as one claimed by two subsystems.
            EXPECT_TRUE(listed.insert(code).second) << "listed twice";
            EXPECT_EQ(CommandKindOf(code), CommandKind::Command);
            EXPECT_EQ(CommandOwnerOf(code), subsystem.owner);
        }
    }
    // No command row is missing from the lists.
    for (const CommandEntry& entry : CommandTableRows()) {
        // This is the opposite direction. The loop above proves that each listed code is a
        // command, and this one that each command is listed. Flow and empty rows are passed over,
        // as they belong in no list.
        if (entry.kind == CommandKind::Command) {
            EXPECT_TRUE(listed.count(entry.code)) << entry.code;
        }
    }
    // With both directions proved, the number must equal the count of command rows in the first
    // test. The two constants have to be changed together.
    EXPECT_EQ(listed.size(), 581u);
}

TEST(CommandTable, NamesStandAsGiven)
{
    // Remembers the codes checked by name, so that the second loop can turn to the commands left
    // over.
    std::set<std::int32_t> named;
    for (const GivenName& given : GivenNames) {
        SCOPED_TRACE(given.code);
        EXPECT_EQ(CommandNameOf(given.code), given.name);
        named.insert(given.code);
    }
    // Every other command has a name of its role, which never passes for a given name.
    for (const CommandEntry& entry : CommandTableRows()) {
        // Flow names are checked at the end of the test. Empty rows are left out too, so this test
        // asks nothing about their names.
        if (entry.kind != CommandKind::Command || named.count(entry.code))
            continue;
        SCOPED_TRACE(entry.code);
        EXPECT_FALSE(entry.name.empty());
        // Keeps the two kinds of name apart: DrawControlCommand of code 177 passes, while a name
        // such as CmdDraw would fail until it was added to GivenNames.
        EXPECT_FALSE(entry.name.starts_with(u"Cmd"));
        // A name of a role is written as one word. Names with spaces, such as "END LOOP", are
        // found among the flow rows.
        EXPECT_EQ(entry.name.find(u' '), std::u16string_view::npos);
    }
    // Names need not be unique: 32 and 369 are both "END IF", one closing IF and the other IF
    // ERROR. Code that looks a row up must therefore go by number and not by name.
    const std::pair<std::int32_t, std::u16string_view> flowNames[] = {
        {25, u"ELSE"},         {31, u"IF"},
        {32, u"END IF"},       {38, u"STOP"},
        {47, u"CALL ACTION SET"}, {70, u"LOOP"},
        {71, u"END LOOP"},     {72, u"BREAK"},
        {73, u"CONTINUE"},     {74, u"STOP AND END"},
        {75, u"WHILE"},        {76, u"END WHILE"},
        {226, u"CALL GLOBAL ACTION SET"}, {235, u"ELSE IF"},
        {368, u"IF ERROR"},    {369, u"END IF"},
    };
    for (const auto& [code, name] : flowNames) {
        EXPECT_EQ(CommandNameOf(code), name) << code;
        // Flow rows have an owner although they are not commands. It is 4, a number that some
        // commands in CodesBySubsystem have as well, so the owner alone does not tell a flow row
        // from a command.
        EXPECT_EQ(CommandOwnerOf(code), 4) << code;
    }
}

TEST(CmdNotBuilt, StandsForEveryCommandNotBuiltYet)
{
    // Counts the rows visited, so that the test cannot pass merely because the loop found no
    // commands.
    int commands = 0;
    for (const CommandEntry& entry : CommandTableRows()) {
        if (entry.kind != CommandKind::Command)
            continue;
        SCOPED_TRACE(entry.code);
        ++commands;
        // The field that a row does not use is null and so differs from the placeholder. A row is
        // therefore passed over only when the field it does use is bound to something else. Only
        // placeholders are called below, because a real command could have effects.
        if (entry.function != NotBuilt && entry.callFunction != NotBuiltWithCall)
            continue;  // bound to its subsystem's command
        CommandArgs args;
        args.actionId = entry.code;
        // The placeholder is called without a page and with null pointers for the flag and the
        // return values, so it must give its fixed result without touching them.
        EXPECT_EQ(CallCommand(entry, nullptr, args, CommandCallFor(entry.rule, -2, nullptr, nullptr)),
                  CommandNotBuiltResult);
    }
    EXPECT_EQ(commands, 581);
}

TEST(CommandTable, PageCommandsAreBound)
{
    // One code for each signature: 1 has the plain rule and uses function, 23 has the EndDialog
    // rule and uses callFunction. Checking both fields for both codes lets one loop serve the two,
    // since the unused null field passes by itself.
    for (int code : {1, 23}) {
        SCOPED_TRACE(code);
        const CommandEntry* entry = FindCommandEntry(code);
        ASSERT_NE(entry, nullptr);
        EXPECT_NE(entry->function, NotBuilt);
        EXPECT_NE(entry->callFunction, NotBuiltWithCall);
        // Without a page they do nothing and report nothing.
        EXPECT_EQ(CallCommand(*entry, nullptr, CommandArgs{}, CommandCallFor(entry->rule, -2, nullptr, nullptr)), 0);
    }
}

TEST(CmdNotBuilt, MessageNamesTheCodeAndTheCommand)
{
    // The message is made from the code and the table's name for it, whether or not the command is
    // bound: 1 and 23 are bound, as the test above requires, and still give a text. Code 177 shows
    // that a name of a role is used just like a given one.
    EXPECT_EQ(CommandNotBuiltMessage(1), CString(u"Command 1 (CmdOpenPage) is not available in this build"));
    EXPECT_EQ(CommandNotBuiltMessage(177),
              CString(u"Command 177 (DrawControlCommand) is not available in this build"));
    EXPECT_EQ(CommandNotBuiltMessage(23),
              CString(u"Command 23 (CMyFormDlg::CloseForm) is not available in this build"));
}

// Records what a command received.
struct Received {
    CMyFormDlg* page = nullptr;
    CommandArgs args;
    CommandCall call;
    // Lets the test tell one call from none or two, which the recorded values alone would not
    // show.
    int calls = 0;
};
// Kept outside the functions because the table holds plain function pointers, which cannot carry
// an object to record into. It must be reset before each call, or a check could pass on values
// left by the one before.
Received received;

std::int32_t RecordPlain(CMyFormDlg* page, CommandArgs args)
{
    received.page = page;
    received.args = args;
    ++received.calls;
    // Differs from the 22 of RecordWithCall, so the result shows both which function ran and that
    // CallCommand passed its result back unchanged.
    return 11;
}

std::int32_t RecordWithCall(CMyFormDlg* page, CommandArgs args, const CommandCall& call)
{
    received.page = page;
    received.args = args;
    // Copied, because the reference may point to a temporary: in the test below the CommandCall
    // lives only until the end of the calling expression. The endedFlag inside it still points to
    // the test's own variable.
    received.call = call;
    ++received.calls;
    return 22;
}

TEST(CallCommand, HandsTheActionAndTheRuleValuesToTheBoundFunction)
{
    // The address of an existing object gives a page pointer that is not null and easy to
    // recognise, without building a window.
    auto* page = reinterpret_cast<CMyFormDlg*>(&received);  // only passed on, never used
    CommandArgs args;
    args.actionId = 345;
    args.parameters = u"CTRL(3)\u0002x";
    std::uint8_t ended = 0;

    received = {};
    // An entry made by hand instead of one from the table, so the test depends on how CallCommand
    // chooses between the two fields and not on which commands are bound. Here only the plain
    // function is set, and control id 9 has no way to reach it.
    const CommandEntry plain{5, CommandKind::Command, 3, ArgumentRule::PageAndAction, RecordPlain, nullptr, u"P"};
    EXPECT_EQ(CallCommand(plain, page, args, CommandCallFor(plain.rule, 9, &ended, nullptr)), 11);
    EXPECT_EQ(received.calls, 1);
    EXPECT_EQ(received.page, page);
    EXPECT_EQ(received.args.actionId, 345);
    EXPECT_EQ(received.args.parameters, args.parameters);

    received = {};
    // The same action through the other field, with the plain one null. The EndedFlag rule passes
    // on the address of ended and the number 1, and it replaces the control id 9 given below with
    // -2, which the last check confirms.
    const CommandEntry withCall{77, CommandKind::Command, 24, ArgumentRule::EndedFlag, nullptr, RecordWithCall, u"E"};
    EXPECT_EQ(CallCommand(withCall, page, args, CommandCallFor(withCall.rule, 9, &ended, nullptr)), 22);
    EXPECT_EQ(received.calls, 1);
    EXPECT_EQ(received.args.parameters, args.parameters);
    EXPECT_EQ(received.call.endedFlag, &ended);
    EXPECT_EQ(received.call.number, 1);
    EXPECT_EQ(received.call.controlId, -2);
}

}  // namespace
