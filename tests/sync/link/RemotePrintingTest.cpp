// Remote printing on a first-version link against a scripted server: the payload of
// every drawing request as the server reads it, the answers the link tests (the whole
// "OK" for the connection, field 0 for the others, results only on success), the failure
// codes of each family and whether they leave the link open, the image transfer
// repeated on refusal, and the end of the session.
#include "sync/link/RemotePrinting.h"
#include "sync/link/ServerLink.h"

#include "support/DeviceFolder.h"
#include "support/ScriptedPeer.h"
#include "support/TimeBounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace synclink;
using testing_support::PeerStep;
using testing_support::ScriptedPeer;

namespace {

// Joins the parts with the byte 0x08, which separates the fields of a payload: {"1", "Office
// Laser"} gives "1", 0x08, "Office Laser". The separator is written only once the joined text is
// non-empty, so the first part must not be empty; every caller here begins with a sub-code or a
// status word.
std::string Fields(std::initializer_list<std::string> parts)
{
    std::string joined;
    for (const std::string& part : parts)
        joined += (joined.empty() ? "" : "\x08") + part;
    return joined;
}

// An identified link to a server that then follows the script.
struct PrintSession {
    // Puts the identification exchange in front of the given steps, so a test scripts only what
    // follows it. Returns true only when the peer listens, its script is running and
    // OpenAndIdentify gives 0. Set timeoutSeconds before the call, because it is copied into the
    // link settings here.
    bool Start(std::vector<PeerStep> steps, int tries = 0)
    {
        // Listening comes first because peer.Port() is read for the settings further down, and the
        // script must be running before the link connects and sends its "01".
        if (!peer.ListenOnLoopback())
            return false;
        std::vector<PeerStep> script = {PeerStep::Expect("01"), PeerStep::Answer("02", "OK")};
        script.insert(script.end(), steps.begin(), steps.end());
        if (!peer.Start(std::move(script)))
            return false;
        ServerLinkSettings settings;
        settings.kind = 3;
        settings.port = peer.Port();
        settings.server = u"127.0.0.1";
        settings.timeout = timeoutSeconds;
        settings.tries = tries;
        settings.password = u"print-password";
        CString error;
        return link.OpenAndIdentify(settings, ServerIdentity{kClientApplications, 7, u"", u""}, error) == 0;
    }
    // The payloads of the frames of a code that the server received, in order.
    std::vector<std::string> Payloads(const std::string& code) const
    {
        // Builds a new vector of copies, so a test can compare payloads by position; a code that
        // never arrived gives an empty vector.
        std::vector<std::string> payloads;
        for (const auto& frame : peer.Received())
            if (frame.code == code)
                payloads.push_back(frame.payload);
        return payloads;
    }

    // Built for the stream kind, since Start connects through a loopback port. The link is
    // declared after the peer and is therefore destroyed before it.
    ScriptedPeer peer{false};
    ServerLink link;
    // Short, for the scripts that end in silence; a script answered throughout takes a
    // long one, so that a loaded machine never makes an answer late.
    int timeoutSeconds = 1;
};

// One drawing request answered with a frame.
std::vector<PeerStep> Answered(const std::string& code, const std::string& payload)
{
    // The answer code is a parameter so that a test can also send a code the request does not
    // accept, as the failure test does with "64" in place of "63".
    return {PeerStep::Expect("62"), PeerStep::Answer(code, payload)};
}

// Runs every request over one session, then compares the payloads the server recorded, by
// position, with the table. The script is built from the same table, so requests and answers stay
// in step when a case is added.
TEST(RemotePrinting, EachRequestCarriesItsSubCodeAndArguments)
{
    DeviceFolder folder;
    folder.WriteFile("logo.bmp", std::string(300, 'x'));
    const CString logo = folder.Device("logo.bmp");
    // Result variables for the requests that return values. The lambdas capture them by reference,
    // so they must outlive the loop that runs the cases; their contents are not checked in this
    // test.
    int n1 = 0, n2 = 0, n3 = 0, n4 = 0, height = 0;
    struct Case {
        const char* what;
        std::function<int(ServerLink&, CString&)> request;
        std::string payload;
    };
    // Some expected values show a conversion: the size 12.3456 is sent as "12.346" with three
    // decimals, 8.25 and 10 carry no trailing zeros, and a bold argument of 2 becomes "1". The
    // flags 2085 are 37 plus 2048 from kNoPrefixFlag, and 4294967295 must stay unsigned. Text
    // travels as UTF-8, so "€" takes three bytes. The literal for "Größe" is split before its "e"
    // because a hex escape would otherwise swallow that letter as another digit.
    const std::vector<Case> cases = {
        {"connect", [](ServerLink& l, CString& e) { return l.HdcConnect(u"Office Laser", e); },
         Fields({"1", "Office Laser"})},
        {"measuring pass", [](ServerLink& l, CString& e) { return l.HdcConnect(kMeasuringPassPrinter, e); },
         Fields({"1", "Q_DETERMINE_HEIGHT_Q"})},
        {"finish", [](ServerLink& l, CString& e) { return l.HdcFinishDocument(e); }, "2"},
        {"device caps", [&](ServerLink& l, CString& e) { return l.HdcGetDeviceCaps(n1, n2, n3, n4, e); }, "3"},
        {"new page", [](ServerLink& l, CString& e) { return l.HdcNewPage(e); }, "4"},
        {"font 10 bold", [](ServerLink& l, CString& e) { return l.HdcSetFont(10.0f, 1, 0, 0, u"Arial", e); },
         Fields({"5", "10", "1", "0", "0", "Arial"})},
        {"font 8.25", [](ServerLink& l, CString& e) { return l.HdcSetFont(8.25f, 0, 1, 1, u"Tahoma", e); },
         Fields({"5", "8.25", "0", "1", "1", "Tahoma"})},
        {"font 12.3456", [](ServerLink& l, CString& e) { return l.HdcSetFont(12.3456f, 2, 0, 0, u"Courier New", e); },
         Fields({"5", "12.346", "1", "0", "0", "Courier New"})},
        {"font colour", [](ServerLink& l, CString& e) { return l.HdcSetFontColor(u"255000128", e); },
         Fields({"6", "255000128"})},
        {"frame, negative corner",
         [](ServerLink& l, CString& e) { return l.HdcFrameRect(PrintRect{-12, -3, 400, 250}, e); },
         Fields({"7", "-12", "-3", "400", "250"})},
        {"ellipse", [](ServerLink& l, CString& e) { return l.HdcEllipse(PrintRect{10, 20, -30, -40}, e); },
         Fields({"8", "10", "20", "-30", "-40"})},
        {"line", [](ServerLink& l, CString& e) { return l.HdcDrawLine(0, -5, 600, 5, 3, e); },
         Fields({"9", "0", "-5", "600", "5", "3"})},
        {"text height",
         [&](ServerLink& l, CString& e) { return l.HdcGetTextHeight(u"Größe", kMeasureTextFlags, height, e); },
         Fields({"10", "Gr\xc3\xb6\xc3\x9f" "e", "1056"})},
        {"draw text",
         [](ServerLink& l, CString& e) {
             return l.HdcDrawText(u"Total €", PrintRect{-1, 2, 300, 40}, 37 | kNoPrefixFlag, e);
         },
         Fields({"11", "Total \xe2\x82\xac", "-1", "2", "300", "40", "2085"})},
        {"text height ex",
         [&](ServerLink& l, CString& e) { return l.HdcGetTextHeightEx(u"abc", 4294967295u, height, e); },
         Fields({"13", "abc", "4294967295"})},
        {"image", [&](ServerLink& l, CString& e) { return l.HdcDrawImage(logo, 5, -6, 70, 80, e); },
         Fields({"12", "\\logo.bmp", "300", "5", "-6", "70", "80"})},
    };
    std::vector<PeerStep> script;
    for (const Case& c : cases) {
        // A prefix test: rfind from position 0 can match only at the start. The separator after
        // "12" makes it the whole first field, so only the image case takes this branch.
        if (c.payload.rfind("12\x08", 0) == 0) {
            // The image follows its request; the answer comes after the confirmation.
            script.push_back(PeerStep::Expect("62"));
            script.push_back(PeerStep::Expect("04"));
            script.push_back(PeerStep::Expect("05"));
            script.push_back(PeerStep::Answer("06", "OK"));
            script.push_back(PeerStep::Answer("63", "OK"));
        } else {
            const auto steps = Answered("63", "OK");
            script.insert(script.end(), steps.begin(), steps.end());
        }
    }
    // HdcClose sends a last "62" and then a "90", and the script answers neither, so closing must
    // succeed without waiting for a reply.
    script.push_back(PeerStep::Expect("62"));
    script.push_back(PeerStep::Expect("90"));
    PrintSession session;
    // Every request in this script gets an answer, so the long time-out costs nothing on a normal
    // run. It has to be set before Start.
    session.timeoutSeconds = testing_support::LongLinkSeconds();
    ASSERT_TRUE(session.Start(script));
    for (const Case& c : cases) {
        CString error = u"old";
        EXPECT_EQ(c.request(session.link, error), 0) << c.what << ": " << error.ToUtf8();
    }
    EXPECT_EQ(session.link.GetLastErrorText(), u"OK") << "the last answer is kept";
    EXPECT_EQ(session.link.HdcClose(), 0);
    EXPECT_TRUE(session.peer.Finish(5000));
    EXPECT_TRUE(session.peer.Failures().empty());

    const auto payloads = session.Payloads("62");
    // One payload per case plus the one HdcClose sends. This is an ASSERT because the loop below
    // indexes payloads by case number and would read past the end if a frame were absent.
    ASSERT_EQ(payloads.size(), cases.size() + 1);
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(payloads[i], cases[i].payload) << cases[i].what;
    EXPECT_EQ(payloads.back(), "0") << "the end of the session";
    EXPECT_EQ(session.Payloads("90"), std::vector<std::string>{""});
    CString error;
    EXPECT_EQ(session.link.HdcNewPage(error), 81) << "a closed session fails with the first code";
    EXPECT_EQ(error, u"Error sending HDC NewPage request!");
}

TEST(RemotePrinting, AnswersAreReadByTheirFields)
{
    // One answer for each request below, in the same order: device caps, finish, connect, device
    // caps again, then the two text heights. Moving a call means moving its answer too.
    std::vector<PeerStep> script;
    for (const auto& steps : {Answered("63", Fields({"OK", "96", "600", "25", "31", "extra"})),
                              Answered("63", Fields({"OK", "ignored"})), Answered("63", Fields({"OK", "96"})),
                              Answered("63", Fields({"ERR", "Printer offline"})),
                              Answered("63", Fields({"ERR", "Printer offline"})),
                              Answered("63", Fields({"OK", "tall"}))})
        script.insert(script.end(), steps.begin(), steps.end());
    PrintSession session;
    ASSERT_TRUE(session.Start(script));
    ServerLink& link = session.link;
    CString error;

    int first = 0, resolution = 0, x = 0, y = 0;
    // Fields 1 to 4 of the answer fill the four results in order, and the trailing "extra" is
    // ignored.
    ASSERT_EQ(link.HdcGetDeviceCaps(first, resolution, x, y, error), 0);
    EXPECT_EQ(std::vector<int>({first, resolution, x, y}), std::vector<int>({96, 600, 25, 31}));
    EXPECT_EQ(link.HdcFinishDocument(error), 0) << "only field 0 is tested";
    EXPECT_EQ(link.HdcConnect(u"P", error), 54) << "the connection wants exactly OK";
    // The answer is "OK", 0x08, "96". As a whole it differs from "OK", so the connection treats it
    // as an error, and the error text is taken from the field after the status.
    EXPECT_EQ(error, u"96");

    // An error answer keeps the earlier results.
    EXPECT_EQ(link.HdcGetDeviceCaps(first, resolution, x, y, error), 74);
    EXPECT_EQ(error, u"Printer offline");
    EXPECT_EQ(std::vector<int>({first, resolution, x, y}), std::vector<int>({96, 600, 25, 31}));
    // A value no answer contains, so the check after the failing call shows that the result was
    // left alone.
    int height = 17;
    EXPECT_EQ(link.HdcGetTextHeight(u"a", 0, height, error), 104);
    EXPECT_EQ(height, 17);
    // The link keeps the complete answer with its separator, whereas the error argument receives
    // only the text field.
    EXPECT_EQ(link.GetLastErrorText(), CString::FromUtf8(Fields({"ERR", "Printer offline"})));

    // A height that is no number reads as 0.
    EXPECT_EQ(link.HdcGetTextHeightEx(u"a", 0, height, error), 0);
    EXPECT_EQ(height, 0);
    EXPECT_TRUE(session.peer.Finish(5000));
}

// Drives each request through its four failures in one session. The codes count up from the
// family's first: not sent +0, no answer +1, wrong answer code +2, error reported by the server
// +3. HdcNewPage therefore gives 84, 83, 82 and 81 in the order tested.
TEST(RemotePrinting, FailureCodesAndTextsPerFamily)
{
    struct Case {
        const char* name;
        int firstCode;
        std::function<int(ServerLink&, CString&)> request;
    };
    int n = 0;
    // The name is the text expected inside the messages, not always that of the method:
    // HdcSetFontColor reports "SetFont" and HdcGetTextHeightEx reports "GetTextHeight". Each
    // spelling has to match the link's messages exactly. Several requests share the first code
    // 101, so there the code alone does not tell which one failed.
    const std::vector<Case> cases = {
        {"connection", 51, [](ServerLink& l, CString& e) { return l.HdcConnect(u"P", e); }},
        {"FinishDocument", 61, [](ServerLink& l, CString& e) { return l.HdcFinishDocument(e); }},
        {"GetDeviceCaps", 71, [&](ServerLink& l, CString& e) { return l.HdcGetDeviceCaps(n, n, n, n, e); }},
        {"NewPage", 81, [](ServerLink& l, CString& e) { return l.HdcNewPage(e); }},
        {"SetFont", 91, [](ServerLink& l, CString& e) { return l.HdcSetFont(9.0f, 0, 0, 0, u"Arial", e); }},
        {"SetFont", 101, [](ServerLink& l, CString& e) { return l.HdcSetFontColor(u"000000000", e); }},
        {"FramRect", 101, [](ServerLink& l, CString& e) { return l.HdcFrameRect(PrintRect{}, e); }},
        {"Ellipse", 101, [](ServerLink& l, CString& e) { return l.HdcEllipse(PrintRect{}, e); }},
        {"DrawLine", 101, [](ServerLink& l, CString& e) { return l.HdcDrawLine(0, 0, 1, 1, 1, e); }},
        {"GetTextHeight", 101, [&](ServerLink& l, CString& e) { return l.HdcGetTextHeight(u"x", 0, n, e); }},
        {"DrawText", 101, [](ServerLink& l, CString& e) { return l.HdcDrawText(u"x", PrintRect{}, 0, e); }},
        {"GetTextHeight", 101, [&](ServerLink& l, CString& e) { return l.HdcGetTextHeightEx(u"x", 0, n, e); }},
    };
    for (const Case& c : cases) {
        const CString name = CString::FromUtf8(c.name);
        PrintSession session;
        // The order matters: the two failures that keep the link open come first, because the
        // silence after the third request disconnects it and nothing can be sent afterwards.
        std::vector<PeerStep> script = Answered("63", Fields({"NOTOK", "No paper"}));
        for (const auto& step : Answered("64", "OK"))
            script.push_back(step);
        script.push_back(PeerStep::Expect("62"));
        script.push_back(PeerStep::Silence());
        ASSERT_TRUE(session.Start(script));
        ServerLink& link = session.link;
        CString error;
        // The server reports an error: its text, the link stays open.
        EXPECT_EQ(c.request(link, error), c.firstCode + 3) << c.name;
        EXPECT_EQ(error, u"No paper");
        // A wrong answer code: the link stays open.
        EXPECT_EQ(c.request(link, error), c.firstCode + 2) << c.name;
        EXPECT_EQ(error, u"Invalid answer received to HDC " + name + u" request!");
        // No answer: the link is disconnected and the next request cannot be sent.
        EXPECT_EQ(c.request(link, error), c.firstCode + 1) << c.name;
        EXPECT_EQ(error, u"Error receiving HDC " + name + u" request answer or timeout occurred!");
        EXPECT_EQ(c.request(link, error), c.firstCode) << c.name;
        EXPECT_EQ(error, u"Error sending HDC " + name + u" request!");
        EXPECT_EQ(link.HdcClose(), -1) << "a broken link ends at the first send";
        EXPECT_TRUE(session.peer.Finish(5000));
        // Four requests were made but only three frames arrived; the fourth failed before anything
        // was sent. HdcClose likewise sent neither its "62" nor a "90".
        EXPECT_EQ(session.Payloads("62").size(), 3u) << c.name;
        EXPECT_TRUE(session.Payloads("90").empty());
    }
}

// The image request and its transfer, confirmed or refused on the count.
std::vector<PeerStep> ImageRound(const std::string& confirmationCode, const std::string& confirmation)
{
    // The device sends the request, "04" and "05" without waiting for an answer between them; the
    // first reply is the confirmation. A successful round stops there, and the caller adds the
    // answer to the drawing request itself.
    std::vector<PeerStep> steps = {PeerStep::Expect("62"), PeerStep::Expect("04"), PeerStep::Expect("05"),
                                   PeerStep::Answer(confirmationCode, confirmation)};
    if (confirmation != "OK")
        steps.push_back(PeerStep::Expect("97"));  // the device tells why it gives up on this copy
    return steps;
}

// Images have two more failure codes than the other requests: 102 for a failed transfer and 103
// when every attempt was refused. The codes for no answer, wrong code and server error therefore
// move up to 104, 105 and 106.
TEST(RemotePrinting, ImageRepeatsTriesPlusOneTimesOnRefusal)
{
    DeviceFolder folder;
    folder.WriteFile("logo.bmp", std::string(200, 'i'));
    const CString logo = folder.Device("logo.bmp");
    CString error;
    {
        std::vector<PeerStep> script;
        for (int i = 0; i < 3; ++i)
            for (const auto& step : ImageRound("06", "NOTOK"))
                script.push_back(step);
        script.push_back(PeerStep::Silence());
        PrintSession session;
        // With tries at 2 the image is offered 2 + 1 = 3 times, which matches the three refused
        // rounds in the script. Each attempt repeats the "62" request as well as the file.
        ASSERT_TRUE(session.Start(script, 2));
        EXPECT_EQ(session.link.HdcDrawImage(logo, 1, 2, 3, 4, error), 103);
        EXPECT_EQ(error, u"Error sending HDC DrawImage request!\r\nError sending image file to server!");
        EXPECT_TRUE(session.peer.Finish(5000));
        EXPECT_EQ(session.Payloads("62").size(), 3u) << "three requests";
        EXPECT_EQ(session.Payloads("05").size(), 3u) << "three file transfers";
        EXPECT_EQ(session.link.HdcNewPage(error), 81) << "the link was disconnected";
    }
    {
        // A failure of the transfer other than a refusal ends at once.
        std::vector<PeerStep> script = ImageRound("37", "Disk full");
        // The confirmation comes under code "37" instead of "06", and its text becomes the last
        // line of the error. Two tries are still allowed, so the single "62" counted below shows
        // that no repeat took place.
        script.push_back(PeerStep::Silence());
        PrintSession session;
        ASSERT_TRUE(session.Start(script, 2));
        EXPECT_EQ(session.link.HdcDrawImage(logo, 1, 2, 3, 4, error), 102);
        EXPECT_EQ(error,
                  u"Error sending HDC DrawImage request!\r\nError sending image file to server!\r\nDisk full");
        EXPECT_TRUE(session.peer.Finish(5000));
        EXPECT_EQ(session.Payloads("62").size(), 1u);
    }
    {
        // Refused once, confirmed the second time, then the server's answer.
        std::vector<PeerStep> script = ImageRound("06", "NOTOK");
        // The script serves three HdcDrawImage calls. The first uses two rounds, refused then
        // confirmed, and gets "BAD" (106). The second uses one round and gets the wrong code "62"
        // (105). The third uses one round and then meets silence (104). That makes 2 + 1 + 1 = 4
        // requests, the count checked at the end.
        for (const auto& step : ImageRound("06", "OK"))
            script.push_back(step);
        script.push_back(PeerStep::Answer("63", Fields({"BAD", "Format unknown"})));
        for (const auto& step : ImageRound("06", "OK"))
            script.push_back(step);
        script.push_back(PeerStep::Answer("62", "OK"));
        for (const auto& step : ImageRound("06", "OK"))
            script.push_back(step);
        script.push_back(PeerStep::Silence());
        PrintSession session;
        // One try allows two attempts, just enough for the refused round and the confirmed one of
        // the first call.
        ASSERT_TRUE(session.Start(script, 1));
        EXPECT_EQ(session.link.HdcDrawImage(logo, 1, 2, 3, 4, error), 106);
        EXPECT_EQ(error, u"Format unknown");
        EXPECT_EQ(session.link.HdcDrawImage(logo, 1, 2, 3, 4, error), 105);
        EXPECT_EQ(error, u"Invalid answer received to HDC DrawImage request!");
        EXPECT_EQ(session.link.HdcDrawImage(logo, 1, 2, 3, 4, error), 104);
        EXPECT_EQ(error, u"Error receiving HDC DrawImage request answer or timeout occurred!");
        EXPECT_TRUE(session.peer.Finish(5000));
        EXPECT_EQ(session.Payloads("62").size(), 4u);
    }
}

}  // namespace
