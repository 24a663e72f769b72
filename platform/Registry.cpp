// The file-backed registry: keys and values in memory, one text file per hive.
#include "platform/Registry.h"

#include "platform/KorvaneHome.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// How many key names a path may hold below the root of a hive. Real settings
// stay within a handful of levels and Windows itself stops at 512; the bound
// keeps a crafted file (one key line naming a key 200,000 levels down) from
// building a tree whose every walk costs that depth. A file with a deeper key
// is damaged; creating a deeper key is refused.
constexpr std::size_t kMaxKeyDepth = 512;

// The first line of every hive file: the format's name and version.
constexpr std::string_view kMagic = "korvane-registry 1";

// Folds only A to Z and returns every other byte unchanged, so the result does not depend on the
// locale. Bytes of a UTF-8 sequence pass through untouched, which means names differing in the
// case of a non-ASCII letter are different names.
char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Must agree with CaseLess on which names are equal: values are looked up with this function,
// subkeys through the map's ordering. Comparing the sizes first also keeps std::equal from reading
// past the end of b.
bool SameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

// Orders names without regard to ASCII case, comparing bytes as unsigned.
struct CaseLess {
    using is_transparent = void;
    // Two names are the same map key when neither sorts before the other, so "Run" finds a subkey
    // created as "RUN". The is_transparent member lets find take a string_view without building a
    // std::string. The unsigned comparison puts bytes from 0x80 up after the ASCII letters,
    // whether or not char is signed.
    bool operator()(std::string_view a, std::string_view b) const
    {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return static_cast<unsigned char>(AsciiLower(x)) < static_cast<unsigned char>(AsciiLower(y));
        });
    }
};

// A size in the largest unit that gives a whole number: "64 MiB", "8 KiB", "100 bytes".
std::string SizeText(std::size_t bytes)
{
    // Zero is divisible by everything, so it is excluded here and below and comes out as "0
    // bytes". A size of 1,572,864 is no whole number of MiB and falls through to "1536 KiB"; 1,536
    // falls through both tests to "1536 bytes".
    if (bytes != 0 && bytes % (1024 * 1024) == 0)
        return std::to_string(bytes / (1024 * 1024)) + " MiB";
    if (bytes != 0 && bytes % 1024 == 0)
        return std::to_string(bytes / 1024) + " KiB";
    return std::to_string(bytes) + " bytes";
}

const char* HiveName(RegistryHive hive)
{
    return hive == RegistryHive::HKEY_LOCAL_MACHINE ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

// These names are part of the storage format: a hive saved under one name is looked up under the
// same name at the next start, so changing one would make the existing settings appear missing.
const char* HiveFileName(RegistryHive hive)
{
    return hive == RegistryHive::HKEY_LOCAL_MACHINE ? "HKLM.reg" : "HKCU.reg";
}

// The index of the hive's slot in m_Hives. Loaded fills that slot, and SetValue and DeleteValue go
// back to it through the same index.
int HiveIndex(RegistryHive hive)
{
    return hive == RegistryHive::HKEY_LOCAL_MACHINE ? 0 : 1;
}

// Builds the key's name for messages, such as HKEY_CURRENT_USER\Software; for the root it is the
// hive name with no backslash after it. The path is shown as the caller spelled it, not as the key
// was created.
std::string KeyText(RegKey const& key)
{
    std::string text = HiveName(key.hive);
    if (!key.path.empty())
        text += "\\" + key.path;
    return text;
}

RegResult Fail(RegCode code, std::string message)
{
    return RegResult{code, std::move(message)};
}

// Splits a key path into its names. "" is the root; one trailing backslash is
// tolerated; a leading backslash or an empty name in the middle is refused.
bool SplitPath(std::string_view path, std::vector<std::string_view>* names)
{
    // The names are views into the caller's path, not copies, so that string must outlive them and
    // stay unchanged while they are in use.
    names->clear();
    // This test comes before the trailing backslash is dropped, so a path of a single backslash is
    // refused instead of being taken for the root.
    if (!path.empty() && path.front() == '\\')
        return false;
    // Only one backslash is dropped. "A\B\" becomes "A\B" and yields A and B, while "A\\" keeps
    // one backslash, whose empty last name is then refused in the loop.
    if (!path.empty() && path.back() == '\\')
        path.remove_suffix(1);
    if (path.empty())
        return true;
    std::size_t start = 0;
    for (;;) {
        // For "A\B" the first round finds the backslash at 1, takes "A" and moves start to 2; the
        // second finds none, takes the rest, "B", and returns true.
        std::size_t end = path.find('\\', start);
        std::string_view name = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (name.empty())
            return false;
        names->push_back(name);
        if (end == std::string_view::npos)
            return true;
        start = end + 1;
    }
}

RegResult BadPath(RegKey const& key)
{
    return Fail(RegCode::InvalidParameter,
                "the key path \"" + key.path + "\" of " + HiveName(key.hive) +
                    " is malformed (it starts with a backslash or holds an empty key name)");
}

// Value types as the file names them.
struct TypeName {
    RegType type;
    std::string_view name;
};
// The single list of types that can be stored: the parser, the writer and CheckValue all go by it.
// A type added here is accepted at once and written as hex unless IsTextType or IsDwordType claims
// it. The names are written to disk, so renaming one makes older files unreadable. REG_NONE is
// absent and is therefore refused.
constexpr TypeName kTypeNames[] = {
    {RegType::String, "sz"},       {RegType::ExpandString, "expand_sz"},
    {RegType::MultiString, "multi_sz"}, {RegType::Dword, "dword"},
    {RegType::DwordBigEndian, "dword_be"}, {RegType::Binary, "binary"},
};

std::optional<RegType> TypeFromName(std::string_view name)
{
    for (auto const& entry : kTypeNames)
        if (entry.name == name)
            return entry.type;
    return std::nullopt;
}

std::string_view NameOfType(RegType type)
{
    for (auto const& entry : kTypeNames)
        if (entry.type == type)
            return entry.name;
    // Must never match a name in the table, because CheckValue recognises an unsupported type by
    // looking this text up again and finding nothing.
    return "?";
}

std::string WindowsTypeName(RegType type)
{
    switch (type) {
    case RegType::None: return "REG_NONE";
    case RegType::String: return "REG_SZ";
    case RegType::ExpandString: return "REG_EXPAND_SZ";
    case RegType::Binary: return "REG_BINARY";
    case RegType::Dword: return "REG_DWORD";
    case RegType::DwordBigEndian: return "REG_DWORD_BIG_ENDIAN";
    case RegType::MultiString: return "REG_MULTI_SZ";
    }
    // Reached for a number outside the enumeration, which a cast can produce; the message then
    // shows the number itself.
    return "type " + std::to_string(static_cast<std::uint32_t>(type));
}

bool IsTextType(RegType type)
{
    return type == RegType::String || type == RegType::ExpandString || type == RegType::MultiString;
}

bool IsDwordType(RegType type)
{
    return type == RegType::Dword || type == RegType::DwordBigEndian;
}

// Checks that a value may be stored: a known type, and four bytes for numbers.
std::optional<std::string> CheckValue(RegValue const& value)
{
    // Goes from type to name and back: a type in the table survives the round trip, any other
    // becomes "?", for which TypeFromName returns nothing.
    if (!TypeFromName(NameOfType(value.type)))
        return "type " + std::to_string(static_cast<std::uint32_t>(value.type)) + " is not supported";
    // DwordOf reads bytes 0 to 3 without looking at the size, so this check is what allows the
    // writer and QueryDword to call it on a stored value.
    if (IsDwordType(value.type) && value.data.size() != 4)
        return "a 32-bit value needs 4 bytes of data, not " + std::to_string(value.data.size());
    return std::nullopt;
}

// Requires exactly the four bytes CheckValue insists on. The stored bytes 01 00 00 00 give 1 for
// the little-endian type and 0x01000000 for the big-endian one.
std::uint32_t DwordOf(RegValue const& value)
{
    // The step through unsigned char matters: where char is signed, a byte of 0xff converted
    // directly would become 0xffffffff and overwrite the other three bytes in the OR.
    auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(value.data[i])); };
    if (value.type == RegType::DwordBigEndian)
        return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
    return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}

// The inverse of DwordOf. For 0x12345678 the shifts run 0, 8, 16, 24 and give 78 56 34 12; with
// bigEndian they run 24, 16, 8, 0 and give 12 34 56 78. The result does not depend on the byte
// order of the machine.
std::string DwordBytes(std::uint32_t number, bool bigEndian)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) {
        int shift = bigEndian ? 24 - 8 * i : 8 * i;
        bytes[static_cast<std::size_t>(i)] = static_cast<char>((number >> shift) & 0xff);
    }
    return bytes;
}

// ---- Writing the file -------------------------------------------------------

// Length of the valid UTF-8 sequence of two to four bytes starting at `at`, or 0.
std::size_t Utf8Length(std::string_view s, std::size_t at)
{
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xbf; // allowed range of the second byte
    // Leads 0xc0 and 0xc1 are left out because they could only start an overlong form of an ASCII
    // character. The narrowed second byte after 0xe0 and 0xf0 excludes overlong forms in the same
    // way, and the one after 0xf4 stops at U+10FFFF.
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0)
            low = 0xa0;
        else if (lead == 0xed)
            high = 0x9f; // no surrogates
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0)
            low = 0x90;
        else if (lead == 0xf4)
            high = 0x8f;
    } else
        return 0;
    // Has to come before the second byte is read, since a sequence cut off at the end of the text
    // would otherwise be read past its end.
    if (at + length > s.size())
        return 0;
    if (byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xbf)
            return 0;
    return length;
}

// Appends `text` with the escapes of a quoted string, without the quotes.
// Escaping works byte by byte (a UTF-8 sequence never spans a backslash), so
// the escaped form of a key path is the escaped names joined by an escaped backslash.
void AppendEscaped(std::string& out, std::string_view text)
{
    static const char kHex[] = "0123456789abcdef";
    auto plain = [](unsigned char c) { return c >= 0x20 && c < 0x7f && c != '\\' && c != '"'; };
    for (std::size_t i = 0; i < text.size();) {
        // Printable ASCII goes out as it is, a run at a time.
        std::size_t run = i;
        // The run ends at the first byte that may need an escape. If it is empty, the code below
        // handles exactly one character or one UTF-8 sequence, so every round of the outer loop
        // moves forward.
        while (run < text.size() && plain(static_cast<unsigned char>(text[run])))
            ++run;
        if (run > i) {
            out.append(text.substr(i, run - i));
            i = run;
            continue;
        }
        unsigned char c = static_cast<unsigned char>(text[i]);
        // A valid sequence is copied whole and stays legible in the file. A byte that starts none
        // falls through to the switch and is written as \x and two digits, so arbitrary bytes
        // survive being saved and read back.
        if (c >= 0x80) {
            if (std::size_t length = Utf8Length(text, i)) {
                out.append(text.substr(i, length));
                i += length;
                continue;
            }
        }
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // Always two digits, because the reader takes exactly two: byte 0x07 becomes \x07, and
            // a digit that follows it in the text cannot be mistaken for part of the escape.
            if (c < 0x20 || c >= 0x7f) {
                out += "\\x";
                out += kHex[c >> 4];
                out += kHex[c & 0xf];
            } else
                out += static_cast<char>(c);
        }
        ++i;
    }
}

void AppendQuoted(std::string& out, std::string_view text)
{
    out += '"';
    AppendEscaped(out, text);
    out += '"';
}

// Writes one record that Parse reads back to the same type, name and data. A number 5 named "n"
// becomes: dword "n" 0x00000005, indented by two blanks that the reader skips. The entry must have
// passed CheckValue or come from Parse, since DwordOf relies on four bytes.
void AppendValueLine(std::string& out, RegNamedValue const& entry)
{
    static const char kHex[] = "0123456789abcdef";
    out += "  ";
    out += NameOfType(entry.value.type);
    out += ' ';
    AppendQuoted(out, entry.name);
    out += ' ';
    if (IsTextType(entry.value.type))
        AppendQuoted(out, entry.value.data);
    else if (IsDwordType(entry.value.type)) {
        // The text is always ten characters and a terminating zero, so it fits. It shows the
        // number, not the stored byte order; the type name in front tells the reader which order
        // to restore.
        char number[16];
        std::snprintf(number, sizeof number, "0x%08x", static_cast<unsigned>(DwordOf(entry.value)));
        out += number;
    } else {
        out += "hex:";
        std::size_t at = out.size();
        // Makes room for all digits in one step and fills them by index, two per byte. Empty data
        // leaves just "hex:", which Parse accepts as a binary value of no bytes.
        out.resize(at + 2 * entry.value.data.size());
        for (char byte : entry.value.data) {
            unsigned char c = static_cast<unsigned char>(byte);
            out[at++] = kHex[c >> 4];
            out[at++] = kHex[c & 0xf];
        }
    }
    out += '\n';
}

// ---- Reading the file -------------------------------------------------------

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Negative because 0 is a valid digit; callers test for a result below zero before they
    // combine digits.
    return -1;
}

// Reads the tokens of one line.
class LineReader {
public:
    // Keeps a view of the line, and Word returns views into the same text, so the text must stay
    // alive while the reader or a word taken from it is in use.
    explicit LineReader(std::string_view line) : m_Line(line) {}

    void SkipBlanks()
    {
        while (m_At < m_Line.size() && (m_Line[m_At] == ' ' || m_Line[m_At] == '\t'))
            ++m_At;
    }
    // Moves past blanks before it answers, so trailing blanks on a line count as nothing.
    bool AtEnd()
    {
        SkipBlanks();
        return m_At == m_Line.size();
    }
    // A run of characters up to the next blank.
    std::string_view Word()
    {
        // At the end of the line the word comes out empty instead of failing. Callers reject that
        // through their own checks: ParseCount refuses an empty word, and the number and hex
        // branches test the length or the prefix.
        SkipBlanks();
        std::size_t start = m_At;
        while (m_At < m_Line.size() && m_Line[m_At] != ' ' && m_Line[m_At] != '\t')
            ++m_At;
        return m_Line.substr(start, m_At - start);
    }
    // A quoted string with escapes; false with `error` set when malformed.
    bool Quoted(std::string* text, std::string* error)
    {
        SkipBlanks();
        text->clear();
        if (m_At == m_Line.size() || m_Line[m_At] != '"') {
            *error = "expected a quoted string";
            return false;
        }
        ++m_At;
        while (m_At < m_Line.size()) {
            // Bytes that need no escape are taken a run at a time.
            std::size_t run = m_At;
            // Bytes from 0x80 up are accepted as they are, without a check that they form valid
            // UTF-8, so text edited into a file by hand in another encoding is read byte for byte.
            while (run < m_Line.size()) {
                unsigned char b = static_cast<unsigned char>(m_Line[run]);
                if (b == '"' || b == '\\' || b < 0x20 || b == 0x7f)
                    break;
                ++run;
            }
            if (run > m_At) {
                text->append(m_Line.substr(m_At, run - m_At));
                m_At = run;
                continue;
            }
            char c = m_Line[m_At++];
            if (c == '"')
                return true;
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                *error = "control character inside a quoted string";
                return false;
            }
            if (c != '\\') {
                *text += c;
                continue;
            }
            // A backslash as the last character of the line has nothing to escape; leaving the
            // loop reports the string as not closed.
            if (m_At == m_Line.size())
                break;
            char escape = m_Line[m_At++];
            switch (escape) {
            case '\\': *text += '\\'; break;
            case '"': *text += '"'; break;
            case 'n': *text += '\n'; break;
            case 'r': *text += '\r'; break;
            case 't': *text += '\t'; break;
            case 'x': {
                // Each digit is looked at only if the line still holds it, and a missing one
                // counts as invalid. For \x41 the digits are 4 and 1, giving 4 * 16 + 1 = 65, the
                // letter A.
                int high = m_At < m_Line.size() ? HexValue(m_Line[m_At]) : -1;
                int low = m_At + 1 < m_Line.size() ? HexValue(m_Line[m_At + 1]) : -1;
                if (high < 0 || low < 0) {
                    *error = "\\x must be followed by two hexadecimal digits";
                    return false;
                }
                *text += static_cast<char>(high * 16 + low);
                m_At += 2;
                break;
            }
            default:
                *error = std::string("unknown escape \\") + escape;
                return false;
            }
        }
        *error = "quoted string is not closed";
        return false;
    }

private:
    std::string_view m_Line;
    std::size_t m_At = 0;
};

bool ParseCount(std::string_view word, std::size_t* count)
{
    // The length limit keeps the sum below from overflowing a 64-bit size_t: twelve digits reach
    // at most 999,999,999,999. Signs and blanks are refused by the digit test.
    if (word.empty() || word.size() > 12)
        return false;
    std::size_t value = 0;
    for (char c : word) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<std::size_t>(c - '0');
    }
    *count = value;
    return true;
}

// RAII holder of a file descriptor.
class FileDescriptor {
public:
    // Takes ownership of fd. A negative number means no file, so the result of a failed open can
    // be passed straight in and tested through Get.
    explicit FileDescriptor(int fd = -1) : m_Fd(fd) {}
    ~FileDescriptor() { Reset(); }
    FileDescriptor(FileDescriptor const&) = delete;
    FileDescriptor& operator=(FileDescriptor const&) = delete;

    int Get() const { return m_Fd; }
    // Closes now and reports whether the close succeeded.
    bool Close()
    {
        // The member is cleared before the close, so the destructor never closes the same number
        // twice; by then the system may have given that number to another file. Closing when
        // nothing is held counts as success.
        int fd = m_Fd;
        m_Fd = -1;
        return fd < 0 || ::close(fd) == 0;
    }
    void Reset() { Close(); }

private:
    int m_Fd;
};

// Removes a temporary file unless it was renamed into place.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path) : m_Path(std::move(path)) {}
    ~TemporaryFile()
    {
        // Runs on every early return of Save, so a failed save leaves no temporary file behind.
        // Keep must follow the rename, since from then on the file lives under the hive's own
        // name.
        if (!m_Kept)
            ::unlink(m_Path.c_str());
    }
    TemporaryFile(TemporaryFile const&) = delete;
    TemporaryFile& operator=(TemporaryFile const&) = delete;

    void Keep() { m_Kept = true; }

private:
    std::string m_Path;
    bool m_Kept = false;
};

std::string ErrnoText(int error)
{
    return std::strerror(error);
}

} // namespace

// ---- Public helpers -----------------------------------------------------------

const char* RegCodeName(RegCode code)
{
    switch (code) {
    case RegCode::Success: return "ERROR_SUCCESS";
    case RegCode::FileNotFound: return "ERROR_FILE_NOT_FOUND";
    case RegCode::AccessDenied: return "ERROR_ACCESS_DENIED";
    case RegCode::InvalidData: return "ERROR_INVALID_DATA";
    case RegCode::InvalidParameter: return "ERROR_INVALID_PARAMETER";
    case RegCode::RegistryCorrupt: return "ERROR_REGISTRY_CORRUPT";
    case RegCode::RegistryIoFailed: return "ERROR_REGISTRY_IO_FAILED";
    case RegCode::FileTooLarge: return "ERROR_FILE_TOO_LARGE";
    case RegCode::UnsupportedType: return "ERROR_UNSUPPORTED_TYPE";
    }
    // Reached only for a number that is none of the enumerators. Every result is a string literal,
    // so the caller need not free or copy it.
    return "unknown registry error";
}

// Appends subPath below this key without checking either path; a malformed result is refused later
// by SplitPath. From the root, "X" gives "X"; from "A" or "A\" it gives "A\X"; an empty subPath
// gives the same key back. The separator is added only where needed, because a doubled one would
// make an empty name.
RegKey RegKey::Sub(std::string_view subPath) const
{
    RegKey key{hive, path};
    if (!key.path.empty() && key.path.back() != '\\' && !subPath.empty())
        key.path += '\\';
    key.path += subPath;
    return key;
}

// Stores the bytes of text exactly as given under the given type. Nothing is checked here;
// SetValue does that when the value is stored.
RegValue RegValue::FromString(std::string_view text, RegType type)
{
    return RegValue{type, std::string(text)};
}

// Always the little-endian type, the only one QueryDword accepts back.
RegValue RegValue::FromDword(std::uint32_t number)
{
    return RegValue{RegType::Dword, DwordBytes(number, false)};
}

RegValue RegValue::FromBinary(std::vector<std::uint8_t> const& bytes)
{
    return RegValue{RegType::Binary, std::string(bytes.begin(), bytes.end())};
}

// ---- The store -------------------------------------------------------------

struct RegistryStore::Node {
    std::vector<RegNamedValue> values;                              // in the order first set
    std::map<std::string, std::unique_ptr<Node>, CaseLess> subkeys; // names as created
    Node* nextDoomed = nullptr; // links the nodes ~Node has still to free

    // Declaring the destructor suppresses the implicit moves, and Load needs them to put a freshly
    // parsed tree in place, so they are asked for here. Declaring those in turn removes the
    // implicit default constructor. Children are held by unique_ptr, so a child's address stays
    // the same when its parent is moved.
    Node() = default;
    Node(Node&&) = default;
    Node& operator=(Node&&) = default;
    ~Node();

    RegNamedValue* FindValue(std::string_view name)
    {
        // A linear search that keeps the order in which values were set. The pointer is good only
        // until the vector next grows or loses an element.
        for (auto& entry : values)
            if (SameName(entry.name, name))
                return &entry;
        return nullptr;
    }
};

// Frees the subtree without recursion, so that no depth of keys can exhaust
// the stack: the children are unlinked onto a list, and each node taken from
// it hands on its own children before it is deleted with none left. Nothing
// here allocates.
RegistryStore::Node::~Node()
{
    Node* doomed = nullptr;
    auto unlink = [&doomed](Node& node) {
        for (auto& entry : node.subkeys) {
            // release leaves an empty pointer in the map, so the clear below frees just the map's
            // own entries and destroys no child. Without it the children would be destroyed here,
            // each from within its parent, which is the recursion being avoided.
            Node* child = entry.second.release();
            child->nextDoomed = doomed;
            doomed = child;
        }
        node.subkeys.clear();
    };
    unlink(*this);
    while (doomed) {
        Node* node = doomed;
        // The link is read before unlink puts the node's own children on the front of the list.
        // With A and B under the root and C under A, the list starts as B, A; B is freed, then A
        // is taken off, C is put on, and A and finally C are freed.
        doomed = node->nextDoomed;
        unlink(*node);
        delete node;
    }
}

struct RegistryStore::Hive {
    // True once the file was read, found missing or found damaged. A file that
    // exists but could not be read leaves it false, so the next use tries again.
    bool loaded = false;
    RegResult loadResult;
    bool setAsidePending = false; // the file on disk is damaged and must be moved away before saving
    // Why the existing file could not be read; while set, no change is saved,
    // since saving would replace a file nobody has seen.
    std::optional<std::string> unreadable;
    std::size_t fileSize = 0; // of the file last read or written, to size the next save's text
    Node root;
};

// Hive files larger than the store's limit are refused as damaged rather than
// read into memory, and a change that would make a hive's file larger is not
// saved, so that the store never writes a file it would refuse to read back.
RegistryStore::RegistryStore(std::filesystem::path folder, std::size_t hiveFileLimit)
    : m_Folder(std::move(folder)), m_HiveFileLimit(hiveFileLimit)
{
}

RegistryStore::RegistryStore() : RegistryStore(KorvaneHome()) {}

RegistryStore::~RegistryStore() = default;

std::shared_ptr<RegistryStore> RegistryStore::Shared()
{
    static std::mutex mutex;
    static std::map<std::filesystem::path, std::shared_ptr<RegistryStore>> stores;
    std::filesystem::path folder = KorvaneHome().lexically_normal();
    // Guards the map so that two threads asking for the same folder at once get one store. Two
    // stores on one folder would each hold their own copy of a hive and overwrite each other's
    // changes.
    std::lock_guard lock(mutex);
    // The folder is worked out anew on each call, so a changed environment leads to a different
    // store. The path is normalised by its text alone, which makes "/a/./b" and "/a/b" one entry.
    // The map holds its own reference, so a store stays even when no caller keeps one.
    auto& store = stores[folder];
    if (!store)
        store = std::make_shared<RegistryStore>(folder);
    return store;
}

std::filesystem::path RegistryStore::HiveFile(RegistryHive hive) const
{
    return m_Folder / HiveFileName(hive);
}

// Gives the hive, reading its file on first use. The caller must hold m_Mutex. The slot is a
// separate allocation, so the reference stays valid, but a call made while the file is unreadable
// runs Load again and may replace the contents of the tree.
RegistryStore::Hive& RegistryStore::Loaded(RegistryHive hive)
{
    auto& slot = m_Hives[HiveIndex(hive)];
    if (!slot)
        slot = std::make_unique<Hive>();
    if (!slot->loaded)
        slot->loadResult = Load(hive, *slot);
    return *slot;
}

namespace {

const char* FileKind(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a named pipe (FIFO)";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    return "not a regular file";
}

} // namespace

// Fills the hive from its file and returns the result that LoadStatus reports. The hive ends in
// one of three states: loaded, possibly empty because there is no file; damaged, empty but open to
// changes; or unreadable, empty and closed to changes. It is usable in each, so lookups go on and
// simply find no keys.
RegResult RegistryStore::Load(RegistryHive hive, Hive& into)
{
    const std::string file = HiveFile(hive).string();
    if (m_Folder.empty()) {
        // With no folder there is nothing to try again, so the hive counts as loaded and stays
        // empty; Save makes the same test and refuses every change.
        into.loaded = true;
        return Fail(RegCode::RegistryIoFailed,
                    std::string("no settings folder for ") + HiveName(hive) +
                        ": neither KORVANE_HOME, XDG_CONFIG_HOME nor HOME is set");
    }

    // A file that is there but cannot be read (no permission, no descriptor
    // left, an I/O error, not a regular file) is left where it is: nothing is
    // known to be wrong with its contents. The hive is empty meanwhile, no
    // change is saved over the file, and the next use reads it again.
    auto unreadable = [&](std::string const& why) {
        into.root = Node{};
        into.loaded = false;
        into.unreadable = why;
        return Fail(RegCode::RegistryIoFailed,
                    "the registry file " + file + " " + why + "; " + HiveName(hive) +
                        " is empty until it can be read, and no change is saved over it meanwhile");
    };
    // A file that was read and found malformed is kept and moved aside before
    // the first save; the hive starts empty.
    auto damaged = [&](std::string const& why) {
        into.root = Node{};
        into.loaded = true;
        into.unreadable.reset();
        into.setAsidePending = true;
        return Fail(RegCode::RegistryCorrupt,
                    "the registry file " + file + " is damaged (" + why + "); " + HiveName(hive) +
                        " starts empty, and the file is kept: it will be renamed to " + file +
                        ".corrupt (or .corrupt-2, ...) before the next change is saved");
    };

    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.Get() < 0) {
        // A missing file is the normal state before the first change: an empty hive and a success.
        // Clearing unreadable matters when an earlier attempt had failed and the file has since
        // been removed, because saving is then possible again.
        if (errno == ENOENT) {
            into.loaded = true;
            into.unreadable.reset();
            return {};
        }
        return unreadable("cannot be opened (" + ErrnoText(errno) + ")");
    }
    struct stat info{};
    // Examines the descriptor and not the path, so the answer is about the very file that will be
    // read, even if another one is renamed into its place meanwhile.
    if (::fstat(fd.Get(), &info) != 0)
        return unreadable("cannot be examined (" + ErrnoText(errno) + ")");
    if (!S_ISREG(info.st_mode))
        return unreadable(std::string("cannot be read: it is ") + FileKind(info.st_mode) +
                          ", not a regular file; remove or rename it");
    // Refuses an oversized file before any of it is read. The loop below checks again, because the
    // file may grow after this size was taken.
    if (static_cast<std::uintmax_t>(info.st_size) > m_HiveFileLimit)
        return damaged("it is larger than any hive could be");

    std::string content;
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd.Get(), buffer, sizeof buffer);
        if (got < 0) {
            // A signal interrupted the read before any data came; that is no fault of the file, so
            // the read is repeated.
            if (errno == EINTR)
                continue;
            return unreadable("cannot be read (" + ErrnoText(errno) + ")");
        }
        if (got == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(got));
        if (content.size() > m_HiveFileLimit)
            return damaged("it is larger than any hive could be");
    }

    // Parsing goes into a separate tree that replaces the hive's only on success, so a file that
    // turns out damaged halfway leaves none of its keys behind.
    Node root;
    std::string error;
    if (!Parse(content, root, &error))
        return damaged(error);
    into.root = std::move(root);
    into.loaded = true;
    into.unreadable.reset();
    into.fileSize = content.size();
    return {};
}

// Reads the text of a hive file into `root` (empty on entry). On damage
// returns false with `error` saying what and where.
bool RegistryStore::Parse(std::string_view content, Node& root, std::string* error)
{
    // The key that value lines belong to, set by each key line. It stays null until the first one,
    // which is how a value with no key is noticed.
    Node* current = nullptr;
    // Tells keys with a line of their own from keys that exist only because a deeper path passed
    // through them. After the line for "A\B", a later line for "A" is fine; a second line for
    // "A\B", in whatever case, is damage. The addresses are stable because every node is allocated
    // on its own.
    std::set<Node const*> declared;
    std::size_t keyLines = 0, valueLines = 0, lineNumber = 0;
    bool sawMagic = false, sawEnd = false;
    auto damaged = [&](std::string const& what) {
        *error = "line " + std::to_string(lineNumber) + ": " + what;
        return false;
    };

    std::string problem;
    std::size_t at = 0;
    while (at < content.size()) {
        std::size_t end = content.find('\n', at);
        // A last line without a newline is still read. Cutting the file short is caught by the
        // missing end line, not by the missing newline.
        std::string_view line(content.data() + at, (end == std::string::npos ? content.size() : end) - at);
        at = end == std::string::npos ? content.size() : end + 1;
        ++lineNumber;
        // Accepts files whose lines end in a carriage return and a newline, as some editors write
        // them.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);

        LineReader reader(line);
        if (reader.AtEnd())
            continue;
        std::string_view word = reader.Word();
        // Comments are skipped before the checks for the header and for text after the end, so
        // they may stand anywhere, including the line Save puts above the header. The word is not
        // empty here because AtEnd was false.
        if (word.front() == '#')
            continue;
        if (sawEnd)
            return damaged("text after the end line");
        if (!sawMagic) {
            if (word != "korvane-registry" || reader.Word() != "1" || !reader.AtEnd())
                return damaged("this is not a registry file of a version this program reads");
            sawMagic = true;
            continue;
        }
        if (word == "end") {
            std::size_t keys = 0, values = 0;
            if (!ParseCount(reader.Word(), &keys) || !ParseCount(reader.Word(), &values) || !reader.AtEnd())
                return damaged("malformed end line");
            // The counts catch lines lost or added in the middle of the file, which the mere
            // presence of an end line would not. Only keys with a line of their own are counted,
            // as Save counts them, not the parents they imply.
            if (keys != keyLines || values != valueLines)
                return damaged("the end line counts " + std::to_string(keys) + " keys and " +
                               std::to_string(values) + " values, but the file holds " +
                               std::to_string(keyLines) + " and " + std::to_string(valueLines));
            sawEnd = true;
            continue;
        }
        if (word == "key") {
            std::string path;
            if (!reader.Quoted(&path, &problem))
                return damaged(problem);
            if (!reader.AtEnd())
                return damaged("unexpected text after the key path");
            std::vector<std::string_view> names;
            if (!SplitPath(path, &names))
                return damaged("malformed key path");
            if (names.size() > kMaxKeyDepth)
                return damaged("a key lies " + std::to_string(names.size()) + " levels deep; no key may lie deeper than " +
                               std::to_string(kMaxKeyDepth));
            Node* node = &root;
            // Creates the missing parents along the way, which is how the keys that Save leaves
            // out come back. An existing key is found whatever its case and keeps the spelling it
            // was first created with.
            for (auto name : names) {
                auto found = node->subkeys.find(name);
                if (found == node->subkeys.end())
                    found = node->subkeys.emplace(std::string(name), std::make_unique<Node>()).first;
                node = found->second.get();
            }
            if (!declared.insert(node).second)
                return damaged("the key \"" + path + "\" is written twice");
            current = node;
            ++keyLines;
            continue;
        }
        std::optional<RegType> type = TypeFromName(word);
        if (!type)
            return damaged("unknown record \"" + std::string(word) + "\"");
        if (!current)
            return damaged("a value before the first key line");
        RegNamedValue entry;
        entry.value.type = *type;
        if (!reader.Quoted(&entry.name, &problem))
            return damaged(problem);
        if (IsTextType(*type)) {
            if (!reader.Quoted(&entry.value.data, &problem))
                return damaged(problem);
        } else if (IsDwordType(*type)) {
            std::string_view number = reader.Word();
            // Two characters of prefix and one to eight digits make a word of 3 to 10 characters.
            // The upper bound also keeps the shifts below within 32 bits.
            if (number.size() < 3 || number.size() > 10 || number.substr(0, 2) != "0x")
                return damaged("a 32-bit value must be written as 0x and up to 8 hexadecimal digits");
            std::uint32_t value = 0;
            for (char c : number.substr(2)) {
                int digit = HexValue(c);
                if (digit < 0)
                    return damaged("a 32-bit value must be written as 0x and up to 8 hexadecimal digits");
                // Each digit moves the earlier ones up by four bits: for 0x1f the value goes from
                // 0 to 1 and then to 1 * 16 + 15 = 31.
                value = value << 4 | static_cast<std::uint32_t>(digit);
            }
            entry.value.data = DwordBytes(value, *type == RegType::DwordBigEndian);
        } else {
            std::string_view hex = reader.Word();
            // The prefix is four characters long, so an even total means an even number of digits,
            // and the loop can always read the pair at i and i + 1. "hex:0aff" has eight
            // characters and gives the two bytes 0a and ff.
            if (hex.substr(0, 4) != "hex:" || hex.size() % 2 != 0)
                return damaged("binary data must be written as hex: and pairs of hexadecimal digits");
            entry.value.data.reserve((hex.size() - 4) / 2);
            for (std::size_t i = 4; i < hex.size(); i += 2) {
                int high = HexValue(hex[i]), low = HexValue(hex[i + 1]);
                if (high < 0 || low < 0)
                    return damaged("binary data must be written as hex: and pairs of hexadecimal digits");
                entry.value.data += static_cast<char>(high * 16 + low);
            }
        }
        if (!reader.AtEnd())
            return damaged("unexpected text after the value");
        if (current->FindValue(entry.name))
            return damaged("the value \"" + entry.name + "\" is written twice in its key");
        current->values.push_back(std::move(entry));
        ++valueLines;
    }
    if (!sawMagic) {
        *error = "it is empty or holds no registry header";
        return false;
    }
    if (!sawEnd) {
        *error = "it ends before its end line: truncated";
        return false;
    }
    return true;
}

// Writes the whole hive, not just the change. The callers change the tree first and then call
// this; if it fails, they must undo their change so that memory and file agree again. The text is
// built and measured before the disk is touched, so a hive that is too large leaves every file
// alone. The caller must hold m_Mutex.
RegResult RegistryStore::Save(RegistryHive hive, Hive& from)
{
    const std::filesystem::path target = HiveFile(hive);
    auto failed = [&](std::string const& why) {
        return Fail(RegCode::RegistryIoFailed,
                    "the change to " + std::string(HiveName(hive)) + " could not be saved: " + why);
    };
    if (m_Folder.empty())
        return failed("no settings folder (neither KORVANE_HOME, XDG_CONFIG_HOME nor HOME is set)");
    if (from.unreadable)
        return failed("the registry file " + target.string() + " " + *from.unreadable +
                      ", and saving would replace it unread");

    // The text of the whole hive. Every key with values, and every key without
    // subkeys, gets a key line with its full path; a key holding only subkeys
    // is implied by theirs. So a chain of bare keys costs one line, and the
    // text grows with the tree rather than with the square of its depth. The
    // walk keeps its own stack, and stops as soon as the text is too large.
    std::string text = std::string("# Korvane registry hive ") + HiveName(hive) +
                       ", rewritten on every change.\n" + std::string(kMagic) + "\n";
    // Most changes leave the size much as it was: one allocation, not a doubling series.
    text.reserve(std::min(from.fileSize + from.fileSize / 8 + 4096, m_HiveFileLimit + 4096));
    std::size_t keyLines = 0, valueLines = 0;
    std::string escapedPath; // the current key's path as written between the quotes
    auto writeKey = [&](Node const& node) {
        // A root with A below it and a number in A\B gets one key line, for "A\\B", and ends with
        // "end 1 1". When B is deleted, A has no subkeys left and gets a line of its own, so it is
        // not lost. An empty hive still writes a line for its root.
        if (!node.values.empty() || node.subkeys.empty()) {
            text += "key \"";
            text += escapedPath;
            text += "\"\n";
            ++keyLines;
        }
        for (auto const& entry : node.values) {
            AppendValueLine(text, entry);
            ++valueLines;
        }
        // Tested after each key, so the text passes the limit by at most one key with its values
        // before the walk stops.
        return text.size() <= m_HiveFileLimit;
    };
    struct Level {
        Node const* node;
        decltype(Node::subkeys)::const_iterator next; // the next subkey to write
        std::size_t pathLength;                       // escapedPath's length before this key's name
    };
    bool fits = writeKey(from.root);
    std::vector<Level> levels;
    levels.push_back(Level{&from.root, from.root.subkeys.begin(), 0});
    while (fits && !levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.node->subkeys.end()) {
            // Cuts the path back to the parent's. With A as the current path, B is added at length
            // 1 and the text becomes "A\\B"; when B is finished it shrinks to "A" again, ready for
            // the next sibling.
            escapedPath.resize(level.pathLength);
            levels.pop_back();
            continue;
        }
        // Moves the iterator on before going down, so the walk resumes at the next sibling. Both
        // names refer into the map and remain valid, but level itself must not be used after the
        // push_back below, which may move the vector's elements.
        auto const& [name, child] = *level.next++;
        const std::size_t length = escapedPath.size();
        if (level.node != &from.root)
            escapedPath += "\\\\";
        AppendEscaped(escapedPath, name);
        fits = writeKey(*child);
        levels.push_back(Level{child.get(), child->subkeys.begin(), length});
    }
    text += "end " + std::to_string(keyLines) + " " + std::to_string(valueLines) + "\n";
    // Measured once more because the end line has just been added and may be what takes the text
    // past the limit.
    if (!fits || text.size() > m_HiveFileLimit)
        return Fail(RegCode::FileTooLarge,
                    "the change to " + std::string(HiveName(hive)) + " was not saved: the hive would take more than " +
                        SizeText(m_HiveFileLimit) + ", the most a registry file may hold; the file " +
                        target.string() + " stays as it was");

    std::string error;
    if (!EnsurePrivateFolder(m_Folder, &error))
        return failed(error);

    if (from.setAsidePending) {
        // Keep the damaged file under a name no earlier one has taken.
        std::string aside = target.string() + ".corrupt";
        // lstat does not follow links, so even a link to nothing counts as a taken name and is not
        // replaced. The names tried are .corrupt, then .corrupt-2, .corrupt-3 and so on.
        struct stat taken{};
        for (int n = 2; ::lstat(aside.c_str(), &taken) == 0; ++n)
            aside = target.string() + ".corrupt-" + std::to_string(n);
        // If the damaged file has disappeared in the meantime there is nothing left to keep, and
        // the save goes on. Any other failure stops here, because the rename at the end would
        // destroy the only copy.
        if (::rename(target.c_str(), aside.c_str()) != 0 && errno != ENOENT)
            return failed("the damaged file " + target.string() + " could not be moved to " + aside + " (" +
                          ErrnoText(errno) + ")");
        from.setAsidePending = false;
    }

    // The new text goes to a file beside the target, since a rename replaces a file in one step
    // only within one file system. mkostemp writes the name it chose over the X characters, so
    // temporaryPath is the real name afterwards.
    std::string temporaryPath = target.string() + ".tmp-XXXXXX";
    FileDescriptor fd(::mkostemp(temporaryPath.data(), O_CLOEXEC));
    if (fd.Get() < 0)
        return failed("cannot create a file in " + m_Folder.string() + " (" + ErrnoText(errno) + ")");
    TemporaryFile temporary(temporaryPath);

    std::size_t written = 0;
    while (written < text.size()) {
        // A write may take only part of the data, so the loop goes on from where the last one
        // stopped.
        ssize_t put = ::write(fd.Get(), text.data() + written, text.size() - written);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return failed("cannot write " + temporaryPath + " (" + ErrnoText(errno) + ")");
        }
        written += static_cast<std::size_t>(put);
    }
    // The data must reach the disk before the rename does; otherwise a crash could leave the
    // hive's name on a file whose contents were never written.
    if (::fsync(fd.Get()) != 0)
        return failed("cannot flush " + temporaryPath + " (" + ErrnoText(errno) + ")");
    // Closed here and not left to the destructor because some file systems report a failed write
    // only at this point, while the old file is still in place.
    if (!fd.Close())
        return failed("cannot close " + temporaryPath + " (" + ErrnoText(errno) + ")");
    if (::rename(temporaryPath.c_str(), target.c_str()) != 0)
        return failed("cannot replace " + target.string() + " (" + ErrnoText(errno) + ")");
    temporary.Keep();
    from.fileSize = text.size();

    // Make the rename itself durable; the data is already safe either way.
    FileDescriptor folder(::open(m_Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A failure here is ignored on purpose: the new file is already in place, and an error would
    // make the caller undo in memory a change that the file holds.
    if (folder.Get() >= 0)
        ::fsync(folder.Get());
    return {};
}

// Walks to an existing key and creates nothing. The caller must hold m_Mutex, and *node is set
// only on success. The result reports on the key alone: in a hive that could not be read, keys are
// reported as not existing, and LoadStatus is what tells the reason.
RegResult RegistryStore::Find(RegKey const& key, Node** node)
{
    std::vector<std::string_view> names;
    if (!SplitPath(key.path, &names))
        return BadPath(key);
    Node* at = &Loaded(key.hive).root;
    for (auto name : names) {
        auto found = at->subkeys.find(name);
        if (found == at->subkeys.end())
            return Fail(RegCode::FileNotFound, "the key " + KeyText(key) + " does not exist");
        at = found->second.get();
    }
    *node = at;
    return {};
}

RegResult RegistryStore::LoadStatus(RegistryHive hive)
{
    std::lock_guard lock(m_Mutex);
    // Reads the file if that has not happened yet, and tries an unreadable one again. Save does
    // not touch this result, so a hive found damaged still reports it after a later change has
    // been saved.
    return Loaded(hive).loadResult;
}

RegResult RegistryStore::OpenKey(RegKey const& key)
{
    std::lock_guard lock(m_Mutex);
    Node* node = nullptr;
    return Find(key, &node);
}

// Creates the key and any missing parents with a single save. A key that already exists is a
// success with nothing written, and created tells the two cases apart; it is also false after
// every failure.
RegResult RegistryStore::CreateKey(RegKey const& key, bool* created)
{
    std::lock_guard lock(m_Mutex);
    if (created)
        *created = false;
    std::vector<std::string_view> names;
    if (!SplitPath(key.path, &names))
        return BadPath(key);
    if (names.size() > kMaxKeyDepth)
        return Fail(RegCode::InvalidParameter, "a key path of " + std::to_string(names.size()) + " levels was given for " +
                                                   HiveName(key.hive) + "; no key may lie deeper than " +
                                                   std::to_string(kMaxKeyDepth) + " levels");
    Hive& hive = Loaded(key.hive);
    Node* at = &hive.root;
    Node* firstParent = nullptr; // where the first new key went, to undo a failed save
    std::string firstName;
    for (auto name : names) {
        auto found = at->subkeys.find(name);
        if (found == at->subkeys.end()) {
            // Only the first missing name is remembered, because all later ones hang below it.
            // With A present and A\B\C asked for, firstParent is A and firstName is B, and erasing
            // B after a failed save takes C with it.
            if (!firstParent) {
                firstParent = at;
                firstName = name;
            }
            found = at->subkeys.emplace(std::string(name), std::make_unique<Node>()).first;
        }
        at = found->second.get();
    }
    if (!firstParent)
        return {};
    RegResult saved = Save(key.hive, hive);
    if (!saved) {
        firstParent->subkeys.erase(firstName);
        return saved;
    }
    if (created)
        *created = true;
    return {};
}

RegResult RegistryStore::DeleteKey(RegKey const& key)
{
    std::lock_guard lock(m_Mutex);
    std::vector<std::string_view> names;
    if (!SplitPath(key.path, &names))
        return BadPath(key);
    if (names.empty())
        return Fail(RegCode::AccessDenied, std::string("the root of ") + HiveName(key.hive) + " cannot be deleted");
    Hive& hive = Loaded(key.hive);
    Node* parent = &hive.root;
    // Stops one name short of the end, at the parent, since the parent's map is what has to
    // change. The names are not empty here, so the last one can be taken.
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        auto found = parent->subkeys.find(names[i]);
        if (found == parent->subkeys.end())
            return Fail(RegCode::FileNotFound, "the key " + KeyText(key) + " does not exist");
        parent = found->second.get();
    }
    auto found = parent->subkeys.find(names.back());
    if (found == parent->subkeys.end())
        return Fail(RegCode::FileNotFound, "the key " + KeyText(key) + " does not exist");
    // Takes the entry out with its whole subtree still alive. Nothing is copied or freed until the
    // save has succeeded, and on failure the same entry goes back with its spelling and contents
    // intact.
    auto removed = parent->subkeys.extract(found);
    RegResult saved = Save(key.hive, hive);
    if (!saved)
        parent->subkeys.insert(std::move(removed));
    return saved;
}

// Copies the value out while the lock is held, so the caller's copy is unaffected by later
// changes. On failure *value is left as it was.
RegResult RegistryStore::QueryValue(RegKey const& key, std::string_view name, RegValue* value)
{
    std::lock_guard lock(m_Mutex);
    Node* node = nullptr;
    if (RegResult found = Find(key, &node); !found)
        return found;
    RegNamedValue const* entry = node->FindValue(name);
    if (!entry)
        return Fail(RegCode::FileNotFound,
                    "the key " + KeyText(key) + " has no value \"" + std::string(name) + "\"");
    *value = entry->value;
    return {};
}

namespace {

RegResult TypeMismatch(RegKey const& key, std::string_view name, RegType wanted, RegType stored)
{
    return Fail(RegCode::UnsupportedType,
                "the value \"" + std::string(name) + "\" of " + KeyText(key) + " is of type " +
                    WindowsTypeName(stored) + ", not " + WindowsTypeName(wanted));
}

} // namespace

// Accepts only REG_SZ: an expandable or multiple string is a type mismatch, not converted. It
// works on a copy from QueryValue, which does the locking, so the data can be moved out, and *text
// changes only on success.
RegResult RegistryStore::QueryString(RegKey const& key, std::string_view name, std::string* text)
{
    RegValue value;
    if (RegResult found = QueryValue(key, name, &value); !found)
        return found;
    if (value.type != RegType::String)
        return TypeMismatch(key, name, RegType::String, value.type);
    *text = std::move(value.data);
    return {};
}

RegResult RegistryStore::QueryDword(RegKey const& key, std::string_view name, std::uint32_t* number)
{
    RegValue value;
    if (RegResult found = QueryValue(key, name, &value); !found)
        return found;
    // The big-endian type is refused as well, though DwordOf could read it; such a value has to be
    // fetched with QueryValue.
    if (value.type != RegType::Dword)
        return TypeMismatch(key, name, RegType::Dword, value.type);
    *number = DwordOf(value);
    return {};
}

RegResult RegistryStore::QueryBinary(RegKey const& key, std::string_view name, std::vector<std::uint8_t>* bytes)
{
    RegValue value;
    if (RegResult found = QueryValue(key, name, &value); !found)
        return found;
    if (value.type != RegType::Binary)
        return TypeMismatch(key, name, RegType::Binary, value.type);
    bytes->assign(value.data.begin(), value.data.end());
    return {};
}

// The key must already exist; only the value is created when missing. An existing value keeps its
// place and the spelling of its name, and just its contents are replaced.
RegResult RegistryStore::SetValue(RegKey const& key, std::string_view name, RegValue const& value)
{
    if (auto problem = CheckValue(value))
        return Fail(RegCode::InvalidData,
                    "the value \"" + std::string(name) + "\" of " + KeyText(key) + " cannot be set: " + *problem);
    std::lock_guard lock(m_Mutex);
    Node* node = nullptr;
    if (RegResult found = Find(key, &node); !found)
        return found;
    // Takes the slot that Find has just filled instead of calling Loaded again: for an unreadable
    // file that would read it a second time and could change the tree under node.
    Hive& hive = *m_Hives[HiveIndex(key.hive)];
    if (RegNamedValue* entry = node->FindValue(name)) {
        // Setting what is already there returns before Save, so repeated calls with the same value
        // cause no disk writes.
        if (entry->value == value)
            return {};
        RegValue old = std::exchange(entry->value, value);
        RegResult saved = Save(key.hive, hive);
        if (!saved)
            node->FindValue(name)->value = std::move(old);
        return saved;
    }
    node->values.push_back(RegNamedValue{std::string(name), value});
    RegResult saved = Save(key.hive, hive);
    // Save leaves the values alone, so the entry just added is still the last one and can be
    // removed from the end.
    if (!saved)
        node->values.pop_back();
    return saved;
}

RegResult RegistryStore::SetString(RegKey const& key, std::string_view name, std::string_view text)
{
    return SetValue(key, name, RegValue::FromString(text));
}

RegResult RegistryStore::SetDword(RegKey const& key, std::string_view name, std::uint32_t number)
{
    return SetValue(key, name, RegValue::FromDword(number));
}

RegResult RegistryStore::SetBinary(RegKey const& key, std::string_view name, std::vector<std::uint8_t> const& bytes)
{
    return SetValue(key, name, RegValue::FromBinary(bytes));
}

RegResult RegistryStore::DeleteValue(RegKey const& key, std::string_view name)
{
    std::lock_guard lock(m_Mutex);
    Node* node = nullptr;
    if (RegResult found = Find(key, &node); !found)
        return found;
    auto at = std::find_if(node->values.begin(), node->values.end(),
                           [&](RegNamedValue const& entry) { return SameName(entry.name, name); });
    if (at == node->values.end())
        return Fail(RegCode::FileNotFound,
                    "the key " + KeyText(key) + " has no value \"" + std::string(name) + "\"");
    // The position is kept because erase invalidates the iterator. If b is deleted from a, b, c
    // and the save fails, index 1 puts it back between a and c, so the order in which values were
    // first set is kept.
    std::size_t index = static_cast<std::size_t>(at - node->values.begin());
    RegNamedValue removed = std::move(*at);
    node->values.erase(at);
    RegResult saved = Save(key.hive, *m_Hives[HiveIndex(key.hive)]);
    if (!saved)
        node->values.insert(node->values.begin() + static_cast<std::ptrdiff_t>(index), std::move(removed));
    return saved;
}

RegResult RegistryStore::ListSubKeys(RegKey const& key, std::vector<std::string>* names)
{
    std::lock_guard lock(m_Mutex);
    Node* node = nullptr;
    if (RegResult found = Find(key, &node); !found)
        return found;
    names->clear();
    // The names come in the map's order, sorted without regard to ASCII case, and in the spelling
    // they were created with. Only direct children are listed, and the list is emptied only once
    // the key has been found.
    for (auto const& entry : node->subkeys)
        names->push_back(entry.first);
    return {};
}

// Copies the values in the order in which they were first set, the order the file keeps too. On
// failure *values is left as it was.
RegResult RegistryStore::ListValues(RegKey const& key, std::vector<RegNamedValue>* values)
{
    std::lock_guard lock(m_Mutex);
    Node* node = nullptr;
    if (RegResult found = Find(key, &node); !found)
        return found;
    *values = node->values;
    return {};
}

} // namespace platform
