// The read buffer of a C stream through the GNU C library's public stream fields; other
// libraries report an empty buffer and their callers read byte by byte.
#include "platform/StreamBuffer.h"

namespace platform {

std::string_view BufferedBytes(std::FILE* stream)
{
#if defined(__GLIBC__)
    if (stream->_IO_read_ptr != nullptr && stream->_IO_read_ptr < stream->_IO_read_end)
        return {stream->_IO_read_ptr, static_cast<std::size_t>(stream->_IO_read_end - stream->_IO_read_ptr)};
#else
    (void)stream;
#endif
    return {};
}

void TakeBufferedBytes(std::FILE* stream, std::size_t count)
{
#if defined(__GLIBC__)
    stream->_IO_read_ptr += count;
#else
    for (; count > 0; --count)
        std::getc(stream);
#endif
}

}  // namespace platform
