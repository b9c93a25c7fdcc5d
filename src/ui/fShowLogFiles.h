#pragma once
// The log viewer: one tab per file of the log folder, and one button that mails all of them
// to the service's helpdesk.
#include <QDialog>
#include <QString>
#include <memory>

class QPushButton;
class QTabWidget;

namespace zelmor {

class TFormTranslator;
class TSmtpClient;
struct TMailMessage;
struct TMailResult;

class TfrmShowLogFiles : public QDialog {
    Q_OBJECT
public:
    // Builds a tab for every log file; the tab of a file that cannot be read or holds no
    // text says so, and the other tabs show their files.
    explicit TfrmShowLogFiles(QWidget *parent = nullptr);
    ~TfrmShowLogFiles() override;

    void SetUserName(const QString &name);
    QString UserName() const { return m_userName; }
    QString LogDir() const { return m_logDir; }
    bool Sending() const;

    // The most of one file a memo shows; a larger file shows its beginning, which holds
    // the newest lines.
    static constexpr qint64 kMemoLimit = 1 << 20;

    // Opens the viewer modally for the given user; the settings window's "Log bestanden"
    // and the main window both open it this way.
    static void ShowModal(QWidget *parent, const QString &userName);

    // Esc: closes the form, but not while a mail is under way.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    void BuildForm();
    void BuildTabs();
    void AddTab(const QString &fileName);
    void btnCloseClick();
    void btnSendEmailClick();
    void MailFinished(const TMailResult &result);
    void SetBusy(bool busy);
    void PlaceButtons();
    void resizeEvent(QResizeEvent *e) override;

    QString m_logDir;
    QString m_userName;
    QTabWidget *m_pgctrlLogFiles = nullptr;
    QWidget *m_pnlButtons = nullptr;
    QPushButton *m_btnClose = nullptr;
    QPushButton *m_btnSendEmail = nullptr;
    TFormTranslator *m_ivtrlLogFiles = nullptr;
    TSmtpClient *m_smtp = nullptr;
    std::unique_ptr<TMailMessage> m_mail; // the mail under way, for the message afterwards
};

} // namespace zelmor
