// ItemClipboard: devices, classes and networks on the clipboard, for the
// explorer's cut, copy and paste. What goes on the clipboard, in the format
// of the item's kind, is an opaque token: this program instance's id (random,
// made once per run) and the item's serial number. Nothing else can be read
// from it: a paste resolves the token against the items the system document
// still holds, so a token of another instance or another program, a
// malformed one, or one whose item was deleted or dropped with an earlier
// configuration resolves to nothing, and no address is ever taken from the
// clipboard.
#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class ExplorerInfo;
class QMimeData;

class ItemClipboard {
public:
    // The clipboard formats the application registers, in its order.
    enum Format : int {
        FORMAT_DEVICE = 0,
        FORMAT_CLASS = 1,
        FORMAT_NETWORK = 2,
        FORMAT_LOG_GROUP = 3,
        FORMAT_LOG_GROUP_LEVEL = 4,
        FORMAT_COUNT = 5,
    };
    using Formats = std::array<QString, FORMAT_COUNT>;
    using Items = std::vector<std::unique_ptr<ExplorerInfo>>;
    using InstanceIdBytes = std::array<std::uint8_t, 16>;

    // The token: a 4-byte mark, the instance id, the serial (8 bytes, least
    // significant first).
    static constexpr int kTokenSize = 4 + 16 + 8;

    // `formats`: the format names the application registered
    // (CWardlineApp::GetClipboardFormats).
    explicit ItemClipboard(const Formats& formats) : m_Formats(formats) {}

    const QString& GetFormatName(int format) const;
    // The format a device, class or network item goes on the clipboard in;
    // -1 for every other item (log groups, roots).
    static int FormatOfItem(const ExplorerInfo& item);

    // This run's id: 16 random bytes, the same for the whole run.
    static const InstanceIdBytes& InstanceId();
    static QByteArray MakeToken(std::uint64_t serial);
    // The serial of a token made by this run; none for anything else.
    static std::optional<std::uint64_t> ReadToken(const QByteArray& bytes);

    // The clipboard data of an item: its token in the format of its kind;
    // nullptr for an item that cannot be copied (log group, root, no record).
    std::unique_ptr<QMimeData> MakeMimeData(const ExplorerInfo& item) const;
    // Puts the item's data on the application's clipboard; false (nothing
    // put there) for an item that cannot be copied.
    bool Copy(const ExplorerInfo& item) const;

    // True when the data carries the format (whoever put it there).
    bool HasFormat(const QMimeData* data, int format) const;
    // The item the data's token in `format` stands for: one of `items` with
    // the token's serial, of the format's kind, not a root, holding its
    // record, and either live or kept in memory as the source of a paste
    // after a cut. nullptr for anything else.
    ExplorerInfo* Resolve(const QMimeData* data, int format, const Items& items) const;
    // Resolve on what the application's clipboard holds.
    ExplorerInfo* ResolveClipboard(int format, const Items& items) const;

private:
    Formats m_Formats;
};
