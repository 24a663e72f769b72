// CDlgTrace: the "Trace Network Device" dialog.
#include "events/CDlgTrace.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>

#include "foundation/StringPrintf.h"

namespace {

// A number whose spin buttons (and arrow keys) stop at their own range
// while any non-negative value can be typed.
class TraceSpinBox : public QSpinBox {
public:
    // The box's own range is wide so that typing is hardly limited; the narrower step range is
    // kept apart and applied only in stepBy and stepEnabled.
    TraceSpinBox(QWidget* parent, int control, int stepMinimum, int stepMaximum, int value)
        : QSpinBox(parent)
        , m_StepMinimum(stepMinimum)
        , m_StepMaximum(stepMaximum)
    {
        setObjectName(QString::number(control));
        setRange(0, std::numeric_limits<int>::max());
        setValue(value);
    }

    // The sum is formed in long long because a typed value may be near the int maximum. The result
    // is clamped to the step range from either side: with hops 10 to 50, a typed 200 goes to 50 on
    // a step up or down, and a typed 3 goes to 10.
    void stepBy(int steps) override
    {
        const long long stepped = static_cast<long long>(value()) + static_cast<long long>(steps) * singleStep();
        setValue(static_cast<int>(std::clamp<long long>(stepped, m_StepMinimum, m_StepMaximum)));
    }

protected:
    // The base class would judge by the wide range and leave both arrows active. Here a typed 200
    // in the hops box allows only down, and a typed 3 only up.
    StepEnabled stepEnabled() const override
    {
        StepEnabled enabled = StepNone;
        if (value() < m_StepMaximum)
            enabled |= StepUpEnabled;
        if (value() > m_StepMinimum)
            enabled |= StepDownEnabled;
        return enabled;
    }

private:
    int m_StepMinimum;
    int m_StepMaximum;
};

QLineEdit* MakeTextEdit(QWidget* parent, int control, const std::string& text)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::number(control));
    edit->setReadOnly(true);
    edit->setText(QString::fromStdString(text));
    return edit;
}

QPushButton* MakeButton(QWidget* parent, const char* text, int control)
{
    auto* button = new QPushButton(QString::fromLatin1(text), parent);
    button->setObjectName(QString::number(control));
    return button;
}

// The value of a number control as a trace takes it, shown as taken.
int TakeValue(QSpinBox& box, int minimum, int maximum)
{
    // Text still being edited is turned into the box's value first, so that a number typed just
    // before the click counts. A typed 300 hops then becomes 255, and 0 retries become 1, in the
    // box as well as in the request.
    box.interpretText();
    const int value = std::clamp(box.value(), minimum, maximum);
    box.setValue(value);
    return value;
}

// The text ends in a space, so 12 gives "12 "; code that compares cell texts has to allow for it.
QString Number(int value)
{
    return QString::fromStdString(StringPrintf("%d ", value));
}

constexpr std::array<const char*, CDlgTrace::ColumnCount> kColumnTitles = {
    "Destination Name", "Destination IP", "Avg. Resp.(Msec)", "Min Msec", "Max Msec", "Hop #"};
// In the order of the Column enum, like the titles, and adding up to 100. A new column needs an
// entry in both arrays, or it gets a null title and zero width.
constexpr std::array<int, CDlgTrace::ColumnCount> kColumnPercents = {25, 20, 15, 15, 15, 10};

} // namespace

// The starter and the registry are kept by address, not copied. Both have to outlive the dialog,
// whose destructor may still unregister and cancel a trace through them.
CDlgTrace::CDlgTrace(TraceStarter& starter, RequestRegistry& registry, const std::string& target,
                     const std::string& deviceText, const std::string& description, QWidget* parent)
    : QDialog(parent)
    , m_Starter(starter)
    , m_Registry(&registry)
    , m_Target(target)
    , m_DeviceText(deviceText)
    , m_Description(description)
{
    // Closing deletes the dialog, so it has to be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Trace Network Device"));
    setObjectName(QString::number(IDD));

    // These limits bind the spin buttons only; StartTrace applies the wider kMin and kMax limits
    // to what was typed.
    m_Hops = new TraceSpinBox(this, IDC_HOPS, 10, 50, kDefaultHops);
    m_Retries = new TraceSpinBox(this, IDC_RETRIES, 1, 10, kDefaultRetries);
    m_Timeout = new TraceSpinBox(this, IDC_TIMEOUT, 100, 60000, kDefaultTimeoutMs);

    auto* numbers = new QHBoxLayout;
    numbers->addWidget(new QLabel(QStringLiteral("Hops:"), this));
    numbers->addWidget(m_Hops);
    numbers->addWidget(new QLabel(QStringLiteral("Retries:"), this));
    numbers->addWidget(m_Retries);
    numbers->addWidget(new QLabel(QStringLiteral("Timeout"), this));
    numbers->addWidget(m_Timeout);
    numbers->addWidget(new QLabel(QStringLiteral("Msec"), this));
    numbers->addStretch(1);

    auto* texts = new QGridLayout;
    texts->addWidget(new QLabel(QStringLiteral("Device"), this), 0, 0);
    texts->addWidget(MakeTextEdit(this, IDC_DEVICE, m_DeviceText), 0, 1);
    texts->addWidget(MakeTextEdit(this, IDC_TARGET, m_Target), 0, 2);
    texts->addWidget(MakeTextEdit(this, IDC_DESCRIPTION, m_Description), 1, 1, 1, 2);

    m_List = new QTreeWidget(this);
    m_List->setObjectName(QString::number(IDC_LIST));
    m_List->setRootIsDecorated(false);
    m_List->setUniformRowHeights(true);
    m_List->setColumnCount(ColumnCount);
    QStringList titles;
    for (const char* title : kColumnTitles)
        titles << QString::fromLatin1(title);
    m_List->setHeaderLabels(titles);

    m_TraceButton = MakeButton(this, "Trace", ID_TRACE);
    m_TraceButton->setDefault(true);
    m_CancelButton = MakeButton(this, "Cancel", ID_CANCEL_TRACE);
    // With autoDefault left on, this button would take over Enter from "Trace" when it has the
    // focus.
    m_CancelButton->setAutoDefault(false);
    m_CloseButton = MakeButton(this, "Close", ID_CLOSE);
    m_CloseButton->setAutoDefault(false);
    connect(m_TraceButton, &QPushButton::clicked, this, [this] { OnTraceButton(); });
    connect(m_CancelButton, &QPushButton::clicked, this, [this] { OnCancelButton(); });
    connect(m_CloseButton, &QPushButton::clicked, this, &CDlgTrace::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_TraceButton);
    buttons->addWidget(m_CancelButton);
    buttons->addWidget(m_CloseButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(numbers);
    layout->addLayout(texts);
    layout->addWidget(m_List, 1);
    layout->addLayout(buttons);
    resize(560, 360);

    // Comes last for a reason: the request carries this id as its owner, and StartTrace reads the
    // number boxes and switches the buttons. If no trace can start, the dialog opens idle with
    // "Trace" enabled.
    m_RequestId = registry.Register(*this, 0);
    SetTracing(false);
    StartTrace();
}

CDlgTrace::~CDlgTrace()
{
    // Covers a dialog destroyed without reject, for instance along with its parent. After reject
    // both steps do nothing, as the registry pointer is null and m_Trace is 0.
    Unregister();
    if (m_Trace != 0)
        m_Starter.CancelTrace(m_Trace);
}

void CDlgTrace::Unregister()
{
    if (m_Registry != nullptr)
        m_Registry->Unregister(m_RequestId);
    m_Registry = nullptr;
}

void CDlgTrace::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_ColumnsSized)
        return;
    m_ColumnsSized = true;
    // The viewport has its laid-out width only once the dialog is shown. A width of 500 gives 125,
    // 100, 75, 75, 75 and 50. The flag keeps a later show from undoing widths the user has set.
    const int width = m_List->viewport()->width();
    for (int column = 0; column < ColumnCount; ++column)
        m_List->setColumnWidth(column, width * kColumnPercents[static_cast<std::size_t>(column)] / 100);
}

void CDlgTrace::SetTracing(bool tracing)
{
    m_TraceButton->setEnabled(!tracing);
    m_CancelButton->setEnabled(tracing);
}

bool CDlgTrace::StartTrace()
{
    auto request = std::make_unique<TraceResult>();
    request->owner = m_RequestId;
    request->target = m_Target;
    request->deviceText = m_DeviceText;
    request->hops = TakeValue(*m_Hops, kMinHops, kMaxHops);
    request->retries = TakeValue(*m_Retries, kMinRetries, std::numeric_limits<int>::max());
    request->timeout = TakeValue(*m_Timeout, kMinTimeoutMs, std::numeric_limits<int>::max());
    // The request belongs to the starter from here on and must not be touched again.
    const std::uint64_t trace = m_Starter.StartTrace(std::move(request));
    // Zero means that nothing was started; m_Trace and the buttons keep their state and no row is
    // added.
    if (trace == 0)
        return false;
    m_Trace = trace;
    SetTracing(true);
    return true;
}

void CDlgTrace::OnTraceButton()
{
    m_List->clear();
    StartTrace();
}

// The number is kept until a done or failed result, or reject, clears it, so closing after
// "Cancel" asks the starter to cancel the same trace again.
void CDlgTrace::OnCancelButton()
{
    if (m_Trace != 0)
        m_Starter.CancelTrace(m_Trace);
    SetTracing(false);
}

// The window's own close button ends up here too, through QDialog's close event. Clearing m_Trace
// spares the destructor a second cancel.
void CDlgTrace::reject()
{
    if (m_Trace != 0)
        m_Starter.CancelTrace(m_Trace);
    m_Trace = 0;
    // Results still on their way now find no dialog.
    Unregister();
    QDialog::reject();
}

void CDlgTrace::AddRow(const QStringList& texts)
{
    // Constructing the item with the list as parent appends it and gives the list ownership.
    auto* item = new QTreeWidgetItem(m_List, texts);
    m_List->scrollToItem(item);
}

QStringList CDlgTrace::HopRow(const TraceResult& result)
{
    const auto& bytes = result.address;
    return {QString::fromStdString(result.hopName),
            QString::fromStdString(StringPrintf("%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3])),
            Number(result.average),
            Number(result.minimum),
            Number(result.maximum),
            Number(result.hops)};
}

// The error text takes the name column and the address stays empty, but the hop number is still
// shown, so the row keeps its place in the route.
QStringList CDlgTrace::ErrorRow(const TraceResult& result)
{
    const QString none = QStringLiteral("*");
    return {QString::fromStdString(result.text), QString(), none, none, none, Number(result.hops)};
}

void CDlgTrace::OnHopResult(const TraceResult& result)
{
    AddRow(HopRow(result));
}

// One silent hop does not end the trace, so m_Trace and the buttons stay as they are, unlike in
// OnTraceInitFailed.
void CDlgTrace::OnTraceError(const TraceResult& result)
{
    AddRow(ErrorRow(result));
}

void CDlgTrace::OnTraceInitFailed(const TraceResult& result)
{
    // A single text fills the first column and leaves the others blank.
    AddRow({QString::fromStdString(result.text)});
    m_Trace = 0;
    SetTracing(false);
}

void CDlgTrace::OnTraceDone(const TraceResult&)
{
    m_Trace = 0;
    SetTracing(false);
}

void CDlgTrace::OnTraceCancelled(const TraceResult&)
{
    // The request goes with the message; a closed dialog is gone already.
}
