// DialogScript: the modal windows a test expects, in the order they come.
// One timer watches the event loop (the modal windows' own loops); when the
// active modal window matches the next step, its title and text are kept
// and the step's action runs on it (fill a field, press a button, Esc).
// The action runs from the event loop, queued, not inside the timer, so an
// action whose button opens a further modal window (a box that asks
// something) leaves the script free to drive that window too.
// A modal window that does not match the next step fails the test and is
// closed, so a wrong dialog never hangs the test. Steps not reached by the
// end of the script's life fail the test.
//
// The helpers of ButtonPress.h find and press buttons and fill edits of the
// window an action is given.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include "ButtonPress.h"

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class DialogScript {
public:
    using Action = std::function<void(QWidget*)>;

    struct Seen {
        QString title;
        QString text; // a message box's text
    };

    DialogScript()
    {
        m_Timer.setInterval(kPollMilliseconds);
        QObject::connect(&m_Timer, &QTimer::timeout, [this] { Poll(); });
        m_Timer.start();
    }
    ~DialogScript()
    {
        m_Timer.stop();
        if (m_Next < m_Steps.size() && m_CheckAtEnd)
            ADD_FAILURE() << "the modal window \"" << m_Steps[m_Next].title.toStdString() << "\" (step " << m_Next + 1
                          << ") never appeared";
    }
    DialogScript(const DialogScript&) = delete;
    DialogScript& operator=(const DialogScript&) = delete;

    // The next modal window is titled `title`; `action` runs on it.
    DialogScript& Expect(const QString& title, Action action)
    {
        m_Steps.push_back({title, std::move(action)});
        return *this;
    }
    // The next modal window is one driven before, shown again (a dialog
    // that stays open after the box it asked was answered).
    DialogScript& ExpectAgain(const QString& title, Action action)
    {
        m_Steps.push_back({title, std::move(action), true});
        return *this;
    }
    // The next modal window is a message box (titled with the program's
    // name); `action` runs on it.
    DialogScript& ExpectBox(Action action) { return Expect(QStringLiteral("Korvane"), std::move(action)); }

    const std::vector<Seen>& GetSeen() const { return m_Seen; }
    bool Done() const { return m_Next == m_Steps.size(); }
    // In a death test's child the steps are written to stderr, where the
    // parent's matcher reads them.
    void EchoToStderr() { m_Echo = true; }
    void DontCheckAtEnd() { m_CheckAtEnd = false; }

private:
    static constexpr int kPollMilliseconds = 10;

    struct Step {
        QString title;
        Action action;
        bool again = false;
    };

    bool WasDriven(QWidget* modal) const
    {
        for (const QPointer<QWidget>& driven : m_Driven)
            if (driven == modal)
                return true;
        return false;
    }

    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal == m_LastDriven || !modal->isVisible())
            return;
        // A window driven before comes back for a moment when the box it
        // opened closes, and stays when it is meant to; only a step that
        // expects it again drives it once more.
        if (WasDriven(modal) && (m_Next >= m_Steps.size() || !m_Steps[m_Next].again))
            return;
        if (m_Next >= m_Steps.size() || modal->windowTitle() != m_Steps[m_Next].title) {
            ADD_FAILURE() << "unexpected modal window \"" << modal->windowTitle().toStdString() << "\": "
                          << TextOf(modal).toStdString();
            if (m_Echo)
                std::fprintf(stderr, "unexpected [%s] %s\n", qPrintable(modal->windowTitle()),
                             qPrintable(TextOf(modal)));
            m_LastDriven = modal;
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
            return;
        }
        m_LastDriven = modal;
        m_Driven.push_back(modal);
        m_Seen.push_back({modal->windowTitle(), TextOf(modal)});
        if (m_Echo) {
            std::fprintf(stderr, "modal [%s] %s\n", qPrintable(modal->windowTitle()), qPrintable(TextOf(modal)));
            std::fflush(stderr);
        }
        // The action runs from the event loop, not from this timer: an
        // action that opens a further modal window (a button whose handler
        // asks something) must not hold the timer that drives that window.
        Action action = m_Steps[m_Next++].action;
        QPointer<QWidget> target(modal);
        QTimer::singleShot(0, modal, [action, target] {
            if (target)
                action(target);
        });
    }

    static QString TextOf(QWidget* modal)
    {
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            return box->text();
        return QString();
    }

    QTimer m_Timer;
    std::vector<Step> m_Steps;
    std::vector<Seen> m_Seen;
    std::size_t m_Next = 0;
    QPointer<QWidget> m_LastDriven;
    std::vector<QPointer<QWidget>> m_Driven;
    bool m_Echo = false;
    bool m_CheckAtEnd = true;
};
