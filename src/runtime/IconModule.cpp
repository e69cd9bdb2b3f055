// Loading and caching the projects' icon modules as data files, and reading the project
// icon and its window icon size.
#include "runtime/IconModule.h"

#include "runtime/Database.h"
#include "runtime/Query.h"
#include "runtime/TerminalParameters.h"

namespace {

// folder + "\" + name, without doubling a "\" the folder ends with.
CString InFolder(const CString& folder, const CString& name)
{
    if (!folder.IsEmpty() && folder[folder.GetLength() - 1] == u'\\')
        return folder + name;
    return folder + u"\\" + name;
}

// The whole integer a parameter holds (blanks around allowed); nullopt otherwise.
std::optional<int> ParameterInteger(CString text)
{
    text.Trim();
    if (text.IsEmpty() || text.GetLength() > 9)
        return std::nullopt;
    int value = 0;
    for (int index = 0; index < text.GetLength(); ++index) {
        if (text[index] < u'0' || text[index] > u'9')
            return std::nullopt;
        value = value * 10 + (text[index] - u'0');
    }
    return value;
}

}  // namespace

IconModuleCache::~IconModuleCache() { FreeModules(); }

void IconModuleCache::FreeModules()
{
    if (iconModule)
        platform::FreeDataFileModule(iconModule);
    for (platform::ModuleHandle module : linkedIconModules)
        if (module)
            platform::FreeDataFileModule(module);
    iconModule = nullptr;
    linkedIconModules.clear();
    linkedIconModuleNames.clear();
}

void IconModuleCache::Open(const CString& applicationFolder, const CString& projectName, int linkedProjectCount)
{
    std::lock_guard lock(m_lock);
    FreeModules();
    m_applicationFolder = applicationFolder;
    iconModule = platform::LoadLibraryAsDataFile(InFolder(applicationFolder, projectName + u".QIM"));
    const size_t count = linkedProjectCount > 0 ? static_cast<size_t>(linkedProjectCount) : 0;
    linkedIconModules.assign(count, nullptr);
    linkedIconModuleNames.assign(count, CString());
}

void IconModuleCache::Release()
{
    std::lock_guard lock(m_lock);
    FreeModules();
}

platform::ModuleHandle IconModuleCache::MainModule() const
{
    std::lock_guard lock(m_lock);
    return iconModule;
}

platform::ModuleHandle IconModuleCache::GetIconModule(const CString& projectName)
{
    std::lock_guard lock(m_lock);
    if (projectName.IsEmpty())
        return iconModule;
    CString name = projectName;
    if (name[name.GetLength() - 1] == u'.')
        name = name.Left(name.GetLength() - 1);
    if (name.IsEmpty())
        return nullptr;  // "." alone: an empty name would mark its entry free again
    for (size_t index = 0; index < linkedIconModuleNames.size(); ++index) {
        if (linkedIconModuleNames[index].IsEmpty()) {
            // The first free entry: the name is stored whether or not the file loads, so
            // a missing module is looked for once only.
            linkedIconModuleNames[index] = name;
            linkedIconModules[index] = platform::LoadLibraryAsDataFile(InFolder(m_applicationFolder, name + u".QIM"));
            return linkedIconModules[index];
        }
        if (linkedIconModuleNames[index] == name)
            return linkedIconModules[index];
    }
    return nullptr;
}

void LoadProjectIcon(ProjectIcon& projectIcon, const CString& workingFolder, const CString& mainProjectName,
                     Database* projectDatabase)
{
    projectIcon = ProjectIcon{};
    const CString file = InFolder(InFolder(workingFolder, mainProjectName), mainProjectName + u".QIM");
    platform::ModuleHandle module = platform::LoadLibraryAsDataFile(file);
    if (!module)
        return;
    projectIcon.icon = platform::LoadIconImage(module, kProjectIconResource, kProjectIconPixels, kProjectIconPixels);
    platform::FreeDataFileModule(module);
    if (!projectIcon.icon || !projectDatabase)
        return;
    Query query(projectDatabase);
    const std::optional<int> size = ParameterInteger(GetTerminalParameter(&query, u"PRJ_ICON_SIZE"));
    projectIcon.size = size == 16 ? 1 : size == 32 ? 2 : 0;
}
