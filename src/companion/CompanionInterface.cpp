// The fiscal module's object and its settings: the country setting PBRQ of the
// companion table BRTER chooses the module's signing keys and certificate.
#include "companion/CompanionInterface.h"

#include "companion/OpenSslLibraries.h"
#include "runtime/Query.h"

#include <array>

namespace {

constexpr std::array<const char16_t*, 8> kCountries = {u"PT", u"ES", u"UK", u"FR", u"CV", u"SD", u"AO", u"MZ"};

}  // namespace

CString FiscalSettingNotConfigured(const CString& settingName)
{
    return u"The fiscal module's setting " + settingName + u" (section Keys) is not configured!";
}

CompanionInterface::CompanionInterface(AppState* appState, Database* database, const CString& libraryFolder,
                                       const CString& clientIdentification, const CString& versionText)
    : m_database(database),
      m_clientIdentification(clientIdentification),
      m_versionText(versionText),
      m_fieldSeparator(u"\x07"),
      m_appState(appState),
      m_libraryFolder(libraryFolder)
{
    // The module's crypto libraries are the program's own, whatever folder is named.
    // differs: fiscal-crypto-built-in
    InstallOpenSslLibraries();
}

CompanionInterface::~CompanionInterface()
{
    if (m_libraryHandle != nullptr) {
        platform::FreeLibrary(m_libraryHandle);
        m_libraryHandle = nullptr;
    }
}

CString CompanionInterface::GetSetting(Query& query, const CString& key) const
{
    // The key is bound, never spliced into the statement.
    if (!query.ExecuteWithValues(u"Select TERVAL From BRTER Where TERPAR=?", {key}, true) || !query.MoveFirst() ||
        query.IsEOF())
        return CString();
    return query.GetField(0);
}

CString CompanionInterface::GetCountry() const
{
    Query query(m_database);
    CString country = GetSetting(query, u"PBRQ");
    country.MakeUpper();
    for (const char16_t* code : kCountries)
        if (country == code)
            return country;
    return u"PT";
}
