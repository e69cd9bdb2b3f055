// Reading pictures of the print tests with independent tools: a PNM or BMP picture given a
// white quiet zone and turned into PNG by netpbm, then read by zbarimg, dmtxread or
// ZXingReader. Each returns the decoded text, empty when nothing was read.
#pragma once

#include "support/TempDir.h"
#include "support/Tools.h"

#include <string>

namespace print_testing {

// The picture (any format pnmtopng's front ends read: "bmp" or "pnm") as a PNG file with a
// white border of `border` pixels; returns its path.
inline std::string ToPng(const testing_support::TempDir& folder, const std::string& bytes, const std::string& kind,
                         const std::string& name, int border = 40)
{
    using testing_support::RunTool;
    std::string pnm = bytes;
    if (kind == "bmp")
        pnm = RunTool({"bmptopnm"}, bytes).output;
    const std::string b = std::to_string(border);
    const std::string padded =
        RunTool({"pnmpad", "-white", "-left", b, "-right", b, "-top", b, "-bottom", b}, pnm).output;
    const std::string png = RunTool({"pnmtopng"}, padded).output;
    return folder.WriteFile(name, png).string();
}

inline std::string ZbarRead(const std::string& pngPath)
{
    std::string out = testing_support::RunTool({"zbarimg", "--raw", "-q", pngPath}).output;
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

inline std::string DmtxRead(const std::string& pngPath)
{
    std::string out = testing_support::RunTool({"dmtxread", "-n", pngPath}).output;
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// ZXingReader's "Text:" or "Format:" line of the one symbol in the file.
inline std::string ZxingField(const std::string& pngPath, const std::string& field)
{
    const std::string output = "\n" + testing_support::RunTool({"ZXingReader", pngPath}).output;
    const size_t at = output.find("\n" + field + ":");
    if (at == std::string::npos)
        return {};
    const size_t start = output.find_first_not_of(' ', at + field.size() + 2);
    std::string value = output.substr(start, output.find('\n', start) - start);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return value;
}

inline bool HasReaders()
{
    using testing_support::HasTool;
    return HasTool("zbarimg") && HasTool("dmtxread") && HasTool("ZXingReader") && HasTool("bmptopnm") &&
           HasTool("pnmtopng") && HasTool("pnmpad");
}

}  // namespace print_testing
