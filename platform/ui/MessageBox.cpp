// Strings by number, format filling and modal message boxes.
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "resources/StringTable.h"

namespace ui {

namespace {
// Turns a string number and caller values into the text of a modal box, and the button pressed
// back into a result code. The header's overload that takes a string number with arguments runs
// LoadString, then FormatString, then the QString form of MessageBox below. LoadString maps a
// missing string to an empty one, so the later steps need no null check. Nothing is kept between
// calls: the caption is looked up again for each box.
constexpr unsigned kApplicationTitle = 128;
}

QString ApplicationTitle()
{
    const QString title = LoadString(kApplicationTitle);
    // An empty string in the table counts the same as a missing one, so the built-in name is used
    // in both cases.
    return title.isEmpty() ? QStringLiteral("Korvane") : title;
}

QString LoadString(unsigned id)
{
    const char* text = FindResourceString(id);
    return text != nullptr ? QString::fromUtf8(text) : QString();
}

QString FormatString(const QString& format, const std::vector<FormatArg>& args)
{
    QString out;
    out.reserve(format.size());
    // Numbered arguments do not move this: in "%2 %s" the %s still takes the first argument.
    std::size_t next = 0; // the argument the next printf conversion takes
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = format[i];
        // A % at the very end is copied as it is; this test also keeps format[i + 1] in range.
        if (c != u'%' || i + 1 == n) {
            out += c;
            continue;
        }
        const QChar d = format[i + 1];
        if (d == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        // One digit only: %12 is argument 1 followed by a plain 2.
        if (d >= u'1' && d <= u'9') {
            const std::size_t index = static_cast<std::size_t>(d.unicode() - u'1');
            if (index < args.size())
                out += args[index].Text();
            else
                out += format.mid(i, 2);
            ++i;
            continue;
        }
        // %[h|l|ll](s|d|i|u|x)
        qsizetype j = i + 1;
        // Skips at most two size letters: for %lld at i = 0, j stops at 3, on the d.
        while (j < n && (format[j] == u'l' || format[j] == u'h') && j - i <= 2)
            ++j;
        if (j < n && QStringView(u"sdiux").contains(format[j])) {
            if (next < args.size()) {
                const FormatArg& arg = args[next++];
                if (format[j] == u'x' && arg.IsNumber()) {
                    bool ok = false;
                    // The argument holds decimal text, so hex means parsing it back: 255 becomes
                    // ff. Text that does not fit a signed 64-bit number stays decimal.
                    const qlonglong value = arg.Text().toLongLong(&ok);
                    out += ok ? QString::number(static_cast<qulonglong>(value), 16) : arg.Text();
                } else {
                    out += arg.Text();
                }
            } else {
                out += format.mid(i, j - i + 1);
            }
            i = j;
            continue;
        }
        out += c;
    }
    return out;
}

int MessageBox(const QString& text, unsigned buttons, unsigned icon)
{
    // MB_YESNO | MB_ICONQUESTION is 0x24: the upper four bits give icon 0x20 here, the lower four
    // give button set 0x4 below.
    if (icon == MB_ICONNONE)
        icon = buttons & 0xF0u;
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(ApplicationTitle());
    // Texts carry names from the configuration and the network: shown as
    // they are, never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    switch (icon) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    // The first button of the set is the default (Enter), the last the
    // escape button.
    QMessageBox::StandardButton first = QMessageBox::Ok;
    QMessageBox::StandardButton escape = QMessageBox::Ok;
    switch (buttons & 0x0Fu) {
    case MB_OKCANCEL:
        escape = QMessageBox::Cancel;
        break;
    case MB_YESNO:
        first = QMessageBox::Yes;
        escape = QMessageBox::No;
        break;
    case MB_RETRYCANCEL:
        first = QMessageBox::Retry;
        escape = QMessageBox::Cancel;
        break;
    default:
        break;
    }
    // For MB_OK both values are Ok, so or-ing them gives a single button.
    box.setStandardButtons(first | escape);
    box.setDefaultButton(first);
    box.setEscapeButton(escape);
    box.exec();

    QAbstractButton* clicked = box.clickedButton();
    const QMessageBox::StandardButton pressed = clicked != nullptr ? box.standardButton(clicked) : escape;
    switch (pressed) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    case QMessageBox::Retry: return IDRETRY;
    default: return IDCANCEL;
    }
}

} // namespace ui
