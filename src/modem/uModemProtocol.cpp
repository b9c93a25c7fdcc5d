// The line protocol of the modem session, once the line is connected: greeting, login, the
// outgoing files, the activity file, the incoming files and the goodbye.
#include "uZelmorModem.h"

#include "uModemLine.h"

#include "config/uComSettings.h"
#include "config/uIdentity.h"
#include "config/uPaths.h"
#include "logs/uSimpleExceptionLog.h"
#include "platform/Errors.h"
#include "platform/FileUtils.h"
#include "platform/Translation.h"
#include "serial/Xmodem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>

namespace zelmor {

namespace {

constexpr long kLoginTicks = 273;      // 15 s
constexpr long kOfferTicks = 182;      // 10 s
constexpr long kRequestTicks = 364;    // 20 s
constexpr long kProcessingTicks = 6372; // 350 s
constexpr int kMaxHandshakes = 100;
constexpr int kMaxPostAttempts = 3; // uploads of one post-file entry the far end may refuse

// Control characters and blanks (codes up to 32) off both ends.
QString TrimLine(const QString &text)
{
    qsizetype first = 0, last = text.size();
    while (first < last && text.at(first).unicode() <= 32)
        ++first;
    while (last > first && text.at(last - 1).unicode() <= 32)
        --last;
    return text.mid(first, last - first);
}

// Whether the file can be offered: its name must fit on one line of the protocol, or the
// rest of it would reach the service as a line of its own; and it must be readable.
bool Sendable(const QString &path, QString &why)
{
    if (!OneLineName(BareName(path))) {
        why = QStringLiteral("a name with a line break cannot be offered on the line");
        return false;
    }
    return Readable(path, why);
}

// A name as it can be shown on one status line.
QString Shown(const QString &name)
{
    QString shown = name;
    for (QChar &c : shown)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.isNull())
            c = QLatin1Char('?');
    return shown;
}

QString Sending(const QString &path)
{
    return Translate(QStringLiteral("Bestand ")) + path + Translate(QStringLiteral(" wordt verzonden."));
}

} // namespace

QString IncomingName(const QString &announced)
{
    const QString name = BareName(announced);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    return IncomingFileName(name);
}

bool TModemAccess::Wait(int seconds)
{
    WaitDispatchingUntil(int(SecondsToTicks(seconds) * 55), [this] { return LineGone(); });
    return !LineGone();
}

void TModemAccess::Send(const QByteArray &data)
{
    if (FLine && !LineGone())
        FLine->Send(data);
}

void TModemAccess::ExpectLine(const QString &text, long ticks, std::function<void(const QString &)> onReply,
                              bool keepWaiting)
{
    FLine->Expect({QByteArray(), "\n", true, true, ticks},
                  [this, onReply](const QString &reply) { onReply(TrimLine(reply)); },
                  [this] {
                      Status(Translate(QStringLiteral("Zelmor Server geeft geen respons.")));
                      Post(UM_MODEM_STOP);
                  },
                  keepWaiting);
    if (!text.isEmpty())
        Send(FLine->Bytes(text) + "\n");
}

void TModemAccess::Greeting()
{
    Status(Translate(QStringLiteral("Verbonden met de Zelmor Server.")));
    FLine->FlushInput();
    FHandshakeCount = 0;
    FLine->Expect({QByteArray(), "S", true, false, 50},
                  [this](const QString &) {
                      Send("\n");
                      Post(UM_MODEM_LOGIN);
                  },
                  [this] { GreetingTimeout(); });
    Send("S");
}

void TModemAccess::GreetingTimeout()
{
    if (++FHandshakeCount > kMaxHandshakes) {
        Status(Translate(QStringLiteral("Server antwoord niet")));
        Post(UM_MODEM_STOP);
        return;
    }
    FLine->Rearm();
    Send("S");
}

void TModemAccess::Login()
{
    Status(Translate(QStringLiteral("Controle gebruiker gegevens")));
    if (!Wait(4))
        return;
    const QString line = QStringLiteral("WKSCNN:") + FSettings.ZelmorId + QStringLiteral(":SVR001:") +
                         QString::number(FSettings.LoginNumber);
    if (!Wait(1))
        return;
    ExpectLine(line, kLoginTicks, [this](const QString &answer) { LoginAnswer(answer); });
}

void TModemAccess::LoginAnswer(const QString &answer)
{
    if (answer.contains(QLatin1String("SVRREJ"))) {
        FOutcome = TSessionOutcome::LoginRefused;
        Status(Translate(QStringLiteral("De inloggegevens zijn onjuist. De verbinding wordt verbroken.")));
        Post(UM_MODEM_STOP);
    } else if (!answer.contains(QLatin1String("SVRCON"))) {
        Status(Translate(QStringLiteral("Geen goede verbinding met de server. De verbinding wordt verbroken.")));
        Post(UM_MODEM_STOP);
    } else if (answer.indexOf(QLatin1String(":SVR001:")) == 16) {
        Status(Translate(QStringLiteral("Ingelogd op de Zelmor Server : ")) + answer);
        Post(UM_MODEM_SEND_OUT);
        bool ok = false;
        const int number = answer.mid(24, 4).toInt(&ok);
        // The identity file holds the number unsigned: a negative one counts as none.
        FSettings.LoginNumber = ok && number >= 0 ? number : 0;
        try {
            WriteIdentityFile(FSettings.ZelmorId, FSettings.LoginNumber);
            FLoginUnsaved = false;
            if (FLoginPending)
                FLoginPending = !RemovePendingLoginNumber();
        } catch (const std::exception &e) {
            // The service counts this login already: the number is kept beside the identity
            // file for the next run, stored again when the session ends, and the run fails if
            // it still cannot be.
            FLoginUnsaved = true;
            QString why;
            FLoginPending = WritePendingLoginNumber(FSettings.ZelmorId, FSettings.LoginNumber, why);
            Status(Translate(QStringLiteral("Het nieuwe sessienummer kan niet worden bewaard: %1")).arg(ExceptionMessage(e)));
        }
    } else {
        Status(Translate(QStringLiteral("De inloggegevens zijn verkeerd ontvangen. De verbinding wordt verbroken.")));
        Post(UM_MODEM_STOP);
    }
}

void TModemAccess::SaveLoginNumber()
{
    if (!FLoginUnsaved)
        return;
    try {
        WriteIdentityFile(FSettings.ZelmorId, FSettings.LoginNumber);
        FLoginUnsaved = false;
        if (FLoginPending)
            FLoginPending = !RemovePendingLoginNumber();
    } catch (const std::exception &e) {
        if (FLoginPending)
            throw EInOutError(QStringLiteral("The login number %1 from the service is not stored in \"%2\"; it is kept in "
                                             "\"%3\" for the next login. %4")
                                  .arg(FSettings.LoginNumber)
                                  .arg(IdentityFileName(), PendingLoginFileName(), ExceptionMessage(e)));
        throw EInOutError(QStringLiteral("The login number %1 from the service is not stored in \"%2\"; the next login "
                                         "may be refused. %3")
                              .arg(FSettings.LoginNumber)
                              .arg(IdentityFileName(), ExceptionMessage(e)));
    }
}

bool TModemAccess::TakePendingLoginNumber()
{
    QString id, why;
    int number = 0;
    bool found = false;
    if (!ReadPendingLoginNumber(id, number, found, why)) {
        // The service may take no other number: a login with the one stored could be refused.
        LocalFault(Translate(QStringLiteral("Het bewaarde sessienummer kan niet worden gelezen: %1")).arg(why));
        return false;
    }
    if (!found)
        return true;
    if (id != FSettings.ZelmorId) {
        // Handed out to another service ID: not this one's.
        RemovePendingLoginNumber();
        return true;
    }
    FSettings.LoginNumber = number;
    FLoginPending = true;
    try {
        WriteIdentityFile(FSettings.ZelmorId, number);
        FLoginPending = !RemovePendingLoginNumber();
    } catch (const std::exception &) {
        // Still kept beside it; this login uses it all the same.
    }
    return true;
}

bool TModemAccess::SendBlocked()
{
    if (FSendChecked)
        return FSendBlocked;
    FSendChecked = true;
    if (const QString why = FLedger->SendReadError(); !why.isEmpty()) {
        FSendBlocked = true;
        LocalFault(Translate(QStringLiteral("Het register van verzonden bestanden kan niet worden gelezen; er wordt niets verzonden: %1")).arg(why));
    }
    FLedger->SettleSends();
    return FSendBlocked;
}

void TModemAccess::SendSettled(const QString &path, const QString &postFile) { FLedger->SendSettled(path, postFile); }

bool TModemAccess::SentBefore(const QString &path)
{
    if (!FLedger->SentBefore(path))
        return false;
    FLedger->Skip(path);
    Status(Translate(QStringLiteral("Bestand %1 is al verzonden en niet gewijzigd; het wordt niet opnieuw verzonden."))
               .arg(Shown(QFileInfo(path).fileName())));
    return true;
}

void TModemAccess::SendOut()
{
    const QString dir = ClientFolder(TClientFolder::MsgOut);
    QString name, unlisted;
    const QStringList names = SendBlocked() ? QStringList() : ScanFiles(dir, QStringLiteral("*"), &unlisted);
    if (!unlisted.isEmpty())
        FolderNotListed(dir, unlisted);
    for (const QString &candidate : names) {
        if (!FLedger->Skipped(dir + QDir::separator() + candidate) && !SentBefore(dir + QDir::separator() + candidate)) {
            name = candidate;
            break;
        }
    }
    if (name.isEmpty()) {
        if (FSendBlocked) {
            Post(UM_MODEM_SEND_POST);
            return;
        }
        FPostFiles.Collect(ClientFolder(TClientFolder::ZelPost), [this](const QString &path, const QString &message) {
            LocalFault(Translate(QStringLiteral("Postbestand %1 kan niet worden gelezen: %2")).arg(path, message));
        }, [this](const QString &folder, const QString &why) { FolderNotListed(folder, why); });
        DropSentPostNames();
        Post(UM_MODEM_SEND_POST);
        return;
    }
    FCurrentFile = dir + QDir::separator() + name;
    QString why;
    if (!Sendable(FCurrentFile, why)) {
        // Locked by another program, not ours to read, or a name the line cannot carry: it
        // waits for a later session and does not hold up the others and the downloads.
        FLedger->Skip(FCurrentFile);
        const QString text = Translate(QStringLiteral("Bestand %1 kan niet worden gelezen en wordt niet verzonden: %2")).arg(Shown(name), why);
        // A name the line cannot carry is its writer's to change; a file that cannot be read
        // is a fault here, and the run must not pass for done.
        if (OneLineName(name))
            LocalFault(text);
        else
            Status(text);
        Post(UM_MODEM_SEND_OUT);
        return;
    }
    ExpectLine(QStringLiteral("WKSSFL:") + name, kOfferTicks, [this](const QString &) {
        Status(Sending(FCurrentFile));
        Upload([this](int error) {
            if (error != 0) {
                Post(UM_MODEM_STOP);
                return;
            }
            DeleteSent(FCurrentFile);
            SendSettled(FCurrentFile);
            if (Wait(4))
                Post(UM_MODEM_SEND_OUT);
        });
    });
}

void TModemAccess::DeleteSent(const QString &path) { FOutbox->Sent(path, FSendingStamp); }

void TModemAccess::DropSentPostNames()
{
    // A post file kept from an earlier session (not deletable, or some of its names not sent)
    // still names the files that went then: those are not sent again while unchanged.
    for (int i = FPostFiles.Count() - 1; i >= 0; --i) {
        TPostFile &post = FPostFiles.Items(i);
        if (FLedger->SentBefore(post.FileName)) {
            Status(Translate(QStringLiteral("Bestand %1 is al verzonden en niet gewijzigd; het wordt niet opnieuw verzonden."))
                       .arg(Shown(QFileInfo(post.FileName).fileName())));
            FPostFiles.Delete(i);
            continue;
        }
        post.removeIf([&](const QString &name) { return FLedger->SentBefore(post.LocalPath(name), post.FileName); });
    }
}

void TModemAccess::PostFileDone(TPostFile &post) { FOutbox->PostFileDone(post); }

void TModemAccess::SendPost()
{
    if (FPostFiles.Count() == 0) {
        Post(UM_MODEM_SEND_ACT);
        return;
    }
    TPostFile &post = FPostFiles.Items(0);
    if (post.isEmpty()) {
        Status(QStringLiteral("Post File ") + post.FileName + QStringLiteral(" Completed."));
        PostFileDone(post);
        FPostFiles.Delete(0);
        Post(UM_MODEM_SEND_POST);
        return;
    }
    FCurrentFile = post.LocalPath(post.first());
    QString why;
    if (!Sendable(FCurrentFile, why) || !OneLineName(BareName(post.first()))) {
        const QString text = Translate(QStringLiteral("Bestand %1 uit postbestand %2 bestaat niet of kan niet worden gelezen; het wordt overgeslagen."))
                                 .arg(Shown(post.first()), post.FileName);
        // A file that is there but cannot be read is a fault here; a missing one is the post
        // file's writer's.
        if (FileExists(FCurrentFile))
            LocalFault(text + QStringLiteral(" (") + why + QLatin1Char(')'));
        else
            Status(text);
        post.removeFirst();
        post.AllSent = false;
        FPostAttempts = 0;
        Post(UM_MODEM_SEND_POST);
        return;
    }
    ExpectLine(QStringLiteral("WKSSFL:") + BareName(post.first()), kOfferTicks, [this](const QString &) {
        Status(Sending(FCurrentFile));
        Upload([this](int error) {
            TPostFile &post = FPostFiles.Items(0);
            if (error == 0) {
                // Remembered until the post file is gone: a post file kept for another of its
                // names must not send this one again.
                if (FLedger->KeepSent(FCurrentFile, post.FileName))
                    SendSettled(FCurrentFile, post.FileName);
                post.removeFirst();
                FPostAttempts = 0;
                if (Wait(4))
                    Post(UM_MODEM_SEND_POST);
            } else if (FStopRequested) {
                Post(UM_MODEM_STOP);
            } else {
                // Offered again, but not for ever: an unattended run must end. The post file
                // stays, so the file goes in a later session.
                post.AllSent = false;
                if (++FPostAttempts >= kMaxPostAttempts) {
                    Status(Translate(QStringLiteral("Bestand %1 is na %2 pogingen niet verzonden; het blijft staan voor een volgende sessie."))
                               .arg(FCurrentFile)
                               .arg(kMaxPostAttempts));
                    post.removeFirst();
                    FPostAttempts = 0;
                }
                Post(UM_MODEM_SEND_POST);
            }
        }, FPostFiles.Items(0).FileName);
    });
}

void TModemAccess::SendAct()
{
    const QString dir = ClientFolder(TClientFolder::ZelPost);
    // The first one that can be read; the others wait for a later session.
    QString act, unlisted;
    const QStringList acts = SendBlocked() ? QStringList() : ScanFiles(dir, QStringLiteral("*.act"), &unlisted);
    if (!unlisted.isEmpty())
        FolderNotListed(dir, unlisted);
    for (const QString &candidate : acts) {
        if (SentBefore(dir + QDir::separator() + candidate))
            continue;
        QString why;
        if (Sendable(dir + QDir::separator() + candidate, why)) {
            act = candidate;
            break;
        }
        const QString text = Translate(QStringLiteral("Bestand %1 kan niet worden gelezen en wordt niet verzonden: %2")).arg(Shown(candidate), why);
        if (OneLineName(candidate))
            LocalFault(text);
        else
            Status(text);
    }
    if (act.isEmpty()) {
        Post(UM_MODEM_REQUEST_FILES);
        return;
    }
    FCurrentFile = dir + QDir::separator() + act;
    ExpectLine(QStringLiteral("WKSACT:") + act, kOfferTicks, [this](const QString &) {
        Status(Sending(FCurrentFile));
        if (!Wait(2))
            return;
        Upload([this](int error) {
            if (error != 0) {
                Post(UM_MODEM_STOP);
                return;
            }
            DeleteSent(FCurrentFile);
            SendSettled(FCurrentFile);
            Post(UM_MODEM_AWAIT_PROCESSING);
        });
    });
}

void TModemAccess::AwaitProcessing()
{
    Status(Translate(QStringLiteral("De gegevens worden verwerkt op de Zelmor Server.")));
    // The notice may follow the upload's end before the matcher is armed: it still counts.
    ExpectLine(
        QString(), kProcessingTicks,
        [this](const QString &) {
            Status(Translate(QStringLiteral("Gegevens zijn verwerkt")));
            Post(UM_MODEM_REQUEST_FILES);
        },
        true);
}

void TModemAccess::RequestFiles(const QString &request, int waitSeconds)
{
    if (!FLedger->FetchReadError().isEmpty()) {
        // Without the record of what was placed, a file placed before would be placed twice.
        LocalFault(Translate(QStringLiteral("Het register van opgehaalde bestanden kan niet worden gelezen; er wordt niets opgehaald: %1"))
                       .arg(FLedger->FetchReadError()));
        Post(UM_MODEM_CLOSE_SESSION);
        return;
    }
    if (!Wait(waitSeconds))
        return;
    ExpectLine(request + FSettings.ZelmorId, kRequestTicks, [this](const QString &answer) { FileAnswer(answer); });
}

void TModemAccess::FileAnswer(const QString &answer)
{
    if (answer.contains(QLatin1String("*END*"))) {
        // The service holds nothing more: what was placed here and still open went.
        FLedger->CloseUnlisted({});
        FLastFetched.clear();
        FOutcome = TSessionOutcome::Completed;
        Status(Translate(QStringLiteral("Alle bestanden zijn overgezet.")));
        Post(UM_MODEM_CLOSE_SESSION);
        return;
    }
    const qsizetype colon = answer.indexOf(QLatin1Char(':'));
    const QString announced = colon < 0 ? answer : answer.mid(colon + 1);
    // Another name after a download: the service took that one as delivered. The same name
    // again: it did not, and the copy fetched now is compared with the one placed.
    if (!FLastFetched.isEmpty() && FLastFetched != announced)
        FLedger->GoneFromServer(FLastFetched);
    FLastFetched.clear();
    Status(Translate(QStringLiteral("Ontvang bestand : ")) + announced);
    // Whatever the server names, the file lands in the incoming folder and nowhere else.
    const QString name = IncomingName(announced);
    if (name.isEmpty()) {
        Status(Translate(QStringLiteral("Ongeldige bestandsnaam ontvangen; de verbinding wordt verbroken: %1")).arg(announced));
        Post(UM_MODEM_STOP);
        return;
    }
    Download(announced, name, [this](int error) { Post(error == 0 ? UM_MODEM_REQUEST_NEXT : UM_MODEM_STOP); });
}

void TModemAccess::CloseSession()
{
    Send(FLine->Bytes(QStringLiteral("WKSCLS:") + FSettings.ZelmorId) + "\n");
    if (Wait(3))
        Post(UM_MODEM_STOP);
}

void TModemAccess::Upload(std::function<void(int error)> onFinish, const QString &postFile)
{
    SendBlocked();
    const bool again = FLedger->UnderWay(FCurrentFile, postFile);
    if (!FLedger->AboutToSend(FCurrentFile, postFile)) {
        LocalFault(Translate(QStringLiteral("Bestand %1 wordt niet verzonden: het verzenden kan niet worden vastgelegd: %2"))
                       .arg(Shown(BareName(FCurrentFile)), QString::fromLocal8Bit(strerror(errno))));
        Post(UM_MODEM_STOP);
        return;
    }
    if (again) {
        // The service cannot be asked whether the earlier upload arrived: the helpdesk can.
        const QString text = Translate(QStringLiteral("Bestand %1 werd verzonden toen een eerdere sessie afbrak; het wordt opnieuw verzonden en kan twee keer aankomen."))
                                 .arg(Shown(BareName(FCurrentFile)));
        Status(text);
        AppendErrorReport(text, QStringLiteral("Warning"));
    }
    FSendingStamp = FileStamp(FCurrentFile);
    FLine->Transmit(FCurrentFile, [this, name = BareName(FCurrentFile), onFinish = std::move(onFinish)](int error) {
        TransferFailed(name, error);
        onFinish(error);
    });
}

void TModemAccess::Download(const QString &serverName, const QString &name, std::function<void(int error)> onFinish)
{
    // A file of that name still waiting in "msg/in" (not yet picked up, or the same name
    // announced twice) keeps its place: the new one gets a free name, as over FTP.
    const QString in = ClientFolder(TClientFolder::MsgIn);
    QString free = QFileInfo(UniqueFileName(in, name)).fileName();
    const bool again = FLedger->PlacedBefore(serverName);
    if (again) {
        // Placed by a run that ended before the service heard it arrived: fetched where no
        // program looks, and compared with what was placed.
        free = QLatin1Char('.') + free + QStringLiteral(".again.part");
        QFile::remove(in + QDir::separator() + free);
    } else if (!FLedger->Fetching(serverName, in + QDir::separator() + free)) {
        // Placed without the record, a kill before the service hears of it would place it twice.
        LocalFault(Translate(QStringLiteral("Bestand %1 kan nu niet worden opgehaald en blijft op de server: %2"))
                       .arg(Shown(serverName), QStringLiteral("cannot write %1: %2").arg(FLedger->FetchRecordPath(),
                                                                                      QString::fromLocal8Bit(strerror(errno)))));
        Post(UM_MODEM_STOP);
        return;
    }
    const QString path = in + QDir::separator() + free;
    FLine->Receive(in, free, [this, serverName, name, path, again, onFinish = std::move(onFinish)](int error) {
        TransferFailed(name, error);
        if (error == 0) {
            FLastFetched = serverName;
            if (!Fetched(serverName, path, again))
                error = xeFileError;
        }
        onFinish(error);
    });
}

bool TModemAccess::Fetched(const QString &serverName, const QString &path, bool again)
{
    QString placed = path;
    if (again) {
        if (FLedger->SameAsPlaced(serverName, path)) {
            QFile::remove(path);
            Status(Translate(QStringLiteral("Bestand %1 was al opgehaald en geplaatst; het wordt alleen op de server verwijderd."))
                       .arg(Shown(serverName)));
            return true;
        }
        // Other bytes under that name: a new file, placed as any other.
        const QString in = ClientFolder(TClientFolder::MsgIn);
        placed = UniqueFileName(in, IncomingName(serverName));
        QString why;
        if (!RenameIntoPlace(path, placed, true, why)) {
            QFile::remove(path);
            LocalFault(Translate(QStringLiteral("Bestand %1 kan nu niet worden opgehaald en blijft op de server: %2"))
                           .arg(Shown(serverName), QStringLiteral("cannot write %1: %2").arg(placed, why)));
            return false;
        }
    }
    if (FLedger->Placed(serverName, placed))
        return true;
    // Its line "about to be fetched" still tells a later run to compare.
    LocalFault(Translate(QStringLiteral("Bestand %1 is opgehaald maar kan niet worden vastgelegd: %2"))
                   .arg(Shown(serverName), QString::fromLocal8Bit(strerror(errno))));
    return true;
}

void TModemAccess::LocalFault(const QString &text)
{
    FLocalFault = true;
    Status(text);
}

void TModemAccess::FolderNotListed(const QString &dir, const QString &why)
{
    if (FUnlisted.contains(dir))
        return;
    FUnlisted.insert(dir);
    LocalFault(Translate(QStringLiteral("Map %1 kan niet worden gelezen: %2")).arg(QDir::toNativeSeparators(dir), why));
}

void TModemAccess::TransferFailed(const QString &name, int error)
{
    // A stop is the user's own, and a lost line is told once by the carrier watch; anything
    // else (a full disk, a far end that gives up) would otherwise end the session unexplained.
    if (error == xeOK || error == xeCancelRequested || error == xeCarrierLost)
        return;
    if (error == xeFileError)
        FLocalFault = true;
    Status(Translate(QStringLiteral("Bestandsoverdracht van %1 mislukt: %2")).arg(Shown(name), FLine->TransferProblem(error)));
}

void TModemAccess::TransferStatus(const QString &fileName, qint64 size, qint64 bytes, const QString &status)
{
    Fire(OnFileName, this, BareName(fileName));
    Fire(OnFileSize, this, QString::number(size));
    Fire(OnProgress, this, QString::number(bytes));
    Fire(OnTransferStatus, this, status);
}

} // namespace zelmor
