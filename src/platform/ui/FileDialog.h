// The system's file open and save dialog: a modal dialog drawn by the layer that
// browses the device's folders (device paths under the device root, FileSystem.h):
// the current folder, its folders first and then the files that match the chosen
// filter, ".." to go up, a name field (an edit control), the filter chooser, OK and
// Cancel. A tap on a folder opens it; a tap on a file puts its name in the field and a
// second tap on it confirms. A save dialog asks before replacing an existing file
// when told to (the system's message box). The caller gives and gets back an
// OpenFileName record.
#pragma once

#include "platform/ui/Dialog.h"

#include <vector>

namespace ui {

// Flags of OpenFileName.
constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;  // save: ask before replacing a file
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;    // always so here: the folder must exist
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;    // open: only an existing file is taken

struct OpenFileName {
    HWND owner;               // disabled while the dialog runs
    CString filter;           // pairs "description|patterns" joined by "|", ending "||";
                              // patterns separated by ";" ("*.jpg; *.jpeg")
    int filterIndex = 1;      // in: the pair shown first (from 1); out: the pair in use
    CString file;             // in: the proposed name or path; out: the full device path
    int maxFile = 260;        // room for the path, its terminator included
    CString initialDir;       // the folder shown first (device path)
    CString title;            // empty: "Open" or "Save As"
    DWORD flags = 0;
    CString defaultExtension; // added to a name typed without one (empty: none)
};

// Run the dialog modally on the calling thread; TRUE with `file` set when the user
// confirmed, FALSE when cancelled (or the dialog could not be made).
BOOL GetOpenFileName(OpenFileName* request);
BOOL GetSaveFileName(OpenFileName* request);

// One pair of a filter text.
struct FileFilter {
    CString description;
    std::vector<CString> patterns;
};
// The pairs of a "|"-separated filter text; no pair gives one "*.*" pair.
std::vector<FileFilter> ParseFileFilter(const CString& filter);

class FileListControl;
class EditControl;
class ButtonControl;
class StaticControl;

// The dialog itself, for callers that want to look inside (tests).
class FileDialog : public Dialog {
public:
    // Control ids.
    static constexpr int kFolderId = 1101;
    static constexpr int kListId = 1102;
    static constexpr int kNameLabelId = 1103;
    static constexpr int kNameId = 1104;
    static constexpr int kTypeLabelId = 1105;
    static constexpr int kTypeId = 1106;

    FileDialog(bool open, OpenFileName& request);
    ~FileDialog() override;

    const CString& GetFolder() const { return m_folder; }
    // The rows of the list as shown ("..", folders, files).
    std::vector<CString> GetRowNames() const;
    // Where a row of the list is on the screen (it may be scrolled out of the list).
    RECT GetRowRect(int row) const;
    // Opens a folder (a device path) and lists it; false when it does not exist or the
    // dialog has no window yet.
    bool ChangeFolder(const CString& folder);

    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void Fill();
    void Confirm(const CString& name);
    void ChooseFilter();
    void OnRowTapped(int row, bool again);

    bool m_open;
    OpenFileName& m_request;
    std::vector<FileFilter> m_filters;
    int m_filterIndex = 0;             // from 0
    std::vector<CString> m_wildcards;  // patterns typed into the name field, in place of the filter's
    CString m_folder;
    HFONT m_font = nullptr;
    std::unique_ptr<StaticControl> m_folderLabel;
    std::unique_ptr<FileListControl> m_list;
    std::unique_ptr<StaticControl> m_nameLabel;
    std::unique_ptr<EditControl> m_name;
    std::unique_ptr<StaticControl> m_typeLabel;
    std::unique_ptr<ButtonControl> m_type;
    std::unique_ptr<ButtonControl> m_ok;
    std::unique_ptr<ButtonControl> m_cancel;
};

}  // namespace ui
