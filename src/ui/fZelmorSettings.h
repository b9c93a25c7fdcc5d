#pragma once
// The settings window: edits a copy of the settings record; only OK writes it back.
#include "config/uComSettings.h"

#include <QDialog>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;

namespace zelmor {

class TFormTranslator;

class TfrmZelmorSettings : public QDialog {
    Q_OBJECT
public:
    explicit TfrmZelmorSettings(QWidget *parent = nullptr);

    // The record as the handlers have changed it so far.
    const TComSettings &Settings() const { return m_settings; }

    void cmbxConnectionTypeChange();
    void rdbtnByTapiClick();
    void rdbtnDirectClick();
    void rdbtnDirectLineClick();
    void rdbtnProviderClick();
    void btbtnCloseClick();
    void chkbxFtpClientClick();
    void btnLogFilesClick();
    void cmbxCountryChange();
    void edtCountryDepIDExit();
    void cmbxlanguageChange();
    void cmbxftpPortChange();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void BuildForm();
    QWidget *BuildZelmor1Page();
    QWidget *BuildZelmor2Page();
    QWidget *BuildAbonnementPage();
    void ConnectHandlers();
    void FormCreate();
    void FillRemoteAccessLists();
    void FillModems();
    void FillComPorts();
    void FillLanguages();
    void ShowPagesFor(int index);
    void ApplyCountry(int country);
    void FirstCountryMode();
    void OtherCountryMode();
    void ShowSessionsLeft(int sessionsLeft);
    // The holding-number check on the field's text; false when it refused the number.
    bool CheckHoldingNumberField();
    void TakeEdits(TComSettings &s) const;
    // A field that shows one setting's text as stored and gives it back. A list field shows a
    // stored value its list lacks (a device unplugged now) as an item of its own.
    struct TFieldBinding {
        QWidget *Field;
        QString TComSettings::*Setting;
        bool Stored = false; // a list's choice rather than its line
    };
    std::vector<TFieldBinding> TextFields() const;

    TComSettings m_settings;
    // The field's text the check last saw; OK checks a number typed since.
    QString m_checkedText;
    // The check gave a new service ID, so its session starts again.
    bool m_sessionIdReset = false;
    std::uint8_t CurrentCountry = 0;
    bool m_checking = false;
    TFormTranslator *ivtrlSettings = nullptr;

    QComboBox *cmbxCountry, *cmbxlanguage, *cmbxConnectionType;
    QLabel *lblCountDepId;
    QLineEdit *edtCountryDepID, *edtZelmorID;
    QTabWidget *pgDetails;
    QWidget *tbshtZelmor1, *tbshtZelmor2, *tbshtAbonnement;
    QComboBox *cmbxZelmor1Num, *cmbxModems, *cmbxComports;
    QRadioButton *rdbtnByTapi, *rdbtnDirect;
    QGroupBox *grpbxOwnParameters;
    QLineEdit *edtInitstr, *edtDialstr;
    QComboBox *cmbxZelmor2Device, *cmbxZelmor2Num;
    QRadioButton *rdbtnDirectLine, *rdbtnProvider;
    QComboBox *cmbxProviders, *cmbxftpPort, *cmbxFtpTls;
    QLineEdit *edtEndDate, *edtSessionsleft;
    QCheckBox *chkbxFtpClient, *chkbxMoreInfo;
    QPushButton *btnLogFiles, *btbtnClose;
};

} // namespace zelmor
