// The system settings as the mail service uses them: the login only when the
// default messaging logon is off, and the messaging password, stored sealed,
// reaching the server as the login's password and no file the program wrote.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ConfigTestSupport.h"
#include "config/CConfig.h"
#include "platform/mail/MailService.h"
#include "tests/support/SmtpSink.h"

namespace {

using config_test::StoreFileTest;
using platform::mail::MailResult;
using platform::mail::MailService;
using platform::mail::TlsMode;

constexpr const char* kPassword = "HunterTwo-Mail";

CCfgWardline MailSettingsRecord(bool defaultLogon)
{
    CCfgWardline s;
    s.SetSmtpServer("127.0.0.1");
    s.SetSmtpPort(2525);
    s.SetSmtpSender("korvane@example.net");
    s.SetSmtpTlsMode(CCfgWardline::kSmtpTlsStartTls);
    s.SetUseDefaultMessagingLogon(defaultLogon);
    s.SetMessagingUserName("ops");
    EXPECT_TRUE(s.SetMessagingPassword(kPassword));
    return s;
}

class MailSettingsTest : public StoreFileTest {};

TEST_F(MailSettingsTest, DefaultMessagingLogonSendsNoLogin)
{
    const auto mail = MailSettingsRecord(true).GetMailSettings();
    EXPECT_EQ(mail.server, "127.0.0.1");
    EXPECT_EQ(mail.port, 2525);
    EXPECT_EQ(mail.sender, "korvane@example.net");
    EXPECT_EQ(mail.tlsMode, TlsMode::startTls);
    EXPECT_TRUE(mail.useDefaultLogon);
    EXPECT_EQ(mail.userName, "");
    EXPECT_EQ(mail.password, "");
}

TEST_F(MailSettingsTest, OwnLogonSendsTheMessagingUserAndPassword)
{
    const auto mail = MailSettingsRecord(false).GetMailSettings();
    EXPECT_FALSE(mail.useDefaultLogon);
    EXPECT_EQ(mail.userName, "ops");
    EXPECT_EQ(mail.password, kPassword);
}

class MailSinkTest : public StoreFileTest {};

TEST_F(MailSinkTest, StoredPasswordLogsOnAndIsInNoFileTheProgramWrote)
{
    if (SmtpSink::Python().empty() || !SmtpSink::HaveOpenssl())
        GTEST_SKIP() << "Python's aiosmtpd (python3-aiosmtpd) or the openssl tool is not installed";
    TempFolder sinkFolder{"korvane-mail"};
    SmtpSink sink(sinkFolder.Path(), "starttls", "ops", kPassword);
    ASSERT_TRUE(sink.Ready()) << sink.Log();
    {
        CCfgWardline s = MailSettingsRecord(false);
        s.SetSmtpPort(sink.Port());
        auto config = OpenStore();
        ASSERT_TRUE(config->SaveSystemSettings(s)) << config->GetErrorText();
    }
    auto config = OpenStore();
    auto settings = config->LoadSystemSettings();
    ASSERT_NE(settings, nullptr) << config->GetErrorText();
    auto mail = settings->GetMailSettings();
    mail.caFile = sink.CertificateFile();
    const auto outcome = MailService::SendNow(mail, {"ops@example.net", "Korvane test", "body\r\n"});
    EXPECT_EQ(outcome.result, MailResult::sent) << outcome.text;
    EXPECT_EQ(sink.Mails().size(), 1u) << sink.Log();

    // Plain-text mode with the same login sends nothing and says why.
    mail.tlsMode = TlsMode::none;
    const auto refused = MailService::SendNow(mail, {"ops@example.net", "Korvane test", "body\r\n"});
    EXPECT_EQ(refused.result, MailResult::notValid);
    EXPECT_EQ(refused.text.find(kPassword), std::string::npos);
    EXPECT_EQ(sink.Mails().size(), 1u);

    // Every file under the program's home (the database, the key, logs).
    config.reset();
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_Folder)) {
        if (!entry.is_regular_file())
            continue;
        ++files;
        const std::string strings = RunCommand("strings -n 4 " + Quote(entry.path().string())).output;
        EXPECT_EQ(strings.find(kPassword), std::string::npos) << entry.path();
        EXPECT_EQ(strings.find("HunterTwo"), std::string::npos) << entry.path();
    }
    EXPECT_GE(files, 2); // the database and the secret key at least
}

} // namespace
