// ConfigLogPSNotifyPage: the base of the log-group editor's four
// notification pages, each editing one kind of notification of the level
// record it shows: ConfigLogPSNotifyEmail ("E Mail"), ConfigLogPSNotifyProg
// ("Program", with the "Parameters" menu of placeholders),
// ConfigLogPSNotifyDialog ("Dialog") and ConfigLogPSNotifyMultimedia
// ("Multimedia"). A page's controls are its values; the record changes
// only when the page stores. Controls carry their ids as object names.
#pragma once

#include <QWidget>

class CCfgLogGroupLevel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QRadioButton;
class QToolButton;

class ConfigLogPSNotifyPage : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

    // Shows `level`; unless `noStore` is set, a page that shows a record
    // stores into it first. Null shows nothing more.
    void SetLevel(CCfgLogGroupLevel* level, bool noStore);
    // Writes the page's values into its record (nothing without one).
    void Store();
    // Fills the controls from the record (nothing without one).
    void Show();
    CCfgLogGroupLevel* GetLevel() const { return m_Level; }

protected:
    virtual void StoreInto(CCfgLogGroupLevel& level) = 0;
    virtual void ShowFrom(const CCfgLogGroupLevel& level) = 0;

private:
    CCfgLogGroupLevel* m_Level = nullptr;
};

// A multi-line edit that keeps at most `limit` characters: what is typed or
// pasted beyond it is cut off at once.
QPlainTextEdit* MakeLimitedTextEdit(const QString& objectName, int limit, QWidget* parent);

class ConfigLogPSNotifyEmail : public ConfigLogPSNotifyPage {
    Q_OBJECT

public:
    static constexpr int kAddressLimit = 80;
    static constexpr int kTextLimit = 240;

    explicit ConfigLogPSNotifyEmail(QWidget* parent = nullptr);

protected:
    void StoreInto(CCfgLogGroupLevel& level) override;
    void ShowFrom(const CCfgLogGroupLevel& level) override;

private:
    QLineEdit* m_Address;
    QPlainTextEdit* m_Text;
};

class ConfigLogPSNotifyProg : public ConfigLogPSNotifyPage {
    Q_OBJECT

public:
    static constexpr int kLimit = 80;
    // The "Parameters" menu: command number, entry and the placeholder it
    // appends (followed by one blank).
    struct Placeholder {
        unsigned command;
        const char* entry;
        const char* text;
    };
    static constexpr Placeholder kPlaceholders[] = {
        {32993, "Object Type", "[OT]"}, {32988, "Object Name", "[NM]"}, {32989, "Event Time", "[TM]"},
        {32990, "Event Type", "[ET]"},  {32991, "Log Group", "[LG]"},   {32992, "Log Level", "[LL]"},
    };

    explicit ConfigLogPSNotifyProg(QWidget* parent = nullptr);

    // Appends the placeholder of that menu command to the parameters.
    void OnParameter(unsigned command);
    QToolButton* GetParametersButton() const { return m_Parameters; }

protected:
    void StoreInto(CCfgLogGroupLevel& level) override;
    void ShowFrom(const CCfgLogGroupLevel& level) override;

private:
    QLineEdit* m_Program;
    QLineEdit* m_Arguments;
    QToolButton* m_Parameters;
};

class ConfigLogPSNotifyDialog : public ConfigLogPSNotifyPage {
    Q_OBJECT

public:
    static constexpr int kMessageLimit = 80;

    explicit ConfigLogPSNotifyDialog(QWidget* parent = nullptr);

protected:
    // "Info" is stored as the record's info type, "Confirm" as its confirm
    // type: the values the event log's popup reads.
    void StoreInto(CCfgLogGroupLevel& level) override;
    void ShowFrom(const CCfgLogGroupLevel& level) override;

private:
    QRadioButton* m_Info;
    QRadioButton* m_Confirm;
    QPlainTextEdit* m_Message;
};

class ConfigLogPSNotifyMultimedia : public ConfigLogPSNotifyPage {
    Q_OBJECT

public:
    static constexpr int kLimit = 80;

    explicit ConfigLogPSNotifyMultimedia(QWidget* parent = nullptr);

protected:
    void StoreInto(CCfgLogGroupLevel& level) override;
    void ShowFrom(const CCfgLogGroupLevel& level) override;

private:
    QLineEdit* m_Clip;
};
