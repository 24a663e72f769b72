// The "Name Detail" dialog: a host's addresses and the devices configured
// by them.
#include "shell/CDlgNames.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <string_view>

#include "config/ApplicationState.h"
#include "config/CCfgDevice.h"
#include "config/CWardlineSystemDoc.h"
#include "config/ExplorerInfo.h"
#include "foundation/IpAddress.h"
#include "foundation/IpxAddress.h"

namespace {

// Finds the configured devices that match one of a host's four address texts and shows those texts
// in read-only fields. The caller sets the texts and then calls OnInitDialog, which makes one pass
// over the device map for each text that is not empty. FindDevices keeps the devices of the
// fitting address type and leaves the comparison to SameAddress, which picks a rule by type. The
// helpers for IP and IPX compare parsed addresses and fall back to the exact texts when parsing is
// not possible.
bool SameLettersIgnoringCase(const std::string& left, const std::string& right)
{
    // Texts of different length are never equal, so "host" does not match "host1".
    return std::ranges::equal(left, right, [](char a, char b) {
        // The casts are needed because toupper is undefined for negative values other than EOF,
        // and a char above 127 is negative where char is signed.
        return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
    });
}

// Only a text of digits and dots (white space around it at most) is read as
// an IP address: anything else would be taken for a host name to look up,
// and a dialog never waits on a name server.
bool LooksDotted(std::string_view text)
{
    // Demands at least one digit, so an empty text or "..." is refused. Passing does not make a
    // text a valid address: "999" passes too, and the parser has the last word.
    bool digit = false;
    for (char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c)))
            digit = true;
        else if (c != '.' && !std::isspace(static_cast<unsigned char>(c)))
            return false;
    }
    return digit;
}

bool SameIp(const std::string& left, const std::string& right)
{
    IpAddress a, b;
    // Both texts are screened before either is parsed, and the short-circuit order ensures that a
    // host name never reaches SetFromText.
    if (LooksDotted(left) && LooksDotted(right) && a.SetFromText(left, false) && b.SetFromText(right, false))
        return a.GetInAddr(false) == b.GetInAddr(false);
    return left == right;
}

bool SameIpx(const std::string& left, const std::string& right)
{
    IpxAddress a, b;
    // An empty text is not parsed but compared as it stands, so it equals only another empty one.
    if (!left.empty() && !right.empty() && a.SetFromText(left, false) && b.SetFromText(right, false))
        return std::equal(a.GetAddressBytes(), a.GetAddressBytes() + IpxAddress::Length, b.GetAddressBytes());
    return left == right;
}

QLineEdit* AddressEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(true);
    return edit;
}

} // namespace

CDlgNames::CDlgNames(ApplicationState& app, QWidget* parent) : QDialog(parent), m_App(app)
{
    // The dialog must therefore be created with new, and a pointer to it must not be used after it
    // has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(QStringLiteral("Name Detail"));

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_List = new QListWidget(this);
    m_List->setObjectName(QStringLiteral("devices"));
    m_List->setSelectionMode(QAbstractItemView::SingleSelection);
    form->addRow(QStringLiteral("Korvane"), m_List);
    m_Dns = AddressEdit(this, "dns");
    m_Ip = AddressEdit(this, "ip");
    m_Ipx = AddressEdit(this, "ipx");
    m_Mac = AddressEdit(this, "mac");
    form->addRow(QStringLiteral("DNS"), m_Dns);
    form->addRow(QStringLiteral("IP"), m_Ip);
    form->addRow(QStringLiteral("IPX"), m_Ipx);
    form->addRow(QStringLiteral("MAC"), m_Mac);
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
    ok->setText(QStringLiteral("OK"));
    ok->setDefault(true);
    // OK closes the window; closing deletes the dialog.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(buttons);
}

void CDlgNames::OnInitDialog()
{
    // Clearing first lets the method run again with new texts without adding to the old list.
    m_List->clear();
    if (!m_DnsText.empty())
        FindDevices(m_DnsText, CCfgDevice::kAddressDomain);
    if (!m_IpText.empty())
        FindDevices(m_IpText, CCfgDevice::kAddressIp);
    if (!m_IpxText.empty())
        FindDevices(m_IpxText, CCfgDevice::kAddressIpx);
    if (!m_MacText.empty())
        FindDevices(m_MacText, CCfgDevice::kAddressMac);
    m_List->setCurrentRow(-1);
    m_List->clearSelection();
    // Names learned from the network: QLineEdit shows them as plain text.
    m_Dns->setText(QString::fromStdString(m_DnsText));
    m_Ip->setText(QString::fromStdString(m_IpText));
    m_Ipx->setText(QString::fromStdString(m_IpxText));
    m_Mac->setText(QString::fromStdString(m_MacText));
    update();
}

void CDlgNames::FindDevices(const std::string& text, int addressType)
{
    for (const auto& [name, item] : m_App.GetDeviceMap()) {
        // An entry may have no item, or an item without a device record; both are skipped.
        const CCfgDevice* device = item != nullptr ? item->GetDevice() : nullptr;
        if (device == nullptr || device->GetAddressType() != addressType)
            continue;
        // A device has one address type and each pass of OnInitDialog asks for a different one, so
        // a map entry is listed at most once.
        if (SameAddress(addressType, device->GetAddress(), text))
            m_List->addItem(QString::fromStdString(name));
    }
}

bool CDlgNames::SameAddress(int addressType, const std::string& configured, const std::string& text)
{
    switch (addressType) {
    case CCfgDevice::kAddressMac: return CWardlineSystemDoc::SameMacText(configured, text);
    case CCfgDevice::kAddressIp: return SameIp(configured, text);
    case CCfgDevice::kAddressIpx: return SameIpx(configured, text);
    case CCfgDevice::kAddressDomain: return SameLettersIgnoringCase(configured, text);
    default: return configured == text;
    }
}
