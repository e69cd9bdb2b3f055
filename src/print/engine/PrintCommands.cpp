// The print commands: they read their parameter fields (two layouts for action 4), fill
// the job's initial memory slots from the report variables, read the profile, build the
// print context, call PrintReport and turn the context's error text into the action's
// error record. One print job runs at a time: the profile lives in the application state
// and the temporary names are fixed, so a job holds the print lock from its profile read
// to the end of its context.
#include "print/engine/PrintCommands.h"

#include "actions/CommandTable.h"
#include "actions/ExecutionContext.h"
#include "expressions/EvaluateExpression.h"
#include "expressions/NumericEvaluation.h"
#include "expressions/StoredExpression.h"
#include "foundation/CipherSettings.h"
#include "foundation/Conversions.h"
#include "foundation/StringCipher.h"
#include "foundation/TextSearch.h"
#include "foundation/Tokenizer.h"
#include "pages/CMyFormDlg.h"
#include "platform/Threads.h"
#include "platform/ui/MessageBox.h"
#include "print/engine/PrintContext.h"
#include "print/engine/PrintReport.h"
#include "runtime/AppState.h"
#include "runtime/Query.h"
#include "runtime/SqlText.h"
#include "sync/link/ServerLink.h"

#include <array>
#include <memory>
#include <vector>

namespace {

constexpr char16_t kFieldSeparator = u'\x02';
constexpr char16_t kItemSeparator = u'\x04';
constexpr char16_t kPartSeparator = u'\x05';
// The fixed layout of action 4 has exactly this many separators (15 fields).
constexpr int kFixedLayoutSeparators = 14;

constexpr const char16_t* kPrintErrorHead = u"Error printing!\r\nPrint engine message:\r\n";

// One print job at a time, across threads (a recursive lock: a job never waits for itself).
platform::CriticalSection& PrintJobLock()
{
    static platform::CriticalSection lock;
    return lock;
}

ErrorRecord* Errors(const CommandArgs& args)
{
    return args.context != nullptr ? args.context->GetErrorRecord() : nullptr;
}

// The fields of a parameter text; a missing field reads as empty.
std::vector<CString> ReadFields(const CString& parameters)
{
    std::vector<CString> fields;
    Tokenizer tokens(parameters, kFieldSeparator);
    while (tokens.HasMoreTokens())
        fields.push_back(tokens.NextToken());
    return fields;
}

CString FieldAt(const std::vector<CString>& fields, size_t index)
{
    return index < fields.size() ? fields[index] : CString();
}

// The text between "NAME(" and ")" when the field has exactly that form, else empty.
CString Reference(const CString& field, const char16_t* keyword)
{
    return ExtractBetween(CString(keyword) + u"(", field, CString(u")"), true);
}

CString Evaluate(CMyFormDlg& page, const CommandArgs& args, const CString& expression)
{
    return EvaluateExpression(page.Expressions(), expression, args.context, 1, 1);
}

CString EvaluateNumber(CMyFormDlg& page, const CommandArgs& args, const CString& expression)
{
    return EvaluateNumeric(page.Expressions(), expression, args.context, 1, kEvaluateNumeric);
}

// The report variable list: items "RVAR(k)" U+0005 flag U+0005 expression, separated by
// U+0004; flag "1" evaluates the expression as text, any other as a number. Slots outside
// 0..99 are ignored.
void ReadReportVariables(CMyFormDlg& page, const CommandArgs& args, const CString& list,
                         std::array<CString, kMemorySlotCount>& slots)
{
    Tokenizer items(list, kItemSeparator);
    while (items.HasMoreTokens()) {
        const CString item = items.NextToken();
        const CString name = GetDelimitedField(item, 0, kPartSeparator);
        const CString flag = GetDelimitedField(item, 1, kPartSeparator);
        const CString expression = GetDelimitedField(item, 2, kPartSeparator);
        const int slot = StringToInt(ExtractBetween(CString(u"RVAR("), name, CString(u")"), false));
        const CString value =
            flag == u"1" ? Evaluate(page, args, expression) : EvaluateNumber(page, args, expression);
        if (slot >= 0 && slot < kMemorySlotCount)
            slots[static_cast<size_t>(slot)] = value;
    }
}

// The design-table prefix of a PRJ( field as a quoted schema name: the running project's
// prefix when the field names none, empty for the main project, else the name.
CString ProfilePrefix(CMyFormDlg& page, const CommandArgs& args, const CString& field)
{
    const CString name = Reference(field, u"PRJ");
    CString prefix;
    if (name.IsEmpty())
        prefix = args.context != nullptr ? args.context->GetProjectPrefix() : page.GetProjectPrefix();
    else if (name != page.Environment().mainProjectName)
        prefix = name + u".";
    return QuoteSchemaPrefix(prefix);
}

Database* ProjectDatabaseOf(CMyFormDlg& page)
{
    ActionEnvironment& environment = page.Environment();
    if (environment.projectDatabase != nullptr)
        return environment.projectDatabase;
    return environment.dataSources != nullptr ? environment.dataSources->ProjectDatabase() : nullptr;
}

CString TemplatePath(const AppState& state, const CString& name)
{
    if (name.Find(u'\\') >= 0)
        return name;
    return state.folders.applicationFolder + u"\\" + name;
}

enum class ProfileRead { Found, Failed, Missing };

// "Select <columns> From <prefix><table> Where <number column> = n"; the number must be
// a whole integer (it stands in the SQL as one) and the prefix is a quoted name.
// differs: profile-numbers-as-numbers
ProfileRead SelectProfile(Query& query, const CString& columns, const CString& prefix,
                          const char16_t* table, const char16_t* numberColumn, const CString& number)
{
    const CString id = IntegerLiteral(number);
    if (id.IsEmpty())
        return ProfileRead::Failed;
    if (!query.Execute(u"Select " + columns + u" From " + prefix + table + u" Where " + numberColumn + u" = " + id))
        return ProfileRead::Failed;
    return query.MoveFirst() ? ProfileRead::Found : ProfileRead::Missing;
}

// What the server link of a remote print is opened with, read from the MFSYN row in the
// order of the select below. The password is stored scrambled; its plain form goes only
// to the link and never into a message or a log.
synclink::ServerLinkSettings ReadLinkSettings(const Query& query)
{
    synclink::ServerLinkSettings settings;
    settings.kind = StringToInt(query.GetField(0));
    settings.port = StringToInt(query.GetField(1));
    settings.baudRate = StringToInt(query.GetField(2));
    const int parity = StringToInt(query.GetField(3));
    settings.parity = parity == 2 ? u"EVEN" : parity == 3 ? u"ODD" : u"NONE";
    settings.dataBits = StringToInt(query.GetField(4)) == 1 ? 7 : 8;
    settings.stopBits = StringToInt(query.GetField(5));
    settings.timeout = StringToInt(query.GetField(7));
    settings.tries = StringToInt(query.GetField(8));
    settings.wait = StringToInt(query.GetField(9));
    settings.server = query.GetField(10);
    settings.phoneNumber = query.GetField(11);
    settings.password = UnscrambleText(query.GetField(12), StoredPasswordKey());
    settings.cipher = StringToInt(query.GetField(13)) == 1;
    return settings;
}

void ShowBox(CMyFormDlg& page, const CString& text)
{
    ui::MessageBox(page.GetSafeHwnd(), text, CString(), ui::MB_OK);
}

}  // namespace

int32_t CmdPrintReport(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || page->appState == nullptr)
        return 0;
    AppState& state = *page->appState;
    ErrorRecord* errors = Errors(args);

    const std::vector<CString> fields = ReadFields(args.parameters);
    const bool fixedLayout = CountChar(args.parameters, kFieldSeparator) == kFixedLayoutSeparators;
    const CString number = Reference(FieldAt(fields, 0), u"PRT");
    const CString templateName = Evaluate(*page, args, FieldAt(fields, 1));
    CString imageName = Evaluate(*page, args, FieldAt(fields, 2));
    // Every slot that the command does not name starts empty.
    std::array<CString, kMemorySlotCount> slots;
    CString remoteText;
    CString outputFile;
    CString projectField;
    if (fixedLayout) {
        for (size_t slot = 0; slot < 10; ++slot)
            slots[slot] = Evaluate(*page, args, FieldAt(fields, 3 + slot));
        EvaluateNumber(*page, args, FieldAt(fields, 13));
    } else {
        ReadReportVariables(*page, args, FieldAt(fields, 3), slots);
        EvaluateNumber(*page, args, FieldAt(fields, 4));
        remoteText = Evaluate(*page, args, FieldAt(fields, 6));
        const bool toFile = StringToDouble(EvaluateNumber(*page, args, FieldAt(fields, 7))) == 1.0;
        outputFile = toFile ? Evaluate(*page, args, FieldAt(fields, 8)) : CString();
        projectField = FieldAt(fields, 9);
        if (toFile && outputFile.IsEmpty()) {
            SetError(errors, -3,
                     u"Error printing!\r\nSelected print to file option but the file name was not specifyed.",
                     u"1.1451", args.actionId);
            return 0;
        }
    }

    // Held until the context below has gone with its temporary folder.
    const platform::CriticalSectionLock job(PrintJobLock());
    Query query(ProjectDatabaseOf(*page));
    const ProfileRead read =
        SelectProfile(query,
                      u"PRTPRT, PRTCTP, PRTCOM, PRTBDR, PRTDTB, PRTSTB, PRTPAR, PRTSRV, PRTTMW, PRTQRV, PRTACL",
                      ProfilePrefix(*page, args, projectField), u"MFPRT", u"PRTNUM", number);
    if (read != ProfileRead::Found) {
        // The box as the device shows it; the action's record says the same, so that the
        // project can tell the print did not happen.
        // differs: print-profile-failure-recorded
        const CString message =
            read == ProfileRead::Failed ? u"Error reading printer configuration!" : u"Printer configuration not found!";
        ShowBox(*page, message);
        SetError(errors, -3, message, u"1.146", args.actionId);
        return 0;
    }
    PrinterProfile& profile = state.currentPrinter;
    profile.printerType = StringToInt(query.GetField(0));
    profile.connectionType = StringToInt(query.GetField(1));
    profile.portNumber = StringToInt(query.GetField(2));
    profile.portText = query.GetField(2);
    profile.baudRateCode = StringToInt(query.GetField(3));
    profile.dataBitsCode = StringToInt(query.GetField(4));
    profile.stopBitsCode = StringToInt(query.GetField(5));
    profile.parityCode = StringToInt(query.GetField(6));
    profile.serverText = query.GetField(7);
    profile.waitTime = StringToInt(query.GetField(8));
    profile.qrvValue = StringToInt(query.GetField(9));
    profile.portName = GetDelimitedField(query.GetField(10), 0, kFieldSeparator);

    auto context = std::make_unique<PrintContext>(state.folders.workingFolder, nullptr, page);
    context->appState = &state;
    context->memorySlotsInitial = slots;
    PrintReport(*context, TemplatePath(state, templateName), slots[0], slots[1], slots[2], slots[3], &imageName,
                &remoteText, outputFile, page->GetSafeHwnd());
    if (context->errorText.IsEmpty())
        ClearError(errors);
    else
        SetError(errors, -3, kPrintErrorHead + context->errorText, u"1.146", args.actionId);
    return 0;
}

int32_t CmdPrintRemote(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || page->appState == nullptr)
        return 0;
    AppState& state = *page->appState;
    ErrorRecord* errors = Errors(args);
    const std::vector<CString> fields = ReadFields(args.parameters);
    const CString number = Reference(FieldAt(fields, 0), u"SYN");
    const CString templateName = Evaluate(*page, args, FieldAt(fields, 1));
    CString remoteText = Evaluate(*page, args, FieldAt(fields, 2));
    const CString prefix = ProfilePrefix(*page, args, FieldAt(fields, 4));

    const platform::CriticalSectionLock job(PrintJobLock());
    Query query(ProjectDatabaseOf(*page));
    const ProfileRead read = SelectProfile(
        query,
        u"SYNTIP, SYNPRT, SYNBDR, SYNPAR, SYNDTB, SYNSTB, SYNFLX, SYNTMO, SYNTNT, SYNTMW, SYNSRV, SYNTEL, SYNMPW, SYNENC",
        prefix, u"MFSYN", u"SYNNUM", number);
    if (read == ProfileRead::Failed) {
        SetError(errors, -403, u"Error reading synchronization configuration!", u"1.1487", args.actionId);
        return 0;
    }
    if (read == ProfileRead::Missing) {
        SetError(errors, -404, u"Synchronization configuration not found on the data base!", u"1.1488",
                 args.actionId);
        return 0;
    }
    synclink::ServerIdentity identity;
    identity.clientId = synclink::kClientApplications;
    identity.terminalNumber = StringToInt(state.terminalCode);
    identity.deviceDescriptor = state.IdentificationText();
    identity.terminalId = synclink::DeviceTerminalId();
    synclink::ServerLink link;
    CString linkError;
    const int opened = link.OpenAndIdentify(ReadLinkSettings(query), identity, linkError);
    if (opened != 0) {
        SetError(errors, -206, IntToString(opened) + u":Error connetcting to QRVCommunicator!\r\n" + linkError,
                 u"1.1489", args.actionId);
        return 0;
    }

    // The job draws through the link; the report texts stay empty.
    auto context = std::make_unique<PrintContext>(state.folders.workingFolder, &link, page);
    context->appState = &state;
    ReadReportVariables(*page, args, FieldAt(fields, 3), context->memorySlotsInitial);
    PrintReport(*context, TemplatePath(state, templateName), CString(), CString(), CString(), CString(), nullptr,
                &remoteText, CString(), page->GetSafeHwnd());
    // The remote printing ends on the link ("0", then "90"), whatever the job did.
    link.HdcClose();
    if (context->errorText.IsEmpty())
        ClearError(errors);
    else
        SetError(errors, -3, kPrintErrorHead + context->errorText, u"1.1490", args.actionId);
    context.reset();
    return 0;
}
