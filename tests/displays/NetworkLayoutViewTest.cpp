// The layout diagram of a network window on a started application: what the
// mouse and the commands of the popup "NetLayout1" do to the document's
// layout elements and what they leave in the profile's registry file; which
// elements are drawn, selected, opened and edited; the status images; the
// printed page; the two dialogs; and the layout tab of a class window.
// The file chooser and the text and devices dialogs are the test's; the
// dialogs themselves are driven on their own. A picture of the diagram is
// saved for a person.
#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "config/CCfgNet.h"
#include "config/ExplorerInfo.h"
#include "displays/CDlg_LayoutDisable.h"
#include "displays/CDlg_NetLayoutText.h"
#include "displays/ClassDoc.h"
#include "displays/DeviceFrm.h"
#include "displays/DisplayTemplates.h"
#include "displays/LayoutElement.h"
#include "displays/NetworkDoc.h"
#include "displays/NetworkFrm.h"
#include "displays/NetworkLayoutView.h"
#include "platform/ui/CommandMenu.h"
#include "platform/ui/DocTemplate.h"
#include "shell/ExplorerWindow.h"
#include "shell/StateImageMask.h"
#include "shell/ViewAdmin.h"
#include "tests/displays/HiveFile.h"
#include "tests/shell/MonitorControlSupport.h"
#include "tests/support/CommandRunner.h"
#include "tests/support/DialogScript.h"
#include "tests/support/PipeOpenGuard.h"
#include "tests/support/Screenshot.h"
#include "tests/support/PrintPreview.h"
#include "tests/support/TempHome.h"

namespace {

using namespace shelltest;
using namespace hivefile;
using View = NetworkLayoutView;

// The diagram with the test's file chooser and dialogs, and a record of the
// elements each paint draws.
class ScriptedLayoutView : public NetworkLayoutView {
public:
    // The answers of the text dialog in order: the text the element takes
    // (an empty answer: the dialog gives none). Without answers it gives
    // none and the test fails.
    std::deque<std::string> m_Texts;
    // The elements the text dialog was run on.
    std::vector<const LayoutElement*> m_TextEdited;
    // The answer of ChooseBitmapFile while m_RealFileChooser is off. Left empty it stands for a
    // chooser closed without a file, and the Bitmap command then adds no element.
    QString m_BitmapFile;
    // The program's own file chooser instead of m_BitmapFile.
    bool m_RealFileChooser = false;
    // Takes the place of the devices dialog: EditDevices hands it the element list to change.
    // While it is unset the dialog changes nothing, but the run is still counted in m_DevicesRuns.
    std::function<void(std::list<std::unique_ptr<LayoutElement>>&)> m_Devices;
    int m_DevicesRuns = 0;
    // Grows with each element of each paint, including paints Qt starts by itself, so it tells
    // something about one paint only after Paint() has cleared it. The pointers are there to be
    // compared; an element that was deleted or reloaded leaves a dead pointer in the list.
    std::vector<const LayoutElement*> m_Drawn;

protected:
    QString ChooseBitmapFile() override
    {
        return m_RealFileChooser ? NetworkLayoutView::ChooseBitmapFile() : m_BitmapFile;
    }
    // The element is noted before an answer is looked for, so m_TextEdited also holds the runs
    // that were refused or not expected. Only m_Text is set here; working out the size of the
    // changed text and storing it are left to the view, which the tests check through End X.
    bool EditText(LayoutElement& element) override
    {
        m_TextEdited.push_back(&element);
        if (m_Texts.empty()) {
            ADD_FAILURE() << "the text dialog was not expected";
            return false;
        }
        // Copied, not referenced: pop_front destroys the string at the front of the queue.
        const std::string text = m_Texts.front();
        m_Texts.pop_front();
        if (text.empty())
            return false;
        element.m_Text = text;
        return true;
    }
    void EditDevices(std::list<std::unique_ptr<LayoutElement>>& elements) override
    {
        ++m_DevicesRuns;
        if (m_Devices)
            m_Devices(elements);
    }
    // Notes the element and then lets the real drawing run, so saved pictures, printed pages and
    // the list of drawn elements all come from the same code path.
    void DrawElement(QPainter& painter, const LayoutElement& element) override
    {
        m_Drawn.push_back(&element);
        NetworkLayoutView::DrawElement(painter, element);
    }
};

// An element's two corners as one value. The defaulted comparison covers all four numbers, so a
// single EXPECT_EQ checks a whole rectangle.
struct Frame {
    int startX, startY, endX, endY;
    bool operator==(const Frame&) const = default;
};

// Found by the test library when a comparison fails, which then shows a rectangle as
// (200,150)-(300,250) and not as raw bytes.
std::ostream& operator<<(std::ostream& out, const Frame& f)
{
    return out << "(" << f.startX << "," << f.startY << ")-(" << f.endX << "," << f.endY << ")";
}

// The values fill Frame by position, so their order must stay that of Frame's members.
Frame FrameOf(const LayoutElement& element)
{
    return {element.m_StartX, element.m_StartY, element.m_EndX, element.m_EndY};
}

// The document and the view are made here directly, without a template or a frame window, so that
// the view can be a ScriptedLayoutView. Tests that need a real window open a second one through
// the view administration.
class NetworkLayoutViewTest : public MonitorControlTest {
protected:
    static constexpr const char* kLanMac = "02:00:00:00:00:01";

    // The network "LAN" (in use) and the devices "db" and "srv" of class
    // "web"; the layout view of a network document of LAN, shown.
    void SetUp() override
    {
        StartApp(MakeConfiguredDatabase({{"LAN", kLanMac}}, {},
                                        {{"srv", "10.0.0.2", false, "web"}, {"db", "10.0.0.3", false, "web"}}));
        ASSERT_FALSE(HasFatalFailure());
        InstallDisplayTemplates(*m_App, *m_App);
        // Must come before OpenView: a network still at adapter index -1 gives a document that is
        // not open, and OpenView asserts that it is.
        m_App->GetNetworkMap().at("LAN")->GetNetwork()->SetAdapterIndex(0);
        OpenView();
    }
    // Runs even when SetUp stopped half way; resetting a pointer that was never filled does
    // nothing.
    void TearDown() override { CloseView(); }

    // A failed assertion leaves only this function. During SetUp it also keeps the test body from
    // running; after Reopen the test goes on with what it has.
    void OpenView()
    {
        m_Doc = std::make_unique<NetworkDoc>(m_App.get());
        // The unique_ptr owns the document. It must not delete itself as well when its last view
        // goes, which is what CloseView brings about just before it resets m_Doc.
        m_Doc->m_bAutoDelete = false;
        ASSERT_TRUE(m_Doc->OnOpenDocument("LAN"));
        ASSERT_TRUE(m_Doc->IsObjectOpen());
        m_View = std::make_unique<ScriptedLayoutView>();
        m_Doc->AddView(m_View.get());
        m_View->resize(900, 700);
        m_View->show();
        // Comes after AddView because the view reads its elements from the document it is attached
        // to.
        m_View->OnInitialUpdate();
    }
    // The view goes before its document.
    void CloseView()
    {
        m_View.reset();
        m_Doc.reset();
    }
    // Throws away every element in memory and loads the layout anew from the profile, so whatever
    // a test finds afterwards had really been stored. References and pointers to elements taken
    // earlier are dead from here on.
    void Reopen()
    {
        CloseView();
        OpenView();
    }

    std::list<std::unique_ptr<LayoutElement>>& Elements() { return m_Doc->GetLayoutElements(); }
    QWidget* Canvas() { return m_View->GetCanvas(); }
    // The device element of the device.
    LayoutElement& DeviceElement(const std::string& name)
    {
        for (const auto& element : Elements())
            if (element->m_Item != nullptr && element->m_Item->GetName() == name)
                return *element;
        // A missing device is recorded as a failure but does not stop the test. The caller still
        // needs something to refer to, which is why a static empty element is handed out and not a
        // null.
        ADD_FAILURE() << "no element of device " << name;
        static LayoutElement none;
        return none;
    }
    // The lines, boxes, texts and bitmaps in list order, which is also the order of their numbered
    // sections: the first is stored under Network\001. The pointers hold until the element is
    // deleted or the layout is loaded again.
    std::vector<LayoutElement*> FreeElements()
    {
        std::vector<LayoutElement*> found;
        for (const auto& element : Elements())
            if (element->m_Type != LayoutElement::TYPE_DEVICE)
                found.push_back(element.get());
        return found;
    }
    ExplorerInfo& Device(const std::string& name) { return *m_App->GetDeviceMap().at(name); }

    // The view has to report the command as handled even where there is nothing for it to do, such
    // as ID_DELETE without a selection.
    void Command(unsigned id) { EXPECT_TRUE(m_View->OnCommand(id)); }
    // ID_ENABLE_EDITING is a toggle: sent while editing is on, it would switch editing off. It is
    // therefore sent only when needed, and a test may call this at any point.
    void EditingOn()
    {
        if (!m_View->IsEditing())
            Command(View::ID_ENABLE_EDITING);
        ASSERT_TRUE(m_View->IsEditing());
    }

    // The mouse on the canvas: a move without a button, a click, a drag
    // with the left button held, a double-click.
    void Hover(const QPoint& point)
    {
        // Built by hand so that it surely carries no pressed button. sendEvent handles it before
        // it returns, so the cursor kind can be checked on the very next line.
        QMouseEvent event(QEvent::MouseMove, point, Canvas()->mapToGlobal(point), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(Canvas(), &event);
    }
    void Click(const QPoint& point) { QTest::mouseClick(Canvas(), Qt::LeftButton, {}, point); }
    // Goes through the midpoint so that the view gets two moves with the button down. A move must
    // add up to the whole distance once: from (150,130) to (180,150) by way of (165,140) shifts an
    // element by 30 and 20.
    void Drag(const QPoint& from, const QPoint& to)
    {
        QTest::mousePress(Canvas(), Qt::LeftButton, {}, from);
        QTest::mouseMove(Canvas(), (from + to) / 2);
        QTest::mouseMove(Canvas(), to);
        QTest::mouseRelease(Canvas(), Qt::LeftButton, {}, to);
    }
    // The order in which Qt delivers a double-click: press, release, double-click, release. The
    // first click therefore selects, while editing, before the double-click itself is handled, and
    // the view has to cope with that.
    void DoubleClick(const QPoint& point)
    {
        QTest::mouseClick(Canvas(), Qt::LeftButton, {}, point);
        QTest::mouseDClick(Canvas(), Qt::LeftButton, {}, point);
        QTest::mouseRelease(Canvas(), Qt::LeftButton, {}, point);
    }

    // A box drawn from one corner to the other, labelled.
    LayoutElement& DrawBox(const QPoint& from, const QPoint& to, const std::string& label)
    {
        // The command itself adds the new element and selects it, before the mouse is touched. The
        // pointer has to be taken now, since the selection is released once the box is drawn.
        Command(View::ID_DRAW_BOX);
        LayoutElement* box = m_View->GetSelected();
        // Queued before the drag, because the view runs the text dialog on the box during it and
        // an empty queue fails the test.
        m_View->m_Texts.push_back(label);
        Drag(from, to);
        return *box;
    }
    // Works like DrawBox but queues no text: a line asks for none, and if the view did ask,
    // EditText would fail the test.
    LayoutElement& DrawLine(const QPoint& from, const QPoint& to)
    {
        Command(View::ID_DRAW_LINE);
        LayoutElement* line = m_View->GetSelected();
        Drag(from, to);
        return *line;
    }
    // A BMP file of that size made here; its path.
    std::string MakeBitmap(const std::string& name, int width, int height)
    {
        // The picture's size matters, not its colour: the view takes it as the element's frame, so
        // a file of 40 by 24 gives (0,0)-(40,24).
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const std::string path = (m_Root / name).string();
        EXPECT_TRUE(image.save(QString::fromStdString(path), "BMP"));
        return path;
    }
    // Every element painted once more.
    void Paint()
    {
        // Cleared right before the grab, which paints at once and not through the event loop, so
        // m_Drawn then holds just the elements of this one paint.
        m_View->m_Drawn.clear();
        const QPixmap picture = Canvas()->grab(QRect(0, 0, 700, 600));
        EXPECT_FALSE(picture.isNull());
    }
    // A display document of the device exists.
    int DeviceDisplays(const std::string& name)
    {
        int count = 0;
        for (ui::Document* document : m_App->GetTemplate(CWardlineApp::TEMPLATE_DEVICE_DISPLAY)->GetDocuments()) {
            auto* display = dynamic_cast<CDisplayDoc*>(document);
            // Adds 1 or 0. The null check comes first, since a document of another type has no
            // explorer item to ask for. A count, and not a yes or no, also shows a second window
            // opened by mistake.
            count += display != nullptr && display->GetExplorerItem() == &Device(name);
        }
        return count;
    }

    // The profile section's key as the registry file holds it.
    std::optional<HiveKey> Section(const std::string& section) const
    {
        // The section name is turned into the registry path by the application's own profile, and
        // the file is read afresh on each call. The tests thus see what has reached the disk, not
        // what the application holds in memory.
        const std::string path = Profile().SectionKey(section).path;
        for (HiveKey& key : ReadHive(m_Home / "HKCU.reg"))
            if (key.path == path)
                return key;
        return std::nullopt;
    }
    // Gives -1 when the section or the value is missing, which keeps "not stored" apart from a
    // stored 0, as in the Enabled value of a switched-off device.
    int StoredInt(const std::string& section, const std::string& name) const
    {
        const std::optional<HiveKey> key = Section(section);
        if (!key || key->Find(name) == nullptr)
            return -1;
        return key->Find(name)->Number();
    }
    // The count sits in the section Network itself and the elements in numbered sections below it,
    // counted from 001. The network's name is not part of the path, since all networks share one
    // layout.
    int StoredElementCount() const { return StoredInt("Network", "Element Count"); }

    std::unique_ptr<NetworkDoc> m_Doc;
    std::unique_ptr<ScriptedLayoutView> m_View;
};

// ---- Drawing and storing ----------------------------------------------------------------------

TEST_F(NetworkLayoutViewTest, ABoxATextAndABitmapAreStoredAtOnceAsThreeNumberedElements)
{
    EditingOn();
    // Drawn from the bottom right corner to the top left one; the check further down expects the
    // corners put in order.
    LayoutElement& box = DrawBox({300, 250}, {200, 150}, "Core");
    m_View->m_Texts.push_back("Server room");
    Command(View::ID_ANNOTATE);
    m_View->m_BitmapFile = QString::fromStdString(MakeBitmap("rack.bmp", 40, 24));
    Command(View::ID_BITMAP);
    EXPECT_EQ(FrameOf(box), (Frame{200, 150, 300, 250}));
    ASSERT_EQ(FreeElements().size(), 3u);

    // Stored without a further click.
    EXPECT_EQ(StoredElementCount(), 3);
    EXPECT_EQ(StoredInt("Network\\001", "Element Type"), LayoutElement::TYPE_BOX);
    EXPECT_EQ(StoredInt("Network\\002", "Element Type"), LayoutElement::TYPE_TEXT);
    EXPECT_EQ(StoredInt("Network\\003", "Element Type"), LayoutElement::TYPE_BITMAP);
    EXPECT_EQ(StoredInt("Network\\001", "Start X"), 200);
    EXPECT_EQ(StoredInt("Network\\001", "End Y"), 250);
    ASSERT_TRUE(Section("Network\\001").has_value());
    EXPECT_EQ(Section("Network\\001")->Find("Text")->data, "Core");

    // From here the reference to the box is dead. Only elements read back from the profile are
    // looked at.
    Reopen();
    const std::vector<LayoutElement*> read = FreeElements();
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0]->m_Type, LayoutElement::TYPE_BOX);
    EXPECT_EQ(read[0]->m_Text, "Core");
    EXPECT_EQ(FrameOf(*read[0]), (Frame{200, 150, 300, 250}));
    EXPECT_EQ(read[1]->m_Type, LayoutElement::TYPE_TEXT);
    EXPECT_EQ(read[1]->m_Text, "Server room");
    // The annotation starts at the origin and spans its text.
    EXPECT_EQ(read[1]->m_StartX, 0);
    EXPECT_EQ(read[1]->m_StartY, 0);
    EXPECT_GT(read[1]->m_EndX, 0);
    EXPECT_GT(read[1]->m_EndY, 0);
    EXPECT_EQ(read[2]->m_Type, LayoutElement::TYPE_BITMAP);
    EXPECT_EQ(read[2]->m_Bitmap.size(), QSize(40, 24));
    EXPECT_EQ(FrameOf(*read[2]), (Frame{0, 0, 40, 24}));
    SaveScreenshot(*m_View, QStringLiteral("NetworkLayoutView"));
}

TEST_F(NetworkLayoutViewTest, TheBitmapIsChosenAmongExistingBitmapFiles)
{
    const std::string path = MakeBitmap("switch.bmp", 30, 20);
    EditingOn();
    // Sends ChooseBitmapFile to the program's own file dialog, the part the other bitmap tests
    // skip.
    m_View->m_RealFileChooser = true;
    QStringList filters;
    bool existingOnly = false;
    DialogScript script;
    // Set up before the command is sent, because the command does not return until the dialog is
    // closed. The function runs in the meantime, while the local variables it captures are still
    // alive.
    script.Expect(QStringLiteral("Open"), [&](QWidget* root) {
        auto* chooser = qobject_cast<QFileDialog*>(root);
        // If some other window carries this title it still has to be closed, or the command would
        // wait for ever.
        if (chooser == nullptr) {
            ADD_FAILURE() << "the chooser is no file dialog";
            root->close();
            return;
        }
        filters = chooser->nameFilters();
        existingOnly = chooser->fileMode() == QFileDialog::ExistingFile;
        // The file's path typed into the chooser's name field; a chooser that
        // takes no file is cancelled, never left open.
        if (auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->setText(QString::fromStdString(path));
        // QFileDialog makes accept protected, while QDialog has it public. The cast only gets past
        // that: the call is virtual and still runs the file dialog's own check of the typed name.
        static_cast<QDialog*>(chooser)->accept();
        if (chooser->isVisible()) {
            ADD_FAILURE() << "the chooser took no file";
            chooser->reject();
        }
    });
    Command(View::ID_BITMAP);
    EXPECT_EQ(filters, QStringList{QStringLiteral("Bitmap Files (*.bmp)")});
    EXPECT_TRUE(existingOnly);
    ASSERT_EQ(FreeElements().size(), 1u);
    EXPECT_EQ(FreeElements()[0]->m_Text, path);
    EXPECT_EQ(FrameOf(*FreeElements()[0]), (Frame{0, 0, 30, 20}));
}

TEST_F(NetworkLayoutViewTest, AFileThatIsNoBitmapAddsNothing)
{
    EditingOn();
    // The name ends in .bmp, so the file can be turned down only for what it contains. The second
    // command, with an empty path, is the case of a cancelled chooser.
    m_View->m_BitmapFile = QString::fromStdString(MakeTextFile(m_Root / "notes.bmp", "not a picture"));
    Command(View::ID_BITMAP);
    m_View->m_BitmapFile.clear();
    Command(View::ID_BITMAP);
    EXPECT_TRUE(FreeElements().empty());
}

TEST_F(NetworkLayoutViewTest, ANamedPipeChosenAsBitmapAddsNothingAndIsNeverOpened)
{
    const std::filesystem::path pipe = m_Root / "feed.bmp";
    // Opening a named pipe for reading blocks until someone opens it for writing. Nobody does
    // here, so a view that tried to load this file would hang the program.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EditingOn();
    m_View->m_BitmapFile = QString::fromStdString(pipe.string());
    {
        // Must be in place before the command: should the command wait on the pipe after all, the
        // test is to end with a failure and not hang.
        PipeOpenGuard guard(pipe.string());
        Command(View::ID_BITMAP);
        EXPECT_FALSE(guard.WasNeeded()) << "the Bitmap command waited on the pipe";
    }
    EXPECT_TRUE(FreeElements().empty());
}

TEST_F(NetworkLayoutViewTest, AnAnnotationWithoutTextIsDroppedAndForgotten)
{
    EditingOn();
    LayoutElement& box = DrawBox({100, 100}, {200, 160}, "Edge");
    Click({150, 130});
    // The box is selected first so that the view has an earlier selection to remember when the
    // annotation becomes the selected element. Both have to be let go when the annotation is
    // dropped.
    ASSERT_EQ(m_View->GetSelected(), &box);
    m_View->m_Texts.push_back("");
    Command(View::ID_ANNOTATE);
    EXPECT_EQ(FreeElements(), (std::vector<LayoutElement*>{&box}));
    EXPECT_EQ(m_View->GetSelected(), nullptr);
    // The mouse over and on the drawing afterwards.
    Hover({5, 5});
    // The view looks at its selected elements on each mouse event, so a pointer left to the
    // dropped annotation would be followed here, after the object is gone.
    Click({150, 130});
    Hover({151, 131});
    EXPECT_EQ(m_View->GetSelected(), &box);
}

// ---- Rectangles drawn in any direction --------------------------------------------------------

struct DrawCase {
    const char* name;
    // True draws with DrawBox and its text answer, false with DrawLine.
    bool box;
    QPoint from;
    QPoint to;
    // The expected frame, with the smaller x and y first whichever way the mouse went.
    Frame stored;
};

// Turns the case's name into part of the test's name, so it may hold only letters, digits and
// underscores and must differ from the others in its suite.
std::string DrawCaseName(const ::testing::TestParamInfo<DrawCase>& info)
{
    return info.param.name;
}

class LayoutDrawTest : public NetworkLayoutViewTest, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(LayoutDrawTest, IsStoredWithItsStartAboveAndLeftOfItsEnd)
{
    const DrawCase& c = GetParam();
    EditingOn();
    // The two coordinates are put in order separately. A box from (320,260) to (220,180) swaps
    // both; a line from (200,300) to (400,100) keeps its x values and swaps only the y values,
    // giving (200,100)-(400,300).
    LayoutElement& element = c.box ? DrawBox(c.from, c.to, "label") : DrawLine(c.from, c.to);
    EXPECT_EQ(FrameOf(element), c.stored);
    // Released once drawn, and stored.
    EXPECT_EQ(m_View->GetSelected(), nullptr);
    EXPECT_EQ(m_View->GetDrawMode(), View::MODE_IDLE);
    EXPECT_EQ(StoredInt("Network\\001", "Element Type"), c.box ? LayoutElement::TYPE_BOX : LayoutElement::TYPE_LINE);
    EXPECT_EQ(StoredInt("Network\\001", "Start X"), c.stored.startX);
    EXPECT_EQ(StoredInt("Network\\001", "Start Y"), c.stored.startY);
    EXPECT_EQ(StoredInt("Network\\001", "End X"), c.stored.endX);
    EXPECT_EQ(StoredInt("Network\\001", "End Y"), c.stored.endY);
}

INSTANTIATE_TEST_SUITE_P(
    Directions, LayoutDrawTest,
    ::testing::Values(DrawCase{"BoxFromBottomRightToTopLeft", true, {320, 260}, {220, 180}, {220, 180, 320, 260}},
                      DrawCase{"BoxFromTopLeftToBottomRight", true, {220, 180}, {320, 260}, {220, 180, 320, 260}},
                      DrawCase{"LineFromBottomLeftToTopRight", false, {200, 300}, {400, 100}, {200, 100, 400, 300}},
                      DrawCase{"LineFromTopRightToBottomLeft", false, {400, 100}, {200, 300}, {200, 100, 400, 300}}),
    DrawCaseName);

// ---- Selecting, moving, resizing ---------------------------------------------------------------

TEST_F(NetworkLayoutViewTest, NothingIsSelectedOutsideEditing)
{
    const LayoutElement& srv = DeviceElement("srv");
    // The point is reckoned from the element's own corner, since the view decides where devices
    // lie. The click lands on the device, so a missing selection is due to editing being off.
    Click({srv.m_StartX + 10, srv.m_StartY + 10});
    EXPECT_EQ(m_View->GetSelected(), nullptr);
    EXPECT_EQ(m_View->GetDrawMode(), View::MODE_IDLE);
}

TEST_F(NetworkLayoutViewTest, DraggingInsideMovesAndNearTheEndCornerResizes)
{
    EditingOn();
    LayoutElement& box = DrawBox({100, 100}, {200, 160}, "Edge");
    // Selected and moved by its inside.
    Click({150, 130});
    ASSERT_EQ(m_View->GetSelected(), &box);
    Hover({150, 130});
    EXPECT_EQ(m_View->GetCursorKind(), View::CURSOR_MOVE);
    // Taken hold of inside and moved by (30,20), both corners shift alike: (100,100)-(200,160)
    // becomes (130,120)-(230,180).
    Drag({150, 130}, {180, 150});
    EXPECT_EQ(FrameOf(box), (Frame{130, 120, 230, 180}));
    EXPECT_EQ(StoredInt("Network\\001", "Start X"), 130);
    // A finished move keeps the selection, unlike a finished drawing, and the resize below relies
    // on it because it does not click again.
    EXPECT_EQ(m_View->GetSelected(), &box);

    // Within 5 pixels of the end corner: resized.
    Hover({227, 176});
    EXPECT_EQ(m_View->GetCursorKind(), View::CURSOR_RESIZE);
    // The press is 3 and 4 pixels short of the end corner (230,180). Only that corner moves, by
    // the mouse's distance of (30,40), to (260,220); it does not jump to the pointer.
    Drag({227, 176}, {257, 216});
    EXPECT_EQ(FrameOf(box), (Frame{130, 120, 260, 220}));
    EXPECT_EQ(StoredInt("Network\\001", "End X"), 260);
    EXPECT_EQ(StoredInt("Network\\001", "End Y"), 220);

    // Outside every element the arrow.
    Hover({600, 500});
    EXPECT_EQ(m_View->GetCursorKind(), View::CURSOR_ARROW);
}

TEST_F(NetworkLayoutViewTest, AnEndResizedPastTheStartIsTurnedRoundAndStaysSelectable)
{
    EditingOn();
    LayoutElement& box = DrawBox({200, 200}, {260, 240}, "Edge");
    Click({230, 220});
    Hover({259, 239});
    ASSERT_EQ(m_View->GetCursorKind(), View::CURSOR_RESIZE);
    // The end corner (260,240) moves by (-120,-60) to (140,180), above and left of the start at
    // (200,200). The corners are then swapped into (140,180)-(200,200).
    Drag({259, 239}, {139, 179});
    EXPECT_EQ(FrameOf(box), (Frame{140, 180, 200, 200}));
    Click({500, 500});
    ASSERT_EQ(m_View->GetSelected(), nullptr);
    // Inside the turned frame. With the corners left the wrong way round no point would lie
    // between start and end, and the box could not be picked again.
    Click({170, 190});
    EXPECT_EQ(m_View->GetSelected(), &box);
}

TEST_F(NetworkLayoutViewTest, OfTwoOverlappingElementsAClickSelectsTheLaterAndADoubleClickEditsTheEarlier)
{
    EditingOn();
    LayoutElement& outer = DrawBox({100, 100}, {300, 300}, "outer");
    LayoutElement& inner = DrawBox({150, 150}, {250, 250}, "inner");
    Click({200, 200});
    EXPECT_EQ(m_View->GetSelected(), &inner);

    // Drawing the two boxes ran the text dialog on each of them, so the list already holds two
    // entries.
    m_View->m_TextEdited.clear();
    m_View->m_Texts.push_back("renamed");
    // The point lies in both boxes. The click at the start selects the inner one again, yet the
    // text dialog has to run on the outer one, the first in the list.
    DoubleClick({200, 200});
    ASSERT_EQ(m_View->m_TextEdited.size(), 1u);
    EXPECT_EQ(m_View->m_TextEdited[0], &outer);
    EXPECT_EQ(outer.m_Text, "renamed");
    EXPECT_EQ(inner.m_Text, "inner");
    EXPECT_EQ(m_View->GetSelected(), nullptr);
    ASSERT_TRUE(Section("Network\\001").has_value());
    EXPECT_EQ(Section("Network\\001")->Find("Text")->data, "renamed");
}

TEST_F(NetworkLayoutViewTest, ADoubleClickedTextTakesItsNewTextAndSizeAtOnce)
{
    EditingOn();
    m_View->m_Texts.push_back("ab");
    Command(View::ID_ANNOTATE);
    LayoutElement& text = *FreeElements().front();
    // Kept as a number, because the element is changed in place and its old width would be lost.
    const int shortEnd = text.m_EndX;
    m_View->m_Texts.push_back("a much longer annotation");
    // An annotation starts at the origin, so this point hits it however short its text is.
    DoubleClick({1, 1});
    EXPECT_EQ(text.m_Text, "a much longer annotation");
    EXPECT_GT(text.m_EndX, shortEnd);
    EXPECT_EQ(StoredInt("Network\\001", "End X"), text.m_EndX);
}

// ---- Elements that go --------------------------------------------------------------------------

TEST_F(NetworkLayoutViewTest, DeletingTheSelectedBoxForgetsItAndStoresTheRestAtOnce)
{
    EditingOn();
    DrawLine({400, 100}, {500, 150});
    LayoutElement& box = DrawBox({100, 100}, {200, 160}, "Edge");
    m_View->m_Texts.push_back("Note");
    Command(View::ID_ANNOTATE);
    ASSERT_EQ(StoredElementCount(), 3);

    Click({150, 130});
    ASSERT_EQ(m_View->GetSelected(), &box);
    Command(View::ID_DELETE);
    EXPECT_EQ(FreeElements().size(), 2u);
    EXPECT_EQ(m_View->GetSelected(), nullptr);
    EXPECT_EQ(m_View->GetPreviousSelected(), nullptr);
    EXPECT_EQ(StoredElementCount(), 2);
    // The text was the third element and moves up to 002 when the box goes: sections are numbered
    // by position in the list, not tied to an element for good.
    EXPECT_EQ(StoredInt("Network\\002", "Element Type"), LayoutElement::TYPE_TEXT);

    // Where the box was, the mouse finds nothing.
    Hover({150, 130});
    EXPECT_EQ(m_View->GetCursorKind(), View::CURSOR_ARROW);
    Click({150, 130});
    EXPECT_EQ(m_View->GetSelected(), nullptr);
    // Goes through the remaining elements once more, which would touch the deleted box if the list
    // still held it.
    Paint();
}

TEST_F(NetworkLayoutViewTest, DeleteLeavesDevicesAndNeedsASelectedFreeElement)
{
    EditingOn();
    LayoutElement& srv = DeviceElement("srv");
    Click({srv.m_StartX + 5, srv.m_StartY + 5});
    ASSERT_EQ(m_View->GetSelected(), &srv);
    const std::size_t before = Elements().size();
    Command(View::ID_DELETE);
    // Misses every element and so drops the selection. The two deletes cover the two cases that
    // must leave the list alone: a device selected, and nothing selected.
    Click({600, 600});
    Command(View::ID_DELETE);
    EXPECT_EQ(Elements().size(), before);
}

TEST_F(NetworkLayoutViewTest, AReloadedLayoutLeavesNoSelectionBehind)
{
    EditingOn();
    LayoutElement& first = DrawBox({100, 100}, {200, 160}, "one");
    LayoutElement& second = DrawBox({300, 100}, {400, 160}, "two");
    // Two clicks in turn fill both pointers, the current and the previous selection, so that the
    // reload has both to clear.
    Click({150, 130});
    Click({350, 130});
    ASSERT_EQ(m_View->GetSelected(), &second);
    ASSERT_EQ(m_View->GetPreviousSelected(), &first);

    // On this hint the layout is read again and the old elements are destroyed. The references to
    // both boxes are dead after this line, and the view may not keep them either.
    m_Doc->UpdateAllViews(nullptr, HINT_TITLE);
    EXPECT_EQ(m_View->GetSelected(), nullptr);
    EXPECT_EQ(m_View->GetPreviousSelected(), nullptr);
    // Read again from the profile: the same two boxes, new objects.
    ASSERT_EQ(FreeElements().size(), 2u);
    EXPECT_EQ(FreeElements()[1]->m_Text, "two");
    Hover({350, 130});
    Click({350, 130});
    EXPECT_EQ(m_View->GetSelected(), FreeElements()[1]);
    // Deleting shows that the selection points into the new list: the count in the profile goes
    // from 2 to 1.
    Command(View::ID_DELETE);
    EXPECT_EQ(StoredElementCount(), 1);
}

// ---- Devices -------------------------------------------------------------------------------------

TEST_F(NetworkLayoutViewTest, ADoubleClickOnADeviceOutsideEditingOpensItsDisplayWindow)
{
    const LayoutElement& srv = DeviceElement("srv");
    ASSERT_EQ(DeviceDisplays("srv"), 0);
    DoubleClick({srv.m_StartX + 16, srv.m_StartY + 16});
    EXPECT_EQ(DeviceDisplays("srv"), 1);
    EXPECT_EQ(DeviceDisplays("db"), 0);

    // While editing a double-click opens nothing.
    EditingOn();
    m_View->m_Texts.clear();
    // No text is queued, so this fails if the view runs the text dialog on a device, as well as if
    // it opens a second window.
    DoubleClick({srv.m_StartX + 16, srv.m_StartY + 16});
    EXPECT_EQ(DeviceDisplays("srv"), 1);
}

TEST_F(NetworkLayoutViewTest, ADisabledDeviceIsNeitherDrawnNorSelectableNorOpened)
{
    // Both devices get a fault, so both have a state worth showing. The disabled one's state of 0
    // further down then comes from its being disabled and not from a lack of news.
    Device("db").IncrementStatusCount(ExplorerInfo::kStatusFault);
    Device("srv").IncrementStatusCount(ExplorerInfo::kStatusFault);
    EditingOn();
    m_View->m_Devices = [this](std::list<std::unique_ptr<LayoutElement>>&) { DeviceElement("srv").m_Enabled = 0; };
    Command(View::ID_DEVICES);
    ASSERT_EQ(m_View->m_DevicesRuns, 1);
    // Devices are stored under their names, unlike free elements with their numbers.
    EXPECT_EQ(StoredInt("Network\\srv", "Enabled"), 0);
    EXPECT_EQ(StoredInt("Network\\db", "Enabled"), 1);

    LayoutElement& srv = DeviceElement("srv");
    LayoutElement& db = DeviceElement("db");
    Paint();
    // Nothing has been drawn by hand in this test, so the enabled device is the only element left
    // to paint.
    EXPECT_EQ(m_View->m_Drawn, (std::vector<const LayoutElement*>{&db}));
    m_View->RefreshStatus();
    EXPECT_EQ(db.m_State, StateImageMaskOf(Device("db").GetDisplayState()));
    EXPECT_NE(db.m_State, 0u);
    EXPECT_EQ(srv.m_State, 0u);

    const QPoint onSrv(srv.m_StartX + 16, srv.m_StartY + 16);
    Click(onSrv);
    EXPECT_EQ(m_View->GetSelected(), nullptr);
    // Switches editing off. A double-click opens windows only outside editing, so without this the
    // last check would hold for an enabled device too.
    Command(View::ID_ENABLE_EDITING);
    DoubleClick(onSrv);
    EXPECT_EQ(DeviceDisplays("srv"), 0);
}

TEST_F(NetworkLayoutViewTest, TheStatusImageFollowsTheDeviceState)
{
    LayoutElement& srv = DeviceElement("srv");
    m_View->RefreshStatus();
    EXPECT_EQ(srv.m_State, StateImageMaskOf(Device("srv").GetDisplayState()));
    Device("srv").IncrementStatusCount(ExplorerInfo::kStatusWarning);
    // A change of the device alone does not reach the element. The image stays as it was until
    // RefreshStatus takes over the new state.
    EXPECT_NE(srv.m_State, StateImageMaskOf(Device("srv").GetDisplayState()));
    m_View->RefreshStatus();
    EXPECT_EQ(srv.m_State, StateImageMaskOf(ExplorerInfo::kStatusWarning));
    Device("srv").DecrementStatusCount(ExplorerInfo::kStatusWarning);
    m_View->RefreshStatus();
    EXPECT_EQ(srv.m_State, StateImageMaskOf(Device("srv").GetDisplayState()));
    // Every enabled device is drawn with its status image.
    Paint();
    EXPECT_EQ(m_View->m_Drawn.size(), 2u);
}

// ---- The context menu ---------------------------------------------------------------------------

struct MenuCase {
    const char* name;
    // Whether editing is still on when the entries are asked for. The test begins with editing on
    // in each case, since the box has to be drawn.
    bool editing;
    // 0 nothing selected, 1 a device, 2 a box.
    int selection;
    // The expected state of all the entries that add elements and of the Devices entry; they go by
    // editing alone. Delete also needs a free element selected.
    bool drawEnabled;
    bool deleteEnabled;
};

std::string MenuCaseName(const ::testing::TestParamInfo<MenuCase>& info)
{
    return info.param.name;
}

class LayoutMenuTest : public NetworkLayoutViewTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(LayoutMenuTest, EntriesAreCheckedAndEnabledByEditingAndSelection)
{
    const MenuCase& c = GetParam();
    EditingOn();
    DrawBox({300, 300}, {400, 360}, "box");
    if (c.selection == 1) {
        const LayoutElement& srv = DeviceElement("srv");
        Click({srv.m_StartX + 5, srv.m_StartY + 5});
    } else if (c.selection == 2) {
        Click({350, 330});
    }
    if (!c.editing) {
        // Leaving editing releases the selection.
        Command(View::ID_ENABLE_EDITING);
        EXPECT_EQ(m_View->GetSelected(), nullptr);
    }
    // Asks the view for one entry's state through a fresh object. Check and Enabled are optional
    // values, so comparing them with a filled one also fails if the view said nothing about the
    // entry.
    auto state = [this](unsigned id) {
        ui::CmdUI ui(id);
        EXPECT_TRUE(m_View->OnUpdateCommand(ui));
        return ui;
    };
    EXPECT_EQ(state(View::ID_ENABLE_EDITING).Check(), std::optional<int>(c.editing ? 1 : 0));
    EXPECT_EQ(state(View::ID_ENABLE_EDITING).Enabled(), std::optional<bool>(true));
    for (unsigned id : {View::ID_DRAW_LINE, View::ID_DRAW_BOX, View::ID_ANNOTATE, View::ID_BITMAP, View::ID_DEVICES})
        EXPECT_EQ(state(id).Enabled(), std::optional<bool>(c.drawEnabled)) << id;
    EXPECT_EQ(state(View::ID_DELETE).Enabled(), std::optional<bool>(c.deleteEnabled));
}

// NotEditing selects the box before editing is switched off, so Delete is disabled although a box
// had been selected a moment before.
INSTANTIATE_TEST_SUITE_P(States, LayoutMenuTest,
                         ::testing::Values(MenuCase{"NotEditing", false, 2, false, false},
                                           MenuCase{"EditingWithoutSelection", true, 0, true, false},
                                           MenuCase{"EditingWithADeviceSelected", true, 1, true, false},
                                           MenuCase{"EditingWithABoxSelected", true, 2, true, true}),
                         MenuCaseName);

TEST_F(NetworkLayoutViewTest, ARightClickShowsTheLayoutPopupAndItsChoiceTakesEffect)
{
    std::vector<std::string> texts;
    // Starts as true so that the check at the end fails if the popup never came up.
    bool checked = true;
    // The popup runs its own event loop, and sendEvent below returns only once it is closed. The
    // timer has to be set beforehand; it fires inside that loop, reads the entries, makes the
    // choice and closes the menu.
    QTimer::singleShot(0, [&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (popup == nullptr)
            return;
        for (QAction* action : popup->actions())
            texts.push_back(action->text().toStdString());
        QAction* editing = ui::FindCommandAction(*popup, View::ID_ENABLE_EDITING);
        checked = editing != nullptr && editing->isChecked();
        if (editing != nullptr)
            editing->trigger();
        popup->close();
    });
    const QPoint at(300, 300);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, Canvas()->mapToGlobal(at));
    QApplication::sendEvent(Canvas(), &event);
    EXPECT_EQ(texts, (std::vector<std::string>{"Enable Editing", "Draw Line", "Draw Box", "Annotate", "Bitmap",
                                               "Delete", "Devices..."}));
    EXPECT_FALSE(checked);
    EXPECT_TRUE(m_View->IsEditing());
}

// ---- Printing -----------------------------------------------------------------------------------

TEST_F(NetworkLayoutViewTest, TheDiagramPrintsOnOnePage)
{
    ASSERT_TRUE(HaveProgram("pdfinfo") && HaveProgram("pdftotext"));
    EditingOn();
    // Lies far outside the 900 by 700 of the view, and the page is a small A6. The drawing has to
    // be scaled down to fit, or it would be cut off or spill onto further pages.
    DrawBox({1500, 1700}, {1900, 1950}, "Far corner");
    DrawLine({40, 300}, {600, 400});
    const TempFolder folder("korvane-layout");
    const std::string path = folder.Path("layout.pdf").string();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(path));
    printer.setPageSize(QPageSize(QPageSize::A6));
    printer.setResolution(300);
    ASSERT_TRUE(m_View->PrintTo(printer));

    std::istringstream info(CommandOutput("pdfinfo " + Quote(path) + " 2>&1"));
    // Stays at -1 if pdfinfo fails or gives no Pages line, so a missing or broken file fails the
    // comparison.
    int pages = -1;
    for (std::string line; std::getline(info, line);)
        if (line.rfind("Pages:", 0) == 0)
            pages = std::stoi(line.substr(6));
    EXPECT_EQ(pages, 1);
    const std::string text = CommandOutput("pdftotext " + Quote(path) + " -");
    for (const char* shown : {"srv", "db", "Far corner"})
        EXPECT_NE(text.find(shown), std::string::npos) << shown << " in: " << text;
}

TEST_F(NetworkLayoutViewTest, ThePreviewShowsTheDiagramOnOnePage)
{
    ASSERT_TRUE(HaveProgram("pdfinfo") && HaveProgram("pdftotext"));
    EditingOn();
    DrawBox({1500, 1700}, {1900, 1950}, "Far corner");
    const TempFolder folder("korvane-layout");
    // The preview has a page count of its own, and printing from it gives another. Each of them
    // has to be 1.
    const PreviewPages pages = PreviewOf(*m_View, folder.Path("preview.pdf").string());
    EXPECT_EQ(pages.shown, 1);
    EXPECT_EQ(pages.printed, 1);
    for (const char* shown : {"srv", "Far corner"})
        EXPECT_NE(pages.text.find(shown), std::string::npos) << shown << " in: " << pages.text;
}

// ---- The class window's layout tab -----------------------------------------------------------

TEST_F(NetworkLayoutViewTest, TheClassWindowShowsTheClassLayoutInItsLayoutTab)
{
    ExplorerInfo& web = *m_App->GetClassMap().at("web");
    ASSERT_TRUE(m_App->GetViewAdministration().OpenClassView(web));
    ClassFrm* frame = nullptr;
    for (ui::Document* document : m_App->GetTemplate(CWardlineApp::TEMPLATE_CLASS_DISPLAY)->GetDocuments())
        for (ui::Frame* each : document->GetFrames())
            if (auto* typed = dynamic_cast<ClassFrm*>(each))
                frame = typed;
    ASSERT_NE(frame, nullptr);
    auto* layout = qobject_cast<NetworkLayoutView*>(frame->GetLayoutView());
    ASSERT_NE(layout, nullptr);
    EXPECT_TRUE(layout->IsInitialized());
    EXPECT_FALSE(layout->IsEditing());
    // Both devices of the test database belong to class web, and the class has no free elements
    // yet.
    EXPECT_EQ(layout->GetDisplayDocument()->GetLayoutElements().size(), 2u);
    // Changing the tab writes its number into the document, which is where a window opened later
    // takes its first tab from.
    frame->GetTabWindow()->setCurrentIndex(ClassFrm::TAB_LAYOUT);
    // The window reopens on the layout tab.
    EXPECT_EQ(frame->GetDocument()->m_ActivePsTab, ClassFrm::TAB_LAYOUT);
}

// ---- Whose layout it is ---------------------------------------------------------------------------

// The layout view of the first network or class display window opened
// through the view administration.
NetworkLayoutView* OpenedLayoutView(CWardlineApp& app, bool classWindow)
{
    const int index = classWindow ? CWardlineApp::TEMPLATE_CLASS_DISPLAY : CWardlineApp::TEMPLATE_NETWORK_DISPLAY;
    for (ui::Document* document : app.GetTemplate(index)->GetDocuments())
        for (ui::Frame* frame : document->GetFrames()) {
            ui::View* view = nullptr;
            // The two kinds of window hand out their layout tab in different ways. The fixture's
            // own view has no frame and so cannot be found here by mistake.
            if (auto* network = dynamic_cast<NetworkFrm*>(frame))
                view = network->GetTabView(NetworkFrm::TAB_LAYOUT);
            else if (auto* deviceClass = dynamic_cast<ClassFrm*>(frame))
                view = deviceClass->GetLayoutView();
            if (auto* layout = qobject_cast<NetworkLayoutView*>(view))
                return layout;
        }
    return nullptr;
}

TEST_F(NetworkLayoutViewTest, TheLineAboveTheDrawingSaysAllNetworksShareItAndAClassHasItsOwn)
{
    const QLabel* line = m_View->GetScopeLine();
    ASSERT_NE(line, nullptr);
    // Asks whether the line would show once its view does, whatever the state of the window on the
    // screen.
    EXPECT_TRUE(line->isVisibleTo(m_View.get()));
    EXPECT_EQ(line->text().toStdString(),
              "All networks share this one layout; a network window already open shows changes made in "
              "another only when it is opened again.");

    ASSERT_TRUE(m_App->GetViewAdministration().OpenClassView(*m_App->GetClassMap().at("web")));
    NetworkLayoutView* classLayout = OpenedLayoutView(*m_App, true);
    ASSERT_NE(classLayout, nullptr);
    EXPECT_EQ(classLayout->GetScopeLine()->text().toStdString(),
              "This layout belongs to the class web alone and shows its devices.");
}

// ---- A deleted device ------------------------------------------------------------------------------

struct DeletedDeviceCase {
    const char* name;
    bool classWindow;
    // The layout section of the window's drawing.
    const char* layout;
};

// Lets the test library print a case by its name; without it the structure would be shown as raw
// bytes.
void PrintTo(const DeletedDeviceCase& c, std::ostream* out)
{
    *out << c.name;
}

class DeletedDeviceTest : public NetworkLayoutViewTest, public ::testing::WithParamInterface<DeletedDeviceCase> {};

TEST_P(DeletedDeviceTest, LeavesTheOpenLayoutAndIsNotWrittenAtTheNextSave)
{
    const DeletedDeviceCase& c = GetParam();
    ViewAdmin& views = m_App->GetViewAdministration();
    if (c.classWindow)
        ASSERT_TRUE(views.OpenClassView(*m_App->GetClassMap().at("web")));
    else
        ASSERT_TRUE(views.OpenNetworkView(*m_App->GetNetworkMap().at("LAN")));
    NetworkLayoutView* layout = OpenedLayoutView(*m_App, c.classWindow);
    ASSERT_NE(layout, nullptr);
    CDisplayDoc* document = layout->GetDisplayDocument();
    ASSERT_NE(document, nullptr);
    // Reads the list anew on each call, so the same function serves before and after the deletion.
    // Only elements that still point to a device are named.
    const auto devicesShown = [&] {
        std::vector<std::string> names;
        for (const auto& element : document->GetLayoutElements())
            if (element->m_Type == LayoutElement::TYPE_DEVICE && element->m_Item != nullptr)
                names.push_back(element->m_Item->GetName());
        return names;
    };
    ASSERT_EQ(devicesShown(), (std::vector<std::string>{"db", "srv"}));
    // The layout path ends in a backslash, so the device's name can be added directly. As nothing
    // is stored for srv yet, a section found at the end can only have been written by the save.
    ASSERT_FALSE(Section(std::string(c.layout) + "srv").has_value());

    ExplorerWindow* explorer = m_App->GetExplorerWindow();
    ASSERT_NE(explorer, nullptr);
    QTreeWidgetItem* node = explorer->FindNode("srv", ExplorerInfo::KIND_DEVICE);
    ASSERT_NE(node, nullptr);
    // The delete command acts on the context node, so it has to be set first. Going through the
    // explorer runs the same steps as a user's deletion, among them taking the device out of
    // layouts that are open.
    explorer->SetContextNode(node);
    EXPECT_TRUE(explorer->OnCommand(ExplorerWindow::ID_DELETE));
    ASSERT_EQ(m_App->GetDeviceMap().count("srv"), 0u);

    EXPECT_EQ(devicesShown(), (std::vector<std::string>{"db"}));
    document->SaveLayoutElements();
    // Shows that the save did take place; without it the missing section of srv would prove
    // nothing.
    EXPECT_TRUE(Section(std::string(c.layout) + "db").has_value());
    EXPECT_FALSE(Section(std::string(c.layout) + "srv").has_value()) << "the deleted device was written again";
}

INSTANTIATE_TEST_SUITE_P(Windows, DeletedDeviceTest,
                         ::testing::Values(DeletedDeviceCase{"OfANetwork", false, "Network\\"},
                                           DeletedDeviceCase{"OfItsClass", true, "Class\\web\\"}),
                         [](const ::testing::TestParamInfo<DeletedDeviceCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- The dialogs ---------------------------------------------------------------------------------

class LayoutDialogTest : public ::testing::Test {
protected:
    // Each element is an object of its own behind a pointer, so the returned reference stays good
    // while further elements are added.
    LayoutElement& Add(int type, ExplorerInfo* item, bool enabled)
    {
        auto element = std::make_unique<LayoutElement>();
        element->m_Type = type;
        element->m_Item = item;
        element->m_Enabled = enabled ? 1 : 0;
        m_Elements.push_back(std::move(element));
        return *m_Elements.back();
    }
    // The element only points to its item; m_Items keeps it alive. Growing the vector moves the
    // pointers, not the items.
    ExplorerInfo* Item(const std::string& name)
    {
        m_Items.push_back(std::make_unique<ExplorerInfo>());
        m_Items.back()->SetName(name);
        return m_Items.back().get();
    }
    static std::vector<std::string> Lines(const QTreeWidget* list)
    {
        std::vector<std::string> lines;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            lines.push_back(list->topLevelItem(i)->text(0).toStdString());
        return lines;
    }
    // Finds the button by its exact text and clicks it. A changed caption is reported here as a
    // failure and not passed over.
    static void Press(QWidget& dialog, const QString& text)
    {
        for (QPushButton* button : dialog.findChildren<QPushButton*>())
            if (button->text() == text) {
                button->click();
                return;
            }
        ADD_FAILURE() << "no button " << text.toStdString();
    }

    // Declared before m_Elements and so destroyed after it: the items outlive the elements that
    // point to them.
    std::vector<std::unique_ptr<ExplorerInfo>> m_Items;
    std::list<std::unique_ptr<LayoutElement>> m_Elements;
};

TEST_F(LayoutDialogTest, TheDevicesDialogMovesLinesAndSwitchesTheirElementsAtOnce)
{
    LayoutElement& a = Add(LayoutElement::TYPE_DEVICE, Item("alpha"), true);
    LayoutElement& b = Add(LayoutElement::TYPE_DEVICE, Item("beta"), true);
    LayoutElement& c = Add(LayoutElement::TYPE_DEVICE, Item("gamma"), false);
    Add(LayoutElement::TYPE_BOX, nullptr, true);
    CDlg_LayoutDisable dialog(m_Elements);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Device Enable/Disable"));
    // Each line inserted at the top; free elements are no lines.
    EXPECT_EQ(Lines(dialog.EnabledList()), (std::vector<std::string>{"beta", "alpha"}));
    EXPECT_EQ(Lines(dialog.DisabledList()), (std::vector<std::string>{"gamma"}));

    dialog.EnabledList()->topLevelItem(1)->setSelected(true);
    Press(dialog, QStringLiteral(">>>"));
    EXPECT_EQ(a.m_Enabled, 0);
    EXPECT_EQ(b.m_Enabled, 1);
    EXPECT_EQ(Lines(dialog.EnabledList()), (std::vector<std::string>{"beta"}));
    EXPECT_EQ(Lines(dialog.DisabledList()), (std::vector<std::string>{"alpha", "gamma"}));

    dialog.DisabledList()->topLevelItem(1)->setSelected(true);
    Press(dialog, QStringLiteral("<<<"));
    EXPECT_EQ(c.m_Enabled, 1);
    EXPECT_EQ(Lines(dialog.EnabledList()), (std::vector<std::string>{"gamma", "beta"}));

    Press(dialog, QStringLiteral("Disable All"));
    // The flags are 0 or 1, so a sum of 0 means all three are off and a sum of 3 further down that
    // all are on.
    EXPECT_EQ(a.m_Enabled + b.m_Enabled + c.m_Enabled, 0);
    EXPECT_TRUE(Lines(dialog.EnabledList()).empty());
    EXPECT_EQ(Lines(dialog.DisabledList()).size(), 3u);

    Press(dialog, QStringLiteral("Enable All"));
    EXPECT_EQ(a.m_Enabled + b.m_Enabled + c.m_Enabled, 3);
    EXPECT_TRUE(Lines(dialog.DisabledList()).empty());
}

TEST_F(LayoutDialogTest, TheTextDialogGivesATextWithItsFontAndNothingForAnEmptyText)
{
    LayoutElement element;
    element.m_Type = LayoutElement::TYPE_TEXT;
    element.m_Text = "old";
    element.m_FontName = "Serif";
    element.m_FontSize = 18;
    element.m_FontWeight = 700;
    element.m_FontItalic = 1;

    {
        // Each half uses a dialog of its own, so that the second one starts from the element and
        // not from what was typed and refused in the first.
        CDlg_NetLayoutText dialog;
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Text"));
        dialog.Load(element);
        EXPECT_EQ(dialog.TextEdit()->text(), QStringLiteral("old"));
        ASSERT_TRUE(dialog.HasChosenFont());
        EXPECT_EQ(dialog.GetChosenFont().pixelSize(), 18);
        EXPECT_TRUE(dialog.GetChosenFont().italic());
        dialog.TextEdit()->clear();
        // An empty text is refused as a whole: neither the old text nor the font is touched.
        EXPECT_FALSE(dialog.Store(element));
        EXPECT_EQ(element.m_Text, "old");
        EXPECT_EQ(element.m_FontName, "Serif");
    }
    {
        CDlg_NetLayoutText dialog;
        dialog.Load(element);
        QFont font(QStringLiteral("Sans"));
        font.setPixelSize(12);
        font.setWeight(QFont::Normal);
        dialog.SetChosenFont(font);
        dialog.TextEdit()->setText(QStringLiteral("new"));
        EXPECT_TRUE(dialog.Store(element));
        EXPECT_EQ(element.m_Text, "new");
        EXPECT_EQ(element.m_FontName, "Sans");
        EXPECT_EQ(element.m_FontSize, 12);
        // The element keeps the weight on the scale where normal is 400 and bold 700, and the size
        // in pixels.
        EXPECT_EQ(element.m_FontWeight, 400);
        EXPECT_EQ(element.m_FontItalic, 0);
    }
}

struct TextRunCase {
    const char* name;
    const char* typed;
    // True closes the dialog with OK, false with Escape.
    bool confirm;
    // What Edit returns. It is true only for a confirmed text that is not empty, so OK pressed on
    // an empty line counts the same as Escape.
    bool result;
    const char* text;
};

std::string TextRunName(const ::testing::TestParamInfo<TextRunCase>& info)
{
    return info.param.name;
}

class TextDialogRunTest : public ::testing::TestWithParam<TextRunCase> {};

TEST_P(TextDialogRunTest, TheElementTakesOnlyAConfirmedText)
{
    const TextRunCase& c = GetParam();
    LayoutElement element;
    element.m_Text = "before";
    DialogScript script;
    // Registered before Edit is called, since Edit returns only after the dialog has closed.
    script.Expect(QStringLiteral("Text"), [&c](QWidget* root) {
        auto* dialog = qobject_cast<CDlg_NetLayoutText*>(root);
        ASSERT_NE(dialog, nullptr);
        dialog->TextEdit()->setText(QString::fromUtf8(c.typed));
        if (c.confirm)
            modal::PressOk(dialog);
        else
            modal::PressEscape(dialog);
    });
    CDlg_NetLayoutText dialog;
    // With "after" typed and OK the element changes from "before" to "after". With the same text
    // and Escape, or OK on an empty line, the result is false and "before" stays.
    EXPECT_EQ(dialog.Edit(element), c.result);
    EXPECT_EQ(element.m_Text, c.text);
}

INSTANTIATE_TEST_SUITE_P(Answers, TextDialogRunTest,
                         ::testing::Values(TextRunCase{"ConfirmedText", "after", true, true, "after"},
                                           TextRunCase{"ConfirmedEmptyText", "", true, false, "before"},
                                           TextRunCase{"CancelledText", "after", false, false, "before"}),
                         TextRunName);

} // namespace
