// The configuration archive file: the settings and network records' archive
// forms and the whole-file read and write.
#include "config/CCfgArchive.h"

using platform::Archive;
using platform::ArchiveError;
using platform::OleDateTime;

namespace {

// Turns the settings record and the network records into one archive byte stream and back, with
// the order of the item calls fixing the layout. One serializer per record type serves both
// directions: it copies the fields to locals, passes them through the archive and, when loading,
// puts them back. Reading loads the file and decodes it, settings first and then networks until
// the bytes run out; a cut last network becomes a notice, not a failure. Writing runs copies of
// the records through the same serializers. The text helpers turn single-byte texts into UTF-8, on
// loading only.
bool IsUtf8(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        std::uint32_t code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // The lead byte gives the number of continuation bytes and the top bits of the character.
        // 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms, which
        // is why the range check further down needs no case for one continuation byte.
        if (lead >= 0xC2 && lead <= 0xDF)
            extra = 1, code = lead & 0x1F;
        else if (lead >= 0xE0 && lead <= 0xEF)
            extra = 2, code = lead & 0x0F;
        else if (lead >= 0xF0 && lead <= 0xF4)
            extra = 3, code = lead & 0x07;
        else
            return false;
        // The lead and its continuation bytes must all be present: with two continuation bytes
        // expected, at least three bytes must remain. The loop condition keeps i below the size,
        // so the subtraction cannot wrap.
        if (text.size() - i <= extra)
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits. For E2 82 AC the lead leaves 0x2, then 0x2 <<
            // 6 | 0x02 is 0x82, and 0x82 << 6 | 0x2C is 0x20AC, the euro sign.
            code = code << 6 | (next & 0x3F);
        }
        // Overlong forms, surrogates and values beyond U+10FFFF.
        if ((extra == 2 && code < 0x800) || (extra == 3 && (code < 0x10000 || code > 0x10FFFF)) ||
            (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

// Windows-1252 characters of the bytes 0x80 to 0x9F (the five unassigned
// bytes keep the control character of the same number).
constexpr std::uint16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Archive texts are 8-bit text: what this program writes is UTF-8, what the
// earlier Windows program wrote is its single-byte code page (Windows-1252).
// A text that is not valid UTF-8 is taken as the latter and converted, so
// that names, descriptions and passwords carry into the UTF-8 store intact.
std::string FromArchiveText(std::string text)
{
    // Plain ASCII passes this test too, so it is returned unchanged.
    if (IsUtf8(text))
        return text;
    std::string converted;
    // Two bytes for each input byte is only an estimate: characters from the table may need three,
    // and the string then grows by itself.
    converted.reserve(text.size() * 2);
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        std::uint32_t code = byte;
        // Only these 32 bytes need the table. From 0xA0 up, the Windows-1252 byte and the Unicode
        // number are the same.
        if (byte >= 0x80 && byte <= 0x9F)
            code = kWindows1252High[byte - 0x80];
        if (code < 0x80) {
            converted.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            // Two-byte form: byte 0xE9 gives 0xC0 | 3 = C3 and 0x80 | 0x29 = A9. The shift binds
            // tighter than the |, so no parentheses are needed around it.
            converted.push_back(static_cast<char>(0xC0 | code >> 6));
            converted.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            // Three-byte form, reached only through the table: byte 0x80 becomes 0x20AC and is
            // written as E2 82 AC. No table value exceeds 0xFFFF, so a four-byte form is not
            // needed.
            converted.push_back(static_cast<char>(0xE0 | code >> 12));
            converted.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
            converted.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return converted;
}

} // namespace

// The same item list stores and loads, so adding, removing or reordering an item changes the file
// layout in both directions. A rejected or incomplete read leaves the settings untouched, because
// they are assigned in one step at the very end.
bool CCfgArchive::SerializeSettings(Archive& archive, CCfgWardline& settings)
{
    archive.SetRecord("system settings record");
    // Each item goes through a local, so that one list serves both directions
    // and a failed read leaves the record as it was.
    std::string spareText = settings.GetSpareText();
    std::int32_t spareC = settings.GetSpareNumberC();
    bool activeTestingDisabled = settings.IsActiveTestingDisabled();
    bool useDefaultLogGroupLevel = settings.IsUseDefaultLogGroupLevel();
    bool assignNewDevices = settings.IsAssignNewDevices();
    bool routingErrorEvents = settings.IsRoutingErrorEvents();
    bool createLocalDevices = settings.IsCreateLocalDevices();
    bool eventMonitorDisabled = settings.IsEventMonitorDisabled();
    bool useDefaultMessagingLogon = settings.IsUseDefaultMessagingLogon();
    bool dataMonitorDisabled = settings.IsDataMonitorDisabled();
    bool passwordProtected = settings.IsPasswordProtected();
    bool saveEventStatus = settings.IsSaveEventStatus();
    // The passwords take part in their stored form, matching the setters for stored values used
    // after a load.
    std::string configPassword = settings.GetConfigPassword();
    std::string newDeviceClass = settings.GetNewDeviceClass();
    std::int32_t eventClearMinutes = settings.GetEventClearMinutes();
    std::int32_t spareD = settings.GetSpareNumberD();
    std::string defaultLogGroup = settings.GetDefaultLogGroup();
    std::string defaultLogLevel = settings.GetDefaultLogLevel();
    std::int32_t spareA = settings.GetSpareNumberA();
    std::string messagingUserName = settings.GetMessagingUserName();
    std::string messagingPassword = settings.GetMessagingPasswordProtected();
    std::int32_t spareB = settings.GetSpareNumberB();
    bool isNew = settings.IsNew();
    OleDateTime resetTotalsTime = settings.GetResetTotalsTimeStored();
    std::int32_t eventStatusEntries = settings.GetEventStatusEntries();

    archive.Text(spareText, "item 1 (spare text)");
    archive.Number(spareC, "item 2 (spare number C)");
    archive.Flag(activeTestingDisabled, "item 3 (active testing disabled)");
    archive.Flag(useDefaultLogGroupLevel, "item 4 (use default log group and level)");
    archive.Flag(assignNewDevices, "item 5 (assign new devices to class)");
    archive.Flag(routingErrorEvents, "item 6 (routing-error events)");
    archive.Flag(createLocalDevices, "item 7 (create device for new local device)");
    archive.Flag(eventMonitorDisabled, "item 8 (event monitor disabled)");
    archive.Flag(useDefaultMessagingLogon, "item 9 (use default messaging logon)");
    archive.Flag(dataMonitorDisabled, "item 10 (data monitor disabled)");
    archive.Flag(passwordProtected, "item 11 (configuration protected)");
    archive.Flag(saveEventStatus, "item 12 (save event status)");
    archive.Text(configPassword, "item 13 (configuration password)");
    archive.Text(newDeviceClass, "item 14 (new-device class)");
    archive.Number(eventClearMinutes, "item 15 (event clear minutes)");
    archive.Number(spareD, "item 16 (spare number D)");
    archive.Text(defaultLogGroup, "item 17 (default log group)");
    archive.Text(defaultLogLevel, "item 18 (default log level)");
    archive.Number(spareA, "item 19 (spare number A)");
    archive.Text(messagingUserName, "item 20 (messaging user name)");
    archive.Text(messagingPassword, "item 21 (messaging password)");
    archive.Number(spareB, "item 22 (spare number B)");
    archive.Flag(isNew, "item 23 (new)");
    archive.DateTime(resetTotalsTime, "item 24 (reset-totals schedule)");
    archive.Number(eventStatusEntries, "item 25 (event status entries)");
    // One check after the last item is enough: whatever an incomplete read left in the locals is
    // simply dropped here.
    if (archive.Failed())
        return false;
    // Storing ends here, since the locals still mirror the record and nothing has to go back into
    // it.
    if (archive.IsStoring())
        return true;

    // The list holds pointers so that the loop rewrites the locals themselves. It runs before the
    // password setters, so that a password is protected in its UTF-8 form and not in the old code
    // page.
    for (std::string* text : {&spareText, &configPassword, &newDeviceClass, &defaultLogGroup, &defaultLogLevel,
                              &messagingUserName, &messagingPassword})
        *text = FromArchiveText(std::move(*text));

    // Both passwords first: they are the only items that can still fail.
    CCfgWardline read(settings);
    if (!read.SetConfigPasswordStored(configPassword))
        return archive.Reject("item 13 (configuration password)", "the password cannot be protected");
    if (!read.SetMessagingPasswordStored(messagingPassword))
        return archive.Reject("item 21 (messaging password)",
                              "the password cannot be protected (no key for the user's secrets)");
    read.SetSpareText(std::move(spareText));
    read.SetSpareNumberC(spareC);
    read.SetActiveTestingDisabled(activeTestingDisabled);
    read.SetUseDefaultLogGroupLevel(useDefaultLogGroupLevel);
    read.SetAssignNewDevices(assignNewDevices);
    read.SetRoutingErrorEvents(routingErrorEvents);
    read.SetCreateLocalDevices(createLocalDevices);
    read.SetEventMonitorDisabled(eventMonitorDisabled);
    read.SetUseDefaultMessagingLogon(useDefaultMessagingLogon);
    read.SetDataMonitorDisabled(dataMonitorDisabled);
    read.SetPasswordProtected(passwordProtected);
    read.SetSaveEventStatus(saveEventStatus);
    read.SetNewDeviceClass(std::move(newDeviceClass));
    read.SetEventClearMinutes(eventClearMinutes);
    read.SetSpareNumberD(spareD);
    read.SetDefaultLogGroup(std::move(defaultLogGroup));
    read.SetDefaultLogLevel(std::move(defaultLogLevel));
    read.SetSpareNumberA(spareA);
    read.SetMessagingUserName(std::move(messagingUserName));
    read.SetSpareNumberB(spareB);
    read.SetNew(isNew);
    read.SetResetTotalsTime(resetTotalsTime);
    read.SetEventStatusEntries(eventStatusEntries);
    // The only change to the caller's record, made after both passwords were accepted. Setting the
    // fields directly on it would leave a half-read record when a password is rejected.
    settings = std::move(read);
    return true;
}

// Works like the settings serializer but does not name the record, because only the caller knows
// its number; call SetRecord first so that error texts point to the right network.
bool CCfgArchive::SerializeNetwork(Archive& archive, CCfgNet& network)
{
    std::int32_t adapterIndex = network.GetAdapterIndex();
    bool column6Flag = network.IsColumn6Flag();
    bool column4Flag = network.IsColumn4Flag();
    std::string column7Text = network.GetColumn7Text();
    std::string description = network.GetDescription();
    std::string adapterAddress = network.GetAdapterAddress();
    OleDateTime column5Date = network.GetColumn5Date();
    std::string name = network.GetName();
    bool isNew = network.IsNew();

    archive.Number(adapterIndex, "item 1 (adapter index)");
    archive.Flag(column6Flag, "item 2 (column-6 flag)");
    archive.Flag(column4Flag, "item 3 (column-4 flag)");
    archive.Text(column7Text, "item 4 (column-7 text)");
    archive.Text(description, "item 5 (description)");
    archive.Text(adapterAddress, "item 6 (adapter MAC address)");
    archive.DateTime(column5Date, "item 7 (column-5 date)");
    archive.Text(name, "item 8 (name)");
    archive.Flag(isNew, "item 9 (new)");
    // A read that ran out of bytes ends here with the network unchanged. Decode then looks at the
    // archive's error code to tell a cut file from a bad value.
    if (archive.Failed())
        return false;
    if (archive.IsStoring())
        return true;

    // Must come before the setters, which move the texts out of the locals. No step after this one
    // reports a failure, so the fields are set directly without a temporary record.
    for (std::string* text : {&column7Text, &description, &adapterAddress, &name})
        *text = FromArchiveText(std::move(*text));
    network.SetAdapterIndex(adapterIndex);
    network.SetColumn6Flag(column6Flag);
    network.SetColumn4Flag(column4Flag);
    network.SetColumn7Text(std::move(column7Text));
    network.SetDescription(std::move(description));
    network.SetAdapterAddress(std::move(adapterAddress));
    network.SetColumn5Date(column5Date);
    network.SetName(std::move(name));
    network.SetNew(isNew);
    return true;
}

bool CCfgArchive::Read(const std::filesystem::path& file, Content& content, std::string& errorText)
{
    // Cleared here as well as in Decode, because a failed load returns before Decode is reached
    // and must not leave the results of an earlier read.
    content = Content{};
    // The size limit is applied at this step; Decode itself does not check the length of the bytes
    // it is given.
    Archive archive = Archive::LoadFile(file, kMaxFileSize);
    if (archive.Failed()) {
        errorText = archive.GetErrorText();
        return false;
    }
    // Passes a copy of the bytes on, so that files and in-memory archives go through one decoder.
    // The path serves only as a name for error texts.
    return Decode(std::vector<std::uint8_t>(archive.Bytes().begin(), archive.Bytes().end()), file.string(), content,
                  errorText);
}

bool CCfgArchive::Decode(std::vector<std::uint8_t> bytes, const std::string& fileName, Content& content,
                         std::string& errorText)
{
    content = Content{};
    Archive archive = Archive::ForLoading(std::move(bytes), fileName);

    auto settings = std::make_unique<CCfgWardline>();
    // The settings are mandatory: running out of bytes here fails the whole read, unlike in a
    // network record. An empty input therefore fails as well.
    if (!SerializeSettings(archive, *settings)) {
        errorText = archive.GetErrorText();
        return false;
    }

    // Results gather in a local and reach the caller only on success, so a bad value in the fifth
    // network does not leave the first four in content.
    Content read;
    read.settings = std::move(settings);
    // The archive holds no network count, so records are read until the bytes end. A file ending
    // exactly between two records gives no notice, and one ending after the settings gives an
    // empty list.
    while (!archive.AtEnd()) {
        const std::string record = "network record " + std::to_string(read.networks.size() + 1);
        // Remembered before the first item, because the notice counts the dropped bytes from the
        // start of the record and not from the item that failed.
        const std::size_t start = archive.Position();
        archive.SetRecord(record);
        auto network = std::make_unique<CCfgNet>();
        if (SerializeNetwork(archive, *network)) {
            read.networks.push_back(std::move(network));
            continue;
        }
        // Only running out of bytes is tolerated. With any other error the position of the next
        // record cannot be relied on, so the whole read fails.
        if (archive.GetError() != ArchiveError::endOfFile) {
            errorText = archive.GetErrorText();
            return false;
        }
        // The end of the file inside a network record (the file is cut, or a
        // text claims more bytes than are left) ends the reading: the
        // networks before it are kept, the rest of the file is left out.
        const std::size_t total = archive.Position() + archive.BytesLeft();
        // With a total of 500 bytes and a record starting at 460, the notice reports the last 40
        // bytes, from byte 460.
        read.notice = archive.GetErrorText() + "; " + record + " is left out: the last " +
                      std::to_string(total - start) + " bytes of the file, from byte " + std::to_string(start) +
                      ", are not read";
        break;
    }
    content = std::move(read);
    return true;
}

namespace {

// A storing archive holding the settings and then the networks in list order.
Archive StoreRecords(const std::string& fileName, const CCfgWardline& settings,
                     const std::vector<const CCfgNet*>& networks)
{
    Archive archive = Archive::ForStoring(fileName);
    // The serializers take a changeable record because they also load, so the const settings are
    // copied first.
    CCfgWardline settingsCopy(settings);
    CCfgArchive::SerializeSettings(archive, settingsCopy);
    for (std::size_t i = 0; i < networks.size(); ++i) {
        archive.SetRecord("network record " + std::to_string(i + 1));
        CCfgNet copy;
        // CopyAll fills a fresh record for the same reason; the caller's networks are only read.
        // The pointers must not be null.
        copy.CopyAll(*networks[i]);
        CCfgArchive::SerializeNetwork(archive, copy);
    }
    return archive;
}

} // namespace

std::vector<std::uint8_t> CCfgArchive::Encode(const CCfgWardline& settings, const std::vector<const CCfgNet*>& networks)
{
    // The empty name is enough here, as no file is involved. The bytes are returned by value and
    // so outlive the temporary archive.
    return StoreRecords({}, settings, networks).Bytes();
}

bool CCfgArchive::Write(const std::filesystem::path& file, const CCfgWardline& settings,
                        const std::vector<const CCfgNet*>& networks, std::string& errorText)
{
    // The whole archive is built in memory before the file is touched, which lets StoreFile check
    // the size limit first.
    Archive archive = StoreRecords(file.string(), settings, networks);
    if (!archive.StoreFile(file, kMaxFileSize)) {
        errorText = archive.GetErrorText();
        return false;
    }
    return true;
}
