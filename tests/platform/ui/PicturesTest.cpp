// The picture table: one entry for every picture the windows show, each
// found in the installed icon theme, and each drawn by the program when no
// theme is there; the look-ups from item image numbers, tree state images and
// toolbar commands.
#include "platform/ui/Pictures.h"

#include <QIcon>
#include <QImage>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using ui::Picture;
using ui::PictureGroup;

// Every picture the windows show, by what it stands for, in the order the
// program numbers them (the item pictures in image-number order).
struct NamedPictures {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // or underscores.
    std::string name;
    PictureGroup group;
    // In the order of the table, because the test compares the whole sequence.
    std::vector<unsigned> numbers;
};

const NamedPictures kNamedPictures[] = {
    {"ItemPictures", PictureGroup::Item, {146, 493, 137, 148, 150, 151, 158, 211, 212, 213, 623,
                                          153, 404, 406, 409, 411, 413, 415, 417, 419, 509}},
    {"ItemStates", PictureGroup::State, {1, 2, 3, 4}},
    {"MonitorStates", PictureGroup::Monitor, {250, 316}},
    {"ToolbarButtons", PictureGroup::Command, {59393, 32858, 32775, 57607, 57609, 32800, 57649, 57652, 57651, 57650,
                                               32972}},
    {"DisplayTabs", PictureGroup::Tab, {272, 273, 275, 254, 610, 277}},
    {"DisplayWindows", PictureGroup::Frame, {331, 485}},
};

class PictureGroupTest : public ::testing::TestWithParam<NamedPictures> {};

// Filters the table down to one group and compares the full list, so a missing, extra or swapped
// picture fails. A picture added to one of these groups needs its number at the same place in
// kNamedPictures.
TEST_P(PictureGroupTest, TheTableHoldsExactlyThePicturesOfTheGroupInOrder)
{
    const NamedPictures& c = GetParam();
    std::vector<unsigned> numbers;
    for (const ui::PictureEntry& entry : ui::PictureTable())
        if (entry.group == c.group)
            numbers.push_back(entry.number);
    EXPECT_EQ(numbers, c.numbers);
}

INSTANTIATE_TEST_SUITE_P(Groups, PictureGroupTest, ::testing::ValuesIn(kNamedPictures),
                         [](const ::testing::TestParamInfo<NamedPictures>& info) { return info.param.name; });

TEST(PictureTableTest, EveryPictureHasItsOwnEntryWithAThemeNameAndADrawnMark)
{
    // Asserted rather than expected, since the loop below relies on there being one entry for each
    // index.
    ASSERT_EQ(ui::PictureTable().size(), ui::kPictureCount);
    for (std::size_t i = 0; i < ui::kPictureCount; ++i) {
        // This works because the enumerators run from 0 without gaps; the check that follows shows
        // that each one finds the entry carrying its own value.
        const auto picture = static_cast<Picture>(i);
        const ui::PictureEntry& entry = ui::PictureEntryOf(picture);
        EXPECT_EQ(entry.picture, picture) << i;
        // Wrapped in std::string so that the characters are compared and not the pointers.
        EXPECT_NE(std::string(entry.themeName), "") << i;
        EXPECT_NE(std::string(entry.mark), "") << i;
    }
}

TEST(PictureTableTest, TheTwelveDeviceTypesAndTheThreeStatesEachLookDifferent)
{
    const Picture deviceTypes[] = {Picture::ItemDevice,  Picture::ItemServer,  Picture::ItemWorkstation,
                                   Picture::ItemRouter,  Picture::ItemPortable, Picture::ItemGateway,
                                   Picture::ItemSwitch,  Picture::ItemPrinter, Picture::ItemLanDisk,
                                   Picture::ItemPda,     Picture::ItemWireless, Picture::ItemWan};
    // A set drops duplicates, so its size reaches 12 only if no two device types share a theme
    // name; the marks are checked the same way.
    std::set<std::string> names;
    std::set<std::string> marks;
    for (Picture picture : deviceTypes) {
        names.insert(ui::PictureEntryOf(picture).themeName);
        marks.insert(ui::PictureEntryOf(picture).mark);
    }
    EXPECT_EQ(names.size(), std::size(deviceTypes));
    EXPECT_EQ(marks.size(), std::size(deviceTypes));

    std::set<std::string> states;
    // The states are told apart by theme name and colour; their marks are not compared here.
    std::set<unsigned> colours;
    for (Picture picture : {Picture::StateOk, Picture::StateWarning, Picture::StateFault, Picture::StateHasEvents}) {
        states.insert(ui::PictureEntryOf(picture).themeName);
        colours.insert(ui::PictureEntryOf(picture).colour);
    }
    EXPECT_EQ(states.size(), 4u);
    EXPECT_EQ(colours.size(), 4u);
}

// ---- Look-ups ------------------------------------------------------------------------------

TEST(PictureLookupTest, ItemImageNumbersOutsideTheSetShowThePlainDevice)
{
    // The set has 21 pictures, numbers 0 to 20. Both 21 and -1 fall outside it and give
    // ItemDevice, which is also the picture of number 0.
    EXPECT_EQ(ui::ItemPicture(0), Picture::ItemDevice);
    EXPECT_EQ(ui::ItemPicture(10), Picture::ItemNetworkUnused);
    EXPECT_EQ(ui::ItemPicture(11), Picture::ItemSystemEvent);
    EXPECT_EQ(ui::ItemPicture(19), Picture::ItemWan);
    EXPECT_EQ(ui::ItemPicture(20), Picture::ItemSpare20);
    EXPECT_EQ(ui::ItemPicture(21), Picture::ItemDevice);
    EXPECT_EQ(ui::ItemPicture(-1), Picture::ItemDevice);
}

TEST(PictureLookupTest, OnlyTheFourStateImagesHaveAPicture)
{
    EXPECT_FALSE(ui::StatePicture(0).has_value());
    EXPECT_EQ(ui::StatePicture(1), Picture::StateOk);
    EXPECT_EQ(ui::StatePicture(2), Picture::StateWarning);
    EXPECT_EQ(ui::StatePicture(3), Picture::StateFault);
    EXPECT_EQ(ui::StatePicture(4), Picture::StateHasEvents);
    EXPECT_FALSE(ui::StatePicture(5).has_value());
}

TEST(PictureLookupTest, ACommandWithoutNameOrHandlerHasNoPicture)
{
    // Both this number and the next are in the ToolbarButtons list above, while 272 further down
    // belongs to DisplayTabs.
    EXPECT_EQ(ui::CommandPicture(57607), Picture::CommandPrint);
    EXPECT_EQ(ui::CommandPicture(32972), Picture::CommandLogActivity);
    EXPECT_FALSE(ui::CommandPicture(32941).has_value());
    // A tab's number is not a command.
    EXPECT_FALSE(ui::CommandPicture(272).has_value());
}

// ---- The icon theme ------------------------------------------------------------------------

class PictureThemeTest : public ::testing::Test {
protected:
    // The icon theme is shared by the whole process, so it is put back after each test, also when
    // one was skipped or failed, to keep a made-up theme from reaching the tests that follow.
    void TearDown() override { ui::InstallPictureTheme(); }
};

TEST_F(PictureThemeTest, WithTheThemeInstalledEveryPictureComesFromIt)
{
    // Returns the name of the theme now in use. The names in the table are checked against breeze
    // only, so any other result skips the test.
    const QString theme = ui::InstallPictureTheme();
    if (theme != QStringLiteral("breeze"))
        GTEST_SKIP() << "the breeze icon theme is not installed (scripts/setup installs it)";
    EXPECT_EQ(QIcon::themeName(), theme);
    for (const ui::PictureEntry& entry : ui::PictureTable()) {
        const QString name = QString::fromLatin1(entry.themeName);
        EXPECT_TRUE(QIcon::hasThemeIcon(name)) << entry.themeName;
        // The icon being in the theme is not enough; the look-up must also report that it takes
        // the picture from there.
        EXPECT_EQ(ui::PictureThemeName(entry.picture), name) << entry.themeName;
        for (int edge : {16, 32}) {
            const QPixmap pixmap = ui::PicturePixmap(entry.picture, edge);
            EXPECT_FALSE(pixmap.isNull()) << entry.themeName << " at " << edge;
            // A theme may hold an icon in other sizes only, so the exact edge is checked as well
            // as the pixmap not being null.
            EXPECT_EQ(pixmap.size(), QSize(edge, edge)) << entry.themeName;
        }
    }
}

TEST_F(PictureThemeTest, WithoutAnyThemeEveryPictureIsDrawnAndTheIconsHandedOutBeforeAreForgotten)
{
    ui::InstallPictureTheme();
    // Equal cache keys mean the same icon contents, so the key shows whether an icon was kept or
    // made anew.
    const qint64 themed = ui::PictureIcon(Picture::ItemServer).cacheKey();
    // The same icon while the theme stays.
    EXPECT_EQ(ui::PictureIcon(Picture::ItemServer).cacheKey(), themed);

    // The theme name does not exist and the list of search paths is empty, so no theme can supply
    // a picture.
    ui::UsePictureTheme(QStringLiteral("korvane-no-such-theme"), {});
    // A changed key shows that the icon handed out under the old theme was not given out again.
    EXPECT_NE(ui::PictureIcon(Picture::ItemServer).cacheKey(), themed);
    for (const ui::PictureEntry& entry : ui::PictureTable()) {
        // An empty name is how the look-up reports that no theme has the picture and it is drawn
        // instead.
        EXPECT_EQ(ui::PictureThemeName(entry.picture), QString()) << entry.themeName;
        EXPECT_FALSE(ui::PictureIcon(entry.picture).isNull()) << entry.themeName;
        for (int edge : {16, 32}) {
            const QPixmap pixmap = ui::PicturePixmap(entry.picture, edge);
            EXPECT_FALSE(pixmap.isNull()) << entry.themeName << " at " << edge;
            EXPECT_EQ(pixmap.size(), QSize(edge, edge)) << entry.themeName;
        }
    }
}

// Calls DrawnPicture directly, so the installed theme does not have to be changed or restored, and
// a plain TEST is enough.
TEST(DrawnPictureTest, WithoutAThemeEveryItemPictureAndEveryStateStillLooksDifferent)
{
    std::vector<Picture> pictures;
    for (const ui::PictureEntry& entry : ui::PictureTable())
        if (entry.group == PictureGroup::Item || entry.group == PictureGroup::State)
            pictures.push_back(entry.picture);
    // Each size is checked by itself, since marks that differ at 32 could still come out alike at
    // 16.
    for (int edge : {16, 32}) {
        std::vector<QImage> images;
        // Converted to QImage because its comparison looks at the pixels.
        for (Picture picture : pictures)
            images.push_back(ui::DrawnPicture(picture, edge).toImage());
        // Compares each pair once: 21 item pictures and 4 states make 25 images, so 300 pairs at
        // each size.
        for (std::size_t i = 0; i < images.size(); ++i)
            for (std::size_t j = i + 1; j < images.size(); ++j)
                EXPECT_NE(images[i], images[j]) << ui::PictureEntryOf(pictures[i]).themeName << " and "
                                                << ui::PictureEntryOf(pictures[j]).themeName << " at " << edge;
    }
}

TEST_F(PictureThemeTest, AnotherThemeLendsThePicturesTheFirstLacks)
{
    // With a theme that has none of the names, the theme behind it is used.
    const QString theme = ui::InstallPictureTheme();
    if (theme.isEmpty())
        GTEST_SKIP() << "no icon theme is installed (scripts/setup installs one)";
    // The real search paths are passed on this time, unlike the empty list in the test without any
    // theme, because the fallback theme has to be found through them.
    const QStringList paths = QIcon::themeSearchPaths();
    ui::UsePictureTheme(QStringLiteral("korvane-no-such-theme"), paths, theme);
    // The first theme has no icons at all, so this name can come only from the theme given as
    // third argument.
    EXPECT_EQ(ui::PictureThemeName(Picture::TabSummary), QStringLiteral("view-statistics"));
}

} // namespace
