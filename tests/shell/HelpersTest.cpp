// The database-error box, the fatal exit and the image sets.
#include <QImage>

#include "platform/ui/MessageBox.h"
#include "shell/DatabaseMessages.h"
#include "shell/ImageSets.h"
#include "tests/support/DialogScript.h"
#include "tests/shell/ShellTestSupport.h"

namespace {

using namespace shelltest;

TEST(DatabaseMessages, DatabaseErrorBoxTexts)
{
    struct Case {
        int id;
        const char* detail;
        const char* tag;
        const char* text;
    };
    const Case cases[] = {
        {579, "disk I/O error", "DeleteDevice", "Database access error. DeleteDevice  : disk I/O error"},
        {579, "", "AddDevice", "Database access error. AddDevice "},
        {0, "no such table", "AddDevice", "AddDevice no such table"},
        {0, "", "AddDevice", "Action not completed due to unspecified error. AddDevice "},
        {-3, "", "SaveReport", "Action not completed due to unspecified error. SaveReport "},
    };
    for (const Case& c : cases) {
        DialogScript script;
        script.ExpectBox(PressOk);
        ShowDatabaseError(c.id, c.detail, c.tag);
        ASSERT_EQ(script.GetSeen().size(), 1u) << c.tag;
        EXPECT_EQ(script.GetSeen()[0].text.toStdString(), c.text) << c.id << " " << c.tag;
    }
}

TEST(DatabaseMessages, FatalErrorText)
{
    EXPECT_EQ(FatalErrorText("Cannot save network Office", 800).toStdString(),
              "Fatal Error 800 - Cannot save network Office");
}

// One exit a case: a death test starts the suite's program once more.
class DatabaseMessagesDeathTest : public ::testing::TestWithParam<int> {};

TEST_P(DatabaseMessagesDeathTest, FatalErrorShowsItsBoxAndEndsWithTheCode)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const int code = GetParam();
    EXPECT_EXIT(
        {
            DialogScript script;
            script.EchoToStderr();
            script.ExpectBox(PressOk);
            ExitWithFatalError("the store failed", code);
        },
        ::testing::ExitedWithCode(ExitStatus(code)), "Fatal Error " + std::to_string(code) + " - the store failed");
}

INSTANTIATE_TEST_SUITE_P(Codes, DatabaseMessagesDeathTest, ::testing::Values(800, 801, 802),
                         [](const ::testing::TestParamInfo<int>& info) { return "Code" + std::to_string(info.param); });

TEST(ImageSets, CountsSizesAndDistinctPictures)
{
    struct Case {
        int set;
        int size;
        bool filled;
        std::size_t count;
        int edge;
    };
    const Case cases[] = {
        {1, 1, true, 21, 16}, {1, 2, true, 20, 32}, {1, 3, false, 0, 0}, {2, 1, true, 16, 16}, {2, 7, true, 16, 16},
        {3, 1, true, 5, 16},  {4, 2, true, 2, 16},  {0, 1, false, 0, 0}, {5, 1, false, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<QPixmap> list(1); // what was there stays
        EXPECT_EQ(FillImageList(list, c.set, c.size), c.filled) << c.set << "/" << c.size;
        ASSERT_EQ(list.size(), 1 + c.count) << c.set << "/" << c.size;
        for (std::size_t i = 1; i < list.size(); ++i) {
            EXPECT_EQ(list[i].width(), c.edge);
            EXPECT_EQ(list[i].height(), c.edge);
        }
        // Every picture of a set differs from the others.
        for (std::size_t i = 1; i < list.size(); ++i)
            for (std::size_t j = i + 1; j < list.size(); ++j)
                EXPECT_NE(list[i].toImage(), list[j].toImage()) << c.set << ": " << i << " and " << j;
    }
}

} // namespace

namespace {

TEST(DatabaseDialog, FilterAndExtension)
{
    EXPECT_EQ(CDlg_DBPathName::ConvertFilter(ui::LoadString(574)).toStdString(),
              "Korvane Quill Mark database (*.kvt);;All files (*)");
    const std::pair<const char*, const char*> cases[] = {
        {"/home/user/.config/korvane/Net", "/home/user/.config/korvane/Net.kvt"},
        {"/data/Net.db", "/data/Net.db"},
        {"Net", "Net.kvt"},
        {"/data/", "/data/"},
    };
    for (const auto& [typed, taken] : cases)
        EXPECT_EQ(CDlg_DBPathName::WithDatabaseExtension(QString::fromUtf8(typed)).toStdString(), taken) << typed;
}

} // namespace
