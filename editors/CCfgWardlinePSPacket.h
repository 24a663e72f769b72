// CCfgWardlinePSPacket: the "Packet Capture" page of the system settings
// window: the capture switch, fixed-length capture files, the file and
// packet size limits, the file format and the per-interface capture
// switches ("Interfaces"). Capture files are written in the snoop format
// only, so that is the one format that can be chosen; a record holding
// another format shows it until snoop is chosen.
// User-interface thread only.
#pragma once

#include <QWidget>

#include <cstdint>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class SystemSettingsHost;

class CCfgWardlinePSPacket : public QWidget {
    Q_OBJECT
public:
    static constexpr int IDD = 625;
    // The file size is edited in units of 100K bytes.
    static constexpr std::int32_t kFileSizeUnit = 102400;
    // The file formats of the radio group ("Sun Snoop", "Shomiti").
    static constexpr int kFormatSnoop = 0;
    static constexpr int kFormatShomiti = 1;

    explicit CCfgWardlinePSPacket(SystemSettingsHost& host, QWidget* parent = nullptr);

    // Fills the controls from the settings record and sets which of them
    // can be used.
    void OnInitialUpdate();
    // Stores the page into the settings record. False when a size edit is
    // empty, not a number or too large (a box says which): nothing of the
    // page is stored then.
    bool SaveSettings();

    // With capture on, "Fixed lenth file" and "Interfaces" are enabled;
    // with fixed length on, the size edits are writable and their spins
    // enabled.
    void EnableOutputControls();
    // With capture off, "Fixed lenth file" and "Interfaces" are disabled;
    // unless both capture and fixed length are on, the size edits are
    // read-only and their spins disabled.
    void DisableOutputControls();

    // Click handlers of "Enable Packet Capture", "Fixed lenth file" and
    // "Interfaces" (the capture interface dialog, modal).
    void OnCaptureClicked();
    void OnFixedLengthClicked();
    void OnInterfaces();

private:
    SystemSettingsHost& m_Host;
    QCheckBox* m_CaptureOn = nullptr;
    QCheckBox* m_FixedLength = nullptr;
    QLineEdit* m_PacketSize = nullptr;
    QSpinBox* m_PacketSpin = nullptr;
    QLineEdit* m_FileSize = nullptr;
    QSpinBox* m_FileSpin = nullptr;
    QButtonGroup* m_Format = nullptr;
    QRadioButton* m_Snoop = nullptr;
    QRadioButton* m_Shomiti = nullptr;
    QPushButton* m_Interfaces = nullptr;
    bool m_Capture = false;
    bool m_Fixed = false;
};
