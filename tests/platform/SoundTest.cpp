// The sound player as the device's callers reach it, heard at ALSA: WAVE files of every
// sample format it plays, the program's WAVE resources, the default sound in place of a
// file it cannot play, a synchronous play, a host without the sound device, and a flood
// of requests that leaves nothing behind. The samples are read back from ALSA's file
// output, which the device settings name as the PCM.
#include "platform/Resources.h"
#include "platform/Sound.h"
#include "support/DeviceFolder.h"
#include "support/SoundCapture.h"

#include <gtest/gtest.h>

#include <span>

namespace {

using testing_support::MakeWaveFile;
using testing_support::PatternBytes;
using testing_support::SoundCapture;

// The default sound: 150 ms of 16-bit mono samples at 22050 Hz.
constexpr size_t kBeepBytes = 22050 * 150 / 1000 * 2;

// Each test has its own device folder, and the samples ALSA writes out land in a file inside it.
class SoundTest : public ::testing::Test {
protected:
    void SetUp() override { SoundCapture::Install(m_device.Path(), m_output); }
    void TearDown() override
    {
        // TearDown runs before the members are destroyed, so a sound still playing ends while the
        // folder it writes into exists.
        platform::WaitForSoundsToEnd();
        // The resource test points this at a file in its own folder; clearing it keeps the path
        // from reaching later tests.
        platform::SetExecutableFile({});
    }
    std::string Played() { return SoundCapture::Played(m_output); }
    void Forget() { SoundCapture::Forget(m_output); }

    // Must stay declared before m_output, whose initializer calls m_device.Path().
    DeviceFolder m_device;
    const std::filesystem::path m_output = m_device.Path() / "played.raw";
};

// Least significant byte first, as RIFF stores its numbers: 999 (0x3E7) becomes E7 03 00 00.
std::string Le32(uint32_t value)
{
    return std::string{static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
                       static_cast<char>((value >> 16) & 0xFF), static_cast<char>(value >> 24)};
}

TEST_F(SoundTest, WaveFilesReachTheAudioLibrarySampleForSample)
{
    // 4800 divides by every frame size in the table (1, 3, 4 and 8 bytes), so no sample is lost to
    // a partial frame.
    const std::string samples = PatternBytes(4800);
    // A chunk the player passes over (odd length, so a pad byte follows) before the data.
    std::string withList = MakeWaveFile(2, 44100, 16, samples);
    // Offset 36 is where the format chunk ends (12 + 8 + 16) and the data chunk would begin. A
    // player that ignored the pad byte would look for the next chunk one byte too early.
    withList.insert(36, "LIST" + Le32(3) + "abc" + '\0');
    // A file cut short: the data chunk claims more than there is, whole frames are played.
    const std::string cut = MakeWaveFile(2, 22050, 16, samples).substr(0, 44 + 1001);
    // In the last row 1001 data bytes are left; a stereo 16-bit frame takes 4, so 250 frames (1000
    // bytes) are expected and the odd byte is dropped.
    const struct {
        const char* name;
        std::string file;
        std::string expected;
    } cases[] = {
        {"8-bit mono", MakeWaveFile(1, 8000, 8, samples), samples},
        {"16-bit stereo", MakeWaveFile(2, 44100, 16, samples), samples},
        {"24-bit mono", MakeWaveFile(1, 48000, 24, samples), samples},
        {"32-bit stereo", MakeWaveFile(2, 22050, 32, samples), samples},
        {"a chunk before the data", withList, samples},
        {"a file cut short", cut, samples.substr(0, 1000)},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Forget();
        m_device.WriteFile("Sounds/ding.wav", test.file);
        // The path differs in case from the file written above, so the look-up has to ignore case,
        // as callers on the device expect of a Windows path.
        EXPECT_TRUE(platform::PlaySoundW(u"\\sounds\\DING.wav", nullptr, platform::SND_FILENAME | platform::SND_ASYNC));
        EXPECT_EQ(Played(), test.expected);
    }
}

TEST_F(SoundTest, FilesThePlayerCannotPlayGiveTheDefaultSoundUnlessTold)
{
    std::string twelveBits = MakeWaveFile(1, 8000, 16, PatternBytes(100));
    // Offset 34 holds the low byte of the bits per sample; the high byte is already 0, so 16
    // becomes 12.
    twelveBits[34] = 12;
    const struct {
        const char* name;
        std::string file;
    } files[] = {{"a text file", "not a sound at all"}, {"12-bit samples", twelveBits}, {"missing", ""}};
    // An empty file text marks the missing file: nothing is written, and a name that does not
    // exist is played.
    for (const auto& test : files) {
        SCOPED_TRACE(test.name);
        if (!test.file.empty())
            m_device.WriteFile("bad.wav", test.file);
        for (const bool quiet : {true, false}) {
            Forget();
            const uint32_t flags = platform::SND_FILENAME | platform::SND_ASYNC | (quiet ? platform::SND_NODEFAULT : 0);
            // The result is false in both rounds: the default sound may be heard, but the file
            // asked for was not played.
            EXPECT_FALSE(platform::PlaySoundW(test.file.empty() ? u"\\none.wav" : u"\\bad.wav", nullptr, flags));
            // 22050 * 150 / 1000 rounds down to 3307 samples, so the default sound is 6614 bytes.
            EXPECT_EQ(Played().size(), quiet ? 0u : kBeepBytes);
        }
    }
    // The beep is the same default sound.
    Forget();
    platform::MessageBeep(platform::kDefaultSoundBeep);
    EXPECT_EQ(Played().size(), kBeepBytes);
}

TEST_F(SoundTest, ASynchronousPlayReturnsOnceTheSoundHasEnded)
{
    const std::string samples = PatternBytes(20000);
    m_device.WriteFile("long.wav", MakeWaveFile(1, 8000, 8, samples));
    EXPECT_TRUE(platform::PlaySoundW(u"\\long.wav", nullptr, platform::SND_FILENAME | platform::SND_SYNC));
    EXPECT_EQ(platform::HeldSoundRequests(), 0u);
    // Read straight from the file, with no wait, so the samples must all be there when the call
    // returns.
    EXPECT_EQ(testing_support::ReadBytes(m_output), samples);
}

TEST_F(SoundTest, TheProgramsWaveResourcesPlayAndAMissingOneGivesTheDefaultSound)
{
    const std::string samples = PatternBytes(3000, 7);
    const std::string wave = MakeWaveFile(1, 11025, 16, samples);
    platform::ResourceWriter resources;
    // Only number 154 is added, which makes 155 below the missing resource.
    resources.Add(platform::ResourceId(u"WAVE"), 154,
                  std::span(reinterpret_cast<const uint8_t*>(wave.data()), wave.size()));
    const std::filesystem::path program = m_device.WriteFile("program", "program bytes");
    ASSERT_TRUE(platform::AppendResources(program, resources));
    platform::SetExecutableFile(program);

    EXPECT_TRUE(platform::PlaySoundResource(154, true));
    EXPECT_EQ(Played(), samples);
    Forget();
    // True even though the resource is missing, because the default sound is played for it. The
    // file is read directly afterwards, so the sound must have ended by the time this returns.
    EXPECT_TRUE(platform::PlaySoundResource(155, false));
    EXPECT_EQ(testing_support::ReadBytes(m_output).size(), kBeepBytes);
}

TEST_F(SoundTest, AHostWithoutTheSoundDevicePlaysNothingAndSaysNothing)
{
    m_device.WriteFile("ding.wav", MakeWaveFile(1, 8000, 8, PatternBytes(800)));
    // One name that ALSA does not know, and one left empty.
    for (const char* device : {"qclient_no_such_pcm", ""}) {
        SCOPED_TRACE(device);
        m_device.WriteFile("Windows/qclient.ini", std::string("[Sound]\nDevice=") + device + "\n");
        // ALSA's library prints its errors to stderr unless told otherwise, so a failed open would
        // show up here.
        testing::internal::CaptureStderr();
        EXPECT_TRUE(platform::PlaySoundW(u"\\ding.wav", nullptr, platform::SND_FILENAME | platform::SND_ASYNC));
        platform::MessageBeep(0);
        // Waits before the captured text is read; a message printed later by the playing side
        // would be missed.
        platform::WaitForSoundsToEnd();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(platform::HeldSoundRequests(), 0u);
    }
}

// Regression: every request used to be kept in a list for the life of the process.
TEST_F(SoundTest, AThousandRequestsLeaveNothingBehind)
{
    const std::string samples = PatternBytes(2000, 3);
    m_device.WriteFile("scan.wav", MakeWaveFile(1, 8000, 16, samples));
    size_t mostHeld = 0;
    for (int request = 0; request < 1000; ++request) {
        platform::PlaySoundW(u"\\scan.wav", nullptr, platform::SND_FILENAME | platform::SND_ASYNC);
        // Sampled after each request, since a backlog that had drained by the end would not show
        // in the final count.
        mostHeld = std::max(mostHeld, platform::HeldSoundRequests());
    }
    EXPECT_LE(mostHeld, 2u) << "the sound that plays and the one that waits";
    // Exact equality: despite 1000 requests, the output holds the samples of a single play.
    EXPECT_EQ(Played(), samples) << "the last request plays to its end";
    EXPECT_EQ(platform::HeldSoundRequests(), 0u);
}

TEST_F(SoundTest, WaveHeadersThePlayerRefuses)
{
    const std::string good = MakeWaveFile(1, 8000, 16, PatternBytes(10));
    // Changes a fresh copy of the good file, so each edited row differs from it in one field only.
    const auto edit = [&good](size_t at, std::string bytes) { return std::string(good).replace(at, bytes.size(), bytes); };
    // The two-byte values give their length because a plain literal would end at its first zero
    // byte. A frame size of 3 contradicts one 16-bit channel, which needs 2. In the last row, 44 +
    // 0xFFFFFFF0 would wrap to 28 in 32 bits and look like a position inside the file.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"too short", good.substr(0, 11)},
        {"not RIFF", edit(0, "RIFX")},
        {"not WAVE", edit(8, "AVI ")},
        {"no format before the data", edit(12, "junk")},
        {"a format chunk too small", edit(16, Le32(8))},
        {"no channels", edit(22, std::string("\0\0", 2))},
        {"nine channels", edit(22, std::string("\x09\0", 2))},
        {"a frame size that does not fit the samples", edit(32, std::string("\x03\0", 2))},
        {"compressed samples", edit(20, std::string("\x02\0", 2))},
        {"a rate below 1000", edit(24, Le32(999))},
        {"no data chunk", good.substr(0, 36)},
        {"a chunk length that runs past the head", good.substr(0, 36) + "LIST" + Le32(0xFFFFFFF0)},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto* bytes = reinterpret_cast<const uint8_t*>(test.bytes.data());
        EXPECT_FALSE(platform::ParseWaveHeader(std::span(bytes, test.bytes.size()), test.bytes.size()));
    }
    // The unedited file must parse, or the refusals above would prove nothing.
    const auto* bytes = reinterpret_cast<const uint8_t*>(good.data());
    const auto layout = platform::ParseWaveHeader(std::span(bytes, good.size()), good.size());
    ASSERT_TRUE(layout);
    // 12 bytes of RIFF header, 24 of format chunk and 8 of data chunk header come before the
    // samples.
    EXPECT_EQ(layout->dataOffset, 44u);
    EXPECT_EQ(layout->dataSize, 10u);
}

}  // namespace
