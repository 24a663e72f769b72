// The protected passwords: a hash for the configuration password, a sealed
// form for the messaging password under a key file only the user can read.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "ConfigTestSupport.h"
#include "config/CCfgWardline.h"
#include "platform/Secrets.h"

namespace {

using config_test::TempFolderTest;

// Passwords go in through CCfgWardline's setters, and the cases judge the stored text as well as
// what comes back. The configuration password can only be checked against its hash, while the
// messaging password is opened again with the key file. Cases that look at or change that file
// store a messaging password first, so that it exists by then.
class SecretsTest : public TempFolderTest {};

TEST_F(SecretsTest, ConfigPasswordIsAHashThatChecksTheTypedText)
{
    CCfgWardline s;
    ASSERT_TRUE(s.SetConfigPassword("Sesame-Config"));
    // "$y$" is the crypt prefix of yescrypt, so a change to another hash scheme fails here.
    EXPECT_EQ(s.GetConfigPassword().substr(0, 3), "$y$");
    EXPECT_EQ(s.GetConfigPassword().find("Sesame"), std::string::npos);
    EXPECT_TRUE(s.CheckConfigPassword("Sesame-Config"));
    // The match is exact: letter case and a trailing blank count, and an empty text does not match
    // a password that is set.
    EXPECT_FALSE(s.CheckConfigPassword("sesame-config"));
    EXPECT_FALSE(s.CheckConfigPassword("Sesame-Config "));
    EXPECT_FALSE(s.CheckConfigPassword(""));

    // Two hashes of one password differ (a new salt each time).
    CCfgWardline t;
    ASSERT_TRUE(t.SetConfigPassword("Sesame-Config"));
    EXPECT_NE(t.GetConfigPassword(), s.GetConfigPassword());

    CCfgWardline empty;
    EXPECT_TRUE(empty.CheckConfigPassword(""));
    EXPECT_FALSE(empty.CheckConfigPassword("x"));
}

TEST_F(SecretsTest, PlainStoredPasswordsAreProtectedAtOnce)
{
    CCfgWardline s;
    ASSERT_TRUE(s.SetConfigPasswordStored("OldPlain"));
    EXPECT_TRUE(platform::IsPasswordHash(s.GetConfigPassword()));
    EXPECT_TRUE(s.CheckConfigPassword("OldPlain"));
    ASSERT_TRUE(s.SetMessagingPasswordStored("OldMail"));
    EXPECT_TRUE(platform::IsSealedSecret(s.GetMessagingPasswordProtected()));
    EXPECT_EQ(s.GetMessagingPassword(), "OldMail");

    // A protected form is taken as it is.
    const std::string hash = s.GetConfigPassword();
    const std::string sealed = s.GetMessagingPasswordProtected();
    CCfgWardline t;
    ASSERT_TRUE(t.SetConfigPasswordStored(hash));
    ASSERT_TRUE(t.SetMessagingPasswordStored(sealed));
    // Hashing the hash again would bring a new salt and so another text, and the typed password
    // would no longer match.
    EXPECT_EQ(t.GetConfigPassword(), hash);
    EXPECT_EQ(t.GetMessagingPasswordProtected(), sealed);
    EXPECT_EQ(t.GetMessagingPassword(), "OldMail");
}

TEST_F(SecretsTest, MessagingPasswordIsSealedWithAPrivateKeyFile)
{
    CCfgWardline s;
    ASSERT_TRUE(s.SetMessagingPassword("HunterTwo-Mail"));
    EXPECT_EQ(s.GetMessagingPasswordProtected().find("HunterTwo"), std::string::npos);
    EXPECT_EQ(s.GetMessagingPassword(), "HunterTwo-Mail");

    struct stat info {};
    ASSERT_EQ(::stat(platform::SecretKeyPath().c_str(), &info), 0);
    // The mask drops the file type bits; 0600 leaves reading and writing to the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 32);
}

TEST_F(SecretsTest, SealedTextThatWasChangedOrAKeyOthersCanReadGivesNothing)
{
    CCfgWardline s;
    ASSERT_TRUE(s.SetMessagingPassword("HunterTwo-Mail"));
    std::string sealed = s.GetMessagingPasswordProtected();
    // One character becomes a surely different one, 'A' turning into 'B' and anything else into
    // 'A', so the length stays and only the content is wrong.
    sealed[sealed.size() - 5] = sealed[sealed.size() - 5] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(platform::OpenSecret(sealed).has_value());

    // By default permissions replaces the whole mode, so the file goes from 0600 to 0604.
    std::filesystem::permissions(platform::SecretKeyPath(), std::filesystem::perms::owner_read |
                                                                std::filesystem::perms::owner_write |
                                                                std::filesystem::perms::others_read);
    std::string error;
    // This is the unchanged sealed text, so the key file's mode is the only reason left to refuse
    // it.
    EXPECT_FALSE(platform::OpenSecret(s.GetMessagingPasswordProtected(), &error).has_value());
    EXPECT_NE(error.find("read by others"), std::string::npos) << error;
    EXPECT_EQ(s.GetMessagingPassword(), "");
    EXPECT_FALSE(s.SetMessagingPassword("Another")); // no key it trusts
    EXPECT_EQ(error.find("HunterTwo"), std::string::npos);
}

TEST(ConstantTimeEqualsTest, ComparesWholeTexts)
{
    EXPECT_TRUE(platform::ConstantTimeEquals("abc", "abc"));
    EXPECT_FALSE(platform::ConstantTimeEquals("abc", "abd"));
    EXPECT_FALSE(platform::ConstantTimeEquals("abc", "ab"));
    EXPECT_TRUE(platform::ConstantTimeEquals("", ""));
}

} // namespace
