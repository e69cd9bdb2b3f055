/*
 * Lets the user pick a file in the system's file dialog and stores the path in the target that the
 * command's third field refers to. CmdFileOpenDialog only supplies the page and its window as
 * owner; RunFileOpenDialog does the work for any ActionPage. Both return 0 whatever happens, so
 * the outcome is read from the error record.
 */
#include "controls/FileOpenCommand.h"

#include "actions/ReferenceAssignment.h"
#include "foundation/Conversions.h"
#include "foundation/Tokenizer.h"
#include "pages/CMyFormDlg.h"
#include "platform/ui/FileDialog.h"
#include "runtime/ErrorRecord.h"

#include <utility>
#include <vector>

// Pairs of label and pattern separated by "|", with "||" closing the list. The filter index 1 set
// below selects the first pair.
const char16_t* const kAllFilesFilter = u"All Files (*.*)|*.*||";
const char16_t* const kImageFilesFilter =
    u"JPG (*.jpg;*.jpeg)|*.jpg; *.jpeg|PNG (*.png)|*.png|BMP (*.bmp)|*.bmp|GIF (*.gif)|*.gif|TIFF (*.tiff)|*.tiff|"
    u"All Files (*.*)|*.*||";
const char16_t* const kVideoFilesFilter =
    u"MPEG (*.mpg;*.mpeg)|*.mpg; *.mpeg|AVI (*.avi)|*.avi|MP4 (*.mp4)|*.mp4|WMV (*.wmv)|*.wmv|3GP (*.3gp)|*.3gp|"
    u"All Files (*.*)|*.*||";

std::int32_t CmdFileOpenDialog(CMyFormDlg* page, CommandArgs args)
{
    return RunFileOpenDialog(*page, page->GetSafeHwnd(), std::move(args));
}

std::int32_t RunFileOpenDialog(ActionPage& actionPage, ui::HWND owner, CommandArgs args)
{
    std::vector<CString> fields;
    Tokenizer tokens(args.parameters, u'\x02');
    while (tokens.HasMoreTokens())
        fields.push_back(tokens.NextToken());
    // Counts from 0, and a field that was not given reads as empty.
    auto field = [&fields](size_t index) { return index < fields.size() ? fields[index] : CString(); };

    int kind = StringToInt(EvaluateNumericField(actionPage, field(0), args.context));
    const CString proposed = EvaluateTextField(actionPage, field(1), args.context);
    // Kept as written, because it names the place to store into and its value is not wanted.
    const CString target = field(2);
    if (kind != 2 && kind != 3 && kind != 4 && kind != 10)
        kind = 1;

    CString path;
    if (kind != 10) {
        ui::OpenFileName request;
        request.owner = owner;
        request.filter = kind == 3 ? kImageFilesFilter : kind == 4 ? kVideoFilesFilter : kAllFilesFilter;
        request.filterIndex = 1;
        request.maxFile = 260;
        // Only kind 2 starts with the proposed name and asks before overwriting, although the name
        // is evaluated for every kind.
        if (kind == 2) {
            request.flags = ui::OFN_OVERWRITEPROMPT;
            request.file = proposed;
        }
        const ui::BOOL confirmed = kind == 1 ? ui::GetOpenFileName(&request) : ui::GetSaveFileName(&request);
        if (confirmed)
            path = request.file;
    }

    ErrorRecord* errors = args.context != nullptr ? args.context->GetErrorRecord() : nullptr;
    // A cancelled dialog leaves the path empty and ends here, with the target untouched.
    if (path.IsEmpty()) {
        SetError(errors, -1, u"No file picked!", u"1.2275", args.actionId);
        return 0;
    }
    // A target that names nothing stores nothing; the pick itself succeeded.
    AssignToReference(actionPage, target, path, false, true, args.context);
    ClearError(errors);
    return 0;
}
