// Fonts and text: the fixed substitution of device faces by fonts loaded from their
// files, logical font heights, DrawText's layout (word breaks, alignment, prefixes,
// ellipsis), text output, extents and metrics.
#include "platform/ui/GdiInternal.h"

#include "platform/Diagnostics.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace ui {
namespace detail {
namespace {

// Font files loaded when their family is first used, so that text looks the same on
// every machine. A family's upright files are loaded together before any font of it is
// matched, its slanted files before a slanted font of it is matched.
struct FamilyFiles {
    const char16_t* family;
    const char* const upright[2];
    const char* const slanted[2];
};
const FamilyFiles kFontFiles[] = {
    {u"DejaVu Sans",
     {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"},
     {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf",
      "/usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf"}},
    {u"DejaVu Sans Mono",
     {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf"},
     {nullptr, nullptr}},
    {u"DejaVu Serif",
     {"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf"},
     {nullptr, nullptr}},
    {u"Liberation Sans",
     {"/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
      "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf"},
     {"/usr/share/fonts/truetype/liberation2/LiberationSans-Italic.ttf",
      "/usr/share/fonts/truetype/liberation2/LiberationSans-BoldItalic.ttf"}},
    {u"Liberation Serif",
     {"/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
      "/usr/share/fonts/truetype/liberation2/LiberationSerif-Bold.ttf"},
     {"/usr/share/fonts/truetype/liberation2/LiberationSerif-Italic.ttf",
      "/usr/share/fonts/truetype/liberation2/LiberationSerif-BoldItalic.ttf"}},
    {u"Liberation Mono",
     {"/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf",
      "/usr/share/fonts/truetype/liberation2/LiberationMono-Bold.ttf"},
     {"/usr/share/fonts/truetype/liberation2/LiberationMono-Italic.ttf",
      "/usr/share/fonts/truetype/liberation2/LiberationMono-BoldItalic.ttf"}},
};

// Device faces and the family that stands in for each (upper case keys).
const std::pair<const char16_t*, const char16_t*> kSubstitutes[] = {
    {u"TAHOMA", u"DejaVu Sans"},
    {u"SYSTEM", u"DejaVu Sans"},
    {u"VERDANA", u"DejaVu Sans"},
    {u"SEGOE UI", u"DejaVu Sans"},
    {u"MS SANS SERIF", u"Liberation Sans"},
    {u"MS SHELL DLG", u"Liberation Sans"},
    {u"ARIAL", u"Liberation Sans"},
    {u"HELVETICA", u"Liberation Sans"},
    {u"COURIER NEW", u"Liberation Mono"},
    {u"COURIER", u"Liberation Mono"},
    {u"LUCIDA CONSOLE", u"Liberation Mono"},
    {u"TIMES NEW ROMAN", u"Liberation Serif"},
    {u"TIMES", u"Liberation Serif"},
    {u"DEJAVU SANS", u"DejaVu Sans"},
    {u"DEJAVU SANS MONO", u"DejaVu Sans Mono"},
    {u"DEJAVU SERIF", u"DejaVu Serif"},
    {u"LIBERATION SANS", u"Liberation Sans"},
    {u"LIBERATION SERIF", u"Liberation Serif"},
    {u"LIBERATION MONO", u"Liberation Mono"},
};

constexpr int kDefaultCharacterHeight = 11;  // 8 points at 96 dpi

// The font files above.
std::vector<std::string> FontFiles()
{
    std::vector<std::string> files;
    for (const FamilyFiles& entry : kFontFiles)
        for (const auto* group : {&entry.upright, &entry.slanted})
            for (const char* file : *group)
                if (file != nullptr)
                    files.emplace_back(file);
    return files;
}

// The folders of the font files above, each once.
std::vector<std::string> FontFolders()
{
    std::vector<std::string> folders;
    for (const std::string& path : FontFiles()) {
        const std::string folder = path.substr(0, path.rfind('/'));
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    return folders;
}

// Whether the fonts of `config` are some, and hold every one of `files`.
bool HoldsEveryFile(FcConfig* config, const std::vector<std::string>& files)
{
    const FcFontSet* faces = FcConfigGetFonts(config, FcSetSystem);
    if (faces == nullptr || faces->nfont <= 0)
        return false;
    std::vector<std::string> held;
    for (int face = 0; face < faces->nfont; ++face) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(faces->fonts[face], FC_FILE, 0, &file) == FcResultMatch && file != nullptr)
            held.emplace_back(reinterpret_cast<const char*>(file));
    }
    std::sort(held.begin(), held.end());
    return std::all_of(files.begin(), files.end(),
                       [&](const std::string& file) { return std::binary_search(held.begin(), held.end(), file); });
}

// Whether the font list (the program's own, see UseOwnFontList, else the host's) already
// holds `file` as a face of `family`: Qt's font database then has it from the list, and
// registering the file again would only read and scan it a second time.
bool ListHoldsFontFile(const char* file, const char16_t* family)
{
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    if (pattern == nullptr || objects == nullptr ||
        !FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(file))) {
        if (pattern != nullptr)
            FcPatternDestroy(pattern);
        if (objects != nullptr)
            FcObjectSetDestroy(objects);
        return false;
    }
    FcFontSet* faces = FcFontList(nullptr, pattern, objects);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    if (faces == nullptr)
        return false;
    const std::string wanted = CString(family).ToUtf8();
    bool listed = false;
    for (int face = 0; face < faces->nfont && !listed; ++face) {
        FcChar8* name = nullptr;
        for (int index = 0; !listed && FcPatternGetString(faces->fonts[face], FC_FAMILY, index, &name) == FcResultMatch;
             ++index)
            listed = name != nullptr && wanted == reinterpret_cast<const char*>(name);
    }
    FcFontSetDestroy(faces);
    return listed;
}

// Loads the upright files of `family` once, and its slanted files once when `slanted`
// (the files of every family when it is none of ours). A file the font list already
// holds under the family is not loaded again.
void LoadFontFiles(const CString& family, bool slanted)
{
    static std::mutex lock;
    static bool loaded[std::size(kFontFiles)][2] = {};
    if (!QGuiApplication::instance())
        return;
    std::lock_guard<std::mutex> guard(lock);
    const bool known = std::any_of(std::begin(kFontFiles), std::end(kFontFiles),
                                   [&](const FamilyFiles& entry) { return family == entry.family; });
    for (size_t index = 0; index < std::size(kFontFiles); ++index) {
        if (known && family != kFontFiles[index].family)
            continue;
        for (const bool slant : {false, true}) {
            if ((slant && !slanted) || loaded[index][slant])
                continue;
            loaded[index][slant] = true;
            for (const char* file : slant ? kFontFiles[index].slanted : kFontFiles[index].upright)
                if (file != nullptr && !ListHoldsFontFile(file, kFontFiles[index].family))
                    QFontDatabase::addApplicationFont(QString::fromUtf8(file));
        }
    }
}

QString ToQString(const CString& text)
{
    return QString::fromUtf16(text.GetString(), text.GetLength());
}

// Pixel size of the em for a logical height (negative: em; positive: cell).
// Pinned to the window layer's range of coordinates, like every other size.
int PixelSize(const QFont& base, int logicalHeight)
{
    if (logicalHeight < 0)
        return ClampCoordinate(-int64_t{logicalHeight});
    if (logicalHeight == 0)
        return kDefaultCharacterHeight;
    QFont probe = base;
    probe.setPixelSize(100);
    QFontMetricsF metrics(probe);
    const double cell = metrics.ascent() + metrics.descent();
    if (cell <= 0)
        return ClampCoordinate(int64_t{logicalHeight});
    return std::max(1, ClampCoordinate(std::round(logicalHeight * 100.0 / cell)));
}

void BuildFace(Font& font)
{
    const LOGFONT& lf = font.logFont;
    const CString family = SubstituteFontFace(lf.lfFaceName);
    LoadFontFiles(family, lf.lfItalic != 0);
    QFont qfont(ToQString(family));
    qfont.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferMatch));
    qfont.setHintingPreference(QFont::PreferFullHinting);
    const int weight = lf.lfWeight <= 0 ? FW_NORMAL : std::clamp(lf.lfWeight, 100, 900);
    qfont.setWeight(static_cast<QFont::Weight>(weight));
    qfont.setItalic(lf.lfItalic != 0);
    qfont.setUnderline(lf.lfUnderline != 0);
    qfont.setStrikeOut(lf.lfStrikeOut != 0);
    qfont.setPixelSize(PixelSize(qfont, lf.lfHeight));
    font.face->font = qfont;
}

}  // namespace

const QFont& QtFont(HFONT font)
{
    if (!font)
        font = SystemFont();
    return font->face->font;
}

bool UseFontList(const std::vector<std::string>& folders, const std::vector<std::string>& files)
{
    // Never brought up to date from the files: the library would then replace it by the
    // host's whole configuration the first time a folder of it changed (a font package
    // updated while the program runs), rules and all.
    std::string text = "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                       "<fontconfig>\n  <config><rescan><int>0</int></rescan></config>\n";
    for (const std::string& folder : folders)
        text += "  <dir>" + folder + "</dir>\n";
    // The host's caches of those folders, else the user's own.
    text += "  <cachedir>/var/cache/fontconfig</cachedir>\n  <cachedir prefix=\"xdg\">fontconfig</cachedir>\n"
            "</fontconfig>\n";
    FcConfig* config = FcConfigCreate();
    if (config == nullptr)
        return false;
    // A list that lacks a file has none of the host's rules that give its family a stand-in
    // of the same kind (a fixed-pitch face for a fixed-pitch one), and one without a single
    // font draws no text at all: where the host lacks a file, its own list stays.
    const bool made = FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(text.c_str()), FcTrue) &&
                      FcConfigBuildFonts(config) && HoldsEveryFile(config, files) && FcConfigSetCurrent(config);
    // Once current it is kept for the life of the process: the library refers to it.
    if (!made)
        FcConfigDestroy(config);
    return made;
}

void UseOwnFontList()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (!UseFontList(FontFolders(), FontFiles()))
            platform::WriteDiagnostic("the program's own font list cannot be made: the host's is used\n");
    });
}

HFONT SystemFont()
{
    static Font* font = [] {
        auto* f = new Font;
        f->logFont.lfHeight = -kDefaultCharacterHeight;
        f->logFont.lfWeight = FW_BOLD;
        f->logFont.lfFaceName = u"System";
        f->stock = true;
        BuildFace(*f);
        return f;
    }();
    return font;
}

}  // namespace detail

using namespace detail;

CString SubstituteFontFace(const CString& face)
{
    CString key = face;
    key.Trim();
    key.MakeUpper();
    for (const auto& [device, family] : kSubstitutes)
        if (key == device)
            return CString(family);
    return CString(u"DejaVu Sans");
}

HFONT CreateFontIndirect(const LOGFONT* logFont)
{
    if (!logFont)
        return nullptr;
    auto* font = new Font;
    font->logFont = *logFont;
    BuildFace(*font);
    return font;
}

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                 DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                 DWORD quality, DWORD pitchAndFamily, const CString& face)
{
    LOGFONT lf;
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = static_cast<BYTE>(italic != 0);
    lf.lfUnderline = static_cast<BYTE>(underline != 0);
    lf.lfStrikeOut = static_cast<BYTE>(strikeOut != 0);
    lf.lfCharSet = static_cast<BYTE>(charSet);
    lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    lf.lfFaceName = face;
    return CreateFontIndirect(&lf);
}

BOOL GetFontInfo(HFONT font, LOGFONT* logFont)
{
    if (!font || !logFont)
        return FALSE;
    *logFont = font->logFont;
    return TRUE;
}

namespace {

struct Line {
    QString text;
    int underline = -1;  // position of the prefix-underlined unit in `text`
};

// Removes '&' prefixes: "&&" gives "&", "&x" gives x underlined.
Line StripPrefixes(const QString& text)
{
    Line line;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) {
            ++i;
            if (text[i] != u'&' && line.underline < 0)
                line.underline = static_cast<int>(line.text.size());
        }
        line.text += text[i];
    }
    return line;
}

int Width(const QFontMetrics& metrics, const QString& text)
{
    return metrics.horizontalAdvance(text);
}

// Lines longer than this many units are placed from the sum of their characters'
// advances and only their part in view is shaped and drawn: shaping a line of a million
// characters took most of a second. Shorter lines are measured and drawn whole.
constexpr qsizetype kLongLine = 2048;

// Advances of single characters, asked of the font once per character.
class Advances {
public:
    explicit Advances(const QFontMetrics& metrics) : m_metrics(metrics) {}
    int Of(QChar c)
    {
        auto found = m_known.find(c.unicode());
        if (found != m_known.end())
            return found->second;
        const int advance = m_metrics.horizontalAdvance(c);
        m_known.emplace(c.unicode(), advance);
        return advance;
    }
    // The width of a text: measured for short ones, summed for long ones.
    int64_t WidthOf(const QString& text)
    {
        if (text.size() <= kLongLine)
            return Width(m_metrics, text);
        int64_t sum = 0;
        for (QChar c : text)
            sum += Of(c);
        return sum;
    }

private:
    const QFontMetrics& m_metrics;
    std::map<char16_t, int> m_known;
};

// Breaks one paragraph into lines no wider than `width` at spaces; a word wider than
// the line stands alone on its line. At most `limit` lines (negative: all); `more`
// tells whether the paragraph went on.
std::vector<QString> BreakWords(Advances& advances, const QString& paragraph, int width, int64_t limit, bool* more)
{
    std::vector<QString> lines;
    QString current;
    int i = 0;
    const int n = static_cast<int>(paragraph.size());
    *more = false;
    while (i < n) {
        int end = i;
        while (end < n && paragraph[end] != u' ')
            ++end;
        const QString word = paragraph.mid(i, end - i);
        const QString candidate = current.isEmpty() ? word : current + u' ' + word;
        if (!current.isEmpty() && advances.WidthOf(candidate) > width) {
            lines.push_back(current);
            current = word;
            if (limit >= 0 && static_cast<int64_t>(lines.size()) >= limit) {
                *more = true;
                return lines;
            }
        } else {
            current = candidate;
        }
        i = end + 1;
    }
    lines.push_back(current);
    return lines;
}

// The longest prefix length in 0..count whose measure fits, for a measure that grows
// with the prefix (0 counts as fitting). Doubling, then halving, measures O(log k)
// prefixes no longer than twice the answer k: a long text no longer costs a
// measure per character.
template <typename Fits>
int LongestFittingPrefix(int count, Fits fits)
{
    int good = 0;
    int64_t bad = int64_t{count} + 1;
    for (int64_t length = 1; length <= count; length *= 2) {
        if (!fits(static_cast<int>(length))) {
            bad = length;
            break;
        }
        good = static_cast<int>(length);
    }
    while (bad - good > 1) {
        const int middle = static_cast<int>(good + (bad - good) / 2);
        if (fits(middle))
            good = middle;
        else
            bad = middle;
    }
    return good;
}

QString Ellipsize(Advances& advances, const QFontMetrics& metrics, const QString& text, int width)
{
    if (advances.WidthOf(text) <= width)
        return text;
    const QString dots = QStringLiteral("...");
    const int kept = LongestFittingPrefix(static_cast<int>(text.size()),
                                          [&](int length) { return Width(metrics, text.left(length) + dots) <= width; });
    return text.left(kept) + dots;
}

// DrawText's lines: paragraphs, word breaks and prefixes. With a limit, the lines past
// it are not made (nor measured); `more` tells whether there were any.
std::vector<Line> LayOutLines(Advances& advances, const CString& text, int count, UINT format, int boxWidth,
                              int64_t limit, bool* more)
{
    QString source = ToQString(count < 0 ? text : text.Left(count));
    if (format & DT_EXPANDTABS)
        source.replace(u'\t', QString(8, u' '));
    std::vector<Line> lines;
    *more = false;
    auto addLine = [&](const QString& raw) {
        lines.push_back((format & DT_NOPREFIX) ? Line{raw, -1} : StripPrefixes(raw));
    };
    auto full = [&] { return limit >= 0 && static_cast<int64_t>(lines.size()) >= limit; };
    if (format & DT_SINGLELINE) {
        QString single = source;
        single.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        addLine(single);
        return lines;
    }
    source.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    source.replace(u'\r', u'\n');
    qsizetype from = 0;
    for (;;) {
        const qsizetype stop = source.indexOf(u'\n', from);
        const QString paragraph = source.mid(from, stop < 0 ? -1 : stop - from);
        if (full()) {
            *more = true;
            return lines;
        }
        if (format & DT_WORDBREAK) {
            bool cut = false;
            const int64_t room = limit < 0 ? -1 : limit - static_cast<int64_t>(lines.size());
            for (const QString& piece : BreakWords(advances, paragraph, boxWidth, room, &cut))
                addLine(piece);
            if (cut) {
                *more = true;
                return lines;
            }
        } else {
            addLine(paragraph);
        }
        if (stop < 0)
            return lines;
        from = stop + 1;
    }
}

// Draws one line at (x, y) (top left); `width` is its width as placed. A long line
// draws only the part between `left` and `right` (logical coordinates), from the sum of
// its characters' advances.
void DrawLine(QPainter& painter, const QFontMetrics& metrics, Advances& advances, const Line& line, int x, int y,
              int64_t width, int left, int right, bool opaque, const QColor& background, const QColor& foreground)
{
    const int lineHeight = metrics.height();
    if (line.text.size() <= kLongLine) {
        if (opaque)
            painter.fillRect(QRect(x, y, static_cast<int>(width), lineHeight), background);
        painter.setPen(foreground);
        painter.drawText(QPoint(x, y + metrics.ascent()), line.text);
        if (line.underline >= 0) {
            const int start = x + Width(metrics, line.text.left(line.underline));
            const int end = x + Width(metrics, line.text.left(line.underline + 1));
            painter.fillRect(QRect(start, y + metrics.ascent() + 1, std::max(1, end - start), 1), foreground);
        }
        return;
    }
    // The characters in view, with a few more on each side for glyphs that reach over.
    constexpr int kSpare = 8;
    const qsizetype n = line.text.size();
    int64_t pen = x;
    qsizetype first = 0;
    while (first < n && pen + advances.Of(line.text[first]) < left) {
        pen += advances.Of(line.text[first]);
        ++first;
    }
    qsizetype back = std::min<qsizetype>(first, kSpare);
    for (qsizetype i = 0; i < back; ++i)
        pen -= advances.Of(line.text[first - 1 - i]);
    first -= back;
    int64_t end = pen;
    qsizetype last = first;
    while (last < n && end <= right) {
        end += advances.Of(line.text[last]);
        ++last;
    }
    last = std::min(n, last + kSpare);
    const QString piece = line.text.mid(first, last - first);
    const int64_t visibleLeft = std::max<int64_t>(x, left - 1);
    const int64_t visibleRight = std::min<int64_t>(x + width, int64_t{right} + 1);
    if (opaque && visibleRight > visibleLeft)
        painter.fillRect(QRect(static_cast<int>(visibleLeft), y, static_cast<int>(visibleRight - visibleLeft), lineHeight),
                         background);
    painter.setPen(foreground);
    painter.drawText(QPoint(static_cast<int>(pen), y + metrics.ascent()), piece);
    if (line.underline >= first && line.underline < last) {
        int64_t start = pen;
        for (qsizetype i = first; i < line.underline; ++i)
            start += advances.Of(line.text[i]);
        const int advance = advances.Of(line.text[line.underline]);
        painter.fillRect(QRect(static_cast<int>(start), y + metrics.ascent() + 1, std::max(1, advance), 1), foreground);
    }
}

}  // namespace

int TextHeightWithin(HDC dc, const CString& text, UINT format, int width, int limit)
{
    if (!dc)
        return 0;
    const QFontMetrics metrics(QtFont(dc->font));
    Advances advances(metrics);
    const int lineHeight = std::max(1, metrics.height());
    const int64_t wanted = limit < 0 ? -1 : int64_t{limit} / lineHeight + 1;
    bool more = false;
    const std::vector<Line> lines = LayOutLines(advances, text, -1, format, width, wanted, &more);
    return static_cast<int>(std::min<int64_t>(INT32_MAX, int64_t{lineHeight} * static_cast<int64_t>(lines.size())));
}

int DrawText(HDC dc, const CString& text, int count, RECT* rect, UINT format)
{
    if (!dc || !rect)
        return 0;
    const QFont& font = QtFont(dc->font);
    const QFontMetrics metrics(font);
    Advances advances(metrics);
    const int lineHeight = metrics.height();
    const int boxWidth = rect->Width();
    const RECT box = *rect;

    if (format & DT_CALCRECT) {
        bool more = false;
        const std::vector<Line> lines = LayOutLines(advances, text, count, format, boxWidth, -1, &more);
        int64_t widest = 0;
        for (const Line& line : lines)
            widest = std::max(widest, advances.WidthOf(line.text));
        const int textHeight = lineHeight * static_cast<int>(lines.size());
        rect->right = static_cast<int>(std::min<int64_t>(INT32_MAX, int64_t{rect->left} + widest));
        rect->bottom = rect->top + textHeight;
        return textHeight;
    }
    if (!dc->target)
        return 0;

    // What can show: the DC's clip (in logical coordinates) and, unless DT_NOCLIP, the
    // box. Lines below it are not laid out; lines above it are laid out, not drawn.
    QRect visible = dc->target->rect();
    if (dc->Clipped())
        visible &= dc->Clip().boundingRect();
    visible.translate(-dc->Offset());
    if (!(format & DT_NOCLIP))
        visible &= QRect(box.left, box.top, box.Width(), box.Height());

    int y = rect->top;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            y = rect->top + (rect->Height() - lineHeight) / 2;
        else if (format & DT_BOTTOM)
            y = rect->bottom - lineHeight;
    }
    int64_t wanted = 1;
    if (!(format & DT_SINGLELINE)) {
        const int64_t below = int64_t{visible.bottom()} + 1 - y;
        wanted = visible.isEmpty() || below <= 0 ? 0 : (below + lineHeight - 1) / std::max(1, lineHeight);
    }
    bool more = false;
    std::vector<Line> lines = LayOutLines(advances, text, count, format, boxWidth, wanted, &more);
    const int textHeight = lineHeight * static_cast<int>(lines.size());
    if (visible.isEmpty())
        return textHeight;

    const QColor foreground = ToColor(dc->textColor);
    const QColor background = ToColor(dc->bkColor);
    const bool opaque = dc->bkMode == OPAQUE;
    QPainter painter(dc->target);
    dc->Prepare(painter);
    if (!(format & DT_NOCLIP))
        painter.setClipRect(QRect(box.left, box.top, box.Width(), box.Height()), Qt::IntersectClip);
    painter.setFont(font);
    for (Line& line : lines) {
        if (y + lineHeight > visible.top() && y <= visible.bottom()) {
            if (format & DT_END_ELLIPSIS)
                line.text = Ellipsize(advances, metrics, line.text, boxWidth);
            const int64_t width = advances.WidthOf(line.text);
            int64_t x = box.left;
            if (format & DT_CENTER)
                x = box.left + (boxWidth - width) / 2;
            else if (format & DT_RIGHT)
                x = box.right - width;
            x = std::clamp<int64_t>(x, INT32_MIN / 2, INT32_MAX / 2);
            DrawLine(painter, metrics, advances, line, static_cast<int>(x), y, width, visible.left(), visible.right(),
                     opaque, background, foreground);
        }
        y += lineHeight;
    }
    return textHeight;
}

BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, const CString& text, const int* dx)
{
    if (!dc || !dc->target)
        return FALSE;
    const QFont& font = QtFont(dc->font);
    const QFontMetrics metrics(font);
    const QString qtext = ToQString(text);
    int width = 0;
    if (dx) {
        for (int i = 0; i < text.GetLength(); ++i)
            width += dx[i];
    } else {
        width = Width(metrics, qtext);
    }
    if ((dc->textAlign & TA_CENTER) == TA_CENTER)
        x -= width / 2;
    else if (dc->textAlign & TA_RIGHT)
        x -= width;
    int top = y;
    if ((dc->textAlign & TA_BASELINE) == TA_BASELINE)
        top = y - metrics.ascent();
    else if (dc->textAlign & TA_BOTTOM)
        top = y - metrics.height();
    QPainter painter(dc->target);
    dc->Prepare(painter);
    if (rect && (options & ETO_OPAQUE))
        painter.fillRect(QRect(rect->left, rect->top, rect->Width(), rect->Height()), ToColor(dc->bkColor));
    if (rect && (options & ETO_CLIPPED))
        painter.setClipRect(QRect(rect->left, rect->top, rect->Width(), rect->Height()), Qt::IntersectClip);
    if (dc->bkMode == OPAQUE && !(rect && (options & ETO_OPAQUE)))
        painter.fillRect(QRect(x, top, width, metrics.height()), ToColor(dc->bkColor));
    painter.setFont(font);
    painter.setPen(ToColor(dc->textColor));
    if (dx) {
        int pen = x;
        for (int i = 0; i < text.GetLength(); ++i) {
            painter.drawText(QPoint(pen, top + metrics.ascent()), QString(QChar(text[i])));
            pen += dx[i];
        }
    } else {
        painter.drawText(QPoint(x, top + metrics.ascent()), qtext);
    }
    return TRUE;
}

BOOL TextOut(HDC dc, int x, int y, const CString& text)
{
    return ExtTextOut(dc, x, y, 0, nullptr, text, nullptr);
}

BOOL GetTextExtentPoint32(HDC dc, const CString& text, int count, SIZE* size)
{
    if (!dc || !size)
        return FALSE;
    const QFontMetrics metrics(QtFont(dc->font));
    const CString part = count < 0 ? text : text.Left(count);
    *size = SIZE{Width(metrics, ToQString(part)), metrics.height()};
    return TRUE;
}

BOOL GetTextExtentExPoint(HDC dc, const CString& text, int count, int maxExtent, int* fit, int* extents, SIZE* size)
{
    if (!dc)
        return FALSE;
    const QFontMetrics metrics(QtFont(dc->font));
    const CString part = count < 0 ? text : text.Left(count);
    const QString whole = ToQString(part);
    // The extents are those of the characters that fit, as on the device; a caller
    // that asks for neither pays for one measure.
    if (fit || extents) {
        const int fitting = LongestFittingPrefix(static_cast<int>(whole.size()), [&](int length) {
            return Width(metrics, whole.left(length)) <= maxExtent;
        });
        if (extents) {
            for (int i = 1; i <= fitting; ++i)
                extents[i - 1] = Width(metrics, whole.left(i));
        }
        if (fit)
            *fit = fitting;
    }
    if (size)
        *size = SIZE{Width(metrics, whole), metrics.height()};
    return TRUE;
}

BOOL GetTextMetrics(HDC dc, TEXTMETRIC* tm)
{
    if (!dc || !tm)
        return FALSE;
    const QFont& font = QtFont(dc->font);
    const QFontMetrics metrics(font);
    tm->tmHeight = metrics.height();
    tm->tmAscent = metrics.ascent();
    tm->tmDescent = metrics.descent();
    tm->tmInternalLeading = std::max(0, metrics.height() - font.pixelSize());
    tm->tmExternalLeading = std::max(0, metrics.leading());
    tm->tmAveCharWidth = metrics.averageCharWidth();
    tm->tmMaxCharWidth = metrics.maxWidth();
    tm->tmWeight = dc->font ? dc->font->logFont.lfWeight : FW_BOLD;
    tm->tmItalic = font.italic() ? 1 : 0;
    tm->tmUnderlined = font.underline() ? 1 : 0;
    return TRUE;
}

}  // namespace ui
