#include "foundation/StringPrintf.h"

#include <cstdio>
#include <new>

std::string StringVPrintf(const char* format, std::va_list arguments)
{
    std::va_list again;
    va_copy(again, arguments);
    std::string text;
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    if (length > 0) {
        // Memory exhaustion gives an empty text rather than an exception in
        // the middle of a diagnostic.
        try {
            text.resize(static_cast<std::size_t>(length));
            std::vsnprintf(text.data(), text.size() + 1, format, again);
        } catch (const std::bad_alloc&) {
            text.clear();
        }
    }
    va_end(again);
    return text;
}

std::string StringPrintf(const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    std::string text = StringVPrintf(format, arguments);
    va_end(arguments);
    return text;
}
