// The fiscal module's object: one per access-coded operation of the encrypt command. It
// holds the data database connection on which the module's statements find the
// companion tables, the library folder and texts of a submission, and the OpenSSL
// library that the submission keeps loaded; it reads the module's settings from BRTER.
// The user keys (UserKeys.cpp) and the document signature (DocumentSignature.cpp) are
// operations of this object too.
#pragma once

#include "platform/CString.h"
#include "platform/Library.h"

class AppState;
class Database;
class Query;

// The fiscal module's fixed values are settings of the "Keys" section that no build
// carries: the error text of an operation that needs one before it is configured.
CString FiscalSettingNotConfigured(const CString& settingName);

class CompanionInterface {
public:
    // The encrypt command passes the running project's application state and data
    // database connection; the three texts are empty except for a submission.
    CompanionInterface(AppState* appState, Database* database, const CString& libraryFolder,
                       const CString& clientIdentification, const CString& versionText);
    // Frees the library that the submission loaded, if any.
    virtual ~CompanionInterface();
    CompanionInterface(const CompanionInterface&) = delete;
    CompanionInterface& operator=(const CompanionInterface&) = delete;

    // The value of one BRTER setting through a query over this connection that the
    // caller may reuse; empty when the statement fails or no row holds the key.
    CString GetSetting(Query& query, const CString& key) const;
    // The country of the module: "PT", "ES", "UK", "FR", "CV", "SD", "AO" or "MZ"; any
    // other value of PBRQ, and none, gives "PT". Read again on every call.
    CString GetCountry() const;

    // User keys and protected texts (UserKeys.cpp). Each gives an error text, empty on
    // success.
    CString ReadUserData(const CString& user, const CString& password);
    CString UpdateUserPassword(const CString& user, const CString& newPassword);
    CString EncryptText(const CString& text, CString& result);
    CString DecryptText(const CString& text, CString& result);
    // The data key of the user read last with the right password; empty when none.
    CString GetCurrentUserKey() const;

    // Document signature (DocumentSignature.cpp), with the crypto library of the folder.
    // The signature is empty on failure, with the error text set.
    CString SignDocument(const CString& libraryFolder, const CString& text, CString& error);
    // 1 when the signature of the text is valid; 0 with the error text set otherwise.
    int VerifySignature(const CString& libraryFolder, const CString& text, const CString& signature,
                        CString& error);

    Database* GetDatabase() const { return m_database; }
    AppState* GetAppState() const { return m_appState; }
    const CString& GetLibraryFolder() const { return m_libraryFolder; }
    const CString& GetClientIdentification() const { return m_clientIdentification; }
    const CString& GetVersionText() const { return m_versionText; }
    // U+0007: the separator of the sub-fields of the companion tables' additional fields.
    const CString& GetFieldSeparator() const { return m_fieldSeparator; }

    // The crypto library a submission loads once and keeps (null when none) and its full
    // path. The interface owns a handle it is given: the destructor frees it.
    platform::ModuleHandle GetLibraryHandle() const { return m_libraryHandle; }
    void SetLibraryHandle(platform::ModuleHandle handle) { m_libraryHandle = handle; }
    const CString& GetLibraryPath() const { return m_libraryPath; }
    void SetLibraryPath(const CString& path) { m_libraryPath = path; }

private:
    Database* m_database;  // not owned
    CString m_clientIdentification;
    CString m_versionText;
    CString m_fieldSeparator;
    AppState* m_appState;  // not owned
    CString m_libraryFolder;
    platform::ModuleHandle m_libraryHandle = nullptr;  // owned
    CString m_libraryPath;
};
