// Command 602: the user picks a file with the system's file dialog (open, save, image or
// video) and the chosen full path goes into a variable or control.
#pragma once

#include "foundation/CommandArgs.h"
#include "platform/CString.h"
#include "platform/ui/Types.h"

#include <cstdint>

class ActionPage;
class CMyFormDlg;

// Filter texts of the dialog kinds.
extern const char16_t* const kAllFilesFilter;
extern const char16_t* const kImageFilesFilter;
extern const char16_t* const kVideoFilesFilter;

// Fields (U+0002): the kind (1 open, 2 save, 3 image, 4 video, 10 no dialog; others
// count as 1), the name proposed by the save dialog, the target reference. A cancelled
// dialog or kind 10 sets ERRORCODE -1 "No file picked!"; a target that cannot be
// resolved sets -1 "Invalid target reference!"; a stored path clears the error record.
std::int32_t CmdFileOpenDialog(CMyFormDlg* page, CommandArgs args);
// The same for any page of the action interpreter, the dialog owned by `owner`.
std::int32_t RunFileOpenDialog(ActionPage& page, ui::HWND owner, CommandArgs args);
