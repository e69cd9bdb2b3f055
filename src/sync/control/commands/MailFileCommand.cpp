// The mail message file command (169): a message kept in a local file is taken apart by
// the POP3 client's message reader (sender, date, subject, decoded body and attachment
// names, the attachments written into a folder when one is named) and the pieces go to
// five references. An unreadable file changes none of them.
#include "sync/control/commands/LocalCommands.h"

#include "internet/MailCommands.h"
#include "internet/MailParser.h"
#include "internet/Pop3Client.h"
#include "pages/CMyFormDlg.h"
#include "runtime/AppState.h"
#include "sync/control/commands/SyncCommandSupport.h"

using namespace sync_commands;

int32_t CmdReadMailFile(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || page->appState == nullptr)
        return 0;
    const CommandFields fields(*page, args);
    const CString path = fields.Evaluate(fields.Raw(1));
    const CString folder = fields.Evaluate(fields.Raw(7));
    internet::mail_parser::MailContent content;
    const CString error = internet::Pop3ClientOf(*page->appState).ParseMailFile(path, content, folder);
    if (!error.IsEmpty()) {
        fields.Fail(-1, error, u"1.599");
        return 0;
    }
    if (internet::RefuseLongMailContent(args, content))
        return 0;
    fields.Store(2, content.from, true);
    fields.Store(3, content.date, true);
    fields.Store(4, content.subject, true);
    fields.Store(5, content.body, true);
    fields.Store(6, content.attachmentList, true);
    fields.Succeed();
    return 0;
}
