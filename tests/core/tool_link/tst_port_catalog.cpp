/*
 * Tests the port catalog and the Qt serial link: natural ordering of device names, the catalog's
 * merged entry list with a special entry served by a factory, and how QSerialPort open errors map
 * to the link's own error kinds. On Unix, a pseudo-terminal's slave path is also opened as a real
 * serial port. The Pty helper owns the master side: tests play the tool by reading and writing it,
 * and hangUp closes it so the link sees its port vanish. The last test runs ToolExchange over that
 * link, while a socket notifier on the master descrambles each request and answers it.
 */
#include "tool_link/frame_codec.h"
#include "tool_link/port_catalog.h"
#include "tool_link/qt_serial_link.h"
#include "tool_link/status_sink.h"
#include "tool_link/tool_exchange.h"
#include "tool_link/wait_service.h"

#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// A link that only carries its entry, for the special-entry factory.
class NamedLink : public core::SerialLink {
public:
    explicit NamedLink(QString name) : name_(std::move(name)) {}
    QString portName() const override { return name_; }
    // open always succeeds and write reports success only while open; nothing is ever waiting or
    // pending, which is enough to check the factory's link by type and open state.
    bool open() override { return open_ = true; }
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }
    OpenError lastOpenError() const override { return OpenError::None; }
    bool write(const QByteArray &) override { return open_; }
    qint64 bytesWaiting() const override { return 0; }
    QByteArray takeAll() override { return {}; }
    qint64 pendingOutput() const override { return 0; }

private:
    QString name_;
    bool open_ = false;
};

#ifdef Q_OS_UNIX
// The master side of a pseudo-terminal; its slave path behaves like a
// serial device for QSerialPort.
struct Pty {
    int master = -1;
    QString slave;
    Pty()
    {
        // O_NOCTTY keeps the pseudo-terminal from becoming this process's controlling terminal; if
        // the open, grantpt or unlockpt fails, slave stays empty and the tests skip.
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0)
            slave = QString::fromLocal8Bit(::ptsname(master));
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    ~Pty() { hangUp(); }
    // Closing the master makes the slave side see a hang-up; resetting master to -1 turns a second
    // call, such as the destructor after an explicit hang-up, into a no-op.
    void hangUp()
    {
        if (master >= 0)
            ::close(master);
        master = -1;
    }
    QByteArray read()
    {
        QByteArray out;
        char buf[256];
        // The master is non-blocking, so the loop drains whatever is buffered and stops at the
        // first read returning 0 or -1; the result may be empty, which is why callers poll it
        // inside QTRY_ retries.
        for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;)
            out.append(buf, n);
        return out;
    }
    // True only when the whole array went out in a single write call.
    bool write(const QByteArray &bytes) { return ::write(master, bytes.constData(), bytes.size()) == bytes.size(); }
};
#endif

} // namespace

class TestPortCatalog : public QObject {
    Q_OBJECT
private slots:
    void naturalOrder_data();
    void naturalOrder();
    void entriesAndLinks();
    void openErrors_data();
    void openErrors();
    void serialLinkOverPseudoTerminal();
    void exchangeOverPseudoTerminal();
};

void TestPortCatalog::naturalOrder_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("sorted");
    QTest::newRow("numbers by value") << QStringList{"/dev/ttyUSB10", "/dev/ttyUSB2", "/dev/ttyS1", "/dev/ttyUSB0"}
                                      << QStringList{"/dev/ttyS1", "/dev/ttyUSB0", "/dev/ttyUSB2", "/dev/ttyUSB10"};
    QTest::newRow("ACM before USB") << QStringList{"/dev/ttyUSB0", "/dev/ttyACM1", "/dev/ttyACM0"}
                                    << QStringList{"/dev/ttyACM0", "/dev/ttyACM1", "/dev/ttyUSB0"};
}

void TestPortCatalog::naturalOrder()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, sorted);
    // Digit runs compare by value and the text before them decides first, so ttyUSB2 comes before
    // ttyUSB10 and ttyACM0 before ttyUSB0.
    core::PortCatalog::sortNaturally(names);
    QCOMPARE(names, sorted);
}

void TestPortCatalog::entriesAndLinks()
{
    core::PortCatalog catalog;
    const QStringList system = core::PortCatalog::systemPorts();
    // The repeated path and the empty string must both be dropped, as must a system port given
    // again as an extra, leaving one extra entry.
    QStringList extras{"/tmp/kr21-a", "/tmp/kr21-a", ""};
    if (!system.isEmpty())
        extras.append(system.first()); // already listed: not twice
    catalog.setExtraPorts(extras);
    int made = 0;
    catalog.addSpecialEntry(QStringLiteral("SIM"), [&](const QString &entry) {
        ++made;
        return std::make_unique<NamedLink>(entry);
    });

    // System ports come first, then the surviving extras in the order given, then the special
    // entry.
    QCOMPARE(catalog.entries(), system + QStringList({"/tmp/kr21-a", "SIM"}));

    // Creating the special entry calls its factory exactly once and hands back the link unopened.
    const std::unique_ptr<core::SerialLink> sim = catalog.createLink(QStringLiteral("SIM"));
    QCOMPARE(made, 1);
    QVERIFY(dynamic_cast<NamedLink *>(sim.get()));
    QVERIFY(!sim->isOpen());
    QVERIFY(catalog.canOpen(QStringLiteral("SIM")));

    // Any other name becomes a QtSerialLink on the device the catalog maps it to; a missing path
    // fails to open with NotFound, and canOpen agrees.
    const std::unique_ptr<core::SerialLink> port = catalog.createLink(QStringLiteral("/tmp/no-such-port"));
    QVERIFY(dynamic_cast<core::QtSerialLink *>(port.get()));
    QCOMPARE(port->portName(), core::PortCatalog::deviceForEntry(QStringLiteral("/tmp/no-such-port")));
    QVERIFY(!port->open());
    QCOMPARE(port->lastOpenError(), core::SerialLink::OpenError::NotFound);
    QVERIFY(!catalog.canOpen(QStringLiteral("/tmp/no-such-port")));
#ifdef Q_OS_WIN
    // On Windows the list holds 255 entries, and a bare number names the matching COM device.
    QCOMPARE(system.size(), 255);
    QCOMPARE(core::PortCatalog::deviceForEntry(QStringLiteral("3")), QStringLiteral("COM3"));
#endif
}

void TestPortCatalog::openErrors_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("expected");
    QTest::newRow("missing") << int(QSerialPort::DeviceNotFoundError) << "/dev/nothing"
                             << int(core::SerialLink::OpenError::NotFound);
    QTest::newRow("open in this program")
        << int(QSerialPort::OpenError) << "/dev/null" << int(core::SerialLink::OpenError::Busy);
    QTest::newRow("other") << int(QSerialPort::UnsupportedOperationError) << "/dev/null"
                           << int(core::SerialLink::OpenError::Other);
#ifdef Q_OS_UNIX
    // The device is ours to use, so a refusal means another program holds it.
    QTest::newRow("refused, accessible") << int(QSerialPort::PermissionError) << "/dev/null"
                                         << int(core::SerialLink::OpenError::Busy);
    // Root can read /etc/shadow, so the no-rights row would not hold there and is added only for
    // other users.
    if (::geteuid() != 0) {
        QTest::newRow("refused, no rights")
            << int(QSerialPort::PermissionError) << "/etc/shadow" << int(core::SerialLink::OpenError::PermissionDenied);
    }
#endif
}

void TestPortCatalog::openErrors()
{
    QFETCH(int, error);
    QFETCH(QString, device);
    QFETCH(int, expected);
    const core::SerialLink::OpenError kind = core::PortCatalog::classifyOpenError(QSerialPort::SerialPortError(error),
                                                                                  device);
    QCOMPARE(int(kind), expected);
    // isPermissionProblem must be true for PermissionDenied and false for every other kind,
    // checked on each row's result.
    QCOMPARE(core::PortCatalog::isPermissionProblem(kind), kind == core::SerialLink::OpenError::PermissionDenied);
}

void TestPortCatalog::serialLinkOverPseudoTerminal()
{
#ifndef Q_OS_UNIX
    QSKIP("needs a pseudo-terminal");
#else
    Pty pty;
    if (pty.slave.isEmpty())
        QSKIP("no pseudo-terminal available");

    core::QtSerialLink link(pty.slave);
    // The spies are attached before open, so no emission of either signal is missed.
    QSignalSpy arrived(&link, &core::SerialLink::dataArrived);
    QSignalSpy lost(&link, &core::SerialLink::portLost);
    QVERIFY(link.open());
    QVERIFY(link.isOpen());

    // A second program on the same port is turned away as busy.
    core::QtSerialLink other(pty.slave);
    QVERIFY(!other.open());
    QCOMPARE(other.lastOpenError(), core::SerialLink::OpenError::Busy);

    QVERIFY(link.write(QByteArray("\x80\x5a\x4a\x58\x08", 5)));
    // pendingOutput reaching 0 shows that the bytes left the link. The tool side then reads again
    // on each retry and accumulates into atTool, because the pty may deliver the five bytes in
    // pieces.
    QTRY_COMPARE(link.pendingOutput(), 0);
    QByteArray atTool;
    QTRY_COMPARE((atTool += pty.read()), QByteArray("\x80\x5a\x4a\x58\x08", 5));

    QVERIFY(pty.write(QByteArrayLiteral("{OK7F}")));
    // The QTRY_ macros run the event loop that carries dataArrived. bytesWaiting is polled up to 6
    // because the six bytes may come over more than one notification, and takeAll must empty the
    // buffer.
    QTRY_VERIFY(!arrived.isEmpty());
    QTRY_COMPARE(link.bytesWaiting(), 6);
    QCOMPARE(link.takeAll(), QByteArrayLiteral("{OK7F}"));
    QCOMPARE(link.bytesWaiting(), 0);

    // The far end disappears, as an unplugged adapter does.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("lost")));
    pty.hangUp();
    // portLost must fire exactly once, after which the link reports closed and refuses writes.
    QTRY_COMPARE(lost.size(), 1);
    QVERIFY(!link.isOpen());
    QVERIFY(!link.write(QByteArrayLiteral("x")));
#endif
}

// The exchange in real time over a real port: replies wake it as they
// arrive, and a port that vanishes mid-exchange ends it with "Err".
void TestPortCatalog::exchangeOverPseudoTerminal()
{
#ifndef Q_OS_UNIX
    QSKIP("needs a pseudo-terminal");
#else
    Pty pty;
    if (pty.slave.isEmpty())
        QSKIP("no pseudo-terminal available");
    core::QtSerialLink link(pty.slave);
    core::RealWaitService wait;
    core::RecordingStatusSink status;
    core::ToolExchange exchange(wait, status);
    exchange.setLink(&link);

    // A minimal tool: answers "VER", and for "BYE" pulls its own plug.
    QSocketNotifier notifier(pty.master, QSocketNotifier::Read);
    QByteArray request;
    connect(&notifier, &QSocketNotifier::activated, this, [&] {
        request += pty.read();
        const int key = core::frame::detectRequestKey(request);
        // A frame counts as complete once a key is detected and its last byte equals 1 + (size -
        // 1) + key truncated to 8 bits; for example, a 5-byte frame with key 3 must end in 1 + 4 +
        // 3 = 8.
        if (key < 0 || quint8(request.back()) != quint8(1 + (request.size() - 1) + key))
            return; // frame not complete yet
        // mid(1).chopped(1) drops the first and last characters of the descrambled text, leaving
        // the command word. Clearing request lets the next frame start fresh.
        const QString text = core::frame::descrambleRequest(request, key).mid(1).chopped(1);
        request.clear();
        if (text == QLatin1String("BYE")) {
            // The notifier is disabled before the master is closed, so it stops watching the
            // descriptor first.
            notifier.setEnabled(false);
            pty.hangUp();
            return;
        }
        // The reply is scrambled with the offset table entry for the key that the request used.
        pty.write(core::frame::scrambleReply(QStringLiteral("KR21V1.04"), core::frame::kReplyOffsetTable[key]));
    });

    QCOMPARE(exchange.Comm_Send(QStringLiteral("VER"), 400), QStringLiteral("KR21V1.04"));
    QVERIFY(link.isOpen());
    // A second exchange on the same open link must get its own reply, not a leftover of the first.
    QCOMPARE(exchange.Comm_Send(QStringLiteral("VER"), 400), QStringLiteral("KR21V1.04"));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("lost")));
    // The tool hangs up instead of answering, so the exchange must give "Err" and leave the link
    // closed.
    QCOMPARE(exchange.Comm_Send(QStringLiteral("BYE"), 5000), QStringLiteral("Err"));
    QVERIFY(!link.isOpen());
    // None of the three exchanges, the lost port included, may put anything into the status sink.
    QCOMPARE(status.count, 0);
#endif
}

QTEST_MAIN(TestPortCatalog)
#include "tst_port_catalog.moc"
