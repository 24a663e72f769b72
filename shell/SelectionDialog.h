// SelectionDialog: what the four selection dialogs of the main window share:
// a labelled combo box of names sorted alphabetically, the buttons "OK",
// "Cancel" and "Apply" (a dialog may put buttons of its own before them),
// the list filled anew each time the dialog opens, and the focus on the
// combo box.
//
// "Apply" opens the chosen object's window and leaves the dialog open; "OK"
// does the same and closes the dialog when something was opened.
//
// User-interface thread only.
#pragma once

#include <QDialog>
#include <QString>
#include <QVariant>

#include <utility>
#include <vector>

class QComboBox;
class QHBoxLayout;
class QPushButton;
class QShowEvent;

class SelectionDialog : public QDialog {
    Q_OBJECT

public:
    QComboBox* Combo() const { return m_Combo; }

protected:
    // `editable`: the user may type a name besides picking one.
    SelectionDialog(const QString& title, const QString& label, bool editable, QWidget* parent);

    // One entry of the list: its text and the data it carries.
    using Entry = std::pair<QString, QVariant>;

    // Fills the combo box; called each time the dialog opens.
    virtual void Fill() = 0;
    // "OK" and "Apply": opens what is chosen; true when "OK" may close.
    virtual bool OpenSelection() = 0;

    // Replaces the list with `entries` in alphabetical order and selects
    // the first.
    void SetEntries(std::vector<Entry> entries);
    // A button before "OK", after those added before it.
    QPushButton* AddLeadingButton(const QString& text);

    void showEvent(QShowEvent* event) override;

private:
    void Ok();

    QComboBox* m_Combo = nullptr;
    QHBoxLayout* m_Buttons = nullptr;
    int m_LeadingButtons = 0;
};
