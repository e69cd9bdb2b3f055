// Every shared object the build makes (the speech library beside the program and the
// simulated vendor libraries of the tests, listed by the build in shared-objects.txt)
// opens with every symbol bound at once (RTLD_NOW), as the program's library loader opens
// them, in this process, which links none of our code and exports nothing: a library
// that needs a symbol of the program fails here as it fails in the program.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> ListedObjects()
{
    std::vector<std::string> files;
    std::ifstream list(QCLIENT_SHARED_OBJECTS_LIST);
    std::string line;
    while (std::getline(list, line))
        if (!line.empty())
            files.push_back(line);
    return files;
}

// Empty when the file opened with every symbol bound; else the loader's reason.
std::string LoadFailure(const std::string& file)
{
    void* module = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* reason = ::dlerror();
        return reason != nullptr ? reason : "dlopen failed without a reason";
    }
    // Kept open: some libraries (espeak-ng's audio output) are not made to be unloaded.
    return {};
}

bool Listed(const std::vector<std::string>& files, const std::string& ending)
{
    for (const std::string& file : files)
        if (file.size() >= ending.size() && file.compare(file.size() - ending.size(), ending.size(), ending) == 0)
            return true;
    return false;
}

TEST(BuiltLibrariesTest, EverySharedObjectOfTheBuildLoadsWithEverySymbolBound)
{
    const std::vector<std::string> files = ListedObjects();
    ASSERT_FALSE(files.empty()) << "no shared object listed in " << QCLIENT_SHARED_OBJECTS_LIST;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(std::filesystem::is_regular_file(file)) << "listed but not built";
        EXPECT_EQ(LoadFailure(file), "");
    }
}

// The list is the build's own: the speech library beside the program (when espeak-ng is
// there to build it) and the simulated libraries of several folders are on it.
TEST(BuiltLibrariesTest, TheListHoldsTheProgramsSpeechLibraryAndTheSimulatedOnes)
{
    const std::vector<std::string> files = ListedObjects();
    const std::string speech = QCLIENT_SPEECH_LIBRARY;
    if (!speech.empty()) {
        EXPECT_TRUE(Listed(files, "/src/QRV_TTS_DLL.so")) << speech;
        EXPECT_TRUE(Listed(files, speech));
    }
    for (const char* simulated : {"/tests/voice/sim/QRV_TTS_DLL.so", "/tests/voice/sim/QRV_ASR_DLL.so",
                                  "/tests/platform/Fakevendor.so"})
        EXPECT_TRUE(Listed(files, simulated)) << simulated;
    EXPECT_FALSE(Listed(files, std::filesystem::path(QCLIENT_UNRESOLVED_FIXTURE).filename().string()));
}

// A library that needs the program's UTF-8 encoder does not load here: this process
// supplies no symbol of ours, so the test above would catch that fault.
TEST(BuiltLibrariesTest, ALibraryThatNeedsTheProgramDoesNotLoad)
{
    const std::string failure = LoadFailure(QCLIENT_UNRESOLVED_FIXTURE);
    EXPECT_NE(failure.find("AppendUtf8"), std::string::npos) << failure;
}

}  // namespace
