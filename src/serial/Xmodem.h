#pragma once
// Xmodem, 128-byte blocks with an 8-bit checksum (CRC-16 when a receiver asks for it
// with 'C'; as receiver we always ask for the checksum with NAK).
//
// TXmodemMachine is the protocol alone: bytes in, bytes out and events, no port, no file,
// no clock. Its owner sends what Send gets, hands it the data through ReadBlock and
// WriteBlock, runs one timer as ArmTimer asks and calls Timeout when it runs out.
// TXmodem (below) is that owner for a TComPort and files.
#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

namespace zelmor {

class TComPort;

namespace xm {
constexpr char SOH = 0x01, STX = 0x02, EOT = 0x04, ACK = 0x06, NAK = 0x15, CAN = 0x18, SUB = 0x1A;
constexpr int BlockSize = 128;
}

// Finish codes; 0 is success.
enum TXmodemError : int {
    xeOK = 0,
    xeCancelRequested = 1, // Cancel was called
    xeCancelledByPeer = 2, // the far end sent CAN CAN
    xeTooManyErrors = 3,   // retries used up (NAKs, bad blocks, silence)
    xeNoStart = 4,         // the far end never started
    xeSequence = 5,        // a block out of sequence
    xeCarrierLost = 6,     // carrier lost or far end hung up
    xeFileError = 7,       // the file could not be read, written or placed
};
QString XmodemErrorText(int code);

class TXmodemMachine {
public:
    // Waits, in ticks of 55 ms.
    long HandshakeWaitTicks = 182;  // 10 s for the start byte or an answer to a block
    long CharWaitTicks = 18;        // 1 s between the bytes of a block
    int HandshakeRetries = 10;      // start attempts
    int MaxErrors = 10;             // errors in a row before giving up

    // The bytes handed to Send and WriteBlock are theirs for the call only (no copy is made).
    std::function<void(const QByteArray &)> Send;
    // Transmit: up to max bytes at offset into buf; returns the count, 0 at the end, -1 on error.
    std::function<qint64(qint64 offset, char *buf, qint64 max)> ReadBlock;
    // Receive: appends a block; false on a write error.
    std::function<bool(const QByteArray &data)> WriteBlock;
    // Receive: the sender's end came; makes the data lasting (false when it cannot be). Its
    // end is acknowledged only after, so a sender that deletes what it sent loses nothing.
    std::function<bool()> EndOfData;
    std::function<void(long ticks)> ArmTimer; // (re)starts the one timer; 0 stops it
    std::function<void(int code)> Finished;   // once per transfer

    void StartTransmit();
    void StartReceive();
    // Returns the bytes used: all, unless the transfer ended inside them.
    qsizetype Feed(const char *data, qsizetype size);
    qsizetype Feed(const QByteArray &data) { return Feed(data.constData(), data.size()); }
    void Timeout();
    void Cancel();       // sends CAN CAN, finishes with xeCancelRequested
    void CarrierLost();  // finishes with xeCarrierLost, sends nothing

    bool InProgress() const { return m_state != Idle; }
    qint64 BytesTransferred() const { return m_bytes; }
    int Block() const { return m_block; }
    int Errors() const { return m_errors; }
    int LastError() const { return m_lastError; }
    bool Crc() const { return m_crc; }
    QString StatusText() const;

private:
    enum State { Idle, TxWaitStart, TxWaitAck, TxWaitEotAck, RxWaitStart, RxWaitBlock, RxInBlock };

    void SendByte(char c);
    void TxFeed(char c);
    void TxSendBlock();
    void TxNextBlock();
    void TxRetry();
    void RxFeed(const char *data, qsizetype size, qsizetype &i);
    void RxBlockDone();
    void RxNak();
    void Finish(int code, bool sendCancel);
    bool CountError(); // false when the errors are used up (and the transfer finished)

    State m_state = Idle;
    bool m_crc = false;
    bool m_lastWasCan = false;
    bool m_eof = false;
    int m_block = 1;      // transmit: the block being sent; receive: the block expected
    int m_errors = 0;
    int m_starts = 0;
    int m_lastError = 0;
    qint64 m_bytes = 0;   // transmit: bytes acknowledged; receive: bytes written
    QByteArray m_packet;  // transmit: the block on the line; receive: the block so far
    qsizetype m_need = 0; // receive: bytes the block needs in all
};

// Xmodem over a TComPort, with files. One transfer at a time.
class TXmodem : public QObject {
    Q_OBJECT
public:
    enum TWriteFailAction { wfWriteFail, wfWriteAnyway };

    explicit TXmodem(TComPort *port, QObject *parent = nullptr);
    ~TXmodem() override;

    bool AbortNoCarrier = true;
    long StatusInterval = 10;            // ticks between status reports
    QString FileName;                    // transmit: the file; receive: the name to place
    QString DestinationDirectory;        // receive: the folder
    TWriteFailAction WriteFailAction = wfWriteAnyway;
    QString LogFile;                     // zmxmodem.log's full path; empty: no log

    std::function<void(int errorCode)> OnProtocolFinish;
    std::function<void()> OnProtocolStatus;

    // Starts a transfer; a start that cannot go ahead (no file, port closed) finishes at
    // once with its error code, through OnProtocolFinish after this call returns.
    void StartTransmit();
    void StartReceive();
    void CancelProtocol();
    bool InProgress() const { return m_active; }

    // For the status handler.
    QString ProtocolFileName() const;  // transmit: the file's path; receive: the placed path
    qint64 FileLength() const;         // transmit: the file's size; receive: bytes so far
    qint64 BytesTransferred() const { return m_machine.BytesTransferred(); }
    QString StatusText() const { return m_machine.StatusText(); }
    TXmodemMachine &Machine() { return m_machine; }
    // Why the last transfer failed, for a person: the file's own error (a full disk) where
    // there was one, else the protocol's.
    QString Problem(int errorCode) const;

private:
    void Begin(bool transmit);
    void ArmTimer(long ticks);
    void TimerRanOut();
    void PortData();
    void Done(int code);
    void Log(const QString &line);
    void FileProblem(const QString &what);
    // Receive: the part file synced and renamed to the target, the folder synced.
    bool Place();

    TComPort *m_port;
    TXmodemMachine m_machine;
    // The machine's one timer. Its wait is restarted with every block, so the wait's end is
    // kept as a deadline and the timer is only moved when the wait got shorter; when it runs
    // out before the deadline it is set for the rest.
    QTimer m_timer, m_status;
    qint64 m_deadline = -1;  // steady-clock ms when the machine's wait is over; -1: none
    qint64 m_timerEnds = -1; // when m_timer runs out
    QFile m_file;
    QString m_target;       // receive: the final path
    QString m_problem;      // the file's error in the last transfer
    bool m_active = false;
    bool m_transmit = false;
    bool m_placed = false;  // receive: the file is at the target, whole and on disk
    qint64 m_size = 0;
};

} // namespace zelmor
