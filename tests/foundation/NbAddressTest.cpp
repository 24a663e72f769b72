// NbAddress: names from text (padded, never past the 16-byte field) and from
// records, the name as address text, and the compare.
#include "foundation/NbAddress.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The block is exactly as long as the text and has no terminator, so a read past the given length
// leaves the allocation, where a memory checker can catch it. The caller has to keep the length
// itself.
std::unique_ptr<char[]> HeapText(std::string_view text)
{
    auto block = std::make_unique<char[]>(text.size());
    std::memcpy(block.get(), text.data(), text.size());
    return block;
}

struct TextCase {
    const char* text;
    // False for a text too long for the name; the expected name is then the one set before the
    // call.
    bool ok;
    const char* name; // the fifteen name characters afterwards
};

void PrintTo(const TextCase& c, std::ostream* out)
{
    *out << testing::PrintToString(std::string(c.text));
    if (c.ok)
        *out << " gives the name " << testing::PrintToString(std::string(c.name));
    else
        *out << " is refused";
}

class NbText : public testing::TestWithParam<TextCase> {};

// Starts from a known record so that a refusal can be seen to change nothing, then repeats the
// call with a bounded view, which must give an equal address.
TEST_P(NbText, PadsOrRefuses)
{
    const TextCase& c = GetParam();
    NbAddress nb;
    std::array<std::uint8_t, 16> record{};
    // Fifteen name characters and the suffix 0x20 make up the 16 bytes; the literal's own
    // terminator is not copied. The suffix is not zero, so clearing it would be noticed.
    std::memcpy(record.data(), "PREVIOUS       \x20", 16);
    nb.SetBytes(record);

    EXPECT_EQ(nb.SetFromText(c.text), c.ok) << c.text;
    const auto& bytes = nb.GetNameBytes();
    // The length is given because the name field has no terminator before the suffix byte.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), 15), c.name) << c.text;
    EXPECT_EQ(bytes[15], 0x20) << "the suffix byte is kept";
    // The suffix 0x20 is itself a space and counts as text: "SERVER" gives nine spaces of padding
    // and one more for the suffix, 16 characters in all.
    EXPECT_EQ(nb.GetAddressText(), std::string(c.name) + " ");
    EXPECT_EQ(nb.GetName(0), nb.GetAddressText());

    const std::string_view view(c.text);
    const auto block = HeapText(view);
    NbAddress bounded;
    bounded.SetBytes(record);
    EXPECT_EQ(bounded.SetFromText(std::string_view(block.get(), view.size())), c.ok) << c.text;
    EXPECT_TRUE(bounded == nb);
}

// An empty text becomes "?" instead of a blank name. The limit is tested from both sides, with 15
// and 16 characters.
INSTANTIATE_TEST_SUITE_P(Texts, NbText,
    testing::Values(TextCase{"SERVER", true, "SERVER         "},
                    TextCase{"?", true, "?              "},
                    TextCase{"", true, "?              "},
                    TextCase{"FIFTEEN-CHARS-X", true, "FIFTEEN-CHARS-X"},
                    // Sixteen or more characters do not fit the name.
                    TextCase{"SIXTEEN-CHARS-XY", false, "PREVIOUS       "},
                    TextCase{"A-NAME-FAR-TOO-LONG-FOR-NETBIOS", false, "PREVIOUS       "}));

TEST(NbAddress, TextConstructorAndNull)
{
    const NbAddress nb("WORKGROUP");
    EXPECT_EQ(nb.GetStatus(), NameEntry::StatusValid);
    EXPECT_EQ(nb.GetAddressText(), "WORKGROUP      "); // the zero suffix ends the text
    EXPECT_EQ(nb.GetAddressLength(), 16);
    EXPECT_EQ(nb.GetKind(), 0);
    // This type formats no address, so its text comes from the name bytes instead.
    EXPECT_EQ(nb.FormatAddress(), "");

    NbAddress none;
    EXPECT_EQ(none.GetStatus(), NameEntry::StatusInvalid);
    // A null pointer is accepted and treated like an empty text.
    EXPECT_TRUE(none.SetFromText(static_cast<const char*>(nullptr)));
    EXPECT_EQ(none.GetAddressText(), "?              ");

    EXPECT_EQ(g_NullNbAddress.GetCopyMode(), SafeObject::NullCopy);
    EXPECT_EQ(g_NullNbAddress.GetStatus(), NameEntry::StatusInvalid);
    EXPECT_EQ(g_NullNbAddress.GetAddressText(), "000000000000000");
    EXPECT_EQ(g_NullNbAddress.GetName(0), "unknown");
}

TEST(NbAddress, RecordWithoutTerminatorStaysInsideTheName)
{
    // All 16 bytes used, no zero byte: the text is exactly the 16 bytes.
    std::array<std::uint8_t, 16> record;
    std::memcpy(record.data(), "FILESERVER     \x1b", 16);
    const NbAddress nb{std::span<const std::uint8_t, 16>(record)};
    EXPECT_EQ(nb.GetAddressText(), std::string("FILESERVER     \x1b"));
    EXPECT_EQ(nb.GetAddressText().size(), 16u);

    std::array<std::uint32_t, 4> words{};
    // Copying the memory keeps the byte order, so the constructor taking words must see the same
    // 16 bytes on any machine.
    std::memcpy(words.data(), record.data(), 16);
    const NbAddress fromWords{std::span<const std::uint32_t, 4>(words)};
    EXPECT_TRUE(fromWords == nb);

    NbAddress reset(nb);
    // A reset clears the suffix byte too, which SetFromText leaves alone.
    reset.Reset(NameEntry::StatusInvalid);
    EXPECT_EQ(reset.GetNameBytes(), (std::array<std::uint8_t, 16>{}));
}

TEST(NbAddress, CompareHasTheUsualSign)
{
    const NbAddress alpha("ALPHA");
    const NbAddress beta("BETA");
    // The results are expected to be exactly -1 and 1, which is stricter than a sign.
    EXPECT_EQ(CompareNbAddresses(alpha, beta), -1);
    EXPECT_EQ(CompareNbAddresses(beta, alpha), 1);
    EXPECT_EQ(CompareNbAddresses(alpha, NbAddress("ALPHA")), 0);
    EXPECT_TRUE(alpha != beta);
}

} // namespace
