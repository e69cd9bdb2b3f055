// Linked projects: attaching the project and data databases of the projects a project
// links (and, transitively, their links) under each linked project's name, counting
// them in the global variables with one variable table each, and detaching them again.
// Opening and closing the main project, and showing the message box, are the callers'.
#pragma once

#include "platform/CString.h"
#include "runtime/Variables.h"

class Database;

// Messages shown (through the caller's message box) when attaching fails.
inline constexpr const char16_t* kLinkedReadError = u"Error reading project properties!";
inline constexpr const char16_t* kLinkedCommitError = u"Error commiting exclusive transaction!";
inline constexpr const char16_t* kLinkedAttachError = u"Error attaching sub project!";
inline constexpr const char16_t* kLinkedAttachDataError = u"Error attaching sub project database!";
inline constexpr const char16_t* kLinkedBeginError = u"Error strating exclusive transaction!";

// Separators of the LINKED_PROJECTS parameter: between entries and between the file
// name and the required flag of one entry.
inline constexpr char16_t kLinkedEntrySeparator = u'\x0002';
inline constexpr char16_t kLinkedFieldSeparator = u'\x0005';

// One entry of LINKED_PROJECTS: the alias (the file name up to its first ".") and
// whether the linked project must exist.
struct LinkedProjectEntry {
    CString alias;
    bool required = false;
};
// The entries of a LINKED_PROJECTS value, up to the first empty entry.
std::vector<LinkedProjectEntry> ParseLinkedProjects(const CString& value);

// Whether a name may be used as an alias: not empty, and no ".", ";", quotes, path
// separators, ":" or control characters. An alias is both a file name in the project
// folder and an SQL schema name, so anything else is refused rather than escaped.
bool IsPlainProjectName(const CString& name);

// The attached-names list a main project starts with: ";" + NAME + ";" (upper case), so
// that a link back to the main project is skipped.
CString InitialAttachedNames(const CString& mainProjectName);

// What the attach reads and changes of the application state. The application state
// holds the folder, the keys and the global variables (which keep `linkedProjects`,
// `linkedProjectCount` and the linked variable tables) and hands them in.
struct LinkedProjectState {
    CString applicationFolder;  // device path of the main project's folder ("" is the root)
    GlobalVariables& globals;
    CString projectKey;  // the keys the project and data databases were opened with; each
    CString dataKey;     // linked file is attached with the key of the database it joins
};

// Attaches the links of the project whose MFTER is reached with prefix ("" for the main
// project, "ALIAS." for a linked one) and their links, each under its alias: the .QPR to
// the project database and the .QDB to the data database, both from the application
// folder, each attached with the key of the database it joins. The file name and the
// key are bound as statement parameters and the alias quoted; an entry whose alias is not a plain name
// fails like a failed attach. For the main project the exclusive transaction of the
// project database is committed before and begun again after (only when it has links).
// The outermost call builds the linked variable tables. False after a failure, whose
// message was shown; links attached before it stay attached.
bool AttachLinkedProjects(const ShowMessageFunction& showMessage, Database& projectDatabase, Database& dataDatabase,
                          const CString& prefix, CString& attachedNames, LinkedProjectState& state);

// Detaches every attached linked project from both databases (failures ignored), frees
// the linked variable tables and leaves no linked projects. Always true.
bool DetachLinkedProjects(Database& projectDatabase, Database& dataDatabase, LinkedProjectState& state);
