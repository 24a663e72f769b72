// ConfigLogGroupView: the log-group editor's form, its level list and the
// commands that add, remove, store and commit levels.
#include "editors/ConfigLogGroupView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "config/CCfgLogGroupLevel.h"
#include "editors/CDlg_LogGroupLevelName.h"
#include "editors/ConfigFrm.h"
#include "editors/ConfigLogPSNotifyPage.h"
#include "editors/LogGroupDoc.h"
#include "editors/LogGroupEditorHost.h"
#include "platform/ui/Frame.h"
#include "platform/ui/MessageBox.h"

namespace config_log_group_view {

// Texts of strings the string table does not carry, by number.
struct FallbackText {
    unsigned id;
    // Text() decodes this as Latin-1, so an entry must stay within that character set.
    const char* text;
};
// Searched by id, so the order of entries is free. kStringLevelNameInUse has no entry because
// OnAddLevel hands its number straight to ui::MessageBox.
constexpr FallbackText kFallbackTexts[] = {
    {ConfigLogGroupView::kStringTabEmail, "E Mail"},
    {ConfigLogGroupView::kStringTabProgram, "Program"},
    {ConfigLogGroupView::kStringTabMultimedia, "Multimedia"},
    {ConfigLogGroupView::kStringTabDialog, "Dialog"},
    {ConfigLogGroupView::kStringCannotSave, "Cannot save Log Group to database"},
    {ConfigLogGroupView::kStringCannotAddLevel, "Cannot complete add of record to database."},
    {ConfigLogGroupView::kStringCannotOpenLevel, "Cannot open Log Group:Level record."},
    {LogGroupDoc::kStringCannotReadLevels, "Cannot read level records for the log group."},
};

// The string table wins; only an empty result from it leads to the fallback list. An id that
// neither knows gives an empty string, not an error.
QString Text(unsigned id)
{
    const QString text = ui::LoadString(id);
    if (!text.isEmpty())
        return text;
    for (const FallbackText& fallback : kFallbackTexts)
        if (fallback.id == id)
            return QString::fromLatin1(fallback.text);
    return QString();
}

QCheckBox* MakeCheck(const QString& text, const QString& id, QWidget* parent)
{
    auto* check = new QCheckBox(text, parent);
    check->setObjectName(id);
    return check;
}

QSpinBox* MakeMinutes(const QString& id, QWidget* parent)
{
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(id);
    // QSpinBox also applies the range to setValue(): a level holding 90 minutes would show 60, and
    // the next StoreLevel() would write 60 into it.
    spin->setRange(0, ConfigLogGroupView::kMinutesLimit);
    return spin;
}

QPushButton* MakeButton(const QString& text, const QString& id, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(id);
    return button;
}

// UTF-8 in, the counterpart of the toStdString() calls that write the fields back. Callers qualify
// the name to keep it apart from Qt's own namespace.
QString Qt(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace config_log_group_view

namespace view_text = config_log_group_view;

// Only builds and wires the controls; no record is read here. m_Ready stays false until
// OnInitialUpdate(), so a selection signal before then does nothing. The widgets belong to their
// Qt parents and need no deletion.
ConfigLogGroupView::ConfigLogGroupView(LogGroupEditorHost& host, QWidget* parent) : ui::View(parent), m_Host(host)
{
    setWindowTitle(QStringLiteral("Log Group Configuration"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);

    m_GroupName = new QLineEdit(this);
    m_GroupName->setObjectName(QStringLiteral("1092"));
    m_GroupName->setMaxLength(kGroupNameLimit);
    m_GroupDescription = new QLineEdit(this);
    m_GroupDescription->setObjectName(QStringLiteral("1093"));
    m_GroupDescription->setMaxLength(kGroupDescriptionLimit);
    grid->addWidget(new QLabel(tr("Log Group"), this), 0, 0);
    grid->addWidget(m_GroupName, 0, 1);
    grid->addWidget(m_GroupDescription, 0, 2, 1, 2);

    m_Levels = new QComboBox(this);
    m_Levels->setObjectName(QStringLiteral("1047"));
    m_Levels->setEditable(false);
    m_LevelDescription = new QLineEdit(this);
    m_LevelDescription->setObjectName(QStringLiteral("1094"));
    grid->addWidget(new QLabel(tr("Level"), this), 1, 0);
    grid->addWidget(m_Levels, 1, 1);
    grid->addWidget(m_LevelDescription, 1, 2, 1, 2);

    m_ViaEmail = view_text::MakeCheck(tr("Report via Email"), QStringLiteral("1096"), this);
    m_ViaDialog = view_text::MakeCheck(tr("Report via Dialog Box"), QStringLiteral("1100"), this);
    m_ViaProgram = view_text::MakeCheck(tr("Report via Program"), QStringLiteral("1101"), this);
    // Object names are unique within one form only: "1102" is also the dialog page's message and
    // "1103" the e-mail page's address. A search by name from this view should therefore also give
    // the widget type or start at the page.
    m_ViaMultimedia = view_text::MakeCheck(tr("Report via Multimedia"), QStringLiteral("1102"), this);
    m_AcknowledgeRequired = view_text::MakeCheck(tr("Acknowledge required "), QStringLiteral("1103"), this);
    grid->addWidget(m_ViaEmail, 2, 0, 1, 2);
    grid->addWidget(m_ViaDialog, 2, 2, 1, 2);
    grid->addWidget(m_ViaProgram, 3, 0, 1, 2);
    grid->addWidget(m_ViaMultimedia, 3, 2, 1, 2);
    grid->addWidget(m_AcknowledgeRequired, 4, 0, 1, 2);

    m_AutoAcknowledge = view_text::MakeMinutes(QStringLiteral("1097"), this);
    m_ResetMinutes = view_text::MakeMinutes(QStringLiteral("1110"), this);
    grid->addWidget(new QLabel(tr("Auto Acknowledge after"), this), 5, 0);
    grid->addWidget(m_AutoAcknowledge, 5, 1);
    grid->addWidget(new QLabel(tr("Minutes"), this), 5, 2);
    grid->addWidget(new QLabel(tr("Reset Event after "), this), 6, 0);
    grid->addWidget(m_ResetMinutes, 6, 1);
    grid->addWidget(new QLabel(tr("Minutes"), this), 6, 2);

    m_Tabs = new QTabWidget(this);
    m_Tabs->setObjectName(QStringLiteral("113"));
    m_Pages = {new ConfigLogPSNotifyEmail(m_Tabs), new ConfigLogPSNotifyProg(m_Tabs),
               new ConfigLogPSNotifyDialog(m_Tabs), new ConfigLogPSNotifyMultimedia(m_Tabs)};
    // Titles pair with m_Pages by position, so both lists must change together. The order is that
    // of the tabs, not of the string numbers: Dialog (203) comes before Multimedia (202).
    const unsigned titles[] = {kStringTabEmail, kStringTabProgram, kStringTabDialog, kStringTabMultimedia};
    for (std::size_t i = 0; i < m_Pages.size(); ++i)
        m_Tabs->addTab(m_Pages[i], view_text::Text(titles[i]));
    m_Tabs->setCurrentIndex(0);
    layout->addWidget(m_Tabs, 1);

    auto* buttons = new QHBoxLayout;
    QPushButton* add = view_text::MakeButton(tr("&Add Level"), QStringLiteral("1091"), this);
    QPushButton* remove = view_text::MakeButton(tr("&Delete Level"), QStringLiteral("4"), this);
    QPushButton* ok = view_text::MakeButton(tr("&OK"), QStringLiteral("1"), this);
    QPushButton* cancel = view_text::MakeButton(tr("&Cancel"), QStringLiteral("2"), this);
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    connect(add, &QPushButton::clicked, this, &ConfigLogGroupView::OnAddLevel);
    connect(remove, &QPushButton::clicked, this, &ConfigLogGroupView::OnDeleteLevel);
    connect(ok, &QPushButton::clicked, this, &ConfigLogGroupView::OnOK);
    connect(cancel, &QPushButton::clicked, this, &ConfigLogGroupView::OnCancel);
    // Fires for changes made by code as well as by the user. Code that edits the list therefore
    // holds a QSignalBlocker and calls ShowLevel() itself when the form has to follow.
    connect(m_Levels, &QComboBox::currentIndexChanged, this, &ConfigLogGroupView::OnLevelSelected);
}

LogGroupDoc* ConfigLogGroupView::GetLogGroupDoc() const
{
    // Null both without a document and with one of another type, so callers test the result.
    return dynamic_cast<LogGroupDoc*>(GetDocument());
}

void ConfigLogGroupView::OnInitialUpdate()
{
    m_Current = -1;
    m_CurrentLevel = nullptr;
    m_Ready = true;
    // A frame of another kind, or none, keeps its size. The false leaves the window resizable.
    if (auto* frame = qobject_cast<ConfigFrm*>(GetParentFrame()))
        frame->SizeToView(sizeHint() + QSize(12, 20), false);

    LogGroupDoc* document = GetLogGroupDoc();
    {
        // m_Ready is already true here, and the first entry put into an empty combo box becomes
        // the current one. Unblocked, that would run OnLevelSelected() on a half-filled list.
        const QSignalBlocker blocker(m_Levels);
        m_Levels->clear();
        if (document != nullptr)
            for (CCfgLogGroupLevel* level : document->GetLevels())
                InsertLevelEntry(level);
        // The combo box keeps its current entry when others are inserted before it, so after a
        // sorted fill the current one may be anywhere. This puts the selection on the first entry,
        // or on none if the list is empty.
        m_Levels->setCurrentIndex(m_Levels->count() > 0 ? 0 : -1);
    }
    m_Current = m_Levels->currentIndex();
    m_CurrentLevel = LevelAt(m_Current);
    // A group without levels still shows its name and description, and OnOK() still saves those
    // two. With m_Ready false nothing is stored into a level until OnAddLevel() supplies one.
    if (m_CurrentLevel == nullptr) {
        if (document != nullptr) {
            m_GroupName->setText(view_text::Qt(document->GetLogGroupName()));
            m_GroupDescription->setText(view_text::Qt(document->GetLogGroupDescription()));
        }
        ui::MessageBox(view_text::Text(kStringCannotOpenLevel), ui::MB_OK);
        m_Ready = false;
        return;
    }
    for (ConfigLogPSNotifyPage* page : m_Pages)
        page->SetLevel(m_CurrentLevel, true);
    ShowLevel(false);
}

// Each entry carries its level's address as an integer. The list does not own the levels, so an
// entry must go before its level is destroyed; OnCancel() keeps to that order.
CCfgLogGroupLevel* ConfigLogGroupView::LevelAt(int index) const
{
    if (index < 0 || index >= m_Levels->count())
        return nullptr;
    return reinterpret_cast<CCfgLogGroupLevel*>(m_Levels->itemData(index).value<quintptr>());
}

int ConfigLogGroupView::InsertLevelEntry(CCfgLogGroupLevel* level)
{
    const std::string name = level->GetLevelName();
    int index = 0;
    // Stops at the first entry that sorts after the new name. With entries A and C in that order,
    // B passes A, stops at C and gets index 1; a name that ties with an entry goes behind it.
    // Callers block the list's signals, since the insertion can change the current index.
    while (index < m_Levels->count() && !LogGroupDoc::LevelNameLess(name, LevelAt(index)->GetLevelName()))
        ++index;
    m_Levels->insertItem(index, view_text::Qt(name), QVariant::fromValue(reinterpret_cast<quintptr>(level)));
    return index;
}

// Takes the group's fields from the document again, so typed text that has not been written there
// is replaced. Callers that want to keep edits store them before calling.
void ConfigLogGroupView::ShowLevel(bool pagesStore)
{
    if (m_Levels->currentIndex() == -1 && m_Levels->count() > 0) {
        const QSignalBlocker blocker(m_Levels);
        m_Levels->setCurrentIndex(0);
    }
    m_Current = m_Levels->currentIndex();
    m_CurrentLevel = LevelAt(m_Current);
    if (LogGroupDoc* document = GetLogGroupDoc()) {
        m_GroupName->setText(view_text::Qt(document->GetLogGroupName()));
        m_GroupDescription->setText(view_text::Qt(document->GetLogGroupDescription()));
    }
    // Stands in when no level is left: the form falls back to a new record's default values. The
    // pages get null instead, which leaves their contents as they are but gives them nothing to
    // store into.
    const CCfgLogGroupLevel empty;
    const CCfgLogGroupLevel& level = m_CurrentLevel != nullptr ? *m_CurrentLevel : empty;
    m_LevelDescription->setText(view_text::Qt(level.GetDescription()));
    m_ViaEmail->setChecked(level.IsReportViaEmail());
    m_ViaDialog->setChecked(level.IsReportViaDialog());
    m_ViaProgram->setChecked(level.IsReportViaProgram());
    m_ViaMultimedia->setChecked(level.IsReportViaMultimedia());
    m_AcknowledgeRequired->setChecked(level.IsAcknowledgeRequired());
    m_AutoAcknowledge->setValue(level.GetAutoAcknowledgeMinutes());
    m_ResetMinutes->setValue(level.GetResetMinutes());
    // The flag is inverted on the way: pagesStore false becomes noStore true, so the pages switch
    // records without writing into the one they leave.
    for (ConfigLogPSNotifyPage* page : m_Pages)
        page->SetLevel(m_CurrentLevel, !pagesStore);
}

// Writes to m_CurrentLevel, not to the list's selection, because the list already points at the
// new entry when OnLevelSelected() runs. Without a current level it returns before the group's
// fields too, which is why OnOK() and OnDeleteLevel() write those themselves.
void ConfigLogGroupView::StoreLevel()
{
    if (m_CurrentLevel == nullptr)
        return;
    for (ConfigLogPSNotifyPage* page : m_Pages)
        page->Store();
    if (LogGroupDoc* document = GetLogGroupDoc()) {
        document->SetLogGroupName(m_GroupName->text().toStdString());
        document->SetLogGroupDescription(m_GroupDescription->text().toStdString());
    }
    CCfgLogGroupLevel& level = *m_CurrentLevel;
    level.SetDescription(m_LevelDescription->text().toStdString());
    level.SetReportViaEmail(m_ViaEmail->isChecked());
    level.SetReportViaDialog(m_ViaDialog->isChecked());
    level.SetReportViaProgram(m_ViaProgram->isChecked());
    level.SetReportViaMultimedia(m_ViaMultimedia->isChecked());
    level.SetAcknowledgeRequired(m_AcknowledgeRequired->isChecked());
    level.SetAutoAcknowledgeMinutes(m_AutoAcknowledge->value());
    level.SetResetMinutes(m_ResetMinutes->value());
}

void ConfigLogGroupView::OnLevelSelected(int)
{
    if (!m_Ready)
        return;
    // Has to come before ShowLevel(), which moves m_CurrentLevel to the new entry and overwrites
    // the controls.
    StoreLevel();
    // The pages have just stored into the level left: they need not again.
    ShowLevel(false);
}

void ConfigLogGroupView::OnAddLevel()
{
    LogGroupDoc* document = GetLogGroupDoc();
    if (document == nullptr)
        return;
    CDlg_LogGroupLevelName dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const std::string name = dialog.GetName();
    if (name.empty())
        return;
    // Tested before AddLevel(), so a name in use leaves the document and the form untouched.
    if (document->HasLevelNamed(name)) {
        ui::MessageBox(kStringLevelNameInUse, ui::MB_OK);
        return;
    }
    CCfgLogGroupLevel* level = document->AddLevel(name);
    if (level == nullptr) {
        ui::MessageBox(view_text::Text(kStringCannotAddLevel), ui::MB_OK);
        return;
    }
    // The edits of the level shown so far are saved only once the new level exists, and before the
    // selection moves to it.
    if (m_Ready)
        StoreLevel();
    {
        // Unblocked, the insertion or the selection could run OnLevelSelected(), which would store
        // and show a second time.
        const QSignalBlocker blocker(m_Levels);
        m_Levels->setCurrentIndex(InsertLevelEntry(level));
    }
    // A group that had no level to show has one now.
    m_Ready = true;
    ShowLevel(false);
}

void ConfigLogGroupView::OnDeleteLevel()
{
    LogGroupDoc* document = GetLogGroupDoc();
    const int index = m_Levels->currentIndex();
    CCfgLogGroupLevel* level = LevelAt(index);
    // When the document refuses the removal, the list and the form stay as they were.
    if (document == nullptr || level == nullptr || !document->MarkLevelRemoved(level))
        return;
    // The group's own fields still count; the removed level's edits do not.
    document->SetLogGroupName(m_GroupName->text().toStdString());
    document->SetLogGroupDescription(m_GroupDescription->text().toStdString());
    {
        // Removing the entry changes the selection. Unblocked, OnLevelSelected() would store the
        // form into the level just removed.
        const QSignalBlocker blocker(m_Levels);
        m_Levels->removeItem(index);
        // The selection goes to the first level, not to a neighbour: deleting the third of three
        // selects index 0.
        m_Levels->setCurrentIndex(m_Levels->count() > 0 ? 0 : -1);
    }
    m_CurrentLevel = nullptr;
    ShowLevel(false);
}

void ConfigLogGroupView::OnOK()
{
    LogGroupDoc* document = GetLogGroupDoc();
    if (document == nullptr)
        return;
    // Saves the level on display, whose edits have not been stored by a change of selection.
    if (m_Ready)
        StoreLevel();
    if (m_CurrentLevel == nullptr) {
        // No level left: the group's fields are still what the user typed.
        document->SetLogGroupName(m_GroupName->text().toStdString());
        document->SetLogGroupDescription(m_GroupDescription->text().toStdString());
    }
    // Retry calls Save() again with the same data. Any other answer returns with the window open
    // and the edits still in the document, so the user can go on or press OK later.
    while (!document->Save()) {
        if (ui::MessageBox(view_text::Text(kStringCannotSave), ui::MB_RETRYCANCEL, ui::MB_ICONERROR) != ui::IDRETRY)
            return;
    }
    // The close is only queued; until it runs, a change of selection must not store any more.
    m_Ready = false;
    CloseWindow();
}

void ConfigLogGroupView::OnCancel()
{
    // Nothing of the window reaches the configuration: the pages and the
    // form let go of the copies before the document drops them.
    m_Ready = false;
    // True stops each page from storing into the level it lets go of.
    for (ConfigLogPSNotifyPage* page : m_Pages)
        page->SetLevel(nullptr, true);
    m_CurrentLevel = nullptr;
    {
        const QSignalBlocker blocker(m_Levels);
        m_Levels->clear();
    }
    if (LogGroupDoc* document = GetLogGroupDoc())
        document->Revert();
    CloseWindow();
}

void ConfigLogGroupView::CloseWindow()
{
    ui::Frame* frame = GetParentFrame();
    if (frame == nullptr)
        return;
    QPointer<ui::Frame> target(frame);
    // The zero timer runs after the click handler has returned, so the frame is not closed from
    // inside a signal of its own button. The timer lapses if the frame is destroyed first, and
    // IsClosing() keeps a close already under way from being started again.
    QTimer::singleShot(0, frame, [target] {
        if (target && !target->IsClosing())
            target->close();
    });
}

void ConfigLogGroupView::keyPressEvent(QKeyEvent* event)
{
    // Qt passes a key up to this view only when the focused control has not accepted it. Keys
    // other than F1 go on to the base class.
    if (event->key() == Qt::Key_F1) {
        m_Host.ShowHelpTopic(kHelpTopic);
        event->accept();
        return;
    }
    ui::View::keyPressEvent(event);
}
