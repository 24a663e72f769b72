// ItemClipboard: item tokens on the clipboard and their resolution.
#include "shell/ItemClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>

#include "config/CCfgClass.h"
#include "config/CCfgDevice.h"
#include "config/CCfgNet.h"
#include "config/CWardlineSystemDoc.h"
#include "config/ExplorerInfo.h"

namespace {

// Puts a device, class or network on the clipboard as a 28-byte token and turns such a token back
// into the item. Copy goes through MakeMimeData and MakeToken; ResolveClipboard goes through
// Resolve and ReadToken, then searches the caller's item list for the serial. Both directions
// apply IsPasteSource, since an item can change between the copy and the paste. The token holds
// this run's instance id, so it means nothing to another run.
constexpr char kTokenMark[4] = {'K', 'V', 'I', '1'};

// Builds the 16 bytes from std::random_device, or from a seeded generator if that throws.
ItemClipboard::InstanceIdBytes MakeInstanceId()
{
    ItemClipboard::InstanceIdBytes id{};
    try {
        std::random_device source;
        // Each draw fills four bytes, lowest first, so 16 bytes take four draws. The id's size
        // must stay a multiple of 4 here, and of 8 in the fallback below, or the inner loop would
        // write past the end.
        for (std::size_t i = 0; i < id.size(); i += 4) {
            const std::uint32_t word = source();
            for (std::size_t b = 0; b < 4; ++b)
                id[i + b] = static_cast<std::uint8_t>(word >> (8 * b));
        }
        return id;
    } catch (const std::exception&) {
        // No random source: the clock and the process id still tell this run
        // from any other running at the same time.
    }
    // The process id is shifted into the upper half of the seed, so two processes reading the same
    // clock value still get different seeds.
    std::mt19937_64 mixer(static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())
                          ^ (static_cast<std::uint64_t>(::getpid()) << 32));
    for (std::size_t i = 0; i < id.size(); i += 8) {
        const std::uint64_t word = mixer();
        for (std::size_t b = 0; b < 8; ++b)
            id[i + b] = static_cast<std::uint8_t>(word >> (8 * b));
    }
    return id;
}

// The item kind a format carries; -1 for the formats no item goes in.
int KindOfFormat(int format)
{
    // The reverse of FormatOfItem; the two switches must agree, or an item could be copied but not
    // resolved. The log group formats fall to the default.
    switch (format) {
    case ItemClipboard::FORMAT_DEVICE:
        return ExplorerInfo::KIND_DEVICE;
    case ItemClipboard::FORMAT_CLASS:
        return ExplorerInfo::KIND_CLASS;
    case ItemClipboard::FORMAT_NETWORK:
        return ExplorerInfo::KIND_NETWORK;
    default:
        return -1;
    }
}

// The name of the record the item holds for its kind; none when it holds
// none.
std::optional<std::string> RecordName(const ExplorerInfo& item)
{
    switch (item.GetKind()) {
    case ExplorerInfo::KIND_DEVICE:
        if (const CCfgDevice* device = item.GetDevice())
            return device->GetName();
        break;
    case ExplorerInfo::KIND_CLASS:
        if (const CCfgClass* deviceClass = item.GetClass())
            return deviceClass->GetName();
        break;
    case ExplorerInfo::KIND_NETWORK:
        if (const CCfgNet* network = item.GetNetwork())
            return network->GetName();
        break;
    default:
        break;
    }
    return std::nullopt;
}

// An item a paste may take as its source: a device, class or network with
// its record, in the tree, or out of it after a cut (its record kept under
// the cut name). A deleted item has lost its record.
bool IsPasteSource(const ExplorerInfo& item)
{
    if (item.IsRoot())
        return false;
    const std::optional<std::string> name = RecordName(item);
    if (!name)
        return false;
    // The name decides only for an item that is no longer live: without the cut prefix it is
    // refused.
    return item.IsLive() || name->starts_with(CWardlineSystemDoc::kCutPrefix);
}

} // namespace

const QString& ItemClipboard::GetFormatName(int format) const
{
    static const QString kNone;
    // An out-of-range number gives the empty name, which MakeMimeData and HasFormat treat as "no
    // such format".
    if (format < 0 || format >= FORMAT_COUNT)
        return kNone;
    return m_Formats[static_cast<std::size_t>(format)];
}

int ItemClipboard::FormatOfItem(const ExplorerInfo& item)
{
    switch (item.GetKind()) {
    case ExplorerInfo::KIND_DEVICE:
        return FORMAT_DEVICE;
    case ExplorerInfo::KIND_CLASS:
        return FORMAT_CLASS;
    case ExplorerInfo::KIND_NETWORK:
        return FORMAT_NETWORK;
    default:
        return -1;
    }
}

const ItemClipboard::InstanceIdBytes& ItemClipboard::InstanceId()
{
    // Made on first use and then kept, so MakeToken and ReadToken compare against the same bytes.
    static const InstanceIdBytes id = MakeInstanceId();
    return id;
}

QByteArray ItemClipboard::MakeToken(std::uint64_t serial)
{
    QByteArray token;
    token.reserve(kTokenSize);
    token.append(kTokenMark, sizeof kTokenMark);
    for (std::uint8_t byte : InstanceId())
        token.append(static_cast<char>(byte));
    // Lowest byte first, whatever the machine's byte order: serial 258 (0x0102) is written as 2, 1
    // and six zeros. ReadToken must undo exactly this order.
    for (int b = 0; b < 8; ++b)
        token.append(static_cast<char>(static_cast<std::uint8_t>(serial >> (8 * b))));
    return token;
}

std::optional<std::uint64_t> ItemClipboard::ReadToken(const QByteArray& bytes)
{
    // The exact length is checked first, so the fixed offsets used below stay inside the data.
    if (bytes.size() != kTokenSize)
        return std::nullopt;
    // Read as unsigned bytes, so that a value of 128 or more is not sign-extended when it is
    // widened and shifted into the serial.
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    if (std::memcmp(data, kTokenMark, sizeof kTokenMark) != 0)
        return std::nullopt;
    const InstanceIdBytes& id = InstanceId();
    if (std::memcmp(data + sizeof kTokenMark, id.data(), id.size()) != 0)
        return std::nullopt;
    std::uint64_t serial = 0;
    const std::uint8_t* serialBytes = data + sizeof kTokenMark + id.size();
    for (int b = 0; b < 8; ++b)
        serial |= static_cast<std::uint64_t>(serialBytes[b]) << (8 * b);
    // Serial 0 is refused even in a well-formed token, so it can't match an item.
    if (serial == 0)
        return std::nullopt;
    return serial;
}

std::unique_ptr<QMimeData> ItemClipboard::MakeMimeData(const ExplorerInfo& item) const
{
    const int format = FormatOfItem(item);
    // The format is tested first, so log groups and other kinds without a format stop here.
    if (format < 0 || GetFormatName(format).isEmpty() || !IsPasteSource(item))
        return nullptr;
    auto data = std::make_unique<QMimeData>();
    data->setData(GetFormatName(format), MakeToken(item.GetSerial()));
    return data;
}

bool ItemClipboard::Copy(const ExplorerInfo& item) const
{
    std::unique_ptr<QMimeData> data = MakeMimeData(item);
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!data || clipboard == nullptr)
        return false;
    // The clipboard owns the data from here.
    clipboard->setMimeData(data.release());
    return true;
}

bool ItemClipboard::HasFormat(const QMimeData* data, int format) const
{
    const QString& name = GetFormatName(format);
    return data != nullptr && !name.isEmpty() && data->hasFormat(name);
}

ExplorerInfo* ItemClipboard::Resolve(const QMimeData* data, int format, const Items& items) const
{
    const int kind = KindOfFormat(format);
    // Refuses formats that carry no item before the clipboard data is read.
    if (kind < 0 || !HasFormat(data, format))
        return nullptr;
    const std::optional<std::uint64_t> serial = ReadToken(data->data(GetFormatName(format)));
    if (!serial)
        return nullptr;
    for (const auto& item : items) {
        if (item && item->GetSerial() == *serial)
            return item->GetKind() == kind && IsPasteSource(*item) ? item.get() : nullptr;
    }
    return nullptr;
}

ExplorerInfo* ItemClipboard::ResolveClipboard(int format, const Items& items) const
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr)
        return nullptr;
    // The returned pointer refers to an element of `items`, which keeps ownership.
    return Resolve(clipboard->mimeData(), format, items);
}
