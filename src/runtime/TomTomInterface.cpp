// The TomTom navigator's interface library as the application state reaches it: loaded
// by name on first use and kept, each export looked up per call, input texts handed over
// as 8-bit copies, returned texts taken over and given back to the library, and the
// export's result turned into the empty text or a message.
#include "runtime/AppState.h"

#include "foundation/Conversions.h"
#include "platform/CodePage.h"
#include "platform/Library.h"

#include <cstring>
#include <memory>

namespace {

constexpr char16_t kLibraryName[] = u"TomTomInterface.dll";
// The messages below are returned to the caller rather than shown here; an empty text in their
// place means that nothing was reported.
constexpr char16_t kLoadFailed[] = u"Error loading TomTomInterface.dll!";
constexpr char16_t kFunctionsMissing[] = u"Error loading TomTomInterface functions!";
constexpr char16_t kInitializeFailed[] = u"Error initializing TomTom!";
constexpr char16_t kCommandFailed[] = u"Error executing comand on TomTom!";

using NoArguments = int32_t (*)();
using FreeBuffer = int32_t (*)(int32_t, char*);
using GetCoordinates = int32_t (*)(int32_t, char**, char**, uint8_t);
using GetLocationInfo = int32_t (*)(int32_t, const char*, const char*, char**, char**, char**, char**);
using TwoTexts = int32_t (*)(int32_t, const char*, const char*);
using ThreeTexts = int32_t (*)(int32_t, const char*, const char*, const char*);
using FourTexts = int32_t (*)(int32_t, const char*, const char*, const char*, const char*);

// The library, loaded when the state holds none yet; null when it cannot be loaded.
platform::ModuleHandle Library(platform::ModuleHandle& held)
{
    // The reference is the state's own member, so a handle stored here serves all later calls. A
    // failed load leaves null in it, and the next call tries the load again.
    if (held == nullptr)
        held = platform::LoadLibrary(CString(kLibraryName));
    return held;
}

// The cast is not checked: `Function` has to match the export's real signature, or the arguments
// are passed wrongly at run time. A name the library does not export comes back as a null pointer,
// so callers compare the result before they call through it.
template <typename Function>
Function Export(platform::ModuleHandle library, const char* name)
{
    return reinterpret_cast<Function>(platform::GetProcAddress(library, name));
}

// An output of the library as text (null: empty), given back to it.
void TakeOver(char* buffer, FreeBuffer release, CString& target)
{
    if (buffer == nullptr)
        return;
    // The text is converted before the release, since both the length scan and the conversion read
    // the library's buffer.
    target = platform::AnsiToString(std::string_view(buffer, std::strlen(buffer)));
    release(0, buffer);
}

// With kInitializeFailed and 3 the text is "Error initializing TomTom!", a line break, then
// "Returned Code: 3".
CString ReturnedCode(const char16_t* message, int32_t result)
{
    return CString(message) + CString(u"\r\nReturned Code: ") + IntToString(result);
}

// The message of a result: an error from -1 down to -`lowest`, success otherwise.
CString CommandResult(int32_t result, int32_t lowest)
{
    // `lowest` is given as a positive number: with 4, results -1 to -4 give the message, while -5,
    // 0 and 2 give the empty text.
    return result <= -1 && result >= -lowest ? CString(kCommandFailed) : CString();
}

// A library call with input texts only.
template <typename Function, typename... Texts>
CString CallWithTexts(platform::ModuleHandle& held, const char* name, int32_t lowest, const Texts&... texts)
{
    platform::ModuleHandle library = Library(held);
    if (library == nullptr)
        return CString(kLoadFailed);
    auto function = Export<Function>(library, name);
    if (function == nullptr)
        return CString(kFunctionsMissing);
    // The pack expands to one narrow copy per text, in the order given, so the number of texts has
    // to fit the parameters of `Function`. The copies are temporaries that last until the end of
    // this statement: the pointers are good during the call and dangle afterwards.
    const int32_t result = function(0, StringToNarrow(texts).get()...);
    return CommandResult(result, lowest);
}

}  // namespace

// Zero alone counts as success here; any other result, positive ones included, is reported
// together with its number.
CString AppState::TomTomInitialize()
{
    platform::ModuleHandle library = Library(tomTomLibrary);
    if (library == nullptr)
        return CString(kLoadFailed);
    auto function = Export<NoArguments>(library, "TomTomInitialize");
    if (function == nullptr)
        return CString(kFunctionsMissing);
    const int32_t result = function();
    return result == 0 ? CString() : ReturnedCode(kInitializeFailed, result);
}

CString AppState::TomTomPutOnForeground()
{
    platform::ModuleHandle library = Library(tomTomLibrary);
    if (library == nullptr)
        return CString(kLoadFailed);
    auto function = Export<NoArguments>(library, "TomTomPutOnForeground");
    if (function == nullptr)
        return CString(kFunctionsMissing);
    const int32_t result = function();
    return result == 0 ? CString() : ReturnedCode(u"Error putting TomTom on foreground!", result);
}

// `running` is written only once the export has been called. When the load or the lookup fails it
// keeps the caller's value, so the returned text has to be looked at first.
CString AppState::TomTomIsRunning(bool& running)
{
    platform::ModuleHandle library = Library(tomTomLibrary);
    if (library == nullptr)
        return CString(kLoadFailed);
    auto function = Export<NoArguments>(library, "TomTomIsRunning");
    if (function == nullptr)
        return CString(kFunctionsMissing);
    // The result is an answer and not an error code: nonzero means true, and no value of it leads
    // to a message.
    running = function() != 0;
    return CString();
}

// `first` and `second` change only when the export returns 0; on every other path they keep what
// the caller had in them.
CString AppState::TomTomGetCoordinates(CString& first, CString& second, uint8_t flag)
{
    platform::ModuleHandle library = Library(tomTomLibrary);
    if (library == nullptr)
        return CString(kLoadFailed);
    auto function = Export<GetCoordinates>(library, "TomTomGetCoordinates");
    // The release export is looked up before the call is made: without it the buffers handed out
    // could not be given back.
    auto release = Export<FreeBuffer>(library, "TomTomFreeCharPBuffer");
    if (function == nullptr || release == nullptr)
        return CString(kFunctionsMissing);
    // Starting from null lets the code below tell an output the library never set from one that
    // has to be released.
    char* p1 = nullptr;
    char* p2 = nullptr;
    const int32_t result = function(0, &p1, &p2, flag);
    if (result != 0) {
        // Texts of a failed call are not used, but what the library handed out goes back
        // to it all the same: it would be lost otherwise.
        // differs: navigator-failed-texts-returned
        if (p1 != nullptr)
            release(0, p1);
        if (p2 != nullptr)
            release(0, p2);
        // Here -1 has a message of its own, so CommandResult, which would count it among the
        // command errors, is not used. For example, -1 gives kInitializeFailed and -3 gives
        // kCommandFailed.
        if (result == -1)
            return CString(kInitializeFailed);
        return result <= -2 && result >= -4 ? CString(kCommandFailed) : CString();
    }
    // Both texts are copied before either buffer is released; an output left null becomes the
    // empty text.
    first = p1 != nullptr ? platform::AnsiToString(std::string_view(p1, std::strlen(p1))) : CString();
    second = p2 != nullptr ? platform::AnsiToString(std::string_view(p2, std::strlen(p2))) : CString();
    release(0, p1);
    release(0, p2);
    return CString();
}

CString AppState::TomTomGetLocationInfo(const CString& x, const CString& y, CString& t1, CString& t2, CString& t3,
                                        CString& t4)
{
    platform::ModuleHandle library = Library(tomTomLibrary);
    if (library == nullptr)
        return CString(kLoadFailed);
    auto function = Export<GetLocationInfo>(library, "TomTomGetLocationInfo");
    auto release = Export<FreeBuffer>(library, "TomTomFreeCharPBuffer");
    if (function == nullptr || release == nullptr)
        return CString(kFunctionsMissing);
    char* p[4] = {nullptr, nullptr, nullptr, nullptr};
    const int32_t result =
        function(0, StringToNarrow(x).get(), StringToNarrow(y).get(), &p[0], &p[1], &p[2], &p[3]);
    // The outputs are taken over before the result is judged, so buffers go back to the library
    // after a failed call too. A caller can therefore get a message and still find its texts
    // replaced.
    TakeOver(p[0], release, t1);
    TakeOver(p[1], release, t2);
    TakeOver(p[2], release, t3);
    TakeOver(p[3], release, t4);
    return CommandResult(result, 5);
}

// The error range reaches down to -5 here, as for the other calls that take coordinates through
// CallWithTexts; those for addresses and postal codes stop at -4.
CString AppState::TomTomNavigateToCoordinates(const CString& x, const CString& y, const CString& text)
{
    return CallWithTexts<ThreeTexts>(tomTomLibrary, "TomTomNavigateToCoordinates", 5, x, y, text);
}

// The four texts reach the library in parameter order.
CString AppState::TomTomNavigateToAddress(const CString& a, const CString& b, const CString& c, const CString& d)
{
    return CallWithTexts<FourTexts>(tomTomLibrary, "TomTomNavigateToAddress", 4, a, b, c, d);
}

CString AppState::TomTomNavigateToPostalCode(const CString& a, const CString& b, const CString& c)
{
    return CallWithTexts<ThreeTexts>(tomTomLibrary, "TomTomNavigateToPostalCode", 4, a, b, c);
}

CString AppState::TomTomShowCoordinatesOnMap(const CString& x, const CString& y)
{
    return CallWithTexts<TwoTexts>(tomTomLibrary, "TomTomShowCoordinatesOnMap", 5, x, y);
}

CString AppState::TomTomShowAddressOnMap(const CString& a, const CString& b, const CString& c, const CString& d)
{
    return CallWithTexts<FourTexts>(tomTomLibrary, "TomTomShowAddressOnMap", 4, a, b, c, d);
}

CString AppState::TomTomShowPostalCodeOnMap(const CString& a, const CString& b, const CString& c)
{
    return CallWithTexts<ThreeTexts>(tomTomLibrary, "TomTomShowPostalCodeOnMap", 4, a, b, c);
}
