// A look into the read buffer of a C stream, so that a caller can search the bytes the
// stream already holds in one pass and take exactly those it uses. The stream's position,
// its end-of-file indicator and its own refilling stay as they are for getc: what is not
// taken is read by the next call as if nothing had looked at it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>

namespace platform {

// The bytes the stream holds that the next reads would return; empty when it holds none
// (or when the library gives no look into its buffer: the caller then reads with getc).
std::string_view BufferedBytes(std::FILE* stream);
// Takes the first count bytes of BufferedBytes, as count getc calls would.
void TakeBufferedBytes(std::FILE* stream, std::size_t count);

}  // namespace platform
