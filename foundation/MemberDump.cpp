// Member dumps: shared pieces of the layout and the value formatters.
#include "foundation/MemberDump.h"
#include "foundation/StringPrintf.h"

#include <cstdarg>
#include <cstdio>
#include <new>

#include "foundation/TimeSpan.h"
#include "foundation/Timestamp.h"

namespace {

// Turns single values into text for member dumps and supplies the indentation, separators, address
// lines and class names that the dump templates join together. Each formatter takes its row's
// format or, through Chosen, a default for its type. Numbers, texts and pointers then pass through
// PrintfRow to StringPrintf, while dates and spans use the Format methods of their own types, with
// the two constants here as defaults.
constexpr const char* kDateFormat = "%Y/%m/%d/%H:%M:%S";
constexpr const char* kSpanFormat = "%D %H:%M:%S";

const char* Chosen(const char* format, const char* fallback)
{
    // The null test must come first, as the second test reads the character. The result is one of
    // the two pointers passed in, not a copy.
    return format != nullptr && *format != '\0' ? format : fallback;
}

// The row formats are runtime texts of the program's own tables.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
template <class... Arguments>
std::string PrintfRow(const char* format, Arguments... arguments)
{
    // The format is not checked against the arguments at compile time, so a row's format must suit
    // the type its overload passes on: "%s" for a bool, for instance, because that overload hands
    // over a text.
    return StringPrintf(format, arguments...);
}
#pragma GCC diagnostic pop

} // namespace

void AppendRepeated(std::string& text, int count, std::string_view piece)
{
    for (int i = 0; i < count; ++i)
        text += piece;
}

std::string FormatBadObjectPointer(const void* object)
{
    if (object == nullptr)
        return "NULL";
    return StringPrintf("$%p(invalid)", object);
}

namespace member_dump {

void AppendIndentation(std::string& text, int level)
{
    AppendRepeated(text, level, kDumpIndentation);
}

void AppendSeparator(std::string& text, std::uint32_t flags, int width, std::size_t itemLength)
{
    switch (flags & DumpSeparatorMask) {
    case DumpSeparatorNewline: text += '\n'; break;
    case DumpSeparatorBlank: text += ' '; break;
    case DumpSeparatorComma: text += ','; break;
    default: {
        // Signed arithmetic keeps an item wider than its column from wrapping to a huge count.
        // Width 10 and length 7 give 3 blanks; width 5 and length 9 give -4, which becomes 1, so
        // neighbouring items never run together.
        const long long pad = static_cast<long long>(width) - static_cast<long long>(itemLength);
        text.append(pad > 1 ? static_cast<std::size_t>(pad) : 1, ' ');
        break;
    }
    }
}

void AppendAddressLine(std::string& text, const void* object, int level)
{
    text += '\n';
    AppendIndentation(text, level);
    text += StringPrintf("[addr $%p]", object);
}

// Styles 0 and 3 share the named layout but not the name: 3 takes the second text, while 0 and 2
// take the third.
const char* ChooseClassName(const char* const (&names)[3], std::uint32_t flags)
{
    switch (flags & DumpStyleMask) {
    case 1: return names[0];
    case 3: return names[1];
    default: return names[2];
    }
}

} // namespace member_dump

std::string FormatValue(char value, const char* format)
{
    return PrintfRow(Chosen(format, "%c"), static_cast<int>(value));
}

// The default prints a number, so 65 gives "65", whereas the char overload gives "A".
std::string FormatValue(unsigned char value, const char* format)
{
    return PrintfRow(Chosen(format, "%u"), static_cast<unsigned>(value));
}

std::string FormatValue(std::int32_t value, const char* format)
{
    return PrintfRow(Chosen(format, "%d"), value);
}

std::string FormatValue(std::uint32_t value, const char* format)
{
    return PrintfRow(Chosen(format, "%u"), value);
}

// Having both long and long long overloads gives the 64-bit integer types an exact match,
// whichever of the two the platform uses for them.
std::string FormatValue(long value, const char* format)
{
    return PrintfRow(Chosen(format, "%ld"), value);
}

std::string FormatValue(unsigned long value, const char* format)
{
    return PrintfRow(Chosen(format, "%lu"), value);
}

std::string FormatValue(long long value, const char* format)
{
    return PrintfRow(Chosen(format, "%lld"), value);
}

std::string FormatValue(unsigned long long value, const char* format)
{
    return PrintfRow(Chosen(format, "%llu"), value);
}

// "%g" keeps six significant digits, so 1234567.0 prints as "1.23457e+06"; a row that needs more
// must bring its own format.
std::string FormatValue(double value, const char* format)
{
    return PrintfRow(Chosen(format, "%g"), value);
}

std::string FormatValue(bool value, const char* format)
{
    return PrintfRow(Chosen(format, "%s"), value ? "true" : "false");
}

std::string FormatValue(const char* value, const char* format)
{
    // The empty text keeps a null pointer from reaching "%s", where it would be undefined.
    return PrintfRow(Chosen(format, "%s"), value != nullptr ? value : "");
}

std::string FormatValue(const std::string& value, const char* format)
{
    // "%s" stops at the first zero byte, so a string that contains one is shown only up to there.
    return PrintfRow(Chosen(format, "%s"), value.c_str());
}

// Object pointers other than character pointers come here and not to the bool overload, because
// C++ ranks a conversion to const void* above one to bool.
std::string FormatValue(const void* value, const char* format)
{
    return PrintfRow(Chosen(format, "$%p"), value);
}

std::string FormatFileTimeValue(platform::FileTime value, const char* format)
{
    // Formats the OLE date directly and so bypasses Timestamp::Format, which the Timestamp
    // overload uses for its special texts.
    return Timestamp::FromFileTime(value).GetOleDate().Format(Chosen(format, kDateFormat));
}

std::string FormatValue(const platform::OleDateTime& value, const char* format)
{
    return value.Format(Chosen(format, kDateFormat));
}

// Needs a name of its own: time_t is an ordinary integer type, so FormatValue would print the bare
// number of seconds.
std::string FormatCTimeValue(std::time_t value, const char* format)
{
    return Timestamp::FromCTime(value).GetOleDate().Format(Chosen(format, kDateFormat));
}

std::string FormatCTimeSpanValue(std::int64_t seconds, const char* format)
{
    // The OLE span counts days as a double. Both operands are converted first, since integer
    // division would drop the time of day: 129600 seconds at 86400 a day give 1.5, not 1.
    return platform::OleDateTimeSpan(static_cast<double>(seconds) / static_cast<double>(platform::kSecondsPerDay))
        .Format(Chosen(format, kSpanFormat));
}

std::string FormatValue(const platform::OleDateTimeSpan& value, const char* format)
{
    return value.Format(Chosen(format, kSpanFormat));
}

std::string FormatValue(const Timestamp& value, const char* format)
{
    return value.Format(Chosen(format, kDateFormat));
}

std::string FormatValue(const TimeSpan& value, const char* format)
{
    return value.Format(Chosen(format, kSpanFormat));
}
