// ConfigEventView: the event configuration window's tabs, OK and Cancel.
#include "editors/ConfigEventView.h"

#include <QCloseEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "config/CCfgEvent.h"
#include "config/EventInfo.h"
#include "editors/EventDoc.h"
#include "editors/EventEditorHost.h"
#include "editors/EventEditorOwner.h"
#include "editors/EventFrm.h"
#include "editors/EventPSFilter.h"
#include "editors/EventPSReport.h"
#include "editors/EventPage.h"

namespace {

constexpr const char* kEventViewMain = "Main";     // string 164
constexpr const char* kEventViewFilter = "Filter"; // string 182
constexpr const char* kEventViewReport = "Report"; // string 188

// The window's size in dialog units: the tab window, and the whole form.
constexpr int kEventViewWidthUnits = 275;
constexpr int kEventViewTabHeightUnits = 115;
constexpr int kEventViewHeightUnits = 140;

// Dialog units of the widget's font in pixels (a quarter of the average
// character width across, an eighth of the line height down).
QSize EventViewDialogUnits(const QWidget& widget, int x, int y)
{
    const QFontMetrics metrics(widget.font());
    return QSize(x * metrics.averageCharWidth() / 4, y * metrics.height() / 8);
}

} // namespace

ConfigEventView::ConfigEventView(EventEditorHost& host, QWidget* parent)
    : ui::View(parent)
    , m_Host(host)
    , m_MainPageFactory([](int kind, CCfgEvent& record) { return CreateMainEventPage(kind, record); })
{
    setObjectName(QString::number(IDD));
}

ConfigEventView::~ConfigEventView()
{
    ReleaseEditorFlag();
}

EventDoc* ConfigEventView::GetEventDoc() const
{
    return dynamic_cast<EventDoc*>(GetDocument());
}

CCfgEvent* ConfigEventView::GetCfgEvent() const
{
    const EventDoc* document = GetEventDoc();
    if (document == nullptr || !document->IsEventAlive())
        return nullptr;
    const EventInfo* event = document->GetEventInfo();
    switch (event->GetObjectType()) {
    case EventInfo::kObjectDevice:
    case EventInfo::kObjectClass:
    case EventInfo::kObjectNetwork:
        return event->GetEventRecord();
    default:
        return nullptr;
    }
}

int ConfigEventView::GetObjectType() const
{
    const EventDoc* document = GetEventDoc();
    return document != nullptr && document->IsEventAlive() ? document->GetEventInfo()->GetObjectType() : 0;
}

void ConfigEventView::OnInitialUpdate()
{
    if (m_Built)
        return;
    m_Built = true;
    m_Host.SetEventEditorOpen(true);
    m_HoldsEditorFlag = true;

    m_Tabs = new QTabWidget(this);
    m_Tabs->setObjectName(QStringLiteral("59648")); // pane 0xE900
    m_Tabs->setFixedSize(EventViewDialogUnits(*this, kEventViewWidthUnits, kEventViewTabHeightUnits));

    if (CCfgEvent* record = GetCfgEvent()) {
        const EventDoc* document = GetEventDoc();
        if (std::unique_ptr<EventPage> main = m_MainPageFactory ? m_MainPageFactory(document->GetKind(), *record) : nullptr) {
            m_MainPage = main.release();
            m_Tabs->addTab(m_MainPage, QString::fromUtf8(kEventViewMain));
        }
        m_FilterPage = new EventPSFilter(*record, m_Host, GetObjectType() == EventInfo::kObjectNetwork);
        m_Tabs->addTab(m_FilterPage, QString::fromUtf8(kEventViewFilter));
        m_ReportPage = new EventPSReport(*record, m_Host);
        m_Tabs->addTab(m_ReportPage, QString::fromUtf8(kEventViewReport));
        if (m_MainPage != nullptr)
            m_MainPage->OnInitialUpdate();
        m_FilterPage->OnInitialUpdate();
        m_ReportPage->OnInitialUpdate();
        m_Tabs->setCurrentIndex(0);
    }

    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setObjectName(QString::number(ID_OK));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->setObjectName(QString::number(ID_CANCEL));
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_Tabs);
    layout->addLayout(buttons);

    if (ui::Frame* frame = GetParentFrame()) {
        // Closing the frame directly ends the editing too (nothing written,
        // nobody told).
        frame->installEventFilter(this);
        if (auto* eventFrame = dynamic_cast<ConfigFrm*>(frame)) {
            // A little more than the exact fit, as the window always had.
            const QSize client = EventViewDialogUnits(*this, kEventViewWidthUnits, kEventViewHeightUnits)
                                     .expandedTo(sizeHint()) +
                                 QSize(2, 10);
            eventFrame->SizeToView(client, false);
        }
    }
}

void ConfigEventView::OnOK()
{
    if (m_Finished)
        return;
    m_Finished = true;
    // The pages write only while the event is still there: a window whose
    // owner has gone writes nothing.
    if (GetCfgEvent() != nullptr) {
        if (m_FilterPage != nullptr)
            m_FilterPage->SaveSettings();
        if (m_ReportPage != nullptr)
            m_ReportPage->SaveSettings();
        if (m_MainPage != nullptr)
            m_MainPage->SaveSettings();
    }
    TellOwner();
    ReleaseEditorFlag();
    CloseWindow();
}

void ConfigEventView::OnCancel()
{
    if (m_Finished)
        return;
    m_Finished = true;
    // The main page's changes count with the view's own; no question is
    // asked about them (the program never asks to confirm a discard).
    if (m_MainPage != nullptr && m_MainPage->IsModified())
        SetModified(true);
    TellOwner();
    ReleaseEditorFlag();
    CloseWindow();
}

void ConfigEventView::TellOwner()
{
    const EventDoc* document = GetEventDoc();
    if (document == nullptr || !document->IsEventAlive())
        return;
    QPointer<ui::View> owner = document->GetOwnerView();
    if (!owner)
        return;
    // Queued: the owner refreshes once this click has returned, and not at
    // all when it is gone by then.
    QMetaObject::invokeMethod(
        owner.data(),
        [owner] {
            if (auto* target = dynamic_cast<EventEditorOwner*>(owner.data()))
                target->OnEventEditorClosed();
        },
        Qt::QueuedConnection);
}

void ConfigEventView::ReleaseEditorFlag()
{
    if (!m_HoldsEditorFlag)
        return;
    m_HoldsEditorFlag = false;
    m_Host.SetEventEditorOpen(false);
}

void ConfigEventView::CloseWindow()
{
    // Posted: the frame goes once the button's click has returned.
    if (ui::Frame* frame = GetParentFrame())
        QMetaObject::invokeMethod(frame, "close", Qt::QueuedConnection);
}

bool ConfigEventView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close && watched == GetParentFrame()) {
        // From here on the window is done: a late OK writes nothing.
        m_Finished = true;
        ReleaseEditorFlag();
    }
    return ui::View::eventFilter(watched, event);
}
