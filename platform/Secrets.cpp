// Password hashes through libcrypt, sealed secrets through OpenSSL's
// AES-256-GCM, the sealing key in a private file of the settings folder.
#include "platform/Secrets.h"

#include <crypt.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/KorvaneHome.h"

namespace platform {

namespace {

// Keeps secrets in two forms: one-way password hashes that can only be checked against a typed
// password, and sealed texts that can be opened again with a key file. A sealed text is a prefix
// followed by base64 of nonce, ciphertext and tag, in that order, and sealing and opening must
// agree on this layout. Sealing creates the key file on first use, while opening only reads it.
// Failures come back as an empty optional with a text through the optional error pointer; the key
// reader also reports through errno whether the key is merely absent.
constexpr std::string_view kSealPrefix = "$kvs1$";
constexpr std::size_t kKeyLength = 32;
constexpr std::size_t kNonceLength = 12;
constexpr std::size_t kTagLength = 16;

using Key = std::array<unsigned char, kKeyLength>;

void SetError(std::string* error, std::string text)
{
    if (error != nullptr)
        *error = std::move(text);
}

// Reads errno, so it has to be called before any other library call can change it.
std::string SystemError(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Takes three bytes at a time as one 24-bit number and cuts it into four 6-bit indexes. Missing
// bytes count as zero and their characters become '='. The single byte 0x4D gives the indexes 19
// and 16, hence "TQ==".
std::string EncodeBase64(const unsigned char* data, std::size_t length)
{
    std::string out;
    out.reserve((length + 2) / 3 * 4);
    for (std::size_t i = 0; i < length; i += 3) {
        const std::uint32_t b0 = data[i];
        const std::uint32_t b1 = i + 1 < length ? data[i + 1] : 0;
        const std::uint32_t b2 = i + 2 < length ? data[i + 2] : 0;
        const std::uint32_t triple = (b0 << 16) | (b1 << 8) | b2;
        out += kBase64[(triple >> 18) & 63];
        out += kBase64[(triple >> 12) & 63];
        out += i + 1 < length ? kBase64[(triple >> 6) & 63] : '=';
        out += i + 2 < length ? kBase64[triple & 63] : '=';
    }
    return out;
}

// Reverses EncodeBase64 strictly: line breaks, blanks and missing padding are refused. Empty text
// decodes to zero bytes, not to a failure.
std::optional<std::vector<unsigned char>> DecodeBase64(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::vector<unsigned char> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        std::uint32_t triple = 0;
        int padding = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const char c = text[i + j];
            std::uint32_t value = 0;
            if (c == '=') {
                // Padding only at the very end, at most two.
                if (i + 4 != text.size() || j < 2)
                    return std::nullopt;
                ++padding;
            } else {
                // A character after '=' within the last group, as in "TQ=A", is refused.
                if (padding > 0)
                    return std::nullopt;
                const char* at = std::strchr(kBase64, c);
                // strchr also finds the terminating zero of the table, so a zero byte in the text
                // would otherwise pass as index 64.
                if (c == '\0' || at == nullptr)
                    return std::nullopt;
                value = static_cast<std::uint32_t>(at - kBase64);
            }
            triple = (triple << 6) | value;
        }
        // Padding tells how many bytes the group really holds: "TQ==" makes the number 0x4D0000
        // with two paddings, and only 0x4D is kept.
        out.push_back(static_cast<unsigned char>(triple >> 16));
        if (padding < 2)
            out.push_back(static_cast<unsigned char>(triple >> 8));
        if (padding < 1)
            out.push_back(static_cast<unsigned char>(triple));
    }
    return out;
}

// Reads the key; nullopt with errno ENOENT when there is none yet. A key
// file that others could read, that belongs to someone else or has the
// wrong size is refused.
std::optional<Key> ReadKey(const std::filesystem::path& path, std::string* error)
{
    // O_NOFOLLOW makes a symbolic link at the key's place fail to open. The later checks use the
    // descriptor, so they describe the very file that is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Building the error text may change errno, and callers decide by its value, so it is put
        // back. ENOENT sets no text, because for LoadOrCreateKey it is no error.
        const int saved = errno;
        if (saved != ENOENT)
            SetError(error, SystemError("Cannot open the secret key"));
        errno = saved;
        return std::nullopt;
    }
    struct stat info {};
    Key key{};
    bool good = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (!good) {
        SetError(error, "The secret key is not a regular file");
    } else if (info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
        SetError(error, "The secret key file may be read by others; it is not used");
        good = false;
    } else if (info.st_size != static_cast<off_t>(kKeyLength) ||
               ::read(fd, key.data(), key.size()) != static_cast<ssize_t>(key.size())) {
        SetError(error, "The secret key file is damaged");
        good = false;
    }
    ::close(fd);
    // Sets errno explicitly so that a refused file can't be mistaken for an absent one through a
    // leftover ENOENT.
    errno = good ? 0 : EINVAL;
    if (!good)
        return std::nullopt;
    return key;
}

// The key, made on first use: written to a private temporary file and
// linked into place, so that a reader never sees half a key and two first
// uses at once end with one key.
std::optional<Key> LoadOrCreateKey(std::string* error)
{
    const std::filesystem::path path = SecretKeyPath();
    if (path.empty()) {
        SetError(error, "No settings folder for the secret key");
        return std::nullopt;
    }
    if (auto key = ReadKey(path, error))
        return key;
    // Only an absent key may be replaced by a new one. A key that exists but is refused ends here,
    // since secrets sealed with it would not open with another. Nothing that changes errno may
    // come between ReadKey and this test.
    if (errno != ENOENT)
        return std::nullopt;
    std::string why;
    if (!EnsurePrivateFolder(path.parent_path(), &why)) {
        SetError(error, why);
        return std::nullopt;
    }
    Key key{};
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) {
        SetError(error, "No random bytes for the secret key");
        return std::nullopt;
    }
    // The temporary file lies in the key's own folder because a hard link can't cross file
    // systems. mkostemp replaces the X's in the string itself, so temp holds the real name
    // afterwards.
    std::string temp = (path.parent_path() / ".secret.key.XXXXXX").string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC); // mode 0600
    if (fd < 0) {
        SetError(error, SystemError("Cannot write the secret key"));
        return std::nullopt;
    }
    // The bytes are flushed to disk before the file gets its final name.
    const bool written = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written) {
        SetError(error, SystemError("Cannot write the secret key"));
        ::unlink(temp.c_str());
        return std::nullopt;
    }
    // Unlike rename, link fails with EEXIST when the name is taken, so a key already in place is
    // never replaced. The error number is saved because unlink may change it.
    const int linked = ::link(temp.c_str(), path.c_str());
    const int linkError = errno;
    ::unlink(temp.c_str());
    if (linked != 0 && linkError != EEXIST) {
        errno = linkError;
        SetError(error, SystemError("Cannot write the secret key"));
        return std::nullopt;
    }
    // Another process may have won the race: use whatever is in place.
    return ReadKey(path, error);
}

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

} // namespace

bool ConstantTimeEquals(std::string_view a, std::string_view b)
{
    // The lengths of hashes are not secret; the bytes are compared in full.
    if (a.size() != b.size())
        return false;
    // volatile keeps the compiler from ending the loop early. Differing bits are gathered with OR,
    // so one mismatch anywhere leaves the result non-zero.
    volatile unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        difference = difference | static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

std::optional<std::string> HashPassword(const std::string& plain, std::string* error)
{
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    // With no random bytes given, libcrypt draws them from the system itself; cost 0 selects the
    // method's default.
    if (::crypt_gensalt_rn("$y$", 0, nullptr, 0, salt, sizeof salt) == nullptr) {
        SetError(error, SystemError("Cannot make a password salt"));
        return std::nullopt;
    }
    // crypt_data is large, so it lives on the heap rather than the stack.
    auto data = std::make_unique<crypt_data>();
    std::memset(data.get(), 0, sizeof(crypt_data));
    const char* hash = ::crypt_r(plain.c_str(), salt, data.get());
    // On failure crypt_r may return a text starting with '*' instead of null, hence the test for
    // '$'. The hash lies inside data and must be copied before data is cleared.
    std::string result = hash != nullptr && hash[0] == '$' ? std::string(hash) : std::string();
    std::memset(data.get(), 0, sizeof(crypt_data));
    if (result.empty()) {
        SetError(error, "Cannot hash the password");
        return std::nullopt;
    }
    return result;
}

bool IsPasswordHash(std::string_view text)
{
    // Checks the shape only: the "$y$" prefix, a further '$' after it and at least five
    // characters.
    return text.size() > 4 && text.substr(0, 3) == "$y$" && text.find('$', 3) != std::string_view::npos;
}

bool VerifyPassword(const std::string& typed, const std::string& hash)
{
    if (!IsPasswordHash(hash))
        return false;
    auto data = std::make_unique<crypt_data>();
    std::memset(data.get(), 0, sizeof(crypt_data));
    // The stored hash serves as the setting: crypt_r takes method, cost and salt from its
    // beginning, so the right password reproduces the whole string.
    const char* computed = ::crypt_r(typed.c_str(), hash.c_str(), data.get());
    const bool same = computed != nullptr && computed[0] == '$' && ConstantTimeEquals(computed, hash);
    std::memset(data.get(), 0, sizeof(crypt_data));
    return same;
}

std::filesystem::path SecretKeyPath()
{
    const std::filesystem::path home = KorvaneHome();
    // An empty home stays empty; joining it would give a relative path in the working directory.
    return home.empty() ? home : home / "secret.key";
}

bool IsSealedSecret(std::string_view text)
{
    // Looks at the prefix only; a damaged remainder is found by OpenSecret. Text shorter than the
    // prefix simply compares unequal.
    return text.substr(0, kSealPrefix.size()) == kSealPrefix;
}

std::optional<std::string> SealSecret(const std::string& plain, std::string* error)
{
    auto key = LoadOrCreateKey(error);
    if (!key)
        return std::nullopt;
    // A 5-byte secret takes 12 + 5 + 16 = 33 bytes, which become 44 base64 characters after the 6
    // of the prefix.
    std::vector<unsigned char> sealed(kNonceLength + plain.size() + kTagLength);
    // Each sealing needs a fresh nonce, because GCM loses its protection when one repeats under
    // the same key. Sealing the same text twice therefore gives different results.
    if (RAND_bytes(sealed.data(), static_cast<int>(kNonceLength)) != 1) {
        SetError(error, "No random bytes for sealing");
        return std::nullopt;
    }
    CipherContext context(EVP_CIPHER_CTX_new());
    int length = 0;
    int finalLength = 0;
    // The order matters: the cipher is chosen first, then the nonce length, and only then are key
    // and nonce set. The tag exists only after the final step.
    const bool sealedOk =
        context && EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceLength), nullptr) == 1 &&
        EVP_EncryptInit_ex(context.get(), nullptr, nullptr, key->data(), sealed.data()) == 1 &&
        EVP_EncryptUpdate(context.get(), sealed.data() + kNonceLength, &length,
                          reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size())) == 1 &&
        EVP_EncryptFinal_ex(context.get(), sealed.data() + kNonceLength + length, &finalLength) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagLength),
                            sealed.data() + kNonceLength + plain.size()) == 1;
    // Comes before the check so that success and failure both pass through it.
    key->fill(0);
    if (!sealedOk) {
        SetError(error, "Cannot seal the secret");
        return std::nullopt;
    }
    return std::string(kSealPrefix) + EncodeBase64(sealed.data(), sealed.size());
}

std::optional<std::string> OpenSecret(const std::string& sealed, std::string* error)
{
    if (!IsSealedSecret(sealed)) {
        SetError(error, "Not a sealed secret");
        return std::nullopt;
    }
    auto bytes = DecodeBase64(std::string_view(sealed).substr(kSealPrefix.size()));
    // 28 bytes, nonce and tag around an empty secret, is the least that can be valid. This also
    // keeps the subtraction for textLength from wrapping below zero.
    if (!bytes || bytes->size() < kNonceLength + kTagLength) {
        SetError(error, "The sealed secret is damaged");
        return std::nullopt;
    }
    // Doesn't create a key, since a new one could not open an existing text. An absent key leaves
    // no text from ReadKey, so it is supplied here.
    auto key = ReadKey(SecretKeyPath(), error);
    if (!key) {
        if (errno == ENOENT)
            SetError(error, "The secret key is missing");
        return std::nullopt;
    }
    const std::size_t textLength = bytes->size() - kNonceLength - kTagLength;
    std::string plain(textLength, '\0');
    CipherContext context(EVP_CIPHER_CTX_new());
    int length = 0;
    int finalLength = 0;
    unsigned char* out = reinterpret_cast<unsigned char*>(plain.data());
    // The tag has to be set before the final step, which compares it. Until that succeeds the
    // bytes in plain are unverified, so they are returned only afterwards.
    const bool opened =
        context && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceLength), nullptr) == 1 &&
        EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key->data(), bytes->data()) == 1 &&
        EVP_DecryptUpdate(context.get(), out, &length, bytes->data() + kNonceLength, static_cast<int>(textLength)) ==
            1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagLength),
                            bytes->data() + kNonceLength + textLength) == 1 &&
        EVP_DecryptFinal_ex(context.get(), out + length, &finalLength) == 1;
    key->fill(0);
    if (!opened) {
        // Another key and altered bytes both end as a tag mismatch and can't be told apart here.
        SetError(error, "The sealed secret does not open with this user's key");
        return std::nullopt;
    }
    return plain;
}

} // namespace platform
