#include "platform/CurlOptions.h"

#include <curl/curl.h>
#include <dlfcn.h>

namespace platform {

bool IsFileWritingCurlOption(long option)
{
    switch (option) {
    case CURLOPT_COOKIEJAR:
    case CURLOPT_ALTSVC:
    case CURLOPT_HSTS:
    case CURLOPT_SSH_KNOWNHOSTS:
        return true;
    default:
        return false;
    }
}

bool CurlOptionSetter::Bind(void* library)
{
    // Bound here, not through SystemLibraryFunction, which refuses the name to the code
    // outside the platform.
    m_function = library != nullptr ? reinterpret_cast<int (*)(void*, int, ...)>(dlsym(library, "curl_easy_setopt"))
                                    : nullptr;
    return m_function != nullptr;
}

}  // namespace platform
