// Texts from the string table by number, and message boxes with the result
// codes and button sets the rest of the program expects.
#pragma once

#include <QString>

#include <string>
#include <type_traits>
#include <vector>

namespace ui {

// Button sets.
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_RETRYCANCEL = 0x5;
// Icons (may also be or-ed into the button set).
constexpr unsigned MB_ICONNONE = 0x0;
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONINFORMATION = 0x40;

// Results: the button pressed.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDRETRY = 4;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// The application title, the caption of every message box.
QString ApplicationTitle();

// String `id` of the table, empty when there is none.
QString LoadString(unsigned id);

// One value filled into a format.
class FormatArg {
public:
    FormatArg(const QString& text) : m_Text(text), m_IsNumber(false) {}
    FormatArg(const char* text) : m_Text(QString::fromUtf8(text ? text : "")), m_IsNumber(false) {}
    FormatArg(const std::string& text) : m_Text(QString::fromStdString(text)), m_IsNumber(false) {}
    template <typename T, typename = std::enable_if_t<std::is_integral_v<T>>>
    FormatArg(T value) : m_Text(QString::number(value)), m_IsNumber(true)
    {
    }

    const QString& Text() const { return m_Text; }
    bool IsNumber() const { return m_IsNumber; }

private:
    QString m_Text;
    bool m_IsNumber;
};

// Fills `format` from `args`: the printf conversions %s, %d, %i, %u, %x
// (with an l, ll or h size) take the next argument, %1 … %9 take the
// argument of that number, %% is one %. A conversion without an argument is
// left as it stands; an argument of another kind is shown as text.
QString FormatString(const QString& format, const std::vector<FormatArg>& args);

// Shows a modal message box titled with the application title; `buttons`
// is one of the button sets (an icon or-ed into it is used when `icon` is
// MB_ICONNONE). Returns the button pressed: IDOK, IDCANCEL, IDYES, IDNO or
// IDRETRY; closing the box counts as its cancel (No for Yes/No).
int MessageBox(const QString& text, unsigned buttons = MB_OK, unsigned icon = MB_ICONNONE);
inline int MessageBox(const char* text, unsigned buttons = MB_OK, unsigned icon = MB_ICONNONE)
{
    return MessageBox(QString::fromUtf8(text), buttons, icon);
}
inline int MessageBox(const std::string& text, unsigned buttons = MB_OK, unsigned icon = MB_ICONNONE)
{
    return MessageBox(QString::fromStdString(text), buttons, icon);
}
// The same with string `stringId` of the table, filled from `args`.
template <typename... Args>
int MessageBox(unsigned stringId, unsigned buttons, unsigned icon, Args&&... args)
{
    return MessageBox(FormatString(LoadString(stringId), {FormatArg(std::forward<Args>(args))...}), buttons, icon);
}
inline int MessageBox(unsigned stringId, unsigned buttons = MB_OK)
{
    return MessageBox(LoadString(stringId), buttons, MB_ICONNONE);
}

} // namespace ui
