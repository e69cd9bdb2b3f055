// Helpers of the template reader tests: a print context reading a template written to a
// device folder, and a readable form of each tag ("CT [L] [70] {Price}").
#pragma once

#include "print/engine/PrintContext.h"
#include "support/DeviceFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace print_engine_testing {

// The tag as one line: the name, each argument in brackets, the body (when not empty)
// in braces, all in UTF-8.
inline std::string Describe(const CString& name, const TagArguments& arguments, int count, const CString& body)
{
    std::string text = name.ToUtf8();
    for (int i = 0; i < count; ++i)
        text += " [" + arguments[static_cast<size_t>(i)].ToUtf8() + "]";
    if (!body.IsEmpty())
        text += " {" + body.ToUtf8() + "}";
    return text;
}

// Reads tags until the reader returns 0 (at most limit of them).
inline std::vector<std::string> ReadAllTags(PrintContext& context, int limit = 1000)
{
    std::vector<std::string> tags;
    CString name;
    TagArguments arguments;
    int count = 0;
    CString body;
    while (static_cast<int>(tags.size()) < limit && context.ReadTag(name, arguments, count, body) == 1) {
        tags.push_back(Describe(name, arguments, count, body));
        body.Empty();
    }
    return tags;
}

// A device folder holding the template files of one test.
class TemplateFolder : public testing_support::DeviceFolder {
public:
    // Writes the bytes as a template and opens it in the context.
    void Open(PrintContext& context, const std::string& bytes, const std::string& file = "report.txt")
    {
        WriteFile(file, bytes);
        ASSERT_EQ(context.OpenTemplate(Device(file)), 1);
    }
};

}  // namespace print_engine_testing
