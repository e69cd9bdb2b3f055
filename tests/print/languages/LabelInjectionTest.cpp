// Data values never become printer commands: a memory slot or field value holding ZPL
// commands, a tilde command, the frame placeholder or CPCL lines comes out as one field
// whose text is the value, on as many labels as before; constant template text (raw
// commands an author embedded) still goes out exactly as written.
#include "LabelTestSupport.h"

namespace {

using namespace label_testing;

const char* const kValues[] = {
    "^XZ^XA^FO0,0^FDX^FS", "~JA", "[PAPEL]", "a\r\nPRINT\r\n", "tab\there_", "plain_name", "\x1b" "E",
};

TEST(LabelInjectionTest, DataValuesStayOneField)
{
    for (int type : {-4, -3, -5}) {
        for (const char* value : kValues) {
            SCOPED_TRACE(std::to_string(type) + " " + value);
            LabelJob job(type);
            job.context.memorySlotsInitial[5] = CString(value);
            const std::string bytes = job.Run("<PP 80 0 0 0 0 0><CA 0 5 T L 0 0 70 -1><CT L 0 -2 70>end</CT><EF>");
            ASSERT_EQ(job.result, 1) << job.context.errorText.ToUtf8();
            const LabelStream stream = type == -4 ? ReadZpl(bytes) : ReadCpcl(bytes);
            EXPECT_EQ(stream.starts, 1);
            EXPECT_EQ(stream.ends, 1);
            EXPECT_TRUE(stream.fieldsClosed);
            EXPECT_EQ(job.context.pageNumber, 1);
            ASSERT_EQ(stream.texts.size(), 2u) << bytes;
            std::string expected = value;
            if (type != -4)
                for (char& c : expected)
                    if (static_cast<unsigned char>(c) < 0x20)
                        c = ' ';
            EXPECT_EQ(stream.texts[0], expected);
            EXPECT_EQ(stream.texts[1], "end");
        }
    }
}

TEST(LabelInjectionTest, FieldsWithoutCommandCharactersKeepTheirBytes)
{
    LabelJob job(-4);
    job.context.memorySlotsInitial[5] = u"plain_name";
    const std::string bytes = job.Run("<PP 80 0 0 0 0 0><CA 0 5 T L 0 0 70 -1><EF>");
    EXPECT_NE(bytes.find("^FDplain_name^FS"), std::string::npos) << bytes;
    EXPECT_EQ(bytes.find("^FH"), std::string::npos);
}

TEST(LabelInjectionTest, ConstantTextKeepsItsCommandsBesideEscapedData)
{
    // An AP field: the constant text's underscore is written _5F so it prints as before,
    // its caret commands stay commands; the data value's caret is escaped.
    LabelJob job(-4);
    job.context.memorySlotsInitial[5] = u"^XZ";
    const std::string bytes =
        job.Run("<PP 80 0 0 0 0 0><AP><CT L 0 0 0>a_b^FS^FO0,0^GB100,100,2^FS^FO0,0^FD</CT>"
                "<CA 0 5 T L 0 0 0 -1></AP L 0 0 70><CT L 0 -2 70>^FO10,10^GB50,50,3^FS</CT><EF>");
    EXPECT_NE(bytes.find("^FH^FDa_5Fb^FS^FO0,0^GB100,100,2^FS^FO0,0^FD_5EXZ^FS"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("^FD^FO10,10^GB50,50,3^FS^FS"), std::string::npos) << bytes;
    EXPECT_EQ(ReadZpl(bytes).starts, 1);
    EXPECT_EQ(ReadZpl(bytes).ends, 1);
}

// UN keeps the number's reading as the flag and the yes/no reading as the CPCL command:
// "Y" writes UNDERLINE ON and clears the flag, "2" sets the flag and writes OFF.
TEST(LabelInjectionTest, UnderlineFlagAndCommandReadTheArgumentApart)
{
    struct Case {
        const char* argument;
        bool flag;
        const char* command;
    };
    for (const Case& c : {Case{"Y", false, "UNDERLINE ON\r\n"}, Case{"1", true, "UNDERLINE ON\r\n"},
                          Case{"2", true, "UNDERLINE OFF\r\n"}, Case{"0", false, "UNDERLINE OFF\r\n"},
                          Case{"N", false, "UNDERLINE OFF\r\n"}}) {
        SCOPED_TRACE(c.argument);
        LabelJob job(-3);
        const std::string bytes = job.Run(std::string("<PP 80 0 0 0 0 0><UN ") + c.argument + "><EF>");
        EXPECT_EQ(job.context.fontUnderline, c.flag);
        EXPECT_NE(bytes.find(c.command), std::string::npos) << bytes;
        LabelJob cpcl(-5);
        EXPECT_EQ(cpcl.Run(std::string("<PP 80 0 0 0 0 0><UN ") + c.argument + "><EF>").find("UNDERLINE"),
                  std::string::npos)
            << "printer type -5 writes no command";
        EXPECT_EQ(cpcl.context.fontUnderline, c.flag);
    }
}

}  // namespace
