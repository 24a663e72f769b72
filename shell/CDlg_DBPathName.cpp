// CDlg_DBPathName: the "Database Selection" dialog.
#include "shell/CDlg_DBPathName.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include "platform/ui/MessageBox.h"
#include "shell/DatabasePaths.h"

namespace {

// Lets the user name a database file and ends with one of three results: use the file, create it,
// or cancel. accept checks in a fixed order: an empty text, a folder in place of a file, a
// readable file, a parent folder that is not there, and last the question whether to create. A
// refusal returns without calling done(), so the dialog stays open for another try. Browse only
// fills the path field, so a browsed path meets the same checks as a typed one.
constexpr unsigned kStringPrompt = 393;
constexpr unsigned kStringNotFound = 487;
constexpr unsigned kStringFilter = 574;

constexpr const char* kStaticText =
    "Select another database  and press OK, enter a new name and press New or press Cancel to exit program.";

// A file that can be opened for reading (a folder cannot).
bool CanOpenForReading(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isReadable();
}

} // namespace

CDlg_DBPathName::CDlg_DBPathName(const QString& initialPath, const QString* prompt, QWidget* parent)
    : QDialog(parent),
      m_Filter(ConvertFilter(ui::LoadString(kStringFilter))),
      m_DefaultExtension(QString::fromLatin1(kDatabaseExtension)),
      m_InitialPath(initialPath)
{
    setWindowTitle(QStringLiteral("Database Selection"));
    setModal(true);

    auto* text = new QLabel(QString::fromLatin1(kStaticText), this);
    text->setWordWrap(true);
    m_PromptLabel = new QLabel(prompt != nullptr ? *prompt : ui::LoadString(kStringPrompt), this);
    m_PathEdit = new QLineEdit(m_InitialPath, this);
    m_PathEdit->setMinimumWidth(420);
    m_BrowseButton = new QPushButton(QStringLiteral("..."), this);
    connect(m_BrowseButton, &QPushButton::clicked, this, &CDlg_DBPathName::Browse);

    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(m_PathEdit, 1);
    pathRow->addWidget(m_BrowseButton);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlg_DBPathName::accept);
    // Escape also arrives at this override, since QDialog sends it to reject, and so clears the
    // chosen path just as Cancel does.
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlg_DBPathName::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(m_PromptLabel);
    layout->addLayout(pathRow);
    layout->addWidget(buttons);
}

QString CDlg_DBPathName::ConvertFilter(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    // Takes the parts in pairs of text and pattern: "Data|*.kvt|All|*.*||" splits into six parts
    // and gives "Data (*.kvt);;All (*)". Testing i + 1 keeps a last part without a partner from
    // being read.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& text = parts[i];
        QString pattern = parts[i + 1];
        // The closing "||" leaves empty parts at the end, and the first empty one ends the list.
        if (text.isEmpty() || pattern.isEmpty())
            break;
        if (pattern == QLatin1String("*.*"))
            pattern = QStringLiteral("*");
        // A text that already has a bracket gets no second one; only the pattern inside it is
        // exchanged, so "All (*.*)" becomes "All (*)".
        entries << (text.contains(QLatin1Char('(')) ? QStringLiteral("%1").arg(text).replace(parts[i + 1], pattern)
                                                     : QStringLiteral("%1 (%2)").arg(text, pattern));
    }
    return entries.join(QStringLiteral(";;"));
}

QString CDlg_DBPathName::WithDatabaseExtension(const QString& path)
{
    const std::string name = GetFileNamePart(path.toStdString());
    // Any dot in the file name counts as an extension, so "site.v2" stays and "site" becomes
    // "site.kvt". A path without a file name is returned unchanged, for accept to refuse.
    if (name.empty() || name.find('.') != std::string::npos)
        return path;
    return path + QString::fromLatin1(kDatabaseExtension);
}

void CDlg_DBPathName::Browse()
{
    QFileDialog dialog(this, windowTitle(), m_PathEdit->text(), m_Filter);
    // Save mode lets the user enter a file that does not exist yet. The overwrite question is
    // turned off because picking an existing file here means using it, not replacing it.
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setDefaultSuffix(m_DefaultExtension.mid(1));
    dialog.selectFile(m_PathEdit->text());
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        m_PathEdit->setText(dialog.selectedFiles().constFirst());
}

QString CDlg_DBPathName::FolderProblem(const QString& path)
{
    std::string folder;
    SplitFilePath(path.toStdString(), folder);
    // A bare file name lies in the working folder, which is there.
    if (folder.empty())
        return QString();
    // The root folder "/" is only its separator and must keep it, while "/data/" is shortened to
    // "/data".
    if (folder.size() > 1)
        folder.pop_back(); // the separator
    const QFileInfo info(QString::fromStdString(folder));
    if (!info.exists())
        return QStringLiteral("The folder %1 does not exist. Create it first, or choose a database in another folder.")
            .arg(QString::fromStdString(folder));
    if (!info.isDir())
        return QStringLiteral("%1 is not a folder, so no database can be made in it. Choose another folder.")
            .arg(QString::fromStdString(folder));
    return QString();
}

void CDlg_DBPathName::accept()
{
    const QString typed = m_PathEdit->text().trimmed();
    if (typed.isEmpty()) {
        ui::MessageBox(kStringPrompt, ui::MB_OK);
        return;
    }
    // A folder names no database: the dialog says so and stays.
    const QString path = WithDatabaseExtension(typed);
    QString folder;
    // The typed text is tested as well as the extended path, because "data" can be a folder while
    // "data.kvt" does not exist. The second test catches a folder that is itself called
    // "data.kvt".
    if (GetFileNamePart(typed.toStdString()).empty() || QFileInfo(typed).isDir())
        folder = typed;
    else if (QFileInfo(path).isDir())
        folder = path;
    if (!folder.isEmpty()) {
        ui::MessageBox(QStringLiteral("%1 is a folder, not a database. Enter the name of a database file in it, or "
                                      "browse for one.")
                           .arg(folder));
        return;
    }
    // Stored before the file is looked at, so it can hold a path that is then refused; the result
    // code tells whether the path was taken.
    m_ChosenPath = path;
    m_PathEdit->setText(path);
    if (CanOpenForReading(path)) {
        done(kResultOk);
        return;
    }
    // A database can be made only in a folder that is there.
    const QString problem = FolderProblem(path);
    if (!problem.isEmpty()) {
        ui::MessageBox(problem);
        return;
    }
    // The dialog creates nothing itself: yes only reports kResultCreate to the caller, and any
    // other answer leaves the dialog open with the path in its field.
    if (ui::MessageBox(kStringNotFound, ui::MB_YESNO, ui::MB_ICONNONE, path) == ui::IDYES)
        done(kResultCreate);
}

void CDlg_DBPathName::reject()
{
    // An earlier OK that was refused may have left a path here.
    m_ChosenPath.clear();
    done(kResultCancel);
}
