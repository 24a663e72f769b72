// Mail through SMTP: the notification text, the checks made before any
// connection, and whole exchanges with an SMTP server on loopback (plain,
// STARTTLS, TLS, with and without a login).
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>

#include "platform/mail/MailMessage.h"
#include "platform/mail/MailService.h"
#include "resources/StringTable.h"
#include "tests/support/SmtpSink.h"
#include "tests/support/TempHome.h"

namespace {

using platform::mail::BuildEventMail;
using platform::mail::EventMailFields;
using platform::mail::MailMessage;
using platform::mail::MailOutcome;
using platform::mail::MailResult;
using platform::mail::MailService;
using platform::mail::MailSettings;
using platform::mail::TlsMode;

// Every field has its own text, so a field put in the wrong place of the mail shows up in the
// comparison.
EventMailFields HighTraffic()
{
    EventMailFields f;
    f.kindName = "High Traffic Volume";
    f.objectTypeText = "Device";
    f.objectName = "srv";
    f.objectDescription = "file server";
    f.groupName = "Main";
    f.levelName = "Critical";
    f.levelDescription = "wake someone";
    f.databaseFolder = "/var/lib/korvane";
    f.databaseFile = "KorvaneConfig.kvt";
    f.eventTimeText = "Tue 16 Jun 10:30";
    return f;
}

TEST(MailMessageTest, NotificationHasTheSubjectAndCrLfLinesOfAnEventMail)
{
    const MailMessage m = BuildEventMail(HighTraffic(), "ops@example.net");
    EXPECT_EQ(m.recipient, "ops@example.net");
    EXPECT_EQ(m.subject, "Korvane High Traffic Volume srv");
    // The whole body is compared, so the order of the fields, the spaces between them and each CR
    // LF are fixed here. The closing text comes from the string table, so rewording that entry
    // doesn't break the test.
    EXPECT_EQ(m.body, "Korvane reports: High Traffic Volume @ Tue 16 Jun 10:30\r\n"
                      "Device srv file server\r\n"
                      "Log Group: Main Critical wake someone\r\n"
                      "Database: /var/lib/korvane/KorvaneConfig.kvt\r\n" +
                          LoadResourceString(275));
}

TEST(MailMessageTest, DatabasePathJoinsFolderAndFileWithOneSlash)
{
    EXPECT_EQ(platform::mail::JoinDatabasePath("/srv/cfg", "a.kvt"), "/srv/cfg/a.kvt");
    EXPECT_EQ(platform::mail::JoinDatabasePath("/srv/cfg/", "a.kvt"), "/srv/cfg/a.kvt");
    // An empty folder must add no slash, or the relative name would turn into a path at the root.
    EXPECT_EQ(platform::mail::JoinDatabasePath("", "a.kvt"), "a.kvt");
}

// The starting point for both the refusal cases and the loopback exchanges. It must pass every
// check as it stands, or a refusal could not be put down to the change a case makes.
MailSettings Valid()
{
    MailSettings s;
    s.server = "127.0.0.1";
    s.port = 2525;
    s.sender = "korvane@example.net";
    return s;
}

// One way to spoil a valid mail and the exact refusal expected. The change is a plain function
// pointer, so the lambdas given for it can't capture anything.
struct CheckCase {
    const char* name;
    void (*change)(MailSettings&, MailMessage&);
    MailResult result;
    const char* text;
};

class MailCheckTest : public testing::TestWithParam<CheckCase> {};

// Applies the case's change to a fresh valid pair, then asks both entry points, which must give
// the same text.
TEST_P(MailCheckTest, IsRefusedBeforeAnyConnection)
{
    MailSettings settings = Valid();
    MailMessage message{"ops@example.net", "Korvane High Traffic Volume srv", "body\r\n"};
    GetParam().change(settings, message);
    const MailOutcome outcome = MailService::Check(settings, message);
    EXPECT_EQ(outcome.result, GetParam().result);
    EXPECT_EQ(outcome.text, GetParam().text);
    // SendNow makes the same checks first: nothing listens on the port, so
    // a connection would have said so instead.
    const MailOutcome sent = MailService::SendNow(settings, message);
    EXPECT_EQ(sent.text, GetParam().text);
}

// A line break in the recipient could start a further SMTP command, and one in the subject a
// further header, so a lone LF is refused as well as CR LF. The recipient text is repeated
// unchanged in the refusal, line break included. A missing server is notAvailable, while a
// malformed one is notValid.
INSTANTIATE_TEST_SUITE_P(
    Refusals, MailCheckTest,
    testing::Values(
        CheckCase{"NoServer", [](MailSettings& s, MailMessage&) { s.server.clear(); }, MailResult::notAvailable,
                  "Mail not sent: no mail server is set"},
        CheckCase{"ServerWithUrlCharacters", [](MailSettings& s, MailMessage&) { s.server = "evil/host?x"; },
                  MailResult::notValid, "Mail not sent: the mail server name is not valid"},
        CheckCase{"RecipientWithCrLf",
                  [](MailSettings&, MailMessage& m) { m.recipient = "ops@example.net\r\nRCPT TO:<x@y.z>"; },
                  MailResult::recipientNotValid, "Mail recipient not valid: ops@example.net\r\nRCPT TO:<x@y.z>"},
        CheckCase{"RecipientWithoutAt", [](MailSettings&, MailMessage& m) { m.recipient = "ops"; },
                  MailResult::recipientNotValid, "Mail recipient not valid: ops"},
        CheckCase{"SubjectWithLineFeed",
                  [](MailSettings&, MailMessage& m) { m.subject = "Korvane x\nBcc: victim@example.net"; },
                  MailResult::notValid, "Mail not sent: the subject holds a line break or control character"},
        CheckCase{"NoSender", [](MailSettings& s, MailMessage&) { s.sender.clear(); }, MailResult::notValid,
                  "Mail not sent: the sender address is not valid"},
        CheckCase{"LoginWithoutEncryption",
                  [](MailSettings& s, MailMessage&) {
                      // The refusal needs the combination: a login chosen by turning
                      // useDefaultLogon off, and no encryption. Valid() without a login may go out
                      // in plain text, as the loopback test shows.
                      s.tlsMode = TlsMode::none;
                      s.useDefaultLogon = false;
                      s.userName = "ops";
                      s.password = "HunterTwo-Mail";
                  },
                  MailResult::notValid,
                  "Mail not sent: a login is sent only over an encrypted connection (STARTTLS or TLS)"}),
    [](const testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

// --- Exchanges with a server on loopback ----------------------------------

constexpr const char* kUser = "ops";
// Also searched for in the delivered mail, so it must not occur in any of the mail's own texts.
constexpr const char* kPassword = "HunterTwo-Mail";

// Runs real exchanges against a local server. A test starts the server first, builds its settings
// from the port and certificate that server reports, sends, and then reads what the server
// recorded.
class MailSinkTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp keeps the test body from running, so a machine without these tools
        // reports skipped tests and not failed ones.
        if (SmtpSink::Python().empty())
            GTEST_SKIP() << "Python's aiosmtpd is not installed (Debian package python3-aiosmtpd)";
        if (!SmtpSink::HaveOpenssl())
            GTEST_SKIP() << "the openssl tool is not installed";
    }

    std::unique_ptr<SmtpSink> Start(const std::string& mode, bool login)
    {
        auto sink = std::make_unique<SmtpSink>(m_Folder.Path(), mode, login ? kUser : "", login ? kPassword : "");
        // An ASSERT can't be used in a function that returns a value, so this only records the
        // failure; the callers assert Ready() again to stop the test.
        EXPECT_TRUE(sink->Ready()) << sink->Log();
        return sink;
    }

    // Needs a server that is already up, as the port is read from it. Naming the server's own
    // certificate as the CA file is what lets the TLS checks succeed.
    MailSettings SettingsFor(const SmtpSink& sink, TlsMode mode, bool login, const char* password = kPassword)
    {
        MailSettings s = Valid();
        s.port = sink.Port();
        s.tlsMode = mode;
        s.caFile = sink.CertificateFile();
        s.useDefaultLogon = !login;
        if (login) {
            s.userName = kUser;
            s.password = password;
        }
        return s;
    }

    // Sends through a service's worker and waits for its callback.
    MailOutcome SendThroughService(const MailSettings& settings, const MailMessage& message)
    {
        MailService service;
        // The settings must be in place before Send, which works from what the service was given.
        service.Configure(settings);
        std::mutex mutex;
        std::condition_variable done;
        std::optional<MailOutcome> outcome;
        service.Send(message, [&](const MailOutcome& o) {
            std::lock_guard lock(mutex);
            outcome = o;
            // Notifying while the lock is held keeps the waiting side from returning, and
            // destroying the condition variable, while this call still uses it.
            done.notify_all();
        });
        std::unique_lock lock(mutex);
        // The predicate covers a callback that ran before the wait began, and spurious wakeups.
        // There is no time limit, so this relies on a callback for refused mails too.
        done.wait(lock, [&] { return outcome.has_value(); });
        return *outcome;
    }

    // Fresh for each test and destroyed after the test body, so it outlasts the server that body
    // started in it.
    TempFolder m_Folder{"korvane-mail"};
};

TEST_F(MailSinkTest, NotificationArrivesOverStartTlsWithLogin)
{
    auto sink = Start("starttls", true);
    ASSERT_TRUE(sink->Ready());
    const MailOutcome outcome =
        SendThroughService(SettingsFor(*sink, TlsMode::startTls, true), BuildEventMail(HighTraffic(), "ops@example.net"));
    EXPECT_EQ(outcome.result, MailResult::sent) << outcome.text;
    const auto mails = sink->Mails();
    ASSERT_EQ(mails.size(), 1u) << sink->Log();
    // The only mail is number 1 here, though it has index 0 in the list.
    EXPECT_EQ(sink->Recipients(1), "ops@example.net\n");
    const std::string& mail = mails[0];
    EXPECT_NE(mail.find("Subject: Korvane High Traffic Volume srv\r\n"), std::string::npos) << mail;
    EXPECT_NE(mail.find("From: <korvane@example.net>\r\n"), std::string::npos) << mail;
    // The first empty line ends the headers; adding 4 steps over the two CR LF pairs to the first
    // byte of the body.
    const std::size_t body = mail.find("\r\n\r\n");
    ASSERT_NE(body, std::string::npos);
    const std::string firstLine = "Korvane reports: High Traffic Volume @ ";
    EXPECT_EQ(mail.compare(body + 4, firstLine.size(), firstLine), 0) << mail.substr(body + 4);
    // The leading line break proves that the text starts a line of its own.
    EXPECT_NE(mail.find("\r\nDatabase: /var/lib/korvane/KorvaneConfig.kvt\r\n"), std::string::npos) << mail;
    // No line of the data ends in a bare LF.
    for (std::size_t at = mail.find('\n'); at != std::string::npos; at = mail.find('\n', at + 1))
        EXPECT_TRUE(at > 0 && mail[at - 1] == '\r') << "bare LF at " << at;
    EXPECT_EQ(mail.find(kPassword), std::string::npos);
}

TEST_F(MailSinkTest, ArrivesOverImplicitTlsAndInPlainTextWithoutLogin)
{
    {
        // The inner block destroys this server before the second one is set up.
        auto sink = Start("tls", false);
        ASSERT_TRUE(sink->Ready());
        const MailOutcome outcome =
            MailService::SendNow(SettingsFor(*sink, TlsMode::implicitTls, false), {"a@example.net", "s", "b"});
        EXPECT_EQ(outcome.result, MailResult::sent) << outcome.text;
        EXPECT_EQ(sink->Mails().size(), 1u) << sink->Log();
    }
    // A second folder keeps the two servers' records apart, so each count of 1 stands for its own
    // exchange. Start() always uses the fixture's folder, hence the server is built directly here.
    TempFolder plain{"korvane-mail"};
    SmtpSink sink(plain.Path(), "none");
    ASSERT_TRUE(sink.Ready()) << sink.Log();
    const MailOutcome outcome =
        MailService::SendNow(SettingsFor(sink, TlsMode::none, false), {"a@example.net", "s", "b"});
    EXPECT_EQ(outcome.result, MailResult::sent) << outcome.text;
    EXPECT_EQ(sink.Mails().size(), 1u) << sink.Log();
}

TEST_F(MailSinkTest, WrongPasswordIsALogonFailureThatNamesNoPassword)
{
    auto sink = Start("starttls", true);
    ASSERT_TRUE(sink->Ready());
    const MailOutcome outcome = SendThroughService(SettingsFor(*sink, TlsMode::startTls, true, "Wrong-Secret"),
                                                   BuildEventMail(HighTraffic(), "ops@example.net"));
    EXPECT_EQ(outcome.result, MailResult::logonFailed);
    // Compared whole, so neither the password nor any other detail can slip into the text.
    EXPECT_EQ(outcome.text, "Mail logon failed");
    EXPECT_TRUE(sink->Mails().empty());
}

TEST_F(MailSinkTest, RefusedMailsMakeNoConnection)
{
    auto sink = Start("starttls", true);
    ASSERT_TRUE(sink->Ready());
    MailSettings login = SettingsFor(*sink, TlsMode::startTls, true);
    // Differs from the accepted settings in the TLS mode alone, so the refusal must come from
    // sending a login unencrypted.
    MailSettings plainLogin = login;
    plainLogin.tlsMode = TlsMode::none;

    EXPECT_EQ(SendThroughService(login, {"ops@example.net\r\nRCPT TO:<x@y.z>", "s", "b"}).result,
              MailResult::recipientNotValid);
    EXPECT_EQ(SendThroughService(login, {"ops@example.net", "Korvane\r\nBcc: x@y.z", "b"}).result,
              MailResult::notValid);
    EXPECT_EQ(SendThroughService(plainLogin, {"ops@example.net", "s", "b"}).result, MailResult::notValid);
    // The server was up and reachable throughout, so zero connections means the three mails were
    // stopped beforehand.
    EXPECT_EQ(sink->Connections(), 0);
    EXPECT_TRUE(sink->Mails().empty());
    // The same server takes a valid mail: the count above is no accident.
    EXPECT_EQ(SendThroughService(login, {"ops@example.net", "s", "b"}).result, MailResult::sent);
    // Exactly one connection for the one valid mail also shows that the refused ones left nothing
    // queued to send later.
    EXPECT_EQ(sink->Connections(), 1);
}

TEST_F(MailSinkTest, UntrustedCertificateIsNotSentTo)
{
    auto sink = Start("starttls", false);
    ASSERT_TRUE(sink->Ready());
    MailSettings settings = SettingsFor(*sink, TlsMode::startTls, false);
    // Everything else stays as in a working exchange, so trust in the certificate is the one thing
    // missing.
    settings.caFile.clear(); // the system's store does not hold the test's certificate
    const MailOutcome outcome = MailService::SendNow(settings, {"ops@example.net", "s", "b"});
    // The settings themselves pass the checks, so this is a failed delivery and not the notValid
    // of a refusal.
    EXPECT_EQ(outcome.result, MailResult::notSent);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test; the reason that follows is left open.
    EXPECT_EQ(outcome.text.rfind("Mail not sent: ", 0), 0u) << outcome.text;
    EXPECT_TRUE(sink->Mails().empty());
}

} // namespace
