// The text tags as the recorded server receives them at 10 dots per millimetre (lines
// 30 dots high, ten dots a character): one-line boxes, wrapped fields in lines of their
// own and in boxes, the copy-numbered text, gathered text, empty texts and fields, the
// page number, and the alignment flags.
#include "PageTestSupport.h"

#include <memory>

namespace page_testing {
namespace {

class TextTags : public PageRunTest {
protected:
    void SetUp() override
    {
        PageRunTest::SetUp();
        auto recording = std::make_unique<RecordingDrawing>();
        remote = recording.get();
        remote->textHeight = 30;
        context.remoteDrawing = std::move(recording);
        context.memorySlotsInitial[1] = u"alpha beta";
        context.memorySlotsInitial[2] = u"";
    }
    // The DrawText requests of a run of the body.
    std::vector<std::string> Texts(const std::string& body)
    {
        const CString path = Template("<NI 1><PP 100 100 0 0 0 0>" + body + "<EF>");
        remote->requests.clear();
        context.errorText.Empty();
        context.copiesLeft = -1;
        EXPECT_TRUE(context.ScanTemplate(path));
        EXPECT_TRUE(RenderToBitmap(context, path, false, true, false, 10.0, true, CString(u"Doc")))
            << context.errorText.ToUtf8();
        std::vector<std::string> texts;
        for (const std::string& request : remote->requests)
            if (request.rfind("DrawText ", 0) == 0)
                texts.push_back(request.substr(9));
        return texts;
    }

    RecordingDrawing* remote = nullptr;
};

TEST_F(TextTags, EachTagDrawsItsLinesInItsBoxes)
{
    struct Case {
        const char* what;
        std::string body;
        std::vector<std::string> texts;
    };
    const std::vector<Case> cases = {
        {"a line in its box", "<CT L 10 20 50>x</CT>", {"x 100,200,600,230 2080"}},
        {"right and centred", "<CT R 10 20 50>r</CT><CT c 10 -2 50>c</CT>",
         {"r 100,200,600,230 2082", "c 100,230,600,260 2081"}},
        {"-1 stays on the line, -2.5 is the next", "<CT L 10 20 50>a</CT><CT L 60 -1 30>b</CT><CT L 10 -2.5 50>c</CT>",
         {"a 100,200,600,230 2080", "b 600,200,900,230 2080", "c 100,230,600,260 2080"}},
        {"an empty line still advances", "<CT L 10 20 50></CT><CT L 10 -2 50>n</CT>",
         {" 100,200,600,230 2080", "n 100,230,600,260 2080"}},
        {"an empty field keeps the last height", "<CT L 10 20 50>a</CT><CA 0 2 T L 10 -2 50 -1><CT L 10 -2 50>b</CT>",
         {"a 100,200,600,230 2080", " 100,230,600,260 2080", "b 100,260,600,290 2080"}},
        // Two words in a box one word wide: two lines; an absolute y moves the band
        // origin one line down for each further line, and it stays there.
        {"a field wrapped into lines", "<CM 0 1 T L 10 20 6 -1 -1><CT L 10 20 50>after</CT>",
         {"alpha 100,200,160,230 2080", "beta 100,230,160,260 2080", "after 100,230,600,260 2080"}},
        {"a field wrapped at -1", "<CT L 10 20 50>a</CT><CM 0 1 T L 10 -1 6 -1 -1>",
         {"a 100,200,600,230 2080", "alpha 100,200,160,230 2080", "beta 100,230,160,260 2080"}},
        {"a field in a box", "<CM 0 1 T C 10 20 30 15 -1>", {"alpha beta 100,200,400,350 2065"}},
        {"DN of this copy: the right edge from whole units", "<DN 1 L 10.5 20 20.7>x</DN><DN 2 L 0 0 9>no</DN>",
         {"x 105,200,300,230 2080"}},
        {"gathered text", "<AP><CT L 0 0 9>a</CT><BR><CA 0 1 T L 0 0 9 -1></AP L 10 20 50>",
         {"a\r\nalpha beta 100,200,600,230 2080"}},
        {"the page number", "<PN L 10 20 50><EP><PN L 10 20 50>", {"1 100,200,600,230 2080", "2 100,200,600,230 2080"}},
        {"BR moves by the last height", "<CT L 10 20 50>a</CT><BR><CT L 10 -2 50>b</CT>",
         {"a 100,200,600,230 2080", "b 100,260,600,290 2080"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Texts(c.body), c.texts);
    }
}

}  // namespace
}  // namespace page_testing
