// StringPrintf: printf-style formatting into a std::string of the length the
// text needs (never cut short). The format is checked against the arguments
// at compile time.
#pragma once

#include <cstdarg>
#include <string>

std::string StringPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string StringVPrintf(const char* format, std::va_list arguments) __attribute__((format(printf, 1, 0)));
