// SMTP through libcurl on a worker thread.
#include "platform/mail/MailService.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>

#include "resources/StringTable.h"

namespace platform::mail {

namespace {

// Checks a mail, composes its text and hands it to libcurl over SMTP. SendNow does this on the
// calling thread and blocks; Send checks at once and queues a job that the worker in Run passes to
// SendNow. Settings, queue and stop flag are shared under one mutex, which is released during
// transfers and callbacks. A refused mail's callback runs on the thread that called Send, the
// others on the worker. The stop flag doubles as the abort flag of the running transfer, so
// closing does not have to wait for a slow server.
constexpr unsigned kLogonFailed = 277;
constexpr unsigned kRecipientNotValid = 278;
constexpr unsigned kNotSent = 279;

// The second field is the translated text with the detail appended, the third the detail alone.
MailOutcome Refusal(MailResult result, unsigned id, const std::string& detail)
{
    return MailOutcome{result, LoadResourceString(id) + " " + detail, detail};
}

bool HasControlCharacter(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and
        // would count as control characters.
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
}

// "user@host": one "@" with text either side, no blanks, no control
// characters and none of the characters that end an address in a header or
// an SMTP command.
bool IsAddress(const std::string& address)
{
    if (address.empty() || HasControlCharacter(address))
        return false;
    if (address.find_first_of(" <>,;\"\\") != std::string::npos)
        return false;
    const std::size_t at = address.find('@');
    // "a@b" passes; "@b" fails on the position, "a@" because nothing follows, and "a@b@c" on the
    // second "@".
    return at != std::string::npos && at > 0 && at + 1 < address.size() && address.find('@', at + 1) == std::string::npos;
}

// A host name or an address: letters, digits, '.', '-', '_' and, for an IPv6
// address, ':'. Anything else could bend the URL the server is named in.
bool IsServerName(const std::string& server)
{
    return !server.empty() && std::all_of(server.begin(), server.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
               c == '_' || c == ':';
    });
}

std::string Url(const MailSettings& settings)
{
    const char* scheme = settings.tlsMode == TlsMode::implicitTls ? "smtps://" : "smtp://";
    const std::string host =
        settings.server.find(':') != std::string::npos ? "[" + settings.server + "]" : settings.server;
    return scheme + host + ":" + std::to_string(settings.port);
}

// RFC 2047 encoded word for a subject that is not plain ASCII.
std::string EncodeHeaderText(const std::string& text)
{
    // Plain ASCII goes out unchanged and stays readable in the raw message.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return text;
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string encoded = "=?UTF-8?B?";
    std::size_t i = 0;
    for (; i + 2 < text.size(); i += 3) {
        // Three bytes form 24 bits, written as four digits of six bits each. The casts stop bytes
        // from 0x80 up from extending their sign over the other bits.
        const unsigned v = (static_cast<unsigned char>(text[i]) << 16) |
                           (static_cast<unsigned char>(text[i + 1]) << 8) | static_cast<unsigned char>(text[i + 2]);
        encoded += {kDigits[(v >> 18) & 63], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], kDigits[v & 63]};
    }
    // One or two bytes left over are padded with "=" to four characters. The two bytes C3 A9 of an
    // accented e give the indexes 48, 58 and 36, so "w6k=".
    if (i + 1 == text.size()) {
        const unsigned v = static_cast<unsigned char>(text[i]) << 16;
        encoded += {kDigits[(v >> 18) & 63], kDigits[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == text.size()) {
        const unsigned v = (static_cast<unsigned char>(text[i]) << 16) | (static_cast<unsigned char>(text[i + 1]) << 8);
        encoded += {kDigits[(v >> 18) & 63], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], '='};
    }
    return encoded + "?=";
}

std::string DateHeader()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // Fixed English names, because strftime would take day and month names from the locale while a
    // mail header requires these. Only the numeric zone comes from strftime.
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char zone[16];
    std::strftime(zone, sizeof zone, "%z", &local);
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %s", kDays[local.tm_wday % 7], local.tm_mday,
                  kMonths[local.tm_mon % 12], local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec, zone);
    return text;
}

// The whole message as it goes to the server: headers, a blank line, the
// body with every line ended by CR LF.
std::string Compose(const MailSettings& settings, const MailMessage& message)
{
    // Sender and recipient go into the headers as they are, so Check must have passed first: a
    // line break in one of them would start a new header.
    std::string text = "Date: " + DateHeader() + "\r\n";
    text += "From: <" + settings.sender + ">\r\n";
    text += "To: <" + message.recipient + ">\r\n";
    text += "Subject: " + EncodeHeaderText(message.subject) + "\r\n";
    text += "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n";
    // A lone LF or CR in the body becomes CR LF.
    for (std::size_t i = 0; i < message.body.size(); ++i) {
        const char c = message.body[i];
        // A CR takes a following LF with it, so an existing CR LF is not doubled: "a\r\nb\nc"
        // becomes "a\r\nb\r\nc".
        if (c == '\r') {
            text += "\r\n";
            if (i + 1 < message.body.size() && message.body[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            text += "\r\n";
        } else {
            text += c;
        }
    }
    return text;
}

// The read position of one transfer. The text is borrowed and must stay alive and unchanged until
// the transfer ends.
struct Upload {
    const std::string* text;
    std::size_t sent = 0;
};

std::size_t ReadUpload(char* buffer, std::size_t size, std::size_t count, void* user)
{
    auto* upload = static_cast<Upload*>(user);
    const std::size_t room = size * count;
    const std::size_t left = upload->text->size() - upload->sent;
    // sent never passes the text's size, so left cannot wrap around. With 40000 bytes of text and
    // room for 16384, the calls give 16384, 16384 and 7232; a further call gives 0, which libcurl
    // takes as the end.
    const std::size_t n = std::min(room, left);
    std::memcpy(buffer, upload->text->data() + upload->sent, n);
    upload->sent += n;
    return n;
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* abort = static_cast<const std::atomic<bool>*>(user);
    // A non-zero result makes libcurl give up the transfer; a null pointer means the transfer
    // cannot be aborted from here.
    return abort && abort->load() ? 1 : 0;
}

struct EasyDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

void GlobalInit()
{
    static std::once_flag once;
    // SendNow may run on several threads at once, so call_once makes the rest wait until the
    // library is initialised.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

MailOutcome MailService::Check(const MailSettings& settings, const MailMessage& message)
{
    // The order of the tests decides which refusal is reported when several apply. A missing
    // server comes first and has its own result, to tell "not set up" from "wrongly set up".
    if (settings.server.empty())
        return Refusal(MailResult::notAvailable, kNotSent, "no mail server is set");
    if (!IsServerName(settings.server))
        return Refusal(MailResult::notValid, kNotSent, "the mail server name is not valid");
    if (settings.port < 1 || settings.port > 65535)
        return Refusal(MailResult::notValid, kNotSent, "the mail server port is out of range");
    if (!IsAddress(message.recipient))
        return Refusal(MailResult::recipientNotValid, kRecipientNotValid, message.recipient);
    if (HasControlCharacter(message.subject))
        return Refusal(MailResult::notValid, kNotSent, "the subject holds a line break or control character");
    if (!IsAddress(settings.sender))
        return Refusal(MailResult::notValid, kNotSent, "the sender address is not valid");
    if (!settings.useDefaultLogon) {
        // Refused before any connection is made, so the password is not sent in clear text.
        if (settings.tlsMode == TlsMode::none)
            return Refusal(MailResult::notValid, kNotSent,
                           "a login is sent only over an encrypted connection (STARTTLS or TLS)");
        if (HasControlCharacter(settings.userName) || HasControlCharacter(settings.password))
            return Refusal(MailResult::notValid, kNotSent, "the login holds a control character");
    }
    // Here sent only means that no objection was found; SendNow and Send both compare against it
    // before going on.
    return MailOutcome{MailResult::sent, {}, {}};
}

MailOutcome MailService::SendNow(const MailSettings& settings, const MailMessage& message,
                                 const std::atomic<bool>* abort)
{
    MailOutcome checked = Check(settings, message);
    if (checked.result != MailResult::sent)
        return checked;

    GlobalInit();
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl)
        return Refusal(MailResult::notSent, kNotSent, "the mail library could not start");
    CURL* c = curl.get();
    const std::string url = Url(settings);
    const std::string from = "<" + settings.sender + ">";
    const std::string to = "<" + message.recipient + ">";
    std::unique_ptr<curl_slist, ListDeleter> recipients(curl_slist_append(nullptr, to.c_str()));
    const std::string text = Compose(settings, message);
    // libcurl copies string options but keeps only pointers to the upload, the error buffer and
    // the recipient list, so these locals must outlive curl_easy_perform.
    Upload upload{&text};
    char error[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // Limits the handle to the two schemes that Url can produce.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // Keeps libcurl from using signals for its time-outs, which would not suit a program with
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, settings.timeoutSeconds);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    // With STARTTLS the upgrade is required: a server that does not offer it makes the transfer
    // fail instead of going on unencrypted. Implicit TLS comes from the scheme and needs nothing
    // here.
    curl_easy_setopt(c, CURLOPT_USE_SSL,
                     settings.tlsMode == TlsMode::startTls ? static_cast<long>(CURLUSESSL_ALL)
                                                           : static_cast<long>(CURLUSESSL_NONE));
    if (!settings.caFile.empty())
        curl_easy_setopt(c, CURLOPT_CAINFO, settings.caFile.c_str());
    if (!settings.useDefaultLogon) {
        curl_easy_setopt(c, CURLOPT_USERNAME, settings.userName.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, settings.password.c_str());
    }
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadUpload);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(text.size()));
    // Progress is not called unless this is switched off, and without it a stop request would not
    // reach a running transfer.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, abort);

    const CURLcode code = curl_easy_perform(c);
    if (code == CURLE_OK)
        return MailOutcome{MailResult::sent, {}, {}};
    if (code == CURLE_LOGIN_DENIED)
        return MailOutcome{MailResult::logonFailed, LoadResourceString(kLogonFailed), {}};
    std::string reason = curl_easy_strerror(code);
    // The error buffer often tells more than the general text of the code; it is added only when
    // it is filled and says something different.
    if (error[0] != '\0' && reason != error)
        reason += std::string(" (") + error + ")";
    return Refusal(MailResult::notSent, kNotSent, reason);
}

// The thread can enter Run before this constructor returns, so the members Run uses must be
// initialised before m_Worker.
MailService::MailService() : m_Worker([this] { Run(); }) {}

MailService::~MailService()
{
    {
        std::lock_guard lock(m_Mutex);
        // Set under the mutex, so that the worker cannot test the flag, miss the change and then
        // sleep through the notification.
        m_Stopping = true;
    }
    m_Wake.notify_all();
    // Returns once the running transfer has ended and the callbacks of the queued mails have run.
    // A callback must not destroy the service, since the worker would then join itself.
    m_Worker.join();
}

void MailService::Configure(MailSettings settings)
{
    std::lock_guard lock(m_Mutex);
    // Affects later calls of Send only; a queued job carries the settings it was checked with.
    m_Settings = std::move(settings);
}

bool MailService::IsAvailable() const
{
    std::lock_guard lock(m_Mutex);
    return !m_Settings.server.empty();
}

void MailService::Send(MailMessage message, Callback callback)
{
    std::unique_lock lock(m_Mutex);
    MailSettings settings = m_Settings;
    MailOutcome checked = Check(settings, message);
    if (checked.result != MailResult::sent) {
        // The callback runs without the lock, so it may call back into the service without
        // blocking on a mutex its own thread holds.
        lock.unlock();
        if (callback)
            callback(checked);
        return;
    }
    m_Queue.push_back(Job{std::move(settings), std::move(message), std::move(callback)});
    lock.unlock();
    m_Wake.notify_one();
}

void MailService::Run()
{
    std::unique_lock lock(m_Mutex);
    for (;;) {
        m_Wake.wait(lock, [this] { return m_Stopping || !m_Queue.empty(); });
        // Stopping takes precedence over waiting mails, which are then refused after the loop.
        if (m_Stopping)
            break;
        // Moved out of the queue before the lock goes, as other threads may change the queue
        // during the transfer.
        Job job = std::move(m_Queue.front());
        m_Queue.pop_front();
        lock.unlock();
        const MailOutcome outcome = SendNow(job.settings, job.message, &m_Stopping);
        if (job.callback)
            job.callback(outcome);
        // The wait at the top of the loop needs the lock held again.
        lock.lock();
    }
    // Mails still queued when the service stops are not sent.
    std::deque<Job> left = std::move(m_Queue);
    // Released before the remaining callbacks, for the same reason as in Send.
    lock.unlock();
    for (Job& job : left)
        if (job.callback)
            job.callback(Refusal(MailResult::notSent, kNotSent, "the program is closing"));
}

} // namespace platform::mail
