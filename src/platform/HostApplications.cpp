// The host's MIME database through Qt, and its default applications through the
// freedesktop.org association lists and desktop entries (DesktopEntries.h reads them).
#include "platform/HostApplications.h"

#include "platform/DesktopEntries.h"
#include "platform/LastError.h"
#include "platform/Processes.h"
#include "platform/TextRules.h"

#include <QByteArray>
#include <QMimeDatabase>
#include <QMimeType>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>

namespace platform {
namespace {

// A list or desktop file larger than this is no such file.
constexpr std::uintmax_t kMaxListBytes = 1 << 20;
// The types tried: the file's and those it derives from, at most this many.
constexpr int kMaxTypes = 16;

std::string Environment(const char* name, const std::string& fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value == '/' ? std::string(value) : fallback;
}

std::string Home()
{
    return Environment("HOME", "/");
}

// The folders of a colon-separated list; relative entries are passed over, as the base
// directory rules of freedesktop ask.
std::vector<std::filesystem::path> Folders(const char* name, const std::string& fallback)
{
    const char* value = std::getenv(name);
    const std::string list = value != nullptr && *value != '\0' ? value : fallback;
    std::vector<std::filesystem::path> folders;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        const std::string folder = list.substr(start, end - start);
        if (!folder.empty() && folder.front() == '/')
            folders.emplace_back(folder);
        start = end + 1;
    }
    return folders;
}

// The applications folders, most important first.
std::vector<std::filesystem::path> ApplicationFolders()
{
    std::vector<std::filesystem::path> folders = {
        std::filesystem::path(Environment("XDG_DATA_HOME", Home() + "/.local/share")) / "applications"};
    for (const std::filesystem::path& data : Folders("XDG_DATA_DIRS", "/usr/local/share:/usr/share"))
        folders.push_back(data / "applications");
    return folders;
}

// The association lists, most important first.
std::vector<std::filesystem::path> AssociationLists()
{
    std::vector<std::filesystem::path> lists = {
        std::filesystem::path(Environment("XDG_CONFIG_HOME", Home() + "/.config")) / "mimeapps.list"};
    for (const std::filesystem::path& config : Folders("XDG_CONFIG_DIRS", "/etc/xdg"))
        lists.push_back(config / "mimeapps.list");
    for (const std::filesystem::path& applications : ApplicationFolders())
        lists.push_back(applications / "mimeapps.list");
    return lists;
}

std::optional<std::string> ReadSmallFile(const std::filesystem::path& file)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error || size > kMaxListBytes)
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Application {
    DesktopEntry entry;
    std::filesystem::path file;
};

// The installed application of a desktop id: the first applications folder that has it
// decides, a hidden entry, one that is no program or one with a malformed Exec line
// included.
std::optional<Application> FindApplication(const std::string& id)
{
    for (const std::filesystem::path& folder : ApplicationFolders()) {
        const std::filesystem::path file = folder / id;
        const std::optional<std::string> text = ReadSmallFile(file);
        if (!text)
            continue;
        std::optional<DesktopEntry> entry = ParseDesktopEntry(*text);
        if (!entry || entry->hidden || entry->type != "Application" || !ExecArguments(*entry, "-", file.string()))
            return std::nullopt;
        return Application{std::move(*entry), file};
    }
    return std::nullopt;
}

// The application for one MIME type: a default of the lists, else an added association,
// else one of the installed applications' caches, never one a list removed.
std::optional<Application> ApplicationFor(const std::string& mimeType)
{
    std::vector<std::string> lists;
    for (const std::filesystem::path& file : AssociationLists())
        if (std::optional<std::string> text = ReadSmallFile(file))
            lists.push_back(std::move(*text));
    for (const std::string& list : lists)
        for (const std::string& id : AssociatedApplications(list, "Default Applications", mimeType))
            if (std::optional<Application> application = FindApplication(id))
                return application;
    std::set<std::string> removed;
    for (const std::string& list : lists)
        for (std::string& id : AssociatedApplications(list, "Removed Associations", mimeType))
            removed.insert(std::move(id));
    std::vector<std::string> candidates;
    for (const std::string& list : lists)
        for (std::string& id : AssociatedApplications(list, "Added Associations", mimeType))
            candidates.push_back(std::move(id));
    for (const std::filesystem::path& folder : ApplicationFolders())
        if (std::optional<std::string> cache = ReadSmallFile(folder / "mimeinfo.cache"))
            for (std::string& id : AssociatedApplications(*cache, "MIME Cache", mimeType))
                candidates.push_back(std::move(id));
    for (const std::string& id : candidates)
        if (removed.count(id) == 0)
            if (std::optional<Application> application = FindApplication(id))
                return application;
    return std::nullopt;
}

bool Launch(const std::vector<std::string>& types, const std::string& target, const std::vector<CString>& extra)
{
    for (const std::string& type : types) {
        const std::optional<Application> application = ApplicationFor(type);
        if (!application)
            continue;
        std::optional<std::vector<std::string>> arguments =
            ExecArguments(application->entry, target, application->file.string());
        if (!arguments) {
            SetLastError(kErrorNoAssociation);
            return false;
        }
        for (const CString& argument : extra)
            arguments->push_back(argument.ToUtf8());
        Process process;
        if (!process.StartHost(*arguments))
            return false;
        process.Detach();
        return true;
    }
    SetLastError(kErrorNoAssociation);
    return false;
}

}  // namespace

CString HostMimeType(const CString& fileName, const std::string& bytes)
{
    const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFileNameAndData(
        QString::fromStdU16String(fileName.Str()),
        QByteArray::fromRawData(bytes.data(), static_cast<int>(bytes.size())));
    return CString(type.name().toStdU16String());
}

bool OpenWithHostApplication(const std::filesystem::path& file, const std::vector<CString>& extraArguments)
{
    const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(QString::fromStdString(file.string()));
    std::vector<std::string> types = {type.name().toStdString()};
    for (const QString& ancestor : type.allAncestors()) {
        if (static_cast<int>(types.size()) >= kMaxTypes)
            break;
        types.push_back(ancestor.toStdString());
    }
    return Launch(types, file.string(), extraArguments);
}

std::optional<std::string> UrlScheme(const std::string& text)
{
    // A letter, then letters, digits, "+", "-" and "." up to the colon; one letter alone
    // is a drive ("C:\\...").
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon < 2 || !IsAsciiLetter(text[0]))
        return std::nullopt;
    std::string scheme = text.substr(0, colon);
    for (char& character : scheme) {
        if (!IsAsciiLetterOrDigit(character) && character != '+' && character != '-' && character != '.')
            return std::nullopt;
        character = ToLowerAscii(character);
    }
    return scheme;
}

bool OpenUrlWithHostApplication(const std::string& url, const std::vector<CString>& extraArguments)
{
    const std::optional<std::string> scheme = UrlScheme(url);
    if (!scheme) {
        SetLastError(kErrorNoAssociation);
        return false;
    }
    return Launch({"x-scheme-handler/" + *scheme}, url, extraArguments);
}

}  // namespace platform
