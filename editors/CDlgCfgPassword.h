// CDlgCfgPassword: "Configuration Password": switches configuration access
// on when the typed password matches the stored one, off when it does not
// or when "Disable Configuration Mode" is checked. Cancel changes nothing.
#pragma once

#include <QDialog>

class ConfigSelectHost;
class QCheckBox;
class QLineEdit;

class CDlgCfgPassword final : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 244;
    static constexpr int IDC_PASSWORD = 1158;
    static constexpr int IDC_DISABLE = 1046;

    explicit CDlgCfgPassword(ConfigSelectHost& host, QWidget* parent = nullptr);
    ~CDlgCfgPassword() override;

    QLineEdit* PasswordEdit() const { return m_PasswordEdit; }
    QCheckBox* DisableCheck() const { return m_DisableCheck; }

    // Access off with "Disable Configuration Mode", else on exactly when
    // the password matches; the dialog ends either way.
    void OnOK();

public Q_SLOTS:
    void accept() override { OnOK(); }

private:
    ConfigSelectHost& m_Host;
    QLineEdit* m_PasswordEdit = nullptr;
    QCheckBox* m_DisableCheck = nullptr;
};
