// Fuzz target: the cipher container in its four forms (bytes or decimal digits, full or
// short header) read from memory and from a file, the same containers read as they arrive
// in pieces, the buffer cipher of the synchronisation link and the stored-password cipher.
// A container that does not read leaves the output empty; what the writer makes reads back
// to the same bytes; a container read as it arrives gives only the beginning of what it
// reads back as whole, and fails only where the whole reading fails.
#include "FuzzSupport.h"

#include "foundation/CipherContainer.h"
#include "foundation/CipherSettings.h"
#include "foundation/StringCipher.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const FileCipher::Signature signature = BufferCipherSignature();
    static const CString storedKey = StoredPasswordKey();
    fuzzing::DeviceRoot& root = fuzzing::DeviceRoot::Get();

    FuzzedDataProvider input(data, size);
    const bool textForm = input.ConsumeBool();
    const bool fullHeader = input.ConsumeBool();
    const std::string password = input.ConsumeRandomLengthString(40);
    const std::vector<uint8_t> body = input.ConsumeRemainingBytes<uint8_t>();
    const int64_t length = static_cast<int64_t>(body.size());

    {
        FileCipher cipher;
        std::vector<unsigned char> output{1, 2, 3};
        int64_t outputLength = -1;
        const int result = cipher.Decrypt(password, signature, nullptr, body.data(), length, output, outputLength,
                                          textForm, fullHeader);
        if (result != FileCipher::kSuccess && !output.empty())
            std::abort();
        if (result == FileCipher::kSuccess &&
            (outputLength < 0 || static_cast<size_t>(outputLength) + 1 != output.size() || output.back() != 0))
            std::abort();
    }
    if (!textForm) {
        FileCipher cipher;
        std::vector<unsigned char> whole;
        int64_t wholeLength = 0;
        const int result =
            cipher.Decrypt(password, signature, nullptr, body.data(), length, whole, wholeLength, false, fullHeader);
        ContainerStreamReader reader(password, signature, length, fullHeader);
        std::vector<unsigned char> given;
        int streamed = FileCipher::kSuccess;
        const size_t piece = body.empty() ? 1 : 1 + body[0] % 97;
        for (size_t at = 0; at < body.size() && streamed == FileCipher::kSuccess; at += piece)
            streamed = reader.Take(body.data() + at, std::min(piece, body.size() - at), given);
        if (body.empty())
            streamed = reader.Take(body.data(), 0, given);
        if (streamed != FileCipher::kSuccess && streamed != result)
            std::abort();
        if (result == FileCipher::kSuccess &&
            (given.size() > static_cast<size_t>(wholeLength) || !std::equal(given.begin(), given.end(), whole.begin())))
            std::abort();
    }
    {
        std::vector<unsigned char> output{1, 2, 3};
        int64_t outputLength = -1;
        if (!DecryptBufferWithPassword(CString::FromUtf8(password), body.data(), length, output, outputLength,
                                       textForm, fullHeader) &&
            !output.empty())
            std::abort();
    }
    {
        // The same container as a file, into a file.
        const CString in = root.Write("cipher.in", body.data(), body.size());
        FileCipher cipher;
        cipher.DecryptFile(in, u"\\cipher.out", password, signature, textForm, fullHeader);
    }
    {
        // The writer's container reads back.
        FileCipher writer;
        std::vector<unsigned char> container;
        if (writer.EncryptBuffer(body.data(), length, password, signature, container, textForm, fullHeader) ==
            FileCipher::kSuccess) {
            FileCipher reader;
            std::vector<unsigned char> plain;
            int64_t plainLength = 0;
            if (reader.Decrypt(password, signature, nullptr, container.data(), static_cast<int64_t>(container.size()),
                               plain, plainLength, textForm, fullHeader) != FileCipher::kSuccess ||
                plainLength != length || (length > 0 && std::memcmp(plain.data(), body.data(), body.size()) != 0))
                std::abort();
        }
    }
    {
        const CString text = CString::FromUtf8(std::string(body.begin(), body.end()));
        UnscrambleText(text, storedKey);
        UnscrambleText(text, storedKey, false);
        const CString key = CString::FromUtf8(password);
        const CString scrambled = ScrambleText(text, key);
        if (!key.IsEmpty() && UnscrambleText(scrambled, key) != text)
            std::abort();
    }
    return 0;
}
