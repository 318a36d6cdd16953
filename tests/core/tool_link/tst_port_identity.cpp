// A port's stable identity from what the system says of it, udev's link
// folders read, and the latency of a port: the adapter's latency timer from
// sysfs and a pseudo-terminal that has no serial settings at all.

#include "tool_link/port_identity.h"
#include "tool_link/qt_serial_link.h"
#include "tool_link/serial_platform.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#endif

using core::portid::PortFacts;
namespace serialplatform = core::serialplatform;

namespace {

// Creates missing parent folders first, then reports success only if the file opened and every
// byte was written; an empty array makes an empty file.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

class TestPortIdentity : public QObject {
    Q_OBJECT
private slots:
    void identity_data();
    void identity();
    void udevLinks();
    void latencyTimer();
    void latencyText_data();
    void latencyText();
    void pseudoTerminalHasNothingToSet();
};

void TestPortIdentity::identity_data()
{
    QTest::addColumn<bool>("usb");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("byPath");
    QTest::addColumn<QString>("byId");
    QTest::addColumn<QString>("identity");

    const QString path = QStringLiteral("pci-0000:00:14.0-usb-0:2:1.0-port0");
    const QString id = QStringLiteral("usb-FTDI_FT232R_USB_UART-if00-port0");
    // Rows follow an order of preference. A non-blank, trimmed serial number on a USB port gives
    // usb:vendor:product:serial with four-digit hex ids; otherwise a USB port's by-path name is
    // used, then the by-id name. A non-USB port's by-path name alone gives no identity.
    QTest::newRow("USB serial number first")
        << true << QStringLiteral("A10K3XZ") << path << id << QStringLiteral("usb:0403:6001:A10K3XZ");
    QTest::newRow("serial number trimmed")
        << true << QStringLiteral(" A10K3XZ ") << QString() << QString() << QStringLiteral("usb:0403:6001:A10K3XZ");
    // Two adapters of one kind without serial numbers share a by-id name:
    // the socket tells them apart.
    QTest::newRow("no serial: the socket") << true << QString() << path << id << QStringLiteral("usb-path:") + path;
    QTest::newRow("blank serial: the socket")
        << true << QStringLiteral("  ") << path << id << QStringLiteral("usb-path:") + path;
    QTest::newRow("no socket: by-id") << true << QString() << QString() << id << QStringLiteral("by-id:") + id;
    QTest::newRow("serial without vendor: by-id")
        << false << QStringLiteral("X1") << QString() << id << QStringLiteral("by-id:") + id;
    QTest::newRow("built-in port by path is no identity")
        << false << QString() << QStringLiteral("platform-serial8250-port0") << QString() << QString();
    QTest::newRow("nothing known") << false << QString() << QString() << QString() << QString();
}

void TestPortIdentity::identity()
{
    QFETCH(bool, usb);
    QFETCH(QString, serial);
    QFETCH(QString, byPath);
    QFETCH(QString, byId);
    QFETCH(QString, identity);
    PortFacts f;
    // The device path and the ids are fixed, so each row varies only the facts that decide the
    // choice.
    f.device = QStringLiteral("/dev/ttyUSB0");
    f.usb = usb;
    f.vendorId = 0x0403;
    f.productId = 0x6001;
    f.serialNumber = serial;
    f.byPathName = byPath;
    f.byIdName = byId;
    QCOMPARE(core::portid::identityOf(f), identity);
}

void TestPortIdentity::udevLinks()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString dev0 = dir.filePath(QStringLiteral("dev/ttyUSB0"));
    const QString dev1 = dir.filePath(QStringLiteral("dev/ttyUSB1"));
    // The devices are empty files, since linksIn only needs link targets that exist.
    QVERIFY(writeFile(dev0, {}));
    QVERIFY(writeFile(dev1, {}));
    const QString links = dir.filePath(QStringLiteral("by-id"));
    QVERIFY(QDir().mkpath(links));
    // One link is relative to the folder, one absolute, and one points at a missing device; there
    // is also a plain file. Only the two links that resolve come back, keyed by the target's
    // canonical path, with the link's own name as value.
    QVERIFY(QFile::link(QStringLiteral("../dev/ttyUSB0"), links + QStringLiteral("/usb-A-if00-port0")));
    QVERIFY(QFile::link(dev1, links + QStringLiteral("/usb-B-if00-port0")));
    QVERIFY(QFile::link(QStringLiteral("../dev/ttyUSB9"), links + QStringLiteral("/usb-gone-if00-port0")));
    QVERIFY(writeFile(links + QStringLiteral("/not-a-link"), "x"));

    const QMap<QString, QString> found = core::portid::linksIn(links);
    QCOMPARE(found.size(), 2);
    QCOMPARE(found.value(QFileInfo(dev0).canonicalFilePath()), QStringLiteral("usb-A-if00-port0"));
    QCOMPARE(found.value(QFileInfo(dev1).canonicalFilePath()), QStringLiteral("usb-B-if00-port0"));
    // A folder that does not exist gives an empty map.
    QVERIFY(core::portid::linksIn(dir.filePath(QStringLiteral("none"))).isEmpty());
}

void TestPortIdentity::latencyTimer()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString tty = dir.filePath(QStringLiteral("class"));
    // latencyTimerMs takes the class folder as its second argument, so each port's layout is built
    // under a temporary one: a number in the device folder, a number one level up, text that is no
    // number, and no file at all.
    QVERIFY(writeFile(tty + QStringLiteral("/ttyUSB0/device/latency_timer"), "1\n"));
    // Some drivers keep it one level up from the port's device.
    QVERIFY(QDir().mkpath(tty + QStringLiteral("/ttyUSB1/device")));
    QVERIFY(writeFile(tty + QStringLiteral("/ttyUSB1/latency_timer"), "16\n"));
    QVERIFY(writeFile(tty + QStringLiteral("/ttyUSB2/device/latency_timer"), "fast\n"));
    QVERIFY(QDir().mkpath(tty + QStringLiteral("/ttyACM0/device")));

    QCOMPARE(serialplatform::latencyTimerMs(QStringLiteral("/dev/ttyUSB0"), tty), std::optional<int>(1));
    QCOMPARE(serialplatform::latencyTimerMs(QStringLiteral("/dev/ttyUSB1"), tty), std::optional<int>(16));
    // An unparsable value, a port with no timer file and a port with no folder all give nullopt.
    QCOMPARE(serialplatform::latencyTimerMs(QStringLiteral("/dev/ttyUSB2"), tty), std::nullopt);
    QCOMPARE(serialplatform::latencyTimerMs(QStringLiteral("/dev/ttyACM0"), tty), std::nullopt);
    QCOMPARE(serialplatform::latencyTimerMs(QStringLiteral("/dev/ttyUSB7"), tty), std::nullopt);

    // A udev link names the device it points to.
    const QString device = dir.filePath(QStringLiteral("dev/ttyUSB0"));
    QVERIFY(writeFile(device, {}));
    const QString link = dir.filePath(QStringLiteral("usb-A-if00-port0"));
    QVERIFY(QFile::link(device, link));
    // The link's own name is no tty name, so the timer comes from the device the link resolves to,
    // ttyUSB0, giving 1.
    QCOMPARE(serialplatform::latencyTimerMs(link, tty), std::optional<int>(1));
}

void TestPortIdentity::latencyText_data()
{
    QTest::addColumn<bool>("low");
    QTest::addColumn<int>("timer"); // -1: unknown
    QTest::addColumn<QString>("text");
    // Low latency with a known timer shows both; a timer alone shows only the number; low latency
    // alone shows only its label; neither gives an empty text.
    QTest::newRow("low latency and 1 ms") << true << 1 << QStringLiteral("1 ms (低延迟)");
    QTest::newRow("default timer") << false << 16 << QStringLiteral("16 ms");
    QTest::newRow("no timer") << true << -1 << QStringLiteral("低延迟");
    QTest::newRow("nothing known") << false << -1 << QString();
}

void TestPortIdentity::latencyText()
{
    QFETCH(bool, low);
    QFETCH(int, timer);
    QFETCH(QString, text);
    serialplatform::PortLatency l;
    l.lowLatency = low;
    // For -1, timerMs is left unset, which is how an unknown timer reaches latencyText.
    if (timer >= 0)
        l.timerMs = timer;
    QCOMPARE(serialplatform::latencyText(l), text);
}

void TestPortIdentity::pseudoTerminalHasNothingToSet()
{
#ifdef Q_OS_LINUX
    // The pseudo-terminal is opened from both ends with plain POSIX calls, so askLowLatency gets a
    // real descriptor for a device with no serial settings.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(master >= 0);
    QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
    const QString slave = QString::fromLocal8Bit(::ptsname(master));
    const int fd = ::open(slave.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    QVERIFY(fd >= 0);
    const serialplatform::PortLatency l = serialplatform::askLowLatency(fd, slave);
    // askLowLatency must report neither the flag nor a timer here, which leaves latencyText empty.
    QVERIFY(!l.lowLatency);
    QVERIFY(!l.timerMs);
    QVERIFY(serialplatform::latencyText(l).isEmpty());
    // The terminal still works after the request.
    QCOMPARE(::write(fd, "x", 1), ssize_t(1));
    char c = 0;
    QCOMPARE(::read(master, &c, 1), ssize_t(1));
    QCOMPARE(c, 'x');
    ::close(fd);
    // The link opens it as any port, and tells no latency.
    core::QtSerialLink link(slave);
    // If opening fails, QVERIFY2 puts the link's error text into the failure message.
    QVERIFY2(link.open(), qPrintable(link.lastErrorText()));
    QVERIFY(link.latencyText().isEmpty());
    link.close();
    ::close(master);
    // A pseudo-terminal is known by its path only.
    QVERIFY(core::portid::identityOfDevice(slave).isEmpty());
#else
    QSKIP("pseudo-terminals are a Linux matter here");
#endif
}

QTEST_GUILESS_MAIN(TestPortIdentity)
#include "tst_port_identity.moc"
