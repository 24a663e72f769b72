// CDlg_ActiveTest: the "Active Test" dialog.
#include "events/CDlg_ActiveTest.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/StringPrintf.h"
#include "resources/StringTable.h"

namespace {

// Shows one host and lists the outcome of its pings, one at a time. Construction registers with
// the shared ActiveTestPings but sends nothing, so the first ping needs a call of PingOnce.
// PingOnce sets m_Pinging and disables "Repeat"; OnPingResult undoes both and puts the text from
// ResultLine at the top of the list. The destructor gives up the registration.
constexpr unsigned kStringPingReply = 280; // "Ping: %s Round Trip %lums TTL: %d"
constexpr unsigned kStringPingError = 281; // "Ping Error: %s"

QLineEdit* MakeEdit(QWidget* parent, int control)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::number(control));
    edit->setReadOnly(true);
    return edit;
}

} // namespace

CDlg_ActiveTest::CDlg_ActiveTest(ActiveTestPings& pings, const std::string& name, const std::string& address,
                                 const std::string& description, QWidget* parent)
    : QDialog(parent)
    , m_Pings(&pings)
    , m_Name(name)
    , m_Address(address)
    , m_Description(description)
{
    // Deletion on close also applies to "OK", so the dialog has to be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Active Test"));
    setObjectName(QString::number(IDD));

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("Device"), this), 0, 0);
    m_NameEdit = MakeEdit(this, IDC_NAME);
    m_DescriptionEdit = MakeEdit(this, IDC_DESCRIPTION);
    m_AddressEdit = MakeEdit(this, IDC_ADDRESS);
    fields->addWidget(m_NameEdit, 0, 1);
    fields->addWidget(m_DescriptionEdit, 1, 1);
    fields->addWidget(m_AddressEdit, 2, 1);

    m_List = new QListWidget(this);
    m_List->setObjectName(QString::number(IDC_LIST));

    auto* buttons = new QDialogButtonBox(this);
    auto* ok = buttons->addButton(QDialogButtonBox::Ok);
    ok->setObjectName(QString::number(ID_OK));
    m_Repeat = new QPushButton(QStringLiteral("Repeat"), this);
    m_Repeat->setObjectName(QString::number(ID_REPEAT));
    m_Repeat->setAutoDefault(false);
    buttons->addButton(m_Repeat, QDialogButtonBox::ActionRole);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_Repeat, &QPushButton::clicked, this, [this] {
        PingOnce();
        ShowTexts();
    });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(m_List, 1);
    layout->addWidget(buttons);

    m_RequestId = pings.Register(*this);
    ShowTexts();
}

// m_Pings is a QPointer and reads null once the ping object is gone, so the dialog may outlive it.
CDlg_ActiveTest::~CDlg_ActiveTest()
{
    // A ping still under way now finds no owner: its result is dropped.
    if (m_Pings)
        m_Pings->Unregister(m_RequestId);
}

void CDlg_ActiveTest::ShowTexts()
{
    m_NameEdit->setText(QString::fromStdString(m_Name));
    m_DescriptionEdit->setText(QString::fromStdString(m_Description));
    m_AddressEdit->setText(QString::fromStdString(m_Address));
}

void CDlg_ActiveTest::PingOnce()
{
    if (m_Pinging || !m_Pings)
        return;
    // A failed start changes nothing and adds no line; "Repeat" stays enabled for another try.
    if (!m_Pings->Start(m_RequestId, m_Address, kTimeToLive, m_TimeoutMs))
        return;
    // Setting this after Start is early enough, as the result arrives as a queued call on this
    // same thread.
    m_Pinging = true;
    m_Repeat->setEnabled(false);
    setCursor(Qt::BusyCursor);
}

void CDlg_ActiveTest::OnPingResult(const ActiveTestPingResult& result)
{
    m_Pinging = false;
    m_Repeat->setEnabled(true);
    unsetCursor();
    m_List->insertItem(0, ResultLine(result));
}

QString CDlg_ActiveTest::ResultLine(const ActiveTestPingResult& result)
{
    // The number of replies decides, not errorCode, which is read only when there were none.
    if (result.replies > 0) {
        const std::string format = LoadResourceString(kStringPingReply);
        // The casts have to match %lu and %d of the loaded format, since variadic arguments are
        // not converted to fit. A round trip of 12 and a TTL of 57 end the line with "Round Trip
        // 12ms TTL: 57".
        return QString::fromStdString(StringPrintf(format.c_str(), result.results.m_AddressText.c_str(),
                                                   static_cast<unsigned long>(result.results.m_RoundTrip),
                                                   static_cast<int>(result.results.m_TTL)));
    }
    const std::string format = LoadResourceString(kStringPingError);
    const std::string text = CPing::GetErrorText(static_cast<unsigned long>(result.errorCode));
    // The error text goes in as an argument, so a percent sign in it is not taken as a format.
    return QString::fromStdString(StringPrintf(format.c_str(), text.c_str()));
}

// Row 0 holds the latest result, so the lines come newest first.
QStringList CDlg_ActiveTest::GetLines() const
{
    QStringList lines;
    for (int row = 0; row < m_List->count(); ++row)
        lines << m_List->item(row)->text();
    return lines;
}
