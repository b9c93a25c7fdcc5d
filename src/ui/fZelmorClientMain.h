#pragma once
// The main window: shows the settings, the status lines and the transfer of the run its
// controller drives, and hands the user's connect, disconnect and settings to it.
#include "app/uClientController.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace zelmor {

class TConnectRequestServer;
class TFormTranslator;

class TfrmZelmorClient : public QWidget {
    Q_OBJECT
public:
    // arguments: the program's arguments without its own path. automationMode: started by
    // the automation switches.
    TfrmZelmorClient(const QStringList &arguments, bool automationMode, QWidget *parent = nullptr);
    ~TfrmZelmorClient() override;

    void StartZelmorConnection();
    void ApplySettings();
    void FinishSession();

    // Session callbacks.
    void OnStatusLine(QObject *sender, const QString &text);
    void OnFileName(QObject *sender, const QString &text);
    void OnFileSize(QObject *sender, const QString &text);
    void OnProgress(QObject *sender, const QString &text);
    void OnTransferStatus(QObject *sender, const QString &text);
    void OnStatusText(const QString &text);

    // The run the window shows: start-up decisions, sessions, the exit code.
    TClientController &Controller() const { return *m_core; }
    bool ManualMode() const;
    int ExitCode() const;
    // A stop signal: the session stops, its work is done and the window closes.
    void Terminate();
    bool SessionRunning() const;
    TConnectionType ConnectionType() const;
    QString VersionText() const;
    // Posts a private message to the window, as another program would.
    void PostMessage(unsigned msg);
    // Tells whether a connect request of another program will be acted on, and posts it.
    bool AcceptConnectRequest();

protected:
    bool event(QEvent *e) override;
    void changeEvent(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    static constexpr qint64 kFrameMs = 33;
    void BuildForm();
    TClientView View();
    void ShowSettings(const TComSettings &s);
    void SessionStarting();
    void btbtnConnectClick();
    void btbtnDisconnectClick();
    void btbtnSettingsClick();
    void SetButtons(bool connect, bool settings, bool disconnect);
    void DrawScrollBar(bool draw);
    void SetCaption(QLabel *label, const QString &text);
    void ShowCaptions();

    QLineEdit *m_edtConnectionType, *m_edtMedium, *m_edtUser, *m_edtSession;
    QPushButton *m_btbtnConnect, *m_btbtnDisconnect, *m_btbtnSettings;
    QPlainTextEdit *m_rchEditStatus;
    QLabel *m_stctxtFileName, *m_stctxtFileSize, *m_stctxtProgress, *m_stctxtStatus;
    QTimer *m_captionTimer = nullptr;
    QTimer *m_paintTimer = nullptr;
    QElapsedTimer m_paintClock;
    QTimer *m_barTimer = nullptr;   // draws the memo's scroll bar after a burst of lines
    QElapsedTimer m_barClock;       // since the memo's scroll bar was last let draw
    bool m_paintNow = false; // a status line is painted before its sender goes on
    TFormTranslator *m_translator = nullptr;
    TConnectRequestServer *m_connectServer = nullptr;
    TClientController *m_core = nullptr;
    std::unique_ptr<TComSettings> m_shown; // what the window shows, for a change of language
};

} // namespace zelmor
