// CCfgWardlinePSPacket: packet capture settings of the settings record.
#include "editors/CCfgWardlinePSPacket.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <limits>
#include <memory>

#include "config/CCfgWardline.h"
#include "editors/CDlg_AssignCapture.h"
#include "editors/SystemSettingsHost.h"
#include "platform/ui/MessageBox.h"

namespace {
namespace packet_page {

// The record takes both sizes as 32-bit integers, so this is the largest number that SaveSettings
// may cast down to one.
constexpr std::int64_t kMaxStored = std::numeric_limits<std::int32_t>::max();
// Largest file size, in units, whose byte count still fits: 2147483647 / 102400 gives 20971, or
// 2147430400 bytes. One unit more would be 2147532800 and overflow.
constexpr std::int64_t kMaxFileSizeUnits = kMaxStored / CCfgWardlinePSPacket::kFileSizeUnit;

// A spin box that shows only its arrows: the number is in its buddy edit,
// where typing is not bound by the arrows' range.
class BuddyArrows : public QSpinBox {
public:
    // Ties arrows and edit together both ways. A step writes its number into the edit, and typed
    // text moves the arrows when it is a number within their range. With a range of 1 to 10000,
    // typing 15000 takes the arrows along up to 1500; the last digit leaves them there while the
    // edit keeps 15000. Each connection has the receiving widget as its context, so it ends when
    // either one is destroyed.
    BuddyArrows(QWidget* parent, QLineEdit* buddy, const char* name, int minimum, int maximum) : QSpinBox(parent)
    {
        lineEdit()->hide();
        setObjectName(QString::fromLatin1(name));
        setRange(minimum, maximum);
        setFixedWidth(sizeHint().height());
        connect(this, &QSpinBox::valueChanged, buddy, [buddy](int value) { buddy->setText(QString::number(value)); });
        connect(buddy, &QLineEdit::textChanged, this, [this, minimum, maximum](const QString& text) {
            bool ok = false;
            const int value = text.toInt(&ok);
            if (ok && value >= minimum && value <= maximum) {
                // Without the block, setValue would signal back and rewrite the edit while the
                // user types: "007" would turn into "7".
                const QSignalBlocker block(this);
                setValue(value);
            }
        });
    }
};

// The validator limits typing to digits but lets the edit be empty, sets no upper bound and does
// not hold back setText. ReadSize therefore checks the text again on saving.
QLineEdit* DigitsEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    return edit;
}

// The edit's text as a decimal number from 0 to `maximum`; false when it is
// empty, holds anything but digits or is larger.
bool ReadSize(const QLineEdit* edit, std::int64_t maximum, std::int64_t& value)
{
    const QString text = edit->text().trimmed();
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (!digits.match(text).hasMatch())
        return false;
    bool ok = false;
    value = text.toLongLong(&ok);
    // A number too long for 64 bits leaves ok false. The output may be changed even when the
    // result is false, for example to 20972 against a maximum of 20971, so callers use it after
    // true alone.
    return ok && value <= maximum;
}

// Focus moves after the box is closed, and the whole text is selected so that typing replaces the
// refused entry.
void Refuse(const QString& text, QLineEdit* edit)
{
    ui::MessageBox(text, ui::MB_OK, ui::MB_ICONWARNING);
    edit->setFocus();
    edit->selectAll();
}

} // namespace packet_page
} // namespace

CCfgWardlinePSPacket::CCfgWardlinePSPacket(SystemSettingsHost& host, QWidget* parent) : QWidget(parent), m_Host(host)
{
    using namespace packet_page;
    setWindowTitle(QStringLiteral("Packet Capture"));

    m_CaptureOn = new QCheckBox(QStringLiteral("Enable Packet Capture"), this);
    m_CaptureOn->setObjectName(QStringLiteral("1047"));
    m_FixedLength = new QCheckBox(QStringLiteral("Fixed lenth file"), this);
    m_FixedLength->setObjectName(QStringLiteral("648"));
    m_PacketSize = DigitsEdit(this, "1172");
    // The arrow ranges are narrower than what SaveSettings accepts: a typed 0, or a number above
    // the arrows' end, can still be stored.
    m_PacketSpin = new BuddyArrows(this, m_PacketSize, "1283", 1, 1000);
    m_FileSize = DigitsEdit(this, "1171");
    m_FileSpin = new BuddyArrows(this, m_FileSize, "1282", 1, 10000);
    m_Interfaces = new QPushButton(QStringLiteral("Interfaces"), this);
    m_Interfaces->setObjectName(QStringLiteral("1099"));
    m_Interfaces->setAutoDefault(false);

    auto* formatBox = new QGroupBox(this);
    m_Snoop = new QRadioButton(QStringLiteral("Sun Snoop"), formatBox);
    m_Snoop->setObjectName(QStringLiteral("1048"));
    m_Shomiti = new QRadioButton(QStringLiteral("Shomiti"), formatBox);
    m_Shomiti->setObjectName(QStringLiteral("1049"));
    // The capture code writes snoop files only.
    m_Shomiti->setEnabled(false);
    m_Format = new QButtonGroup(this);
    // The button ids are the stored format numbers, so the record's value finds its button and
    // checkedId can be stored without conversion.
    m_Format->addButton(m_Snoop, kFormatSnoop);
    m_Format->addButton(m_Shomiti, kFormatShomiti);
    auto* formats = new QVBoxLayout(formatBox);
    formats->addWidget(m_Snoop);
    formats->addWidget(m_Shomiti);

    // The clicked signal is not sent by setChecked, so filling the page does not run these
    // handlers. OnInitialUpdate sets m_Capture and m_Fixed itself for that reason.
    connect(m_CaptureOn, &QCheckBox::clicked, this, &CCfgWardlinePSPacket::OnCaptureClicked);
    connect(m_FixedLength, &QCheckBox::clicked, this, &CCfgWardlinePSPacket::OnFixedLengthClicked);
    connect(m_Interfaces, &QPushButton::clicked, this, &CCfgWardlinePSPacket::OnInterfaces);

    auto* sizes = new QGridLayout;
    sizes->addWidget(new QLabel(QStringLiteral("Max packet size (bytes)"), this), 0, 0);
    sizes->addWidget(m_PacketSize, 0, 1);
    sizes->addWidget(m_PacketSpin, 0, 2);
    sizes->addWidget(new QLabel(QStringLiteral("File size (100K bytes)"), this), 1, 0);
    sizes->addWidget(m_FileSize, 1, 1);
    sizes->addWidget(m_FileSpin, 1, 2);
    sizes->setColumnStretch(3, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_FixedLength);
    buttons->addStretch(1);
    buttons->addWidget(m_Interfaces);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_CaptureOn);
    layout->addLayout(buttons);
    layout->addLayout(sizes);
    layout->addWidget(formatBox);
    layout->addStretch(1);
}

void CCfgWardlinePSPacket::OnInitialUpdate()
{
    const CCfgWardline& settings = m_Host.GetSettings();
    m_Capture = settings.IsPacketCaptureEnabled();
    m_Fixed = settings.IsFixedLengthCaptureFile();
    m_CaptureOn->setChecked(m_Capture);
    m_FixedLength->setChecked(m_Fixed);
    // The division drops the remainder: 250000 bytes shows as 2, and saving that stores 204800. A
    // size below one unit shows as 0.
    m_FileSize->setText(QString::number(settings.GetCaptureFileSize() / kFileSizeUnit));
    m_PacketSize->setText(QString::number(settings.GetMaxPacketSize()));
    // The stored format is shown; a value of neither button checks none.
    if (QAbstractButton* format = m_Format->button(settings.GetCaptureFileFormat()))
        format->setChecked(true);
    // The constructor leaves these controls usable, so for the first fill it is enough to turn off
    // what the two flags do not allow. The flags must be set before this call.
    DisableOutputControls();
}

// Both sizes are read and checked before the first setter runs, which is what keeps a refused page
// from being stored in part. They are checked even while capture is off and the edits are
// read-only.
bool CCfgWardlinePSPacket::SaveSettings()
{
    using namespace packet_page;
    std::int64_t fileSize = 0;
    if (!ReadSize(m_FileSize, kMaxFileSizeUnits, fileSize)) {
        Refuse(QStringLiteral("File size (100K bytes) must be a whole number from 0 to %1.").arg(kMaxFileSizeUnits),
               m_FileSize);
        return false;
    }
    std::int64_t packetSize = 0;
    if (!ReadSize(m_PacketSize, kMaxStored, packetSize)) {
        Refuse(QStringLiteral("Max packet size (bytes) must be a whole number from 0 to %1.").arg(kMaxStored),
               m_PacketSize);
        return false;
    }

    CCfgWardline& settings = m_Host.GetSettings();
    settings.SetPacketCaptureEnabled(m_CaptureOn->isChecked());
    settings.SetFixedLengthCaptureFile(m_FixedLength->isChecked());
    // With no button checked (a stored value of neither) the stored format
    // stays.
    if (m_Format->checkedId() >= 0)
        settings.SetCaptureFileFormat(m_Format->checkedId());
    // The product fits 32 bits because ReadSize has limited the count to kMaxFileSizeUnits.
    settings.SetCaptureFileSize(static_cast<std::int32_t>(fileSize * kFileSizeUnit));
    settings.SetMaxPacketSize(static_cast<std::int32_t>(packetSize));
    return true;
}

void CCfgWardlinePSPacket::EnableOutputControls()
{
    if (m_Capture) {
        m_FixedLength->setEnabled(true);
        m_Interfaces->setEnabled(true);
    }
    // Testing m_Fixed alone is enough here: its box can be clicked while capture is on, and
    // OnCaptureClicked calls this after switching capture on.
    if (m_Fixed) {
        m_PacketSize->setReadOnly(false);
        m_FileSize->setReadOnly(false);
        // Read-only stops typing but not setText, through which the arrows write, so the arrows
        // are switched along with the edits.
        m_PacketSpin->setEnabled(true);
        m_FileSpin->setEnabled(true);
    }
}

void CCfgWardlinePSPacket::DisableOutputControls()
{
    if (!m_Capture) {
        m_FixedLength->setEnabled(false);
        m_Interfaces->setEnabled(false);
    }
    // Fixed length keeps its check mark while capture is off. Switching capture off locks the
    // sizes, and switching it on again unlocks them through m_Fixed without another click.
    if (!(m_Capture && m_Fixed)) {
        m_PacketSize->setReadOnly(true);
        m_FileSize->setReadOnly(true);
        m_PacketSpin->setEnabled(false);
        m_FileSpin->setEnabled(false);
    }
}

void CCfgWardlinePSPacket::OnCaptureClicked()
{
    m_Capture = m_CaptureOn->isChecked();
    if (m_Capture)
        EnableOutputControls();
    else
        DisableOutputControls();
}

// Clearing the box leaves "Interfaces" and the box itself enabled, since m_Capture is still true
// and just the size controls are locked.
void CCfgWardlinePSPacket::OnFixedLengthClicked()
{
    m_Fixed = m_FixedLength->isChecked();
    if (m_Fixed)
        EnableOutputControls();
    else
        DisableOutputControls();
}

void CCfgWardlinePSPacket::OnInterfaces()
{
    auto dialog = std::make_unique<CDlg_AssignCapture>(m_Host.GetSystemDoc(), m_Host.GetApplicationState());
    // Runs until the user closes the dialog. Its result is not used, and the controls of this page
    // are neither read nor refilled.
    dialog->exec();
}
