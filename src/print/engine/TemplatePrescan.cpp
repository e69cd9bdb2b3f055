// The template pre-scan that runs before every job: it reads the template once, tag by
// tag, executes none of them and notes whether the page uses colour (FC), whether the
// report prints the page count (PT, which needs a counting pass) and the page footer
// (PF ... /PF: its height and recorded text). It stops at the first /PF.
#include "print/engine/PrintContext.h"

#include "print/engine/PrintMessages.h"
#include "print/engine/TagNames.h"

#include "foundation/Conversions.h"
#include "platform/Settings.h"

namespace {

// The block size of the scan's reader.
constexpr int kScanBlockSize = 500;

bool IsTag(const CString& name, const char16_t* tag)
{
    return IsTagNamed(name, tag);
}

}  // namespace

int PrintContext::ScanTemplate(CString path)
{
    auto reader = std::make_unique<TextFileReader>(kScanBlockSize);
    if (templateKeyed) {
        // The key of keyed templates is a named setting with no value of its own: without
        // it a keyed template cannot be read.
        const CString key = platform::GetKeySetting(kTemplateKeySetting, CString());
        if (key.IsEmpty()) {
            AddError(697, ComposePrintMessage(*this, 0, path, 1, CString()));
            return 0;
        }
        reader->SetKey(key);
        reader->SetKeyed(true);
    }
    if (reader->Open(path) != 1) {
        AddError(697, ComposePrintMessage(*this, 0, path, 1, CString()));
        return 0;
    }
    templateReader = std::move(reader);
    templatePath = path;
    appendMode = false;
    pageHeaderCollecting = false;
    footerCollecting = false;
    footerHeight = 0;
    pageHeaderText.Empty();
    footerBody.Empty();

    auto finish = [this](int result) {
        CloseTemplate();
        return result;
    };
    CString name;
    TagArguments arguments;
    int count = 0;
    CString body;
    while (ReadTag(name, arguments, count, body) == 1) {
        if (IsTag(name, u"EF"))
            break;
        if (IsTag(name, u"FC")) {
            if (count != 1) {
                AddError(787, ComposePrintMessage(*this, 5, name.MakeUpper(), -1, CString()));
                return finish(0);
            }
            if (StringToInt(arguments[0]) != 0)
                pageHasColor = true;
        } else if (IsTag(name, u"PT")) {
            needsPageCount = true;
        } else if (IsTag(name, u"PF")) {
            if (count != 1) {
                AddError(698, ComposePrintMessage(*this, 5, name.MakeUpper(), -1, CString()));
                return finish(0);
            }
            footerCollecting = true;
            footerHeight = StringToDouble(arguments[0]);
        } else if (IsTag(name, u"/PF")) {
            if (count != 0) {
                AddError(699, ComposePrintMessage(*this, 5, name.MakeUpper(), -1, CString()));
                return finish(0);
            }
            footerCollecting = false;
            const int lastTag = footerBody.ReverseFind(u'<');
            if (lastTag >= 0)
                footerBody = footerBody.Left(lastTag);
            return finish(1);
        }
    }
    return finish(1);
}
