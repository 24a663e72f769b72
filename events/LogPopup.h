// LogPopup: the "Event Report" window of a reported event: when, which
// event, which object, the event's own message and the level's message, and
// one OK button. An "Info" level shows it modeless; a "Confirm" level shows
// it modal, without holding back anything else the event log does. The
// window has no parent and frees itself once it has closed.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include <QDialog>

class QLabel;

class LogPopup : public QDialog {
    Q_OBJECT
public:
    // Control numbers of the texts.
    static constexpr int IDC_DATETIME = 1175;
    static constexpr int IDC_OBJECT = 1176;
    static constexpr int IDC_EVENT = 1177;
    static constexpr int IDC_USER_EVENT_TEXT = 1178;
    static constexpr int IDC_LEVEL_TEXT = 1179;
    // The dialog's template number.
    static constexpr int kTemplate = 251;

    struct Texts {
        std::string m_Title; // object + " : " + kind (kept, not shown)
        std::string m_DateTime;
        std::string m_Event;
        std::string m_Object;
        std::string m_UserEventText;
        std::string m_LevelText;
    };

    // A popup without parent; `onClosed` runs once when the window closes,
    // however it closes (OK, the window's close button, close()). The texts
    // are shown as plain text (names learned from the network among them).
    LogPopup(Texts texts, bool modal, std::function<void()> onClosed);
    ~LogPopup() override;

    const Texts& GetTexts() const { return m_Texts; }
    bool IsModalPopup() const { return m_Modal; }
    // Shows the window: modal or modeless as made; returns at once either
    // way.
    void ShowPopup();
    // The text shown in a control (by its number); empty for another.
    QString GetControlText(int control) const;

protected:
    void done(int result) override;

private:
    void NotifyClosed();

    Texts m_Texts;
    bool m_Modal;
    std::function<void()> m_OnClosed;
    // The labels of controls 1175 to 1179.
    std::array<QLabel*, 5> m_Controls{};
};
