// libcurl's curl_easy_setopt, bound in the platform layer: the options with which libcurl
// writes files of its own (the cookie jar, the alt-svc and HSTS caches, SSH's known hosts)
// are refused however they are spelt, by name or by number. Code outside the platform
// sets libcurl's options only through this.
#pragma once

namespace platform {

// Whether libcurl writes a file by itself with the option of that number.
bool IsFileWritingCurlOption(long option);

// libcurl's CURLE_BAD_FUNCTION_ARGUMENT: the answer to a refused option.
constexpr int kCurlOptionRefused = 43;

class CurlOptionSetter {
public:
    // Binds curl_easy_setopt of the library's handle (OpenSystemLibrary); false when it is
    // missing.
    bool Bind(void* library);

    // As curl_easy_setopt(handle, option, value), or kCurlOptionRefused for an option
    // that writes files.
    template <typename Handle, typename Option, typename Value>
    int operator()(Handle* handle, Option option, Value value) const
    {
        if (m_function == nullptr || IsFileWritingCurlOption(static_cast<long>(option)))
            return kCurlOptionRefused;
        return m_function(handle, static_cast<int>(option), value);
    }

private:
    int (*m_function)(void*, int, ...) = nullptr;
};

}  // namespace platform
