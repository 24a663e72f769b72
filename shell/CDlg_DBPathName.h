// CDlg_DBPathName: the "Database Selection" dialog. It shows a path to a
// configuration database with a browse button; OK takes an existing file,
// or offers to create a missing one in an existing folder (result
// kResultCreate); a folder, or a file in a folder that is not there, is
// refused with a message saying why. Cancel gives up.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

class CDlg_DBPathName : public QDialog {
    Q_OBJECT

public:
    // The result for "create the chosen database".
    static constexpr int kResultCreate = 1078;
    static constexpr int kResultOk = 1;
    static constexpr int kResultCancel = 2;

    // `prompt` null: string 393.
    CDlg_DBPathName(const QString& initialPath, const QString* prompt, QWidget* parent = nullptr);

    // The path OK took (".kvt" added to a file name without a dot); empty
    // after Cancel.
    const QString& GetChosenPath() const { return m_ChosenPath; }
    // The file-dialog filter made from string 574, and the default extension.
    const QString& GetFilter() const { return m_Filter; }
    const QString& GetDefaultExtension() const { return m_DefaultExtension; }
    QLineEdit* PathEdit() const { return m_PathEdit; }
    QLabel* PromptLabel() const { return m_PromptLabel; }

    // A filter of the form "text|pattern|text|pattern||" as a file-dialog
    // filter ("text (pattern);;..."; "*.*" matches every file).
    static QString ConvertFilter(const QString& filter);
    // The path with ".kvt" added when its file name has no dot.
    static QString WithDatabaseExtension(const QString& path);
    // Why no database can be made at `path` for want of its folder (the
    // folder is missing or is no folder); empty when the folder is there.
    static QString FolderProblem(const QString& path);

public Q_SLOTS:
    void accept() override;
    void reject() override;
    void Browse();

private:
    QString m_Filter;
    QString m_DefaultExtension;
    QString m_InitialPath;
    QString m_ChosenPath;
    QLabel* m_PromptLabel = nullptr;
    QLineEdit* m_PathEdit = nullptr;
    QPushButton* m_BrowseButton = nullptr;
};
