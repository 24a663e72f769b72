// MailService: sends plain-text mails through an SMTP server with libcurl,
// one at a time on a worker thread of its own. The settings name the server,
// its port, the sender, how the connection is secured and an optional login;
// a login is sent only over an encrypted connection. The password is handed
// to libcurl as the login's password alone: never logged, never shown, never
// part of a URL or of a result text.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/mail/MailMessage.h"

namespace platform::mail {

// How the connection to the server is secured (the stored setting's values).
enum class TlsMode { none = 0, startTls = 1, implicitTls = 2 };

struct MailSettings {
    std::string server;           // host name or address; empty: no mail
    int port = 587;
    std::string sender;           // the envelope and "From" address
    TlsMode tlsMode = TlsMode::startTls;
    bool useDefaultLogon = true;  // true: no login is sent
    std::string userName;         // the login, when useDefaultLogon is false
    std::string password;
    long timeoutSeconds = 30;     // the whole exchange with the server
    std::string caFile;           // certificates to trust; empty: the system's
};

enum class MailResult {
    sent,
    notAvailable,      // no server is set
    recipientNotValid, // empty, control characters, no "user@host"
    notValid,          // subject or sender unusable, login without encryption
    logonFailed,       // the server refused the login
    notSent,           // anything else libcurl reports
};

struct MailOutcome {
    MailResult result = MailResult::notSent;
    // The text for the user when the mail was not sent: "Mail logon failed",
    // "Mail recipient not valid: " + address, "Mail not sent: " + reason.
    std::string text;
    // What follows the message in `text`: the address or the reason; empty
    // for a refused login.
    std::string detail;
};

class MailService {
public:
    using Callback = std::function<void(const MailOutcome&)>;

    MailService();
    // Stops the worker: a mail still queued is not sent (its callback runs
    // with "not sent"), one in progress is broken off.
    ~MailService();
    MailService(const MailService&) = delete;
    MailService& operator=(const MailService&) = delete;

    // The settings the next mails are sent with.
    void Configure(MailSettings settings);
    // True while a server is set.
    bool IsAvailable() const;

    // Queues the message; the worker sends it and calls back, on the worker
    // thread, with the outcome (callers post it on to their own thread). A
    // message that cannot be valid is refused at once, before any connection,
    // and the callback runs here with the refusal.
    void Send(MailMessage message, Callback callback);

    // Sends one message on the calling thread and returns the outcome; the
    // worker uses it, and callers that already run on a thread of their own
    // may too. The abort flag, when given and set, breaks the exchange off.
    static MailOutcome SendNow(const MailSettings& settings, const MailMessage& message,
                               const std::atomic<bool>* abort = nullptr);

    // The checks SendNow makes before it connects: the outcome with result
    // "sent" when the message and settings may go out.
    static MailOutcome Check(const MailSettings& settings, const MailMessage& message);

private:
    struct Job {
        MailSettings settings;
        MailMessage message;
        Callback callback;
    };

    void Run();

    mutable std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::deque<Job> m_Queue;
    MailSettings m_Settings;
    std::atomic<bool> m_Stopping{false};
    std::thread m_Worker;
};

} // namespace platform::mail
