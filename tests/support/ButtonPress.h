// Pressing the buttons of a dialog or message box a test drives, and filling
// its edits: by a button's text (without its '&'), by standard button, or
// Esc. A button that is not there fails the test.
#pragma once

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QList>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace modal {

inline QString WithoutMnemonic(QString text)
{
    return text.remove(QLatin1Char('&'));
}

// The button under `root` whose text (without '&') is `text`, or null.
inline QAbstractButton* FindButton(QWidget* root, const QString& text)
{
    const QString wanted = WithoutMnemonic(text);
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (WithoutMnemonic(button->text()) == wanted)
            return button;
    }
    return nullptr;
}

// Clicks the button with that text; fails the test when there is none.
inline void PressButton(QWidget* root, const QString& text)
{
    QAbstractButton* button = FindButton(root, text);
    if (button == nullptr) {
        ADD_FAILURE() << "no button \"" << text.toStdString() << "\" in " << root->windowTitle().toStdString();
        return;
    }
    button->click();
}

// Clicks a standard button of a message box or of a dialog's button box.
inline void PressStandardButton(QWidget* root, QMessageBox::StandardButton which)
{
    QAbstractButton* button = nullptr;
    if (auto* box = qobject_cast<QMessageBox*>(root))
        button = box->button(which);
    if (button == nullptr) {
        for (QDialogButtonBox* buttons : root->findChildren<QDialogButtonBox*>()) {
            if ((button = buttons->button(static_cast<QDialogButtonBox::StandardButton>(which))) != nullptr)
                break;
        }
    }
    if (button == nullptr) {
        ADD_FAILURE() << "no standard button " << which << " in " << root->windowTitle().toStdString();
        return;
    }
    button->click();
}

// Presses Esc in the widget (a dialog rejects, a message box takes its
// escape button).
inline void PressEscape(QWidget* widget)
{
    QTest::keyClick(widget, Qt::Key_Escape);
}

// Replaces the text of the line edit named `objectName` (its index among
// the line edits under `root` when the name is empty and `index` given).
inline void FillLineEdit(QWidget* root, const QString& objectName, const QString& text, int index = 0)
{
    QLineEdit* edit = nullptr;
    if (!objectName.isEmpty()) {
        edit = root->findChild<QLineEdit*>(objectName);
    } else {
        const QList<QLineEdit*> edits = root->findChildren<QLineEdit*>();
        if (index >= 0 && index < edits.size())
            edit = edits[index];
    }
    if (edit == nullptr) {
        ADD_FAILURE() << "no line edit \"" << objectName.toStdString() << "\" (" << index << ") in "
                      << root->windowTitle().toStdString();
        return;
    }
    edit->setText(text);
}

inline void PressOk(QWidget* root)
{
    PressStandardButton(root, QMessageBox::Ok);
}
inline void PressYes(QWidget* root)
{
    PressStandardButton(root, QMessageBox::Yes);
}
inline void PressNo(QWidget* root)
{
    PressStandardButton(root, QMessageBox::No);
}
inline void PressCancel(QWidget* root)
{
    PressStandardButton(root, QMessageBox::Cancel);
}

} // namespace modal
