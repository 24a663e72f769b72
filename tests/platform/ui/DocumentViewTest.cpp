// Documents, views, frames and templates: updates reach the other views,
// and a document lives exactly as long as its frames.
#include "platform/ui/DocTemplate.h"
#include "platform/ui/Document.h"
#include "platform/ui/Frame.h"
#include "platform/ui/MainWindowBase.h"
#include "platform/ui/View.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMdiArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/support/Screenshot.h"

namespace {

// Tests open documents through a template and then check the views, the main window's frame list,
// the template's document list and the number of documents destroyed. The fixture builds a main
// window and a template whose factories count into one shared Counts, so the figures can be read
// after the documents are gone. Closed frames are removed by deferred deletion, so tests that
// close frames run ProcessDeferredDeletes before they read documentsDeleted. Tests that need
// another kind of frame, view or document build a template of their own beside the fixture's.
struct Counts {
    int documentsMade = 0;
    int documentsDeleted = 0;
    int viewsMade = 0;
};

class TestDocument : public ui::Document {
public:
    // Each document holds its own reference to the counters, so its destructor can still count
    // however late it runs.
    explicit TestDocument(std::shared_ptr<Counts> counts) : m_Counts(std::move(counts)) { ++m_Counts->documentsMade; }
    ~TestDocument() override { ++m_Counts->documentsDeleted; }

    // A false answer makes OpenNewDocument give up and return null, as
    // RefusedNewDocumentLeavesNothingBehind expects.
    bool OnNewDocument() override { return m_AcceptNew; }

    bool m_AcceptNew = true;

private:
    std::shared_ptr<Counts> m_Counts;
};

struct Update {
    // Both pointers are kept only to compare identity; the tests never look through them.
    ui::View* sender;
    long hint;
    void* object;
};

class TestView : public ui::View {
public:
    // The base version is not called, so whatever it does is left out for these views and only the
    // call is counted. The tests expect exactly 1 once a frame has opened.
    void OnInitialUpdate() override { ++m_InitialUpdates; }
    void OnUpdate(ui::View* sender, long hint, void* object) override { m_Updates.push_back({sender, hint, object}); }

    int m_InitialUpdates = 0;
    std::vector<Update> m_Updates;
};

// A frame holding two views of its document in tabs, as the display windows do.
class TabbedFrame : public ui::Frame {
public:
    // Calls CreateView twice, so one frame adds two views to the document and two frames give it
    // four. A view that cannot be made fails the whole client.
    bool OnCreateClient(ui::CreateContext& context) override
    {
        // The tab widget is a child of the frame, so Qt deletes it with the frame, also after the
        // early return below.
        auto* tabs = new QTabWidget(this);
        setWidget(tabs);
        for (int i = 0; i < 2; ++i) {
            ui::View* view = CreateView(context, tabs);
            if (view == nullptr)
                return false;
            tabs->addTab(view, QString::number(i));
        }
        return true;
    }
};

void ProcessDeferredDeletes()
{
    // Outside a running event loop processEvents leaves DeferredDelete events waiting, so they are
    // sent by type here; the null receiver means those of all objects. The processEvents call that
    // follows handles what the deletions themselves posted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

class DocumentViewTest : public ::testing::Test {
protected:
    DocumentViewTest()
    {
        // The template is not handed the window, but it cannot open a frame while there is none,
        // so the window must exist before a test opens a document.
        m_Main = std::make_unique<ui::MainWindowBase>();
        m_Main->resize(640, 480);
        m_Template = MakeTemplate([] { return new ui::Frame; });
    }

    ~DocumentViewTest() override
    {
        // The explicit resets let the deferred deletes run last, inside this test, so that no
        // frame or document of it is still pending when the next one starts. A test may have reset
        // either pointer already; a second reset does nothing.
        m_Template.reset();
        m_Main.reset();
        ProcessDeferredDeletes();
    }

    // Only the frame factory varies; documents and views are the counting test classes.
    std::unique_ptr<ui::DocTemplate> MakeTemplate(std::function<ui::Frame*()> frames)
    {
        // The lambdas capture this copy of the shared pointer and not the fixture, so the counters
        // stay valid for as long as the template keeps its factories.
        auto counts = m_Counts;
        return std::make_unique<ui::DocTemplate>(
            128, [counts] { return std::make_unique<TestDocument>(counts); }, std::move(frames),
            [counts] {
                ++counts->viewsMade;
                return new TestView;
            });
    }

    // The cast is unchecked, so it holds only for frames whose active view is a TestView. A null
    // view stays null.
    static TestView* ViewOf(ui::Frame* frame) { return static_cast<TestView*>(frame->GetActiveView()); }

    // Set by its initialiser before the constructor body runs, because MakeTemplate copies it
    // there.
    std::shared_ptr<Counts> m_Counts = std::make_shared<Counts>();
    std::unique_ptr<ui::MainWindowBase> m_Main;
    std::unique_ptr<ui::DocTemplate> m_Template;
};

TEST_F(DocumentViewTest, OpenNewDocumentMakesFrameWithInitialisedViewInTheWorkbook)
{
    ui::Document* document = m_Template->OpenNewDocument();
    ASSERT_NE(document, nullptr);
    // The title is set after the frame has opened, so the check of windowTitle further down shows
    // that a later change reaches the frame.
    document->SetTitle("Office");

    ASSERT_EQ(document->GetViews().size(), 1u);
    auto* view = static_cast<TestView*>(document->GetFirstView());
    EXPECT_EQ(view->GetDocument(), document);
    EXPECT_EQ(view->m_InitialUpdates, 1);
    ui::Frame* frame = view->GetParentFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->mdiArea(), m_Main->Workbook());
    EXPECT_EQ(m_Main->ActiveFrame(), frame);
    EXPECT_EQ(frame->windowTitle(), "Office");
    EXPECT_EQ(m_Template->GetDocuments(), std::vector<ui::Document*>{document});
    EXPECT_EQ(document->GetDocTemplate(), m_Template.get());
    EXPECT_EQ(m_Main->Workbook()->viewMode(), QMdiArea::TabbedView);

    // A caption of its own stays when the title changes.
    frame->SetCaption("Log View: Office");
    document->SetTitle("Other");
    EXPECT_EQ(frame->windowTitle(), "Log View: Office");

    m_Main->show();
    SaveScreenshot(*m_Main, "workbook");
}

TEST_F(DocumentViewTest, UpdateAllViewsSkipsTheSenderAndPassesHintAndObject)
{
    // A template of tabbed frames: two frames with two tabs each give the 4 views asserted below.
    auto frames = MakeTemplate([] { return new TabbedFrame; });
    ui::Document* document = frames->OpenNewDocument();
    ASSERT_NE(document, nullptr);
    ASSERT_NE(frames->OpenFrame(*document), nullptr);
    ASSERT_EQ(document->GetViews().size(), 4u);
    // Kept in the order of GetViews, so index 1 below is the same view in both lists.
    std::vector<TestView*> views;
    for (ui::View* view : document->GetViews())
        views.push_back(static_cast<TestView*>(view));

    int object = 0;
    // The sender is second in the list, so there are views both before and after it that must
    // still be told.
    document->UpdateAllViews(views[1], 3, &object);
    for (std::size_t i = 0; i < views.size(); ++i) {
        if (i == 1) {
            EXPECT_TRUE(views[i]->m_Updates.empty());
            continue;
        }
        ASSERT_EQ(views[i]->m_Updates.size(), 1u) << "view " << i;
        EXPECT_EQ(views[i]->m_Updates[0].sender, views[1]);
        EXPECT_EQ(views[i]->m_Updates[0].hint, 3);
        EXPECT_EQ(views[i]->m_Updates[0].object, &object);
    }

    // Without a sender every view hears it.
    document->UpdateAllViews(nullptr, 8);
    // Only the last entry is compared because the counts now differ: the earlier sender has one
    // update, the other three have two.
    for (TestView* view : views)
        EXPECT_EQ(view->m_Updates.back().hint, 8);
}

// Closes its document when it is told about hint 99.
class ClosingView : public TestView {
public:
    // Records the update first, since closing may delete the document and detach this view.
    // Nothing is touched after the close, and the null test covers a view that has no document any
    // more.
    void OnUpdate(ui::View* sender, long hint, void* object) override
    {
        TestView::OnUpdate(sender, hint, object);
        if (hint == 99 && GetDocument() != nullptr)
            GetDocument()->OnCloseDocument();
    }
};

TEST_F(DocumentViewTest, ViewThatClosesItsDocumentDuringAnUpdateEndsTheWalk)
{
    // In frames: the other views are in closing frames and hear nothing more.
    auto counts = m_Counts;
    auto closingViews = std::make_unique<ui::DocTemplate>(
        128, [counts] { return std::make_unique<TestDocument>(counts); }, [] { return new TabbedFrame; },
        [] { return new ClosingView; });
    ui::Document* document = closingViews->OpenNewDocument();
    ASSERT_NE(document, nullptr);
    // Fetched before the update, while the document's list still holds it. It can be read
    // afterwards because the frame that owns it is deleted only by ProcessDeferredDeletes.
    auto* second = static_cast<TestView*>(document->GetViews()[1]);
    document->UpdateAllViews(nullptr, 99);
    EXPECT_TRUE(second->m_Updates.empty());
    ProcessDeferredDeletes();
    EXPECT_EQ(m_Counts->documentsDeleted, 1);

    // Views outside any frame: the document is deleted during the walk.
    auto* loose = new TestDocument(m_Counts);
    // These views live on the stack and so outlast the document, which lets the test look at them
    // after it is gone.
    ClosingView first;
    TestView other;
    loose->AddView(&first);
    loose->AddView(&other);
    // With no frame to wait for, the close deletes the document inside this call. The pointer must
    // not be used afterwards, so the checks go through the counters and the two views.
    loose->UpdateAllViews(nullptr, 99);
    // One from the framed document above plus this one, without any deferred deletes being run.
    EXPECT_EQ(m_Counts->documentsDeleted, 2);
    EXPECT_EQ(first.GetDocument(), nullptr);
    EXPECT_EQ(other.GetDocument(), nullptr);
    EXPECT_TRUE(other.m_Updates.empty());
}

TEST_F(DocumentViewTest, ClosingTheLastFrameDeletesTheDocumentOnce)
{
    ui::Document* document = m_Template->OpenNewDocument();
    ASSERT_NE(document, nullptr);
    ui::Frame* first = document->GetFirstView()->GetParentFrame();
    ui::Frame* second = m_Template->OpenFrame(*document);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(document->GetFrames().size(), 2u);
    EXPECT_EQ(m_Main->ActiveFrame(), second);
    EXPECT_EQ(ViewOf(second)->m_InitialUpdates, 1);

    // One of two frames closed: the document stays, with the other frame.
    EXPECT_TRUE(first->close());
    // The closed frame's view goes with it here, which is why one view is left on the next check.
    ProcessDeferredDeletes();
    EXPECT_EQ(m_Counts->documentsDeleted, 0);
    ASSERT_EQ(document->GetViews().size(), 1u);
    EXPECT_EQ(document->GetFrames(), std::vector<ui::Frame*>{second});
    EXPECT_EQ(m_Template->GetDocumentCount(), 1u);

    // The last one closed: the document leaves the template at once and is
    // deleted with the frame's view.
    EXPECT_TRUE(second->close());
    EXPECT_EQ(m_Template->GetDocumentCount(), 0u);
    ProcessDeferredDeletes();
    EXPECT_EQ(m_Counts->documentsDeleted, 1);
    EXPECT_TRUE(m_Main->Frames().empty());
}

// The second close has to see that the first frame, though not yet deleted, no longer counts;
// otherwise the document would stay in the template. Both frames are then deleted in one go, and
// the document must be destroyed only once.
TEST_F(DocumentViewTest, ClosingTwoFramesBeforeEitherIsDeletedDeletesTheDocumentOnce)
{
    ui::Document* document = m_Template->OpenNewDocument();
    ASSERT_NE(document, nullptr);
    ui::Frame* first = document->GetFirstView()->GetParentFrame();
    ui::Frame* second = m_Template->OpenFrame(*document);
    ASSERT_NE(second, nullptr);

    first->close();
    second->close(); // the first is closing but not yet deleted
    EXPECT_EQ(m_Template->GetDocumentCount(), 0u);
    ProcessDeferredDeletes();
    EXPECT_EQ(m_Counts->documentsDeleted, 1);
}

TEST_F(DocumentViewTest, OnCloseDocumentClosesEveryFrameAndRunsOnce)
{
    ui::Document* document = m_Template->OpenNewDocument();
    ASSERT_NE(document, nullptr);
    ASSERT_NE(m_Template->OpenFrame(*document), nullptr);
    ASSERT_EQ(m_Main->Frames().size(), 2u);

    document->OnCloseDocument();
    // The document can still be asked here because its deletion waits for that of its frames.
    EXPECT_TRUE(document->IsClosing());
    document->OnCloseDocument(); // a second close does nothing
    // Frames that are closing are left out of the list although their deferred deletes have not
    // run.
    EXPECT_TRUE(document->GetFrames().empty());
    ProcessDeferredDeletes();
    EXPECT_EQ(m_Counts->documentsDeleted, 1);
    EXPECT_TRUE(m_Main->Frames().empty());
}

TEST_F(DocumentViewTest, DocumentOpenedHiddenClosesToo)
{
    // The argument false keeps the frame hidden; the frame, its view and the initial update are
    // made all the same.
    ui::Document* document = m_Template->OpenNewDocument(false);
    ASSERT_NE(document, nullptr);
    ui::Frame* frame = document->GetFirstView()->GetParentFrame();
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(static_cast<TestView*>(document->GetFirstView())->m_InitialUpdates, 1);
    document->OnCloseDocument();
    ProcessDeferredDeletes();
    EXPECT_EQ(m_Counts->documentsDeleted, 1);
    EXPECT_TRUE(m_Main->Frames().empty());
}

TEST_F(DocumentViewTest, DocumentWithoutViewsIsDeletedWhenClosed)
{
    // Enters the document in the template's list but gives it no frame or view.
    ui::Document* document = m_Template->CreateNewDocument();
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(document->GetViews().empty());
    EXPECT_EQ(m_Template->GetDocumentCount(), 1u);
    // No frame's deferred deletion is awaited, so the document is gone when this returns and the
    // pointer is dead.
    document->OnCloseDocument();
    EXPECT_EQ(m_Counts->documentsDeleted, 1);
    EXPECT_EQ(m_Template->GetDocumentCount(), 0u);
}

TEST_F(DocumentViewTest, SnapshotOfDocumentsSurvivesClosingDuringTheWalk)
{
    std::vector<ui::Document*> opened;
    for (int i = 0; i < 4; ++i)
        opened.push_back(m_Template->OpenNewDocument());
    ASSERT_EQ(m_Template->GetDocumentCount(), 4u);

    // Closing each document while walking the list, and a later one from an
    // earlier step: the walk sees each listed document once.
    int walked = 0;
    // Closing changes the template's list, but the walk goes over the list it was given. In
    // opening order, step one closes documents 0 and 2, step two closes 1, step three finds 2 gone
    // and step four closes 3, so walked reaches 4.
    for (ui::Document* document : m_Template->GetDocuments()) {
        ++walked;
        // An earlier step may have closed this one, so the pointer is looked up in the template
        // before it is used.
        if (!m_Template->Contains(document))
            continue;
        if (document == opened[0])
            opened[2]->OnCloseDocument();
        document->OnCloseDocument();
    }
    EXPECT_EQ(walked, 4);
    EXPECT_EQ(m_Template->GetDocumentCount(), 0u);
    ProcessDeferredDeletes();
    EXPECT_EQ(m_Counts->documentsDeleted, 4);
}

TEST_F(DocumentViewTest, CloseAllDocumentsAndTemplateEndCloseEveryDocument)
{
    m_Template->OpenNewDocument();
    m_Template->OpenNewDocument();
    // This one has no frame, so closing all has to cover both kinds: two with frames and one
    // without make 3.
    m_Template->CreateNewDocument();
    m_Template->CloseAllDocuments();
    EXPECT_EQ(m_Template->GetDocumentCount(), 0u);
    ProcessDeferredDeletes();
    EXPECT_EQ(m_Counts->documentsDeleted, 3);

    // A template that goes first leaves no document behind, and the
    // documents no dangling template.
    ui::Document* document = m_Template->OpenNewDocument();
    ASSERT_NE(document, nullptr);
    // The document still has an open frame here; the count goes from 3 to 4 once the deferred
    // deletes have run.
    m_Template.reset();
    ProcessDeferredDeletes();
    EXPECT_EQ(m_Counts->documentsDeleted, 4);
}

TEST_F(DocumentViewTest, MainWindowEndDeletesDocumentsOfItsFrames)
{
    m_Template->OpenNewDocument();
    ui::Document* document = m_Template->OpenNewDocument();
    m_Template->OpenFrame(*document);
    // Destroying the window destroys its frames directly, so the count is read without running
    // deferred deletes. Three frames held two documents, hence 2.
    m_Main.reset();
    EXPECT_EQ(m_Counts->documentsDeleted, 2);
    EXPECT_EQ(m_Template->GetDocumentCount(), 0u);
}

TEST_F(DocumentViewTest, RefusedNewDocumentLeavesNothingBehind)
{
    auto refusing = std::make_unique<ui::DocTemplate>(
        128,
        [counts = m_Counts] {
            // The refusal is set in the factory because the template asks OnNewDocument before the
            // test could get hold of the document.
            auto document = std::make_unique<TestDocument>(counts);
            document->m_AcceptNew = false;
            return document;
        },
        [] { return new ui::Frame; }, [] { return new TestView; });
    EXPECT_EQ(refusing->OpenNewDocument(), nullptr);
    EXPECT_EQ(refusing->GetDocumentCount(), 0u);
    EXPECT_EQ(m_Counts->documentsDeleted, 1);
    EXPECT_TRUE(m_Main->Frames().empty());
}

TEST_F(DocumentViewTest, FrameWithoutViewFailsAndLeavesNothingBehind)
{
    // The view factory returns null, so the failure comes when the frame is being filled, after
    // the document has been made.
    auto viewless = std::make_unique<ui::DocTemplate>(
        128, [counts = m_Counts] { return std::make_unique<TestDocument>(counts); }, [] { return new ui::Frame; },
        [] { return nullptr; });
    EXPECT_EQ(viewless->OpenNewDocument(), nullptr);
    EXPECT_EQ(viewless->GetDocumentCount(), 0u);
    EXPECT_EQ(m_Counts->documentsDeleted, 1);
    // The failed frame may still be waiting for its deletion, so this comes before the look at the
    // window's list.
    ProcessDeferredDeletes();
    EXPECT_TRUE(m_Main->Frames().empty());
}

TEST_F(DocumentViewTest, NoMainWindowNoFrame)
{
    m_Main.reset();
    EXPECT_EQ(m_Template->OpenNewDocument(), nullptr);
    EXPECT_EQ(m_Template->GetDocumentCount(), 0u);
    // Compares the two counters rather than a fixed number, so it holds whether or not a document
    // was made before the attempt failed.
    EXPECT_EQ(m_Counts->documentsDeleted, m_Counts->documentsMade);
}

TEST_F(DocumentViewTest, WindowWithoutDocumentOpensAndCloses)
{
    // A settings window: a frame and its view, no document.
    ui::Frame* frame = m_Template->CreateNewFrame(nullptr);
    ASSERT_NE(frame, nullptr);
    // CreateNewFrame only builds the frame and its view; this second step gives the view its
    // initial update.
    m_Template->InitialUpdateFrame(frame, nullptr);
    TestView* view = ViewOf(frame);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetDocument(), nullptr);
    EXPECT_EQ(view->m_InitialUpdates, 1);
    EXPECT_EQ(m_Main->ActiveFrame(), frame);
    EXPECT_EQ(frame->GetActiveDocument(), nullptr);
    EXPECT_EQ(m_Template->GetDocumentCount(), 0u);
    EXPECT_TRUE(frame->close());
    ProcessDeferredDeletes();
    EXPECT_TRUE(m_Main->Frames().empty());
    EXPECT_EQ(m_Counts->documentsMade, 0);
}

TEST_F(DocumentViewTest, ActivatingAFrameMakesItTheActiveOne)
{
    ui::Document* a = m_Template->OpenNewDocument();
    ui::Document* b = m_Template->OpenNewDocument();
    ui::Frame* frameA = a->GetFirstView()->GetParentFrame();
    ui::Frame* frameB = b->GetFirstView()->GetParentFrame();
    EXPECT_EQ(m_Main->ActiveFrame(), frameB);
    m_Main->ActivateFrame(frameA);
    EXPECT_EQ(m_Main->ActiveFrame(), frameA);
    // Activating a frame does not reorder the list. The extra parentheses keep the macro from
    // splitting its arguments at the comma in the braces.
    EXPECT_EQ(m_Main->Frames(), (std::vector<ui::Frame*>{frameA, frameB}));
}

} // namespace
