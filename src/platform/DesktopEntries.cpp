// Reading association lists and desktop entries, and splitting Exec lines.
#include "platform/DesktopEntries.h"

#include <algorithm>

namespace platform {
namespace {

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Calls found(key, value) for each "key=value" line of the group, in order.
template <typename Found>
void ForEachKey(std::string_view text, std::string_view group, Found found)
{
    bool inGroup = false;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = Trimmed(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            inGroup = line.back() == ']' && line.substr(1, line.size() - 2) == group;
            continue;
        }
        const size_t equals = line.find('=');
        if (inGroup && equals != std::string_view::npos)
            found(Trimmed(line.substr(0, equals)), Trimmed(line.substr(equals + 1)));
    }
}

// A string value with its escapes undone: \s \n \t \r \\ (others stay as written).
std::string Unescaped(std::string_view value)
{
    std::string text;
    for (size_t at = 0; at < value.size(); ++at) {
        if (value[at] != '\\' || at + 1 == value.size()) {
            text += value[at];
            continue;
        }
        switch (value[++at]) {
        case 's': text += ' '; break;
        case 'n': text += '\n'; break;
        case 't': text += '\t'; break;
        case 'r': text += '\r'; break;
        case '\\': text += '\\'; break;
        default:
            text += '\\';
            text += value[at];
        }
    }
    return text;
}

bool IsSafeDesktopId(std::string_view id)
{
    constexpr std::string_view kSuffix = ".desktop";
    return id.size() > kSuffix.size() && id.substr(id.size() - kSuffix.size()) == kSuffix &&
           id.find('/') == std::string_view::npos && id.find("..") == std::string_view::npos && id.front() != '.';
}

// One word of an Exec line before its codes are expanded, with the characters that stood
// inside quotes marked: a field code there is refused, since whatever reads that quoted
// text (a shell behind "sh -c", say) would read the file name as its own words.
struct ExecWord {
    std::string text;
    std::vector<bool> quoted;  // one flag per character of text
};

std::optional<std::vector<ExecWord>> SplitExec(const std::string& line)
{
    std::vector<ExecWord> words;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\n'))
            ++at;
        if (at == line.size())
            break;
        ExecWord word;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '\n') {
            if (line[at] != '"') {
                word.text += line[at++];
                word.quoted.push_back(false);
                continue;
            }
            // A quoted part: \" \` \$ \\ stand for the character.
            ++at;
            bool closed = false;
            while (at < line.size()) {
                const char character = line[at++];
                if (character == '"') {
                    closed = true;
                    break;
                }
                if (character == '\\' && at < line.size() &&
                    (line[at] == '"' || line[at] == '`' || line[at] == '$' || line[at] == '\\'))
                    word.text += line[at++];
                else
                    word.text += character;
                word.quoted.push_back(true);
            }
            if (!closed)
                return std::nullopt;
        }
        words.push_back(std::move(word));
    }
    return words;
}

}  // namespace

std::vector<std::string> AssociatedApplications(std::string_view listText, std::string_view group,
                                                std::string_view mimeType)
{
    std::vector<std::string> ids;
    ForEachKey(listText, group, [&](std::string_view key, std::string_view value) {
        if (key != mimeType)
            return;
        size_t start = 0;
        while (start < value.size()) {
            size_t end = value.find(';', start);
            if (end == std::string_view::npos)
                end = value.size();
            const std::string_view id = Trimmed(value.substr(start, end - start));
            if (IsSafeDesktopId(id))
                ids.emplace_back(id);
            start = end + 1;
        }
    });
    return ids;
}

std::optional<DesktopEntry> ParseDesktopEntry(std::string_view text)
{
    bool found = false;
    DesktopEntry entry;
    // The group is there when its header is: look for it apart from its keys.
    ForEachKey(text, "Desktop Entry", [&](std::string_view key, std::string_view value) {
        found = true;
        if (key == "Type")
            entry.type = Unescaped(value);
        else if (key == "Exec")
            entry.exec = Unescaped(value);
        else if (key == "Name")
            entry.name = Unescaped(value);
        else if (key == "Icon")
            entry.icon = Unescaped(value);
        else if (key == "Hidden")
            entry.hidden = value == "true";
    });
    if (!found)
        return std::nullopt;
    return entry;
}

std::optional<std::vector<std::string>> ExecArguments(const DesktopEntry& entry, const std::string& target,
                                                      const std::string& desktopFile)
{
    const std::optional<std::vector<ExecWord>> words = SplitExec(entry.exec);
    if (!words || words->empty())
        return std::nullopt;
    std::vector<std::string> arguments;
    bool targetPlaced = false;
    for (const ExecWord& word : *words) {
        // A word with quotes anywhere takes no field code: a shell's script written as
        // "cat "%f" >> f" would otherwise get the name pasted between its quoted parts.
        const bool holdsQuotes = std::find(word.quoted.begin(), word.quoted.end(), true) != word.quoted.end();
        if ((word.text == "%F" || word.text == "%U") && !holdsQuotes) {
            arguments.push_back(target);
            targetPlaced = true;
            continue;
        }
        if (word.text == "%i" && !holdsQuotes) {
            if (!entry.icon.empty())
                arguments.insert(arguments.end(), {"--icon", entry.icon});
            continue;
        }
        std::string text;
        bool vanished = false;
        for (size_t at = 0; at < word.text.size(); ++at) {
            if (word.text[at] != '%') {
                text += word.text[at];
                continue;
            }
            if (at + 1 == word.text.size())
                return std::nullopt;
            // In a word with quotes only "%%" stands (for a percent sign).
            if (holdsQuotes && word.text[at + 1] != '%')
                return std::nullopt;
            switch (word.text[++at]) {
            case '%': text += '%'; break;
            case 'f':
            case 'u':
                text += target;
                targetPlaced = true;
                break;
            case 'c': text += entry.name; break;
            case 'k': text += desktopFile; break;
            case 'd':
            case 'D':
            case 'n':
            case 'N':
            case 'v':
            case 'm':
                vanished = word.text.size() == 2;
                break;
            default:
                return std::nullopt;  // %F, %U or %i inside a word, or no code at all
            }
        }
        if (!vanished)
            arguments.push_back(std::move(text));
    }
    if (arguments.empty() || arguments.front().empty())
        return std::nullopt;
    if (!targetPlaced)
        arguments.push_back(target);
    return arguments;
}

}  // namespace platform
