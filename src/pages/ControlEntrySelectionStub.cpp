// Stand-in for the entry selection of list-like controls by id (action 45) until the
// data-bound page commands bring it: it selects nothing and answers false. Remove this
// file when the real `SelectControlEntryById` arrives.
#include "pages/PageCommands.h"

bool SelectControlEntryById(CMyFormDlg&, const CString&, const CString&, const CString&, ControlContainer&,
                            ExecutionContext*)
{
    return false;
}
