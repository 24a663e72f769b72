// Drives the modal dialogs a test makes the code show. A ModalDriver made
// before the call watches the event loop (the dialog's own nested loop) for
// the next modal widget that matches, runs the given action on it (fill a
// field, press a button, press Esc) and fails the test when it is destroyed
// without having seen one. A modal widget that does not match is rejected
// after a while so that a wrong dialog fails the test instead of hanging it.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

class ModalDriver {
public:
    using Match = std::function<bool(QWidget*)>;
    using Action = std::function<void(QWidget*)>;

    ModalDriver(Match match, Action action, std::string what)
        : m_Match(std::move(match)), m_Action(std::move(action)), m_What(std::move(what))
    {
        m_Timer.setInterval(kPollMilliseconds);
        QObject::connect(&m_Timer, &QTimer::timeout, [this] { Poll(); });
        m_Timer.start();
    }

    // The next modal widget whose window title is `title`.
    static ModalDriver ForTitle(const QString& title, Action action)
    {
        return ModalDriver([title](QWidget* widget) { return widget->windowTitle() == title; }, std::move(action),
            "window titled \"" + title.toStdString() + "\"");
    }

    // The next modal widget of type T (e.g. QMessageBox or a dialog class).
    template <typename T>
    static ModalDriver ForType(std::function<void(T*)> action)
    {
        return ModalDriver([](QWidget* widget) { return qobject_cast<T*>(widget) != nullptr; },
            [action = std::move(action)](QWidget* widget) { action(qobject_cast<T*>(widget)); },
            std::string("widget of type ") + T::staticMetaObject.className());
    }

    ModalDriver(ModalDriver&& other) = delete;
    ModalDriver& operator=(ModalDriver&&) = delete;

    ~ModalDriver()
    {
        m_Timer.stop();
        if (!m_Seen)
            ADD_FAILURE() << "no modal " << m_What << " appeared";
    }

    bool Seen() const { return m_Seen; }
    // The title and text of the widget that was driven (a message box's text).
    const QString& SeenTitle() const { return m_SeenTitle; }
    const QString& SeenText() const { return m_SeenText; }

private:
    static constexpr int kPollMilliseconds = 10;
    // How many polls a modal widget that does not match may stay up.
    static constexpr int kForeignPolls = 500;

    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (m_Seen || modal == nullptr) {
            m_ForeignPolls = 0;
            return;
        }
        if (!m_Match(modal)) {
            if (++m_ForeignPolls >= kForeignPolls) {
                ADD_FAILURE() << "a modal \"" << modal->windowTitle().toStdString() << "\" appeared while waiting for "
                              << m_What;
                m_ForeignPolls = 0;
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->reject();
                else
                    modal->close();
            }
            return;
        }
        m_Seen = true;
        m_Timer.stop();
        m_SeenTitle = modal->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            m_SeenText = box->text();
        m_Action(modal);
    }

    Match m_Match;
    Action m_Action;
    std::string m_What;
    QTimer m_Timer;
    bool m_Seen = false;
    int m_ForeignPolls = 0;
    QString m_SeenTitle;
    QString m_SeenText;
};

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

} // namespace modal
