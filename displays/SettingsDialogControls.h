// Controls shared by the settings dialogs of the display views: a number
// typed in an edit with spin arrows beside it, and a list of the duration
// units Seconds, Minutes, Hours.
#pragma once

class QComboBox;
class QLineEdit;
class QSpinBox;
class QWidget;

namespace settings_controls {

// Seconds of the units Seconds, Minutes, Hours.
inline constexpr int kUnitSeconds[] = {1, 60, 3600};
inline constexpr int kUnitCount = 3;

// The unit to show `seconds` in: the largest unit it reaches, or the next
// smaller one where it is not a whole number of that unit, down to seconds,
// so the value shown is exact; the number in `value`. Zero or less shows as
// 0 seconds.
int ChooseUnit(int seconds, int& value);

// A decimal number typed in an edit; anything else (empty, letters, a value
// beyond int) reads as 0.
int ReadNumber(const QLineEdit* edit);

// An edit for a number from 0 to `maximum`.
QLineEdit* NumberEdit(QWidget* parent, const char* name, int maximum);

// The arrows beside an edit: they step the number in the edit from
// `minimum` to `maximum`; typing in the edit is not bound by them.
QSpinBox* BuddySpin(QWidget* parent, QLineEdit* buddy, const char* name, int minimum, int maximum);

// "Seconds", "Minutes", "Hours".
QComboBox* UnitCombo(QWidget* parent, const char* name);

} // namespace settings_controls
