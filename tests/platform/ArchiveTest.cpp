// Tests of the archive item encodings, their checked reading and the atomic file write.
#include "platform/Archive.h"

#include <gtest/gtest.h>

#include "tests/support/TempHome.h"
#include "tests/support/TextFiles.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::Archive;
using platform::ArchiveError;
using platform::DateTimeStatus;
using platform::OleDateTime;
using Bytes = std::vector<std::uint8_t>;

// Takes the bytes by value so that they can be moved into the archive. The fixed name test.kvt is
// what the checks of error texts look for.
Archive Loading(Bytes bytes)
{
    return Archive::ForLoading(std::move(bytes), "test.kvt");
}

class ArchiveFileTest : public ::testing::Test {
protected:
    // Must stay above m_Folder: members are initialised in declaration order, and m_Folder asks
    // m_Temp for its path.
    TempFolder m_Temp{"korvane-archive"};
    fs::path m_Folder = m_Temp.Path();
};

// ---- Texts: the three length prefixes ----------------------------------------

struct TextCase {
    std::size_t length;
    // The exact bytes expected in front of the characters, marker bytes included.
    Bytes prefix;
};

// googletest finds this by argument-dependent lookup and prints the length in place of a raw dump
// of the case.
void PrintTo(const TextCase& c, std::ostream* out)
{
    *out << "a text of " << c.length << " characters";
}

class ArchiveTextTest : public ::testing::TestWithParam<TextCase> {};

// Stores a text of the given length, compares the leading bytes with the expected prefix, then
// loads the very same bytes again, so writer and reader are checked against each other and against
// fixed bytes.
TEST_P(ArchiveTextTest, WritesItsPrefixAndReadsBack)
{
    const auto& param = GetParam();
    std::string text(param.length, 'x');
    Archive out = Archive::ForStoring("test.kvt");
    ASSERT_TRUE(out.Text(text, "text"));
    // Asserted, not just expected: the next line slices the output by the prefix length and would
    // run past the end if the output were shorter.
    ASSERT_EQ(out.Bytes().size(), param.prefix.size() + param.length);
    EXPECT_EQ(Bytes(out.Bytes().begin(), out.Bytes().begin() + static_cast<long>(param.prefix.size())), param.prefix);

    Archive in = Loading(out.Bytes());
    // Starts non-empty so that the case of length 0 shows that loading replaces the old content
    // with an empty text.
    std::string read = "old";
    ASSERT_TRUE(in.Text(read, "text")) << in.GetErrorText();
    EXPECT_EQ(read, text);
    // Holds only if the reader consumed the prefix and the characters exactly, with no byte left
    // over.
    EXPECT_TRUE(in.AtEnd());
}

// The lengths sit on both sides of each change of form. Up to 254 the length is one byte; from 255
// it is FF and 16 bits, low byte first; from 65534 it is FF FF FF and 32 bits. The 16-bit form
// stops at 65533 (FD FF) because FF FF there announces the long form and FE FF is refused as a
// length. 70000 is 0x00011170, hence 70 11 01 00.
INSTANTIATE_TEST_SUITE_P(Lengths, ArchiveTextTest,
                         ::testing::Values(TextCase{0, {0x00}}, TextCase{1, {0x01}}, TextCase{254, {0xFE}},
                                           TextCase{255, {0xFF, 0xFF, 0x00}}, TextCase{256, {0xFF, 0x00, 0x01}},
                                           TextCase{65533, {0xFF, 0xFD, 0xFF}},
                                           TextCase{65534, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
                                           TextCase{70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}}));

// The text holds a zero byte and the values above 127, so neither a C string length nor a sign
// extension may creep into either direction. With 256 characters it also takes the wide prefix.
TEST(ArchiveTest, TextKeepsEveryByteValue)
{
    std::string text;
    // The counter is an int because an 8-bit one could never reach 256 and the loop would not end.
    for (int c = 0; c < 256; ++c)
        text.push_back(static_cast<char>(c));
    Archive out = Archive::ForStoring("test.kvt");
    ASSERT_TRUE(out.Text(text, "text"));
    Archive in = Loading(out.Bytes());
    std::string read;
    ASSERT_TRUE(in.Text(read, "text"));
    EXPECT_EQ(read, text);
}

// A non-canonical prefix (a short length in the wide form) is still a length.
TEST(ArchiveTest, ReadsAShortLengthInTheWideForm)
{
    // FF 02 00 announces 2 characters; the writer would have used the single byte 02 for this
    // length.
    Archive in = Loading({0xFF, 0x02, 0x00, 'a', 'b'});
    std::string read;
    ASSERT_TRUE(in.Text(read, "text"));
    EXPECT_EQ(read, "ab");
}

// ---- Bad lengths: every one is checked against the bytes left --------------

struct BadTextCase {
    // Serves as printed text and as the suffix of the test name, so it must be unique and made of
    // letters, digits or underscores.
    const char* name;
    Bytes bytes;
    // Tells a text cut off by the end of the data from a prefix that is no length at all.
    ArchiveError error;
};

void PrintTo(const BadTextCase& c, std::ostream* out)
{
    *out << c.name;
}

class ArchiveBadTextTest : public ::testing::TestWithParam<BadTextCase> {};

// A failed read must leave the target alone, set the error code, and name both the item and the
// archive in its message. The item name passed to Text is therefore part of what the user gets to
// see.
TEST_P(ArchiveBadTextTest, FailsWithoutReadingPastTheEnd)
{
    Archive in = Loading(GetParam().bytes);
    std::string read = "kept";
    EXPECT_FALSE(in.Text(read, "description"));
    EXPECT_EQ(in.GetError(), GetParam().error);
    EXPECT_EQ(read, "kept");
    EXPECT_NE(in.GetErrorText().find("description"), std::string::npos) << in.GetErrorText();
    EXPECT_NE(in.GetErrorText().find("test.kvt"), std::string::npos) << in.GetErrorText();
    // The failure sticks: nothing more is read.
    std::int32_t number = 7;
    // The target stays 7 because the archive is already in its failed state, so callers may chain
    // reads and look at the error once.
    EXPECT_FALSE(in.Number(number, "next"));
    EXPECT_EQ(number, 7);
}

// Prefixes are cut inside each form, and complete prefixes announce more than is left: 05 with two
// bytes, 0x0100 = 256 with one byte, and 4294967295 with one byte. In the last case, adding the
// length to a position in 32 bits would wrap round and look small. FF FE FF is a bad value and not
// an end of file, since no amount of further data would make it readable.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiveBadTextTest,
    ::testing::Values(BadTextCase{"Empty", {}, ArchiveError::endOfFile},
                      BadTextCase{"ShortBeyondEnd", {0x05, 'a', 'b'}, ArchiveError::endOfFile},
                      BadTextCase{"WideMarkerAlone", {0xFF}, ArchiveError::endOfFile},
                      BadTextCase{"WideCut", {0xFF, 0x10}, ArchiveError::endOfFile},
                      BadTextCase{"WideBeyondEnd", {0xFF, 0x00, 0x01, 'a'}, ArchiveError::endOfFile},
                      BadTextCase{"LongCut", {0xFF, 0xFF, 0xFF, 0x01, 0x00}, ArchiveError::endOfFile},
                      BadTextCase{"LongBeyondEnd", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'a'},
                                  ArchiveError::endOfFile},
                      BadTextCase{"ReservedMarker", {0xFF, 0xFE, 0xFF, 'a'}, ArchiveError::badValue}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Numbers, flags, date-times ----------------------------------------------

TEST(ArchiveTest, NumbersAreLittleEndianTwosComplement)
{
    // The same calls store or load depending on how the archive was made, which is why the values
    // sit in variables. In the expected bytes -2 is FFFFFFFE, written as FE FF FF FF.
    Archive out = Archive::ForStoring("test.kvt");
    std::int32_t minus = -2;
    std::int32_t big = 0x12345678;
    ASSERT_TRUE(out.Number(minus, "a"));
    ASSERT_TRUE(out.Number(big, "b"));
    EXPECT_EQ(out.Bytes(), (Bytes{0xFE, 0xFF, 0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12}));
    Archive in = Loading(out.Bytes());
    std::int32_t a = 0, b = 0;
    ASSERT_TRUE(in.Number(a, "a"));
    ASSERT_TRUE(in.Number(b, "b"));
    EXPECT_EQ(a, -2);
    EXPECT_EQ(b, 0x12345678);
}

TEST(ArchiveTest, NumberCutShortIsTheEndOfTheFile)
{
    // Three of the four bytes are there; the reader must not build a number from the part it has.
    Archive in = Loading({0x01, 0x02, 0x03});
    std::int32_t value = 9;
    EXPECT_FALSE(in.Number(value, "count"));
    EXPECT_EQ(in.GetError(), ArchiveError::endOfFile);
    EXPECT_EQ(value, 9);
}

struct FlagCase {
    // The four stored bytes of one flag, in file order.
    Bytes bytes;
    bool expected;
};

void PrintTo(const FlagCase& c, std::ostream* out)
{
    *out << "bytes";
    // The cast keeps the byte from being printed as a character. The width applies to one output
    // only, so it is set again for each byte, and std::dec afterwards puts the stream back to
    // decimal.
    for (const std::uint8_t byte : c.bytes)
        *out << ' ' << std::hex << std::setw(2) << std::setfill('0') << static_cast<unsigned>(byte);
    *out << std::dec << " read as " << (c.expected ? "true" : "false");
}

class ArchiveFlagTest : public ::testing::TestWithParam<FlagCase> {};

TEST_P(ArchiveFlagTest, ReadsTheLowByteAlone)
{
    Archive in = Loading(GetParam().bytes);
    // Starts as the opposite of the expected result, so a read that reports success without
    // setting the value is caught.
    bool value = !GetParam().expected;
    ASSERT_TRUE(in.Flag(value, "flag"));
    EXPECT_EQ(value, GetParam().expected);
}

// A flag takes four bytes but the first one decides: 01 AB CD EF is true and 00 AB CD EF is false.
// With 80, a set bit other than the lowest counts as true as well.
INSTANTIATE_TEST_SUITE_P(Cases, ArchiveFlagTest,
                         ::testing::Values(FlagCase{{0, 0, 0, 0}, false}, FlagCase{{1, 0, 0, 0}, true},
                                           FlagCase{{1, 0xAB, 0xCD, 0xEF}, true}, FlagCase{{0, 0xAB, 0xCD, 0xEF}, false},
                                           FlagCase{{0x80, 0, 0, 0}, true}));

TEST(ArchiveTest, FlagsAreWrittenAsZeroOrOne)
{
    // Each flag fills four bytes, so the two make eight, and the upper three of each are written
    // as zero.
    Archive out = Archive::ForStoring("test.kvt");
    bool on = true, off = false;
    out.Flag(on, "on");
    out.Flag(off, "off");
    EXPECT_EQ(out.Bytes(), (Bytes{1, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(ArchiveTest, DateTimeIsStatusThenDouble)
{
    // The date is day 3654 after 1899-12-30 plus 8/24, or 3654.333..., a fraction that has no
    // exact double. The eight bytes after the four of the status are that double, low byte first.
    OleDateTime reset(1910, 1, 1, 8, 0, 0);
    Archive out = Archive::ForStoring("test.kvt");
    ASSERT_TRUE(out.DateTime(reset, "reset"));
    EXPECT_EQ(out.Bytes(), (Bytes{0, 0, 0, 0, 0xAB, 0xAA, 0xAA, 0xAA, 0xAA, 0x8C, 0xAC, 0x40}));

    Archive in = Loading(out.Bytes());
    OleDateTime read;
    ASSERT_TRUE(in.DateTime(read, "reset"));
    EXPECT_EQ(read.GetStatus(), DateTimeStatus::valid);
    // Exact equality is right here, because the bits of the double are stored and nothing is
    // converted.
    EXPECT_EQ(read.GetDate(), reset.GetDate());
}

TEST(ArchiveTest, DateTimeKeepsNullInvalidAndDatesBefore1899)
{
    // The number is kept beside the status even when the status says it is not usable: the invalid
    // date comes back with its 5.5. 1899-01-01 lies 363 days before day 0, hence the negative
    // value.
    OleDateTime null;
    null.SetStatus(DateTimeStatus::null);
    OleDateTime invalid(5.5);
    invalid.SetStatus(DateTimeStatus::invalid);
    OleDateTime early(1899, 1, 1, 0, 0, 0);
    ASSERT_EQ(early.GetDate(), -363.0);

    Archive out = Archive::ForStoring("test.kvt");
    out.DateTime(null, "a");
    out.DateTime(invalid, "b");
    out.DateTime(early, "c");
    Archive in = Loading(out.Bytes());
    OleDateTime a, b, c;
    ASSERT_TRUE(in.DateTime(a, "a"));
    ASSERT_TRUE(in.DateTime(b, "b"));
    ASSERT_TRUE(in.DateTime(c, "c"));
    EXPECT_EQ(a.GetStatus(), DateTimeStatus::null);
    EXPECT_EQ(a.GetDate(), 0.0);
    EXPECT_EQ(b.GetStatus(), DateTimeStatus::invalid);
    EXPECT_EQ(b.GetDate(), 5.5);
    EXPECT_EQ(c.GetStatus(), DateTimeStatus::valid);
    EXPECT_EQ(c.GetDate(), -363.0);
}

TEST(ArchiveTest, DateTimeWithAnUnknownStatusOrNoNumberIsRefused)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::uint64_t nanBits = 0;
    std::memcpy(&nanBits, &nan, sizeof nan);
    // The date part is a plain 0.0, so the unknown status 3 is the sole reason for a refusal.
    Bytes badStatus{3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Bytes notANumber{0, 0, 0, 0};
    // Shifting writes the low byte first whatever the byte order of the machine, which is the
    // order the archive uses.
    for (int i = 0; i < 8; ++i)
        notANumber.push_back(static_cast<std::uint8_t>(nanBits >> (8 * i)));
    for (const Bytes& bytes : {badStatus, notANumber}) {
        Archive in = Loading(bytes);
        OleDateTime value(3.0);
        EXPECT_FALSE(in.DateTime(value, "date"));
        EXPECT_EQ(in.GetError(), ArchiveError::badValue);
        // A refused date leaves the target as it was, here 3.0.
        EXPECT_EQ(value.GetDate(), 3.0);
    }
    // Eleven bytes hold the whole status and seven of the eight bytes of the double, so the error
    // is the end of the file and not a bad value.
    Archive cut = Loading({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    OleDateTime value;
    EXPECT_FALSE(cut.DateTime(value, "date"));
    EXPECT_EQ(cut.GetError(), ArchiveError::endOfFile);
}

TEST(ArchiveTest, ErrorTextNamesRecordItemAndOffset)
{
    // The first four bytes are the adapter index 1. The 9 at offset 4 then announces a text with
    // nothing behind it. The offset in the message is where the item starts, not where reading
    // stopped.
    Archive in = Loading({1, 0, 0, 0, 9});
    in.SetRecord("network record 2");
    std::int32_t index = 0;
    std::string name;
    ASSERT_TRUE(in.Number(index, "adapter index"));
    EXPECT_FALSE(in.Text(name, "name"));
    EXPECT_EQ(in.GetErrorText(),
              "the configuration archive test.kvt cannot be read: network record 2, name at byte 4: a text of 9 "
              "bytes is announced, 0 bytes are left in the file");
}

// ---- Files --------------------------------------------------------------------

TEST_F(ArchiveFileTest, StoresAndLoadsAFile)
{
    const fs::path file = m_Folder / "config.kvt";
    // Longer than the 8 bytes stored next, so a write that failed to shorten the file would leave
    // a visible tail.
    WriteFile(file, "an older, longer content than the new one");
    Archive out = Archive::ForStoring(file.string());
    std::string text = "net";
    std::int32_t number = 5;
    out.Text(text, "name");
    out.Number(number, "index");
    ASSERT_TRUE(out.StoreFile(file, 10000)) << out.GetErrorText();
    // One length byte, three letters and four bytes of number make 8. The length is passed
    // explicitly because the text would otherwise end at the first zero byte.
    EXPECT_EQ(ReadFile(file), std::string("\x03net\x05\0\0\0", 8));
    struct stat info{};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask removes the file type bits; what remains lets the owner alone read and write.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Nothing is left beside the file.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_Folder), fs::directory_iterator()), 1);

    Archive in = Archive::LoadFile(file, 10000);
    ASSERT_FALSE(in.Failed()) << in.GetErrorText();
    std::string readText;
    std::int32_t readNumber = 0;
    ASSERT_TRUE(in.Text(readText, "name"));
    ASSERT_TRUE(in.Number(readNumber, "index"));
    EXPECT_EQ(readText, "net");
    EXPECT_EQ(readNumber, 5);
    EXPECT_TRUE(in.AtEnd());
}

TEST_F(ArchiveFileTest, SizeLimitIsCheckedBeforeWriting)
{
    const fs::path file = m_Folder / "config.kvt";
    WriteFile(file, "old content");
    Archive out = Archive::ForStoring(file.string());
    // 10000 characters need the three-byte prefix, so the archive comes to 10003 bytes although
    // the text alone would fit the limit.
    std::string text(10000, 'x');
    out.Text(text, "description");
    EXPECT_FALSE(out.StoreFile(file, 10000));
    EXPECT_EQ(out.GetError(), ArchiveError::tooLarge);
    EXPECT_NE(out.GetErrorText().find("10003 bytes"), std::string::npos) << out.GetErrorText();
    EXPECT_EQ(ReadFile(file), "old content");
    // A single entry means that no temporary file was left behind by the refusal.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_Folder), fs::directory_iterator()), 1);
}

TEST_F(ArchiveFileTest, LoadRefusesAFileAboveTheLimitAndLeavesIt)
{
    const fs::path file = m_Folder / "config.kvt";
    // Exactly the limit is accepted and one byte more is refused, so the limit is inclusive.
    WriteFile(file, std::string(10000, '\0'));
    EXPECT_FALSE(Archive::LoadFile(file, 10000).Failed());

    const std::string content(10001, '\0');
    WriteFile(file, content);
    Archive in = Archive::LoadFile(file, 10000);
    EXPECT_EQ(in.GetError(), ArchiveError::tooLarge);
    EXPECT_EQ(in.GetErrorText(), "the configuration archive " + file.string() +
                                     " is 10001 bytes long; a configuration archive holds at most 10000 bytes");
    // A refused file leaves nothing to read in the archive, and the file itself stays on disk
    // unchanged.
    EXPECT_EQ(in.BytesLeft(), 0u);
    EXPECT_EQ(ReadFile(file), content);
}

TEST_F(ArchiveFileTest, LoadOfAMissingFileOrAFolderFails)
{
    Archive missing = Archive::LoadFile(m_Folder / "none.kvt", 10000);
    EXPECT_EQ(missing.GetError(), ArchiveError::fileError);
    EXPECT_NE(missing.GetErrorText().find("cannot be opened"), std::string::npos) << missing.GetErrorText();
    // On Linux a folder can be opened for reading and fails only when it is read, so this takes
    // another path than the missing file.
    Archive folder = Archive::LoadFile(m_Folder, 10000);
    EXPECT_EQ(folder.GetError(), ArchiveError::fileError);
}

TEST_F(ArchiveFileTest, AFailedWriteLeavesTheOldFile)
{
    // Root is not bound by folder permissions, so the write would succeed and the test would prove
    // nothing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into a read-only folder";
    const fs::path file = m_Folder / "config.kvt";
    WriteFile(file, "old content");
    // Without write permission on the folder no new file can be created in it, while the old file
    // itself is still writable. Overwriting it in place would therefore succeed, and the checks
    // below would notice.
    fs::permissions(m_Folder, fs::perms::owner_read | fs::perms::owner_exec);
    Archive out = Archive::ForStoring(file.string());
    std::int32_t number = 1;
    out.Number(number, "n");
    EXPECT_FALSE(out.StoreFile(file, 10000));
    // Restored before the checks, and needed so that the temporary folder can be emptied at the
    // end.
    fs::permissions(m_Folder, fs::perms::owner_all);
    EXPECT_EQ(out.GetError(), ArchiveError::fileError);
    EXPECT_EQ(ReadFile(file), "old content");
}

TEST_F(ArchiveFileTest, AFailedArchiveIsNotWritten)
{
    const fs::path file = m_Folder / "config.kvt";
    WriteFile(file, "old content");
    // One byte is too short for a number, so the read puts the archive into its failed state, and
    // StoreFile must then refuse before it touches the file.
    Archive in = Loading({1});
    std::int32_t n = 0;
    in.Number(n, "n");
    EXPECT_FALSE(in.StoreFile(file, 10000));
    EXPECT_EQ(ReadFile(file), "old content");
}

} // namespace
