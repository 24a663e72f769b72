// The "Trace Network Device" dialog offscreen, with its traces recorded by
// the test and their results delivered by request id as the application
// does: the rows of hops, errors and a failed start, the buttons through a
// trace, the typed and stepped numbers, and results that come after the
// dialog has closed.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>

#include <memory>
#include <string>
#include <vector>

#include "events/CDlgTrace.h"

namespace trace_dialog_test {

// Records the traces the dialog starts and cancels.
class RecordingStarter : public TraceStarter {
public:
    // Keeps ownership of the requests, so a test can read what was asked for long after the start.
    // Index 0 is the trace the dialog starts on opening.
    std::vector<std::unique_ptr<TraceResult>> m_Requests;
    std::vector<std::uint64_t> m_Cancels;
    // Makes StartTrace return 0, the value for a trace that did not start. The refused request is
    // destroyed and not recorded.
    bool m_Refuse = false;

    std::uint64_t StartTrace(std::unique_ptr<TraceResult> request) override
    {
        if (m_Refuse)
            return 0;
        m_Requests.push_back(std::move(request));
        // The size is taken after the push, so the first trace gets 101 and the second 102. Tests
        // compare these numbers with m_Cancels to see which trace was cancelled.
        return 100 + m_Requests.size();
    }
    void CancelTrace(std::uint64_t trace) override { m_Cancels.push_back(trace); }
};

class CDlgTraceTest : public ::testing::Test {
protected:
    // Opening the dialog already starts a trace, so each test begins with trace 101 running,
    // "Trace" disabled and "Cancel" enabled.
    void SetUp() override
    {
        m_Dialog = new CDlgTrace(m_Starter, m_Registry, "10.1.2.3", "Router 7", "Second floor");
        m_Guard = m_Dialog;
    }
    // The guard turns null once the dialog has deleted itself, and deleting null does nothing. If
    // it is still there, it goes here, before the starter and the registry it was given are
    // destroyed with the fixture.
    void TearDown() override { delete m_Guard.data(); }

    // The dialog's widgets carry their control number in decimal as object name. A widget without
    // that name is not found and comes back as null.
    QPushButton* Button(int control) const { return m_Dialog->findChild<QPushButton*>(QString::number(control)); }
    QSpinBox* Spin(int control) const { return m_Dialog->findChild<QSpinBox*>(QString::number(control)); }
    QLineEdit* Edit(int control) const { return m_Dialog->findChild<QLineEdit*>(QString::number(control)); }
    QTreeWidget* List() const { return m_Dialog->findChild<QTreeWidget*>(QString::number(CDlgTrace::IDC_LIST)); }

    std::vector<QStringList> Rows() const
    {
        std::vector<QStringList> rows;
        QTreeWidget* list = List();
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
            QStringList texts;
            for (int column = 0; column < list->columnCount(); ++column)
                texts << list->topLevelItem(row)->text(column);
            rows.push_back(texts);
        }
        return rows;
    }
    // Whether "Trace" and "Cancel" are enabled.
    std::pair<bool, bool> Buttons() const
    {
        // While a trace runs the pair is (false, true), and when idle it is (true, false).
        return {Button(CDlgTrace::ID_TRACE)->isEnabled(), Button(CDlgTrace::ID_CANCEL_TRACE)->isEnabled()};
    }

    // A result for this dialog, delivered as the application delivers it.
    bool Deliver(std::uint32_t number, std::unique_ptr<TraceResult> result)
    {
        // The owner id is what leads a result to its dialog. It is read from the live dialog, so a
        // test that delivers after closing has to save the id and set it by hand.
        result->owner = m_Dialog->GetRequestId();
        return DeliverTraceResult(m_Registry, number, std::move(result));
    }
    // In a result, hops holds the number of this one hop, while in a request the same field holds
    // the highest number of hops to try.
    static std::unique_ptr<TraceResult> Hop(int number, std::array<std::uint8_t, 4> address, const std::string& name,
                                            int average, int minimum, int maximum)
    {
        auto result = std::make_unique<TraceResult>();
        result->ok = true;
        result->hops = number;
        result->address = address;
        result->hopName = name;
        result->average = average;
        result->minimum = minimum;
        result->maximum = maximum;
        return result;
    }
    static std::unique_ptr<TraceResult> Failure(int number, const char* text)
    {
        auto result = std::make_unique<TraceResult>();
        result->hops = number;
        result->text = text;
        return result;
    }

    // Selecting everything first lets the keys replace the old number instead of adding digits to
    // it. Real key presses also pass through the spin box's input checks, which setValue would
    // bypass.
    void Type(int control, const QString& text)
    {
        QSpinBox* spin = Spin(control);
        spin->selectAll();
        QTest::keyClicks(spin, text);
    }

    RecordingStarter m_Starter;
    RequestRegistry m_Registry;
    // May dangle once the dialog has deleted itself; after a close, m_Guard is the one to ask.
    CDlgTrace* m_Dialog = nullptr;
    QPointer<CDlgTrace> m_Guard;
};

TEST_F(CDlgTraceTest, OpensWithItsTextsAndDefaultsAndStartsATraceAtOnce)
{
    EXPECT_EQ(m_Dialog->windowTitle(), "Trace Network Device");
    QStringList labels;
    for (const QLabel* label : m_Dialog->findChildren<QLabel*>())
        labels << label->text();
    // The comparison includes the order in which the labels are found, so creating them in another
    // order in the dialog fails here too.
    EXPECT_EQ(labels, (QStringList{"Hops:", "Retries:", "Timeout", "Msec", "Device"}));
    EXPECT_EQ(Edit(CDlgTrace::IDC_TARGET)->text(), "10.1.2.3");
    EXPECT_EQ(Edit(CDlgTrace::IDC_DEVICE)->text(), "Router 7");
    EXPECT_EQ(Edit(CDlgTrace::IDC_DESCRIPTION)->text(), "Second floor");
    EXPECT_EQ(Spin(CDlgTrace::IDC_HOPS)->value(), 30);
    EXPECT_EQ(Spin(CDlgTrace::IDC_RETRIES)->value(), 3);
    EXPECT_EQ(Spin(CDlgTrace::IDC_TIMEOUT)->value(), 3000);
    EXPECT_EQ(Button(CDlgTrace::ID_TRACE)->text(), "Trace");
    EXPECT_EQ(Button(CDlgTrace::ID_CANCEL_TRACE)->text(), "Cancel");
    EXPECT_EQ(Button(CDlgTrace::ID_CLOSE)->text(), "Close");

    QStringList titles;
    for (int column = 0; column < List()->columnCount(); ++column)
        titles << List()->headerItem()->text(column);
    EXPECT_EQ(titles, (QStringList{"Destination Name", "Destination IP", "Avg. Resp.(Msec)", "Min Msec", "Max Msec",
                                   "Hop #"}));

    // The request exists without any click, which shows that opening the dialog started it. The
    // checks after it compare the request with the defaults shown in the controls.
    ASSERT_EQ(m_Starter.m_Requests.size(), 1u);
    const TraceResult& request = *m_Starter.m_Requests[0];
    EXPECT_EQ(request.owner, m_Dialog->GetRequestId());
    EXPECT_NE(request.owner, 0u);
    EXPECT_EQ(request.target, "10.1.2.3");
    EXPECT_EQ(request.deviceText, "Router 7");
    EXPECT_EQ(request.hops, 30);
    EXPECT_EQ(request.retries, 3);
    EXPECT_EQ(request.timeout, 3000);
    EXPECT_EQ(Buttons(), std::make_pair(false, true));
}

TEST_F(CDlgTraceTest, ShowsHopsAndErrorsInTheirOrderAndGoesIdleWhenDone)
{
    ASSERT_TRUE(Deliver(WM_Trace_Hop, Hop(1, {192, 168, 1, 1}, "gateway.lan", 20, 10, 31)));
    // An error in the middle of a trace takes a row of its own, with its text in the name column,
    // stars for the times and its hop number kept. It doesn't end the trace, as the buttons show
    // below.
    ASSERT_TRUE(Deliver(WM_Trace_Error, Failure(2, "Error")));
    ASSERT_TRUE(Deliver(WM_Trace_Hop, Hop(3, {10, 1, 2, 3}, "", 255, 0, 1000)));
    // A host name comes from the network and may look like markup; the cell must hold it character
    // for character.
    ASSERT_TRUE(Deliver(WM_Trace_Hop, Hop(4, {10, 1, 2, 4}, "<b>bold</b> &amp;", 1, 1, 1)));
    EXPECT_EQ(Buttons(), std::make_pair(false, true)) << "still tracing";
    ASSERT_TRUE(Deliver(WM_Trace_Done, std::make_unique<TraceResult>()));

    const std::vector<QStringList> expected = {
        {"gateway.lan", "192.168.1.1", "20 ", "10 ", "31 ", "1 "},
        {"Error", "", "*", "*", "*", "2 "},
        {"", "10.1.2.3", "255 ", "0 ", "1000 ", "3 "},
        {"<b>bold</b> &amp;", "10.1.2.4", "1 ", "1 ", "1 ", "4 "},
    };
    EXPECT_EQ(Rows(), expected);
    EXPECT_EQ(Buttons(), std::make_pair(true, false));
    EXPECT_TRUE(m_Starter.m_Cancels.empty());
}

TEST_F(CDlgTraceTest, AFailedStartShowsItsTextInOneRowAndGoesIdle)
{
    // Unlike an error at a hop, this ends the trace, and its row has only the text: no stars and
    // no hop number.
    ASSERT_TRUE(Deliver(WM_Trace_InitFailed, Failure(0, "Error initializing trace function.")));
    EXPECT_EQ(Rows(), (std::vector<QStringList>{{"Error initializing trace function.", "", "", "", "", ""}}));
    EXPECT_EQ(Buttons(), std::make_pair(true, false));
    // The trace is forgotten: closing cancels nothing.
    m_Dialog->reject();
    EXPECT_TRUE(m_Starter.m_Cancels.empty());
}

TEST_F(CDlgTraceTest, CancelStopsTheTraceAndTraceStartsAnotherOnAnEmptyList)
{
    ASSERT_TRUE(Deliver(WM_Trace_Hop, Hop(1, {192, 168, 1, 1}, "", 1, 1, 1)));
    Button(CDlgTrace::ID_CANCEL_TRACE)->click();
    // Cancelling goes idle at once, without waiting for the starter to report the end. The rows
    // found so far stay in the list.
    EXPECT_EQ(m_Starter.m_Cancels, std::vector<std::uint64_t>{101});
    EXPECT_EQ(Buttons(), std::make_pair(true, false));
    // The cancelled trace's end changes nothing.
    ASSERT_TRUE(Deliver(WM_Trace_Cancelled, std::make_unique<TraceResult>()));
    EXPECT_EQ(Rows().size(), 1u);
    EXPECT_EQ(Buttons(), std::make_pair(true, false));

    Button(CDlgTrace::ID_TRACE)->click();
    EXPECT_TRUE(Rows().empty());
    ASSERT_EQ(m_Starter.m_Requests.size(), 2u);
    EXPECT_EQ(Buttons(), std::make_pair(false, true));
    // The second cancel must name 102, which shows that the dialog replaced the id of the first
    // trace.
    Button(CDlgTrace::ID_CANCEL_TRACE)->click();
    EXPECT_EQ(m_Starter.m_Cancels, (std::vector<std::uint64_t>{101, 102}));
}

TEST_F(CDlgTraceTest, ATraceThatCannotStartLeavesTheButtonsAsTheyWere)
{
    // The trace from opening has to end first: "Trace" is disabled while it runs, and click() does
    // nothing on a disabled button.
    ASSERT_TRUE(Deliver(WM_Trace_Done, std::make_unique<TraceResult>()));
    m_Starter.m_Refuse = true;
    Button(CDlgTrace::ID_TRACE)->click();
    EXPECT_EQ(Buttons(), std::make_pair(true, false));
    // Still one, because a refused request isn't recorded; the one counted is the trace from
    // opening.
    EXPECT_EQ(m_Starter.m_Requests.size(), 1u);
}

TEST_F(CDlgTraceTest, ClosingCancelsTheTraceAndDropsLaterResults)
{
    // Saved before closing, since the dialog may no longer be asked for it afterwards.
    const std::uint64_t id = m_Dialog->GetRequestId();
    Button(CDlgTrace::ID_CLOSE)->click();
    EXPECT_EQ(m_Starter.m_Cancels, std::vector<std::uint64_t>{101});
    auto late = Hop(1, {10, 0, 0, 1}, "late", 1, 1, 1);
    late->owner = id;
    // Delivery already fails here, although the dialog object is deleted only further down.
    // Closing itself must therefore end the registration, and not just the destructor.
    EXPECT_FALSE(DeliverTraceResult(m_Registry, WM_Trace_Hop, std::move(late)));
    auto cancelled = std::make_unique<TraceResult>();
    cancelled->owner = id;
    EXPECT_FALSE(DeliverTraceResult(m_Registry, WM_Trace_Cancelled, std::move(cancelled)));
    // No event loop runs in the test, so the deletion the dialog requested for later has to be
    // carried out by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(m_Guard.isNull()) << "the dialog deletes itself";
    EXPECT_EQ(m_Registry.GetCount(), 0u);
}

TEST_F(CDlgTraceTest, EscapeClosesLikeClose)
{
    m_Dialog->show();
    QTest::keyClick(m_Dialog, Qt::Key_Escape);
    EXPECT_EQ(m_Starter.m_Cancels, std::vector<std::uint64_t>{101});
    // Escape must take the same path as the button: the running trace is cancelled and the
    // registration is gone as soon as the key is handled.
    EXPECT_EQ(m_Registry.GetCount(), 0u);
}

// ---- The numbers -------------------------------------------------------------------

struct TypedCase {
    const char* name;
    // Selects both the spin box to type into and the request field to compare.
    int control;
    const char* typed;
    int used;
};

class CDlgTraceTypedTest : public CDlgTraceTest, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(CDlgTraceTypedTest, IsUsedAsTypedWhereATraceCanWorkWithIt)
{
    const TypedCase& test = GetParam();
    ASSERT_TRUE(Deliver(WM_Trace_Done, std::make_unique<TraceResult>()));
    Type(test.control, QString::fromLatin1(test.typed));
    Button(CDlgTrace::ID_TRACE)->click();
    // The first request came from opening the dialog with the defaults, so the typed number is in
    // the second.
    ASSERT_EQ(m_Starter.m_Requests.size(), 2u);
    const TraceResult& request = *m_Starter.m_Requests[1];
    const int used = test.control == CDlgTrace::IDC_HOPS      ? request.hops
                     : test.control == CDlgTrace::IDC_RETRIES ? request.retries
                                                              : request.timeout;
    EXPECT_EQ(used, test.used);
    // A corrected number must also appear in the control, so that the user sees what the trace
    // really uses: after typing 999 hops it shows 255.
    EXPECT_EQ(Spin(test.control)->value(), test.used) << "the control shows the value used";
}

// Typed numbers have wider limits than the spin buttons. Hops of 5 and 120 are used as they are,
// though the buttons stop at 10 and 50; only values a trace can't work with are moved, such as 0
// hops to 1 or a timeout of 50 to 100.
INSTANTIATE_TEST_SUITE_P(
    Values, CDlgTraceTypedTest,
    ::testing::Values(TypedCase{"HopsBelowTheSpinRange", CDlgTrace::IDC_HOPS, "5", 5},
                      TypedCase{"HopsAboveTheSpinRange", CDlgTrace::IDC_HOPS, "120", 120},
                      TypedCase{"NoHops", CDlgTrace::IDC_HOPS, "0", 1},
                      TypedCase{"MoreHopsThanATimeToLive", CDlgTrace::IDC_HOPS, "999", 255},
                      TypedCase{"ManyRetries", CDlgTrace::IDC_RETRIES, "25", 25},
                      TypedCase{"NoRetries", CDlgTrace::IDC_RETRIES, "0", 1},
                      TypedCase{"ALongTimeout", CDlgTrace::IDC_TIMEOUT, "90000", 90000},
                      TypedCase{"AShortTimeout", CDlgTrace::IDC_TIMEOUT, "50", 100}),
    [](const ::testing::TestParamInfo<TypedCase>& info) { return std::string(info.param.name); });

struct StepCase {
    const char* name;
    int control;
    int from;
    // Positive steps go up and negative ones down, as stepBy takes them.
    int steps;
    int reached;
};

class CDlgTraceStepTest : public CDlgTraceTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(CDlgTraceStepTest, StopsTheSpinButtonsAtTheirRange)
{
    const StepCase& test = GetParam();
    QSpinBox* spin = Spin(test.control);
    // The starting value may lie outside the range of the buttons, as a typed one can. From 5
    // hops, one step up goes to the lower end, 10, and not to 6.
    spin->setValue(test.from);
    spin->stepBy(test.steps);
    EXPECT_EQ(spin->value(), test.reached);
}

// The cases at either end expect the value to stay put: 50 hops, 10 retries and a timeout of 60000
// don't go higher, and 10, 1 and 100 don't go lower. A step within the range, from 30 to 31 hops,
// shows that one step counts as one.
INSTANTIATE_TEST_SUITE_P(
    Steps, CDlgTraceStepTest,
    ::testing::Values(StepCase{"HopsUpFromATypedFive", CDlgTrace::IDC_HOPS, 5, 1, 10},
                      StepCase{"HopsUpWithin", CDlgTrace::IDC_HOPS, 30, 1, 31},
                      StepCase{"HopsUpAtTheTop", CDlgTrace::IDC_HOPS, 50, 1, 50},
                      StepCase{"HopsDownAtTheBottom", CDlgTrace::IDC_HOPS, 10, -1, 10},
                      StepCase{"RetriesUpAtTheTop", CDlgTrace::IDC_RETRIES, 10, 1, 10},
                      StepCase{"RetriesDownAtTheBottom", CDlgTrace::IDC_RETRIES, 1, -1, 1},
                      StepCase{"TimeoutDownAtTheBottom", CDlgTrace::IDC_TIMEOUT, 100, -1, 100},
                      StepCase{"TimeoutUpAtTheTop", CDlgTrace::IDC_TIMEOUT, 60000, 1, 60000}),
    [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

} // namespace trace_dialog_test
