// Member dumps: a class lists its data members in a static table (name,
// column heading, column width, format text, value formatter) and derives
// from MemberDump<Class> to get FormatDump, FormatDumpWithAddress,
// FormatClassName, FormatMembers and FormatMemberHeader. The free
// ...Of functions take a pointer and print "NULL" for a null one and
// "$<address>(invalid)" for an object of another class.
//
// Flags: bits 0x03 choose the style, 0x0C the separator between items and
// 0x30 (both set) the address line and the indentation ("    " a level).
#pragma once

#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/DateTime.h"

class Timestamp;
class TimeSpan;

// Style (flags & DumpStyleMask): 1 bare values; 0 or 3 named (a class header,
// then "name=<value>" items); 2 bare values under a class line.
inline constexpr std::uint32_t DumpStyleMask = 0x03;
inline constexpr std::uint32_t DumpStyleNamed = 0x00;
inline constexpr std::uint32_t DumpStyleBare = 0x01;
inline constexpr std::uint32_t DumpStyleBareWithClass = 0x02;
inline constexpr std::uint32_t DumpStyleNamedAlternate = 0x03;
// Separator (flags & DumpSeparatorMask).
inline constexpr std::uint32_t DumpSeparatorMask = 0x0C;
inline constexpr std::uint32_t DumpSeparatorNewline = 0x00;
inline constexpr std::uint32_t DumpSeparatorBlank = 0x04;
inline constexpr std::uint32_t DumpSeparatorComma = 0x08;
inline constexpr std::uint32_t DumpSeparatorPad = 0x0C;
// Both bits: address line and indentation.
inline constexpr std::uint32_t DumpIndent = 0x30;

inline constexpr std::string_view kDumpIndentation = "    ";

// One row of a member table.
template <class T>
struct MemberDumpRow {
    const char* m_Name;    // the data member, e.g. "m_Time"
    const char* m_Heading; // column heading, e.g. "Time"
    int m_Width;           // column width
    const char* m_Format;  // format text handed to the formatter (may be null)
    std::string (*m_Formatter)(const T& object, const char* format, std::uint32_t flags, int level);
};

// A class's member table and its three class-name texts, chosen by the low
// two flag bits (1 the first, 3 the second, else the third).
template <class T>
struct MemberDumpTable {
    const char* m_ClassNames[3];
    std::span<const MemberDumpRow<T>> m_Rows;
};

// Appends `piece` count times (nothing for a count below 1).
void AppendRepeated(std::string& text, int count, std::string_view piece);
// "NULL" for null, else "$%p(invalid)".
std::string FormatBadObjectPointer(const void* object);

namespace member_dump {

inline bool IsIndentSet(std::uint32_t flags)
{
    return (flags & DumpIndent) == DumpIndent;
}
inline bool IsNamedStyle(std::uint32_t flags)
{
    const std::uint32_t style = flags & DumpStyleMask;
    return style == DumpStyleNamed || style == DumpStyleNamedAlternate;
}
// The indentation for a level (none below 1).
void AppendIndentation(std::string& text, int level);
// The separator after an item whose text is `itemLength` long in a column of `width`.
void AppendSeparator(std::string& text, std::uint32_t flags, int width, std::size_t itemLength);
// "\n", the indentation and "[addr $%p]".
void AppendAddressLine(std::string& text, const void* object, int level);
const char* ChooseClassName(const char* const (&names)[3], std::uint32_t flags);

// The object as a T, or null when it is null or not a T.
template <class T, class U>
const T* AsDumpable(const U* object)
{
    if (object == nullptr)
        return nullptr;
    if constexpr (std::is_base_of_v<T, U> || std::is_same_v<T, U>) {
        return object;
    } else if constexpr (std::is_polymorphic_v<U>) {
        return dynamic_cast<const T*>(object);
    } else {
        return nullptr;
    }
}

} // namespace member_dump

template <class T>
std::string FormatClassNameOf(std::uint32_t flags)
{
    return member_dump::ChooseClassName(T::s_MemberTable.m_ClassNames, flags);
}

template <class T, class U = T>
std::string FormatMembersOf(const U* pointer, std::uint32_t flags, int level, bool trailing = false)
{
    const T* object = member_dump::AsDumpable<T>(pointer);
    if (object == nullptr)
        return FormatBadObjectPointer(pointer);
    std::string text;
    const bool indent = member_dump::IsIndentSet(flags) && level > 0;
    const bool named = member_dump::IsNamedStyle(flags);
    if (named) {
        text += '\n';
        if (indent)
            member_dump::AppendIndentation(text, level);
        text += "[class ";
        text += FormatClassNameOf<T>(flags);
        text += " members]\n";
        flags |= DumpIndent;
    }
    const auto rows = T::s_MemberTable.m_Rows;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const MemberDumpRow<T>& row = rows[i];
        if (indent)
            member_dump::AppendIndentation(text, level);
        if (named) {
            text += row.m_Name;
            text += "=<";
        }
        const std::string value = row.m_Formatter(*object, row.m_Format, flags, level + 1);
        text += value;
        if (named)
            text += '>';
        if (i + 1 == rows.size() && !trailing)
            break;
        member_dump::AppendSeparator(text, flags, row.m_Width, value.size());
    }
    return text;
}

template <class T, class U = T>
std::string FormatDumpWithAddressOf(const U* pointer, std::uint32_t flags, int level)
{
    std::string text;
    const bool address = member_dump::IsIndentSet(flags);
    if (address)
        member_dump::AppendAddressLine(text, pointer, level);
    text += FormatMembersOf<T>(pointer, flags, level, false);
    if (address) {
        text += '\n';
        member_dump::AppendIndentation(text, level - 1);
    }
    return text;
}

template <class T, class U = T>
std::string FormatDumpOf(const U* pointer, std::uint32_t flags, int level)
{
    const bool classLine = (flags & DumpStyleMask) != DumpStyleBare;
    std::string text;
    if (classLine) {
        text += FormatClassNameOf<T>(flags);
        text += '\n';
    }
    text += FormatDumpWithAddressOf<T>(pointer, flags, level);
    if (classLine)
        text += '\n';
    return text;
}

template <class T>
std::string FormatMemberHeaderOf(std::uint32_t flags, int /*level*/, bool trailing = false)
{
    std::string text;
    const auto rows = T::s_MemberTable.m_Rows;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string_view heading = rows[i].m_Heading;
        text += heading;
        if (i + 1 == rows.size() && !trailing)
            break;
        switch (flags & DumpSeparatorMask) {
        case DumpSeparatorBlank: text += ' '; break;
        case DumpSeparatorComma: text += ','; break;
        default: member_dump::AppendSeparator(text, DumpSeparatorPad, rows[i].m_Width, heading.size()); break;
        }
    }
    return text;
}

// The five operations for a class that has a public static member table
// `s_MemberTable` of type MemberDumpTable<Derived>. Adds no data, so a value
// type stays as small and as cheap to copy as before.
template <class Derived>
class MemberDump {
public:
    std::string FormatDump(std::uint32_t flags = 0, int level = 0) const
    {
        return FormatDumpOf<Derived>(Self(), flags, level);
    }
    std::string FormatDumpWithAddress(std::uint32_t flags = 0, int level = 0) const
    {
        return FormatDumpWithAddressOf<Derived>(Self(), flags, level);
    }
    std::string FormatClassName(std::uint32_t flags = 0, int /*level*/ = 0) const
    {
        return FormatClassNameOf<Derived>(flags);
    }
    std::string FormatMembers(std::uint32_t flags = 0, int level = 0, bool trailing = false) const
    {
        return FormatMembersOf<Derived>(Self(), flags, level, trailing);
    }
    std::string FormatMemberHeader(std::uint32_t flags = 0, int level = 0, bool trailing = false) const
    {
        return FormatMemberHeaderOf<Derived>(flags, level, trailing);
    }

    // No state: every two compare equal, so the derived class's defaulted
    // comparisons are unchanged.
    friend constexpr bool operator==(const MemberDump&, const MemberDump&) = default;
    friend constexpr auto operator<=>(const MemberDump&, const MemberDump&) = default;

protected:
    constexpr MemberDump() = default;

private:
    const Derived* Self() const { return static_cast<const Derived*>(this); }
};

// Value formatters for member tables. `format` is the row's format text (the
// program's own, never text from outside); null or empty chooses the default
// given in brackets.
std::string FormatValue(char value, const char* format = nullptr);          // "%c"
std::string FormatValue(unsigned char value, const char* format = nullptr); // "%u"
std::string FormatValue(std::int32_t value, const char* format = nullptr);  // "%d" (also short)
std::string FormatValue(std::uint32_t value, const char* format = nullptr); // "%u" (also unsigned short)
std::string FormatValue(long value, const char* format = nullptr);          // "%ld"
std::string FormatValue(unsigned long value, const char* format = nullptr); // "%lu"
std::string FormatValue(long long value, const char* format = nullptr);     // "%lld"
std::string FormatValue(unsigned long long value, const char* format = nullptr); // "%llu"
std::string FormatValue(double value, const char* format = nullptr);        // "%g"
std::string FormatValue(bool value, const char* format = nullptr);          // "true"/"false" through "%s"
std::string FormatValue(const char* value, const char* format = nullptr);   // "%s"; null gives ""
std::string FormatValue(const std::string& value, const char* format = nullptr); // "%s"
std::string FormatValue(const void* value, const char* format = nullptr);   // "$%p"
// A file time as an OLE date in local time ("%Y/%m/%d/%H:%M:%S").
std::string FormatFileTimeValue(platform::FileTime value, const char* format = nullptr);
std::string FormatValue(const platform::OleDateTime& value, const char* format = nullptr); // "%Y/%m/%d/%H:%M:%S"
// A CTime (seconds since 1970) in local time ("%Y/%m/%d/%H:%M:%S").
std::string FormatCTimeValue(std::time_t value, const char* format = nullptr);
// A CTimeSpan (seconds) as an OLE span ("%D %H:%M:%S").
std::string FormatCTimeSpanValue(std::int64_t seconds, const char* format = nullptr);
std::string FormatValue(const platform::OleDateTimeSpan& value, const char* format = nullptr); // "%D %H:%M:%S"
// Timestamp::Format, with its special texts ("%Y/%m/%d/%H:%M:%S").
std::string FormatValue(const Timestamp& value, const char* format = nullptr);
// TimeSpan::Format ("%D %H:%M:%S").
std::string FormatValue(const TimeSpan& value, const char* format = nullptr);
