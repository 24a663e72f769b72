// Controls shared by the settings dialogs of the display views.
#include "displays/SettingsDialogControls.h"

#include <QComboBox>
#include <QIntValidator>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>

namespace settings_controls {

namespace {

// A spin box that shows only its arrows: the number is in its buddy edit.
class ArrowsOnlySpin : public QSpinBox {
public:
    // Only the line edit is hidden; the spin box still holds a value, which BuddySpin keeps in
    // step with the buddy.
    explicit ArrowsOnlySpin(QWidget* parent) : QSpinBox(parent) { lineEdit()->hide(); }
};

} // namespace

// Tries hours, then minutes, then seconds, which divide every number and so end the search. 7200
// gives 2 hours, 5400 gives 90 minutes and 90 stays 90 seconds.
int ChooseUnit(int seconds, int& value)
{
    if (seconds <= 0) {
        value = 0;
        return 0;
    }
    int unit = kUnitCount - 1;
    while (unit > 0 && (seconds / kUnitSeconds[unit] < 1 || seconds % kUnitSeconds[unit] != 0))
        --unit;
    value = seconds / kUnitSeconds[unit];
    return unit;
}

int ReadNumber(const QLineEdit* edit)
{
    bool ok = false;
    const int value = edit->text().trimmed().toInt(&ok);
    return ok ? value : 0;
}

QLineEdit* NumberEdit(QWidget* parent, const char* name, int maximum)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    // The edit owns the validator and deletes it. It restrains typing, not text set by code.
    edit->setValidator(new QIntValidator(0, maximum, edit));
    return edit;
}

QSpinBox* BuddySpin(QWidget* parent, QLineEdit* buddy, const char* name, int minimum, int maximum)
{
    auto* spin = new ArrowsOnlySpin(parent);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setRange(minimum, maximum);
    spin->setFixedWidth(spin->sizeHint().height());
    QObject::connect(spin, &QSpinBox::valueChanged, buddy,
                     [buddy](int value) { buddy->setText(QString::number(value)); });
    QObject::connect(buddy, &QLineEdit::textChanged, spin, [spin, minimum, maximum](const QString& text) {
        bool ok = false;
        const int value = text.toInt(&ok);
        // A number outside the range leaves the spin box at its last value, where setValue would
        // force it to the nearest bound: with a maximum of 100, typing 500 changes nothing here.
        if (ok && value >= minimum && value <= maximum) {
            // Without the block, valueChanged would write the number back into the edit while the
            // user types, turning "05" into "5".
            const QSignalBlocker block(spin);
            spin->setValue(value);
        }
    });
    return spin;
}

QComboBox* UnitCombo(QWidget* parent, const char* name)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    // In the order of kUnitSeconds, so the unit from ChooseUnit is also the index in this list.
    combo->addItems({QStringLiteral("Seconds"), QStringLiteral("Minutes"), QStringLiteral("Hours")});
    return combo;
}

} // namespace settings_controls
