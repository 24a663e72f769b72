// ConfigCombos: the combo boxes the configuration editors share: the device
// classes and the log groups' levels.
#pragma once

#include <string>

class ApplicationState;
class CWardlineSystemDoc;
class QComboBox;

// "- none -" with data 0, then every class of the application's class map
// with its item as data; the first entry selected.
void FillClassCombo(QComboBox& combo, ApplicationState& app);
// An empty entry (data 0, selected), then "group:level" for every log-group
// level record with the record as data; the entry equal to `select` is
// selected when there is one.
void FillLogGroupLevelCombo(QComboBox& combo, const std::string& select, CWardlineSystemDoc& systemDoc);
