// The stub table: the Windows-Mobile-only commands (-9), the commands this client does
// not offer (-10, two wordings) and the location each reports.
#include "commands/system/CommandStubs.h"

#include "actions/CommandSupport.h"

#include <algorithm>
#include <iterator>

namespace {

// Keeps the refused commands in one constant table and looks a code up in it. CmdStub passes its
// template code to ReportCommandStub, which searches the rows and hands the error code, message
// and location of the match to Fail. CommandStubs gives out the same rows as a span, and nothing
// here changes at run time.
constexpr int32_t kMobileOnly = -9;
constexpr int32_t kNotAvailable = -10;
constexpr char16_t kMobileOnlyText[] = u"This function is only supported in Windows Mobile!";
constexpr char16_t kNotAvailableText[] = u"Action not available for this Quorvel Client!";
// Used by 613 and 614 alone, which share the error code -10 with the other unavailable commands
// and differ in wording.
constexpr char16_t kNotInClientText[] = u"Action not available in this Quorvel client!";

// Each code has one row, since the lookup stops at the first match. Locations may repeat: 311 and
// 436 both report 1.986. The ascending order is what the header promises to readers of the span;
// the lookup does not depend on it.
constexpr CommandStub kStubs[] = {
    {170, kMobileOnly, kMobileOnlyText, u"1.546"},      {202, kMobileOnly, kMobileOnlyText, u"1.614"},
    {203, kMobileOnly, kMobileOnlyText, u"1.635"},      {204, kMobileOnly, kMobileOnlyText, u"1.644"},
    {205, kMobileOnly, kMobileOnlyText, u"1.680"},      {206, kMobileOnly, kMobileOnlyText, u"1.691"},
    {207, kMobileOnly, kMobileOnlyText, u"1.634"},      {297, kMobileOnly, kMobileOnlyText, u"1.1062"},
    {298, kMobileOnly, kMobileOnlyText, u"1.1069"},     {311, kMobileOnly, kMobileOnlyText, u"1.986"},
    {312, kMobileOnly, kMobileOnlyText, u"1.993"},      {313, kMobileOnly, kMobileOnlyText, u"1.999"},
    {314, kMobileOnly, kMobileOnlyText, u"1.1006"},     {315, kMobileOnly, kMobileOnlyText, u"1.1012"},
    {436, kMobileOnly, kMobileOnlyText, u"1.986"},      {437, kMobileOnly, kMobileOnlyText, u"1.993"},
    {438, kMobileOnly, kMobileOnlyText, u"1.999"},      {439, kMobileOnly, kMobileOnlyText, u"1.1006"},
    {440, kMobileOnly, kMobileOnlyText, u"1.1012"},     {540, kNotAvailable, kNotAvailableText, u"1.2050"},
    {541, kNotAvailable, kNotAvailableText, u"1.2052"}, {542, kNotAvailable, kNotAvailableText, u"1.2053"},
    {543, kNotAvailable, kNotAvailableText, u"1.2054"}, {544, kNotAvailable, kNotAvailableText, u"1.2055"},
    {548, kNotAvailable, kNotAvailableText, u"1.2057"}, {549, kNotAvailable, kNotAvailableText, u"1.2069"},
    {550, kNotAvailable, kNotAvailableText, u"1.2081"}, {551, kNotAvailable, kNotAvailableText, u"1.2082"},
    {552, kNotAvailable, kNotAvailableText, u"1.2083"}, {553, kNotAvailable, kNotAvailableText, u"1.2086"},
    {554, kNotAvailable, kNotAvailableText, u"1.2093"}, {555, kNotAvailable, kNotAvailableText, u"1.2101"},
    {556, kNotAvailable, kNotAvailableText, u"1.2103"}, {557, kNotAvailable, kNotAvailableText, u"1.2106"},
    {569, kNotAvailable, kNotAvailableText, u"1.2169"}, {570, kNotAvailable, kNotAvailableText, u"1.2170"},
    {571, kNotAvailable, kNotAvailableText, u"1.2172"}, {572, kNotAvailable, kNotAvailableText, u"1.2173"},
    {573, kNotAvailable, kNotAvailableText, u"1.2171"}, {574, kNotAvailable, kNotAvailableText, u"1.2173"},
    {575, kNotAvailable, kNotAvailableText, u"1.2173"}, {576, kNotAvailable, kNotAvailableText, u"1.2173"},
    {613, kNotAvailable, kNotInClientText, u"1.2338"},  {614, kNotAvailable, kNotInClientText, u"1.2340"},
};

// Stops the build when a row is added or dropped without this count being changed too. It checks
// neither codes nor order.
static_assert(std::size(kStubs) == 44);

}  // namespace

std::span<const CommandStub> CommandStubs()
{
    // The span points into a table with static lifetime, so it stays valid for the whole run.
    return kStubs;
}

void ReportCommandStub(int32_t code, const CommandArgs& args)
{
    const auto stub = std::find_if(std::begin(kStubs), std::end(kStubs),
                                   [code](const CommandStub& row) { return row.code == code; });
    // A code without a row, such as 171, yields the end iterator, which must not be dereferenced.
    if (stub != std::end(kStubs))
        command_support::Fail(args, stub->errorCode, stub->message, stub->location);
}
