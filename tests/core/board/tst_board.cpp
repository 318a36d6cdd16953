/*
 * Drives core::Board against a scripted in-process tool link and checks, for each operation, four
 * things: the command text sent on the wire, the reply the board returns, the bytes it leaves in
 * its board image and the last status text. init runs before every test row and builds a fresh
 * wait service, status sink, link, exchange and board, so no image contents, commands or scripts
 * carry over between rows. The link decodes every request frame back to plain command text and
 * answers through its script. This lets a test make the tool answer OK, answer something else or
 * stay silent. Silence ends in a timeout, which is measured on the virtual wait service's clock.
 */
#include "board/board.h"
#include "text/number_text.h"
#include "tool_link/frame_codec.h"
#include "tool_link/serial_link.h"
#include "tool_link/status_sink.h"
#include "tool_link/tool_exchange.h"
#include "tool_link/wait_service.h"

#include <QtTest>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace {

// A tool that answers by script: it decodes each request frame, remembers
// the command text, and answers with the scripted payload (or stays silent).
class ScriptedToolLink : public core::SerialLink {
public:
    using Script = std::function<std::optional<QString>(const QString &command)>;

    QString portName() const override { return QStringLiteral("scripted"); }
    bool open() override { return open_ = true; }
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }
    OpenError lastOpenError() const override { return OpenError::None; }

    bool write(const QByteArray &bytes) override
    {
        // The key is detected from the request bytes themselves, and the same key picks the
        // reply's offset-table entry below, so each reply is scrambled to match its request.
        const int key = core::frame::detectRequestKey(bytes);
        const QString frameText = core::frame::descrambleRequest(bytes, key);
        // Drops the first and last characters of the descrambled frame text, so commands holds
        // bare text such as OWIRA=0N=3.
        const QString command = frameText.mid(1, frameText.size() - 2);
        commands.append(command);
        // With no script every request is answered OK; a script returning nullopt queues nothing
        // and emits nothing, which the exchange sees as a silent tool.
        if (const auto payload = script ? script(command) : std::optional<QString>(QStringLiteral("OK"))) {
            waiting_ += core::frame::scrambleReply(*payload, core::frame::kReplyOffsetTable[std::size_t(key)]);
            emit dataArrived();
        }
        return true;
    }
    qint64 bytesWaiting() const override { return waiting_.size(); }
    // Hands over every queued reply byte and leaves the queue empty, so bytesWaiting reports 0
    // until the next answered write.
    QByteArray takeAll() override { return std::exchange(waiting_, {}); }
    qint64 pendingOutput() const override { return 0; }

    // Set by a test before it calls the board; an empty function means every request is answered
    // OK.
    Script script;
    // Every decoded command in send order; tests compare the whole list to check exactly which
    // requests went out and how many.
    QStringList commands;

private:
    bool open_ = false;
    QByteArray waiting_;
};

// Copies count bytes starting at address through BoardImage::byte, so a range past the image end
// yields whatever byte returns there, which imageStaysInBounds pins to 0.
QByteArray imageBytes(const core::BoardImage &image, int address, int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out.append(char(image.byte(address + i)));
    return out;
}

// Writes the bytes in order from address, seeding the image without any traffic on the link.
void putBytes(core::BoardImage &image, int address, const QByteArray &bytes)
{
    for (int i = 0; i < bytes.size(); ++i)
        image.setByte(address + i, quint8(bytes.at(i)));
}

// Script for a tool that never answers; every request then ends in a timeout.
std::optional<QString> silent(const QString &)
{
    return std::nullopt;
}

} // namespace

// Lets QTest data columns and QFETCH carry std::optional<QString>, which unusableReadLeavesImage
// needs to tell no reply apart from an empty one.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestBoard : public QObject {
    Q_OBJECT

private slots:
    void init();

    void blockBytes_data();
    void blockBytes();

    void rint_data();
    void rint();
    void rfloat_data();
    void rfloat();
    void imageStaysInBounds();

    void writers_data();
    void writers();
    void writerOutsideImageSendsNothing_data();
    void writerOutsideImageSendsNothing();

    void mailbox_data();
    void mailbox();

    void owiWriteOfDacRegister();
    void dacCode_data();
    void dacCode();

    void drfloatReadsIntoImage();
    void unusableReadLeavesImage_data();
    void unusableReadLeavesImage();
    void blockReadStoresFourBytes();

    void singleRead();
    void timeouts_data();
    void timeouts();

private:
    // Rebuilt in init for every row; exchange_ and board_ are constructed from the objects
    // declared above them.
    std::unique_ptr<core::VirtualWaitService> wait_;
    std::unique_ptr<core::RecordingStatusSink> status_;
    std::unique_ptr<ScriptedToolLink> link_;
    std::unique_ptr<core::ToolExchange> exchange_;
    std::unique_ptr<core::Board> board_;
};

// Drops the board and the exchange before replacing the wait service, sink and link they were
// built on, so neither outlives what it was given; the link is attached to the exchange before the
// board is made.
void TestBoard::init()
{
    board_.reset();
    exchange_.reset();
    wait_ = std::make_unique<core::VirtualWaitService>();
    status_ = std::make_unique<core::RecordingStatusSink>();
    link_ = std::make_unique<ScriptedToolLink>();
    exchange_ = std::make_unique<core::ToolExchange>(*wait_, *status_);
    exchange_->setLink(link_.get());
    board_ = std::make_unique<core::Board>(*exchange_, *status_);
}

void TestBoard::rint_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("milliText");

    // Two bytes are read big-endian as a signed 16-bit value: 0xFFFE is -2, and -2 divided by 1000
    // formats as -0.002; 0xFE0C is -500.
    QTest::newRow("FF FE") << QByteArray("\xFF\xFE", 2) << -2 << "-0.002";
    QTest::newRow("80 00") << QByteArray("\x80\x00", 2) << -32768 << "-32.768";
    QTest::newRow("7F FF") << QByteArray("\x7F\xFF", 2) << 32767 << "32.767";
    QTest::newRow("0F A0") << QByteArray("\x0F\xA0", 2) << 4000 << "4.000";
    QTest::newRow("FE 0C") << QByteArray("\xFE\x0C", 2) << -500 << "-0.500";
}

void TestBoard::rint()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, value);
    QFETCH(QString, milliText);

    putBytes(board_->image(), 0x84, bytes);
    QCOMPARE(int(board_->rint(0x84)), value);
    // Dividing by 1000 and formatting with pattern 0.000 gives the three-decimal text, so 4000
    // shows as 4.000.
    QCOMPARE(core::numtext::formatPattern(board_->rint(0x84) / 1000.0, "0.000"), milliText);
}

void TestBoard::rfloat_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("floatText");

    // Four bytes are read big-endian as an IEEE single; floatText shows short values plainly and
    // large ones in exponent form, while NaN and both infinities show 0.
    QTest::newRow("1") << QByteArray("\x3F\x80\x00\x00", 4) << "1";
    QTest::newRow("100") << QByteArray("\x42\xC8\x00\x00", 4) << "100";
    QTest::newRow("0.5") << QByteArray("\x3F\x00\x00\x00", 4) << "0.5";
    QTest::newRow("1.234568E+07") << QByteArray("\x4B\x3C\x61\x4E", 4) << "1.234568E+07";
    QTest::newRow("NaN") << QByteArray("\x7F\xC0\x00\x00", 4) << "0";
    QTest::newRow("infinity") << QByteArray("\x7F\x80\x00\x00", 4) << "0";
    QTest::newRow("minus infinity") << QByteArray("\xFF\x80\x00\x00", 4) << "0";
}

void TestBoard::rfloat()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, floatText);

    putBytes(board_->image(), 0x19, bytes);
    QCOMPARE(core::numtext::floatText(board_->rfloat(0x19)), floatText);
}

// The image holds addresses 0 to 255: writes outside are dropped, reads outside give 0, and a
// multi-byte store or read that straddles the end keeps only the in-range part. storeBits32 at 254
// writes 0x01 and 0x02 to 254 and 255 and discards the rest; ruint16 at 255 reads 0x02 and then 0
// for 256, giving 0x0200.
void TestBoard::imageStaysInBounds()
{
    core::BoardImage image;
    image.setByte(255, 0xAB);
    image.setByte(256, 0x11);
    image.setByte(-1, 0x11);
    image.storeBits32(254, 0x01020304);
    QCOMPARE(image.byte(254), quint8(0x01));
    QCOMPARE(image.byte(255), quint8(0x02));
    QCOMPARE(image.byte(256), quint8(0));
    QCOMPARE(image.byte(-1), quint8(0));
    QCOMPARE(image.ruint16(255), quint16(0x0200));
    QCOMPARE(image.rbits32(1000), quint32(0));
    // Nothing below 254 changed, so neither the write to 256 nor the one to -1 wrapped onto
    // another address.
    for (int a = 0; a < 254; ++a)
        QCOMPARE(image.byte(a), quint8(0));
}

void TestBoard::writers_data()
{
    QTest::addColumn<QString>("writer");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("address");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("wire");

    // Wire form: A is the address in decimal, N is the byte count minus one, and D, E, F, G carry
    // the stored bytes in decimal, most significant first. For example, 20000 is 0x4E20 and is
    // sent as D=78E=32.
    QTest::newRow("wr_char") << "char" << 7.0 << 0x8D << QByteArray("\x07", 1) << "OWIWA=141N=0D=7";
    QTest::newRow("wr_int -2") << "int" << -2.0 << 0x0C << QByteArray("\xFF\xFE", 2) << "OWIWA=12N=1D=255E=254";
    QTest::newRow("wr_int milli 20") << "int" << 20000.0 << 0x84 << QByteArray("\x4E\x20", 2) << "OWIWA=132N=1D=78E=32";
    QTest::newRow("wr_long 1") << "long" << 1.0 << 0x8E << QByteArray("\x00\x00\x00\x01", 4)
                               << "OWIWA=142N=3D=0E=0F=0G=1";
    QTest::newRow("wr_long -1") << "long" << -1.0 << 0x8E << QByteArray("\xFF\xFF\xFF\xFF", 4)
                                << "OWIWA=142N=3D=255E=255F=255G=255";
    // double(0.1f) carries the exact single value, so converting back with float() in writers
    // gives the same single, which is stored as 3D CC CC CD.
    QTest::newRow("wr_float 0.1") << "float" << double(0.1f) << 0x19 << QByteArray("\x3D\xCC\xCC\xCD", 4)
                                  << "OWIWA=25N=3D=61E=204F=204G=205";
    QTest::newRow("wr_float 1.2345678") << "float" << double(1.2345678f) << 0x71 << QByteArray("\x3F\x9E\x06\x53", 4)
                                        << "OWIWA=113N=3D=63E=158F=6G=83";
    // 252 is the last address at which a four-byte value fits, ending at 255.
    QTest::newRow("wr_float at the end") << "float" << 1.0 << 252 << QByteArray("\x3F\x80\x00\x00", 4)
                                         << "OWIWA=252N=3D=63E=128F=0G=0";
}

void TestBoard::writers()
{
    QFETCH(QString, writer);
    QFETCH(double, value);
    QFETCH(int, address);
    QFETCH(QByteArray, stored);
    QFETCH(QString, wire);

    QString reply;
    if (writer == "char")
        reply = board_->wr_char(quint8(value), address);
    else if (writer == "int")
        reply = board_->wr_int(qint16(value), address);
    else if (writer == "long")
        reply = board_->wr_long(qint32(value), address);
    else
        reply = board_->wr_float(float(value), address);

    // Each writer stores its bytes in the image and sends one OWIW command; with no script the
    // link answers OK, and the writer returns that reply.
    QCOMPARE(reply, QString("OK"));
    QCOMPARE(imageBytes(board_->image(), address, stored.size()).toHex(' '), stored.toHex(' '));
    QCOMPARE(link_->commands, QStringList{wire});
}

void TestBoard::writerOutsideImageSendsNothing_data()
{
    QTest::addColumn<QString>("writer");
    QTest::addColumn<int>("address");

    // Each row must be refused before anything is sent. The rows cover an address outside 0 to
    // 255, a value whose bytes would run past 255 (an int at 255, a long at 253, a read at 253),
    // and a NaN float or DAC code. They also cover OWI_WRITE calls whose register text is not two
    // hex digits, whose count is negative or 4, or whose count runs past the end: FE with 2 means
    // three bytes from 254.
    QTest::newRow("wr_char 256") << "char" << 256;
    QTest::newRow("wr_char -1") << "char" << -1;
    QTest::newRow("wr_int 255") << "int" << 255;
    QTest::newRow("wr_long 253") << "long" << 253;
    QTest::newRow("wr_float 0x10C") << "float" << 0x10C;
    QTest::newRow("wr_float NaN") << "nan" << 0x19;
    QTest::newRow("OWI_WRITE FE 2") << "owi FE 2" << 0;
    QTest::newRow("OWI_WRITE n 4") << "owi 00 4" << 0;
    QTest::newRow("OWI_WRITE n -1") << "owi 00 -1" << 0;
    QTest::newRow("OWI_WRITE not hex") << "owi XY 0" << 0;
    QTest::newRow("OWI_WRITE three digits") << "owi 100 0" << 0;
    QTest::newRow("block read 253") << "read" << 253;
    QTest::newRow("DAC code NaN") << "dac" << 0;
}

void TestBoard::writerOutsideImageSendsNothing()
{
    QFETCH(QString, writer);
    QFETCH(int, address);

    const core::BoardImage before = board_->image();
    QString reply;
    if (writer == "char")
        reply = board_->wr_char(1, address);
    else if (writer == "int")
        reply = board_->wr_int(1, address);
    else if (writer == "long")
        reply = board_->wr_long(1, address);
    else if (writer == "float")
        reply = board_->wr_float(1, address);
    else if (writer == "nan")
        reply = board_->wr_float(std::nanf(""), address);
    else if (writer == "read")
        reply = board_->blockRead(address);
    else if (writer == "dac")
        reply = board_->writeDacCode(std::nan(""));
    else {
        // OWI_WRITE rows are spelt as owi, register text and count separated by spaces; their
        // address column is unused.
        const QStringList parts = writer.split(' ');
        reply = board_->OWI_WRITE(parts.at(1), parts.at(2).toInt());
    }

    QCOMPARE(reply, QString("Err"));
    QVERIFY(link_->commands.isEmpty());
    // Comparing the whole byte arrays also shows that a refused call left no partial value behind.
    QVERIFY(board_->image().bytes() == before.bytes());
}

void TestBoard::mailbox_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("wire");
    QTest::addColumn<QString>("reply"); // empty: the tool stays silent
    QTest::addColumn<bool>("done");
    QTest::addColumn<QString>("status");

    // A command counts as done only when the tool answers "OK"; the status
    // texts of ComputeEnable and SaveParameters never follow a failure.
    const QList<std::pair<const char *, const char *>> commands{
        {"EnterConfig", "OWIWA=240N=3D=1E=2F=3G=4"},      {"LeaveConfig", "OWIWA=240N=3D=1E=2F=3G=5"},
        {"DacMode", "OWIWA=240N=3D=1E=2F=3G=6"},          {"ComputeEnable", "OWIWA=240N=3D=5E=8F=170G=170"},
        {"SaveParameters", "OWIWA=240N=3D=5E=8F=170G=9"},
    };
    // Every row expects exactly one request. A silent tool leaves the status that timeouts also
    // checks, while NOACK leaves the status empty, because the sink is new in each init.
    for (const auto &[command, wire] : commands) {
        const QString name = QString::fromLatin1(command);
        QString okStatus;
        if (name == "ComputeEnable")
            okStatus = QStringLiteral("计算使能。");
        else if (name == "SaveParameters")
            okStatus = QStringLiteral("保存数据。");
        QTest::addRow("%s silent", command) << name << wire << QString() << false << "通信超时！";
        QTest::addRow("%s NOACK", command) << name << wire << "NOACK" << false << QString();
        QTest::addRow("%s OK", command) << name << wire << "OK" << true << okStatus;
    }
}

void TestBoard::mailbox()
{
    QFETCH(QString, command);
    QFETCH(QString, wire);
    QFETCH(QString, reply);
    QFETCH(bool, done);
    QFETCH(QString, status);

    if (reply.isEmpty())
        link_->script = silent;
    else
        link_->script = [reply](const QString &) { return reply; };
    bool result = false;
    if (command == "EnterConfig")
        result = board_->EnterConfig();
    else if (command == "LeaveConfig")
        result = board_->LeaveConfig();
    else if (command == "DacMode")
        result = board_->DacMode();
    else if (command == "ComputeEnable")
        result = board_->ComputeEnable();
    else
        result = board_->SaveParameters();

    QCOMPARE(result, done);
    QCOMPARE(link_->commands, QStringList{wire});
    QCOMPARE(status_->last, status);
    // The command word stays in the image.
    const QStringList bytes = wire.mid(wire.indexOf("D=")).split(QRegularExpression("[DEFG]="), Qt::SkipEmptyParts);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(int(board_->image().byte(0xF0 + i)), bytes.at(i).toInt());
}

void TestBoard::owiWriteOfDacRegister()
{
    // OWI_WRITE sends what the image holds: register FE with count 1 yields A=254N=1 with the two
    // stored bytes, D=14 and E=178.
    board_->image().setByte(0xFE, 0x0E);
    board_->image().setByte(0xFF, 0xB2);
    // OWI_WRITE returns the tool's reply unchanged, so a reply other than OK comes back as it is.
    link_->script = [](const QString &) { return QStringLiteral("NO"); };

    QCOMPARE(board_->OWI_WRITE("FE", 1), QString("NO"));
    QCOMPARE(link_->commands, QStringList{"OWIWA=254N=1D=14E=178"});
    // The dash-separated keyed form composes to the same wire text as the image-based call above.
    QCOMPARE(core::composeKeyedCommand("OWIW-FE-1-E-B2"), QString("OWIWA=254N=1D=14E=178"));
}

void TestBoard::dacCode_data()
{
    QTest::addColumn<double>("code");
    QTest::addColumn<QString>("wire");

    // The code is rounded half to even, and its low 16 bits are sent big-endian to register 0xFE.
    // For example, 5000 is 0x1388 and is sent as D=19E=136; -1 becomes 0xFFFF; 65541 is 0x10005
    // and leaves 5; 2.5 rounds to 2.
    QTest::newRow("5000") << 5000.0 << "OWIWA=254N=1D=19E=136";
    QTest::newRow("19000") << 19000.0 << "OWIWA=254N=1D=74E=56";
    QTest::newRow("3762") << 3762.0 << "OWIWA=254N=1D=14E=178";
    QTest::newRow("18786") << 18786.0 << "OWIWA=254N=1D=73E=98";
    QTest::newRow("half to even") << 2.5 << "OWIWA=254N=1D=0E=2";
    QTest::newRow("negative two's complement") << -1.0 << "OWIWA=254N=1D=255E=255";
    QTest::newRow("beyond 16 bits keeps the low ones") << 65541.0 << "OWIWA=254N=1D=0E=5";
    QTest::newRow("zero") << 0.0 << "OWIWA=254N=1D=0E=0";
}

void TestBoard::dacCode()
{
    QFETCH(double, code);
    QFETCH(QString, wire);

    link_->script = silent; // the reply is not what the DAC writes rely on
    board_->writeDacCode(code);
    QCOMPARE(link_->commands, QStringList{wire});
}

void TestBoard::drfloatReadsIntoImage()
{
    // The four decimal fields become the bytes 42 F6 E9 79, stored from address 101, and drfloat
    // returns the single read from them as 123.456.
    link_->script = [](const QString &) { return QStringLiteral("66 246 233 121"); };

    QCOMPARE(board_->drfloat(101), QString("123.456"));
    QCOMPARE(link_->commands, QStringList{"OWIRA=101N=3"});
    QCOMPARE(imageBytes(board_->image(), 101, 4), QByteArray("\x42\xF6\xE9\x79", 4));
    QCOMPARE(status_->last, QString("读取正常。"));
}

void TestBoard::unusableReadLeavesImage_data()
{
    // The rows cover no reply, too few fields, fields outside 0 to 255, a text reply instead of
    // numbers and an empty payload; each must leave the seeded image as it was.
    QTest::addColumn<std::optional<QString>>("reply");

    QTest::newRow("no reply") << std::optional<QString>();
    QTest::newRow("three numbers") << std::optional<QString>("66 246 233");
    QTest::newRow("number above 255") << std::optional<QString>("66 246 233 256");
    QTest::newRow("negative number") << std::optional<QString>("66 -1 233 121");
    QTest::newRow("OK instead of data") << std::optional<QString>("OK");
    QTest::newRow("empty payload") << std::optional<QString>("");
}

void TestBoard::unusableReadLeavesImage()
{
    QFETCH(std::optional<QString>, reply);

    putBytes(board_->image(), 101, QByteArray("\x11\x22\x33\x44", 4));
    const core::BoardImage before = board_->image();
    link_->script = [reply](const QString &) { return reply; };

    // drfloat reports failure as ERR, while blockRead below uses Err.
    QCOMPARE(board_->drfloat(101), QString("ERR"));
    QCOMPARE(status_->last, QString("读取失败，不能连接变送器！"));
    QVERIFY(board_->image().bytes() == before.bytes());

    // The same script answers again, and blockRead must refuse the reply too without storing any
    // byte.
    QCOMPARE(board_->blockRead(101), QString("Err"));
    QVERIFY(board_->image().bytes() == before.bytes());
}

void TestBoard::blockReadStoresFourBytes()
{
    // A reply field is read by its leading number; more fields than four
    // are ignored.
    link_->script = [](const QString &) { return QStringLiteral("1 2x 3 255 9"); };

    // blockRead returns the reply text unchanged; the field 2x stores 2, the fifth field is
    // dropped, and address 4 keeps 0.
    QCOMPARE(board_->blockRead(0), QString("1 2x 3 255 9"));
    QCOMPARE(link_->commands, QStringList{"OWIRA=0N=3"});
    QCOMPARE(imageBytes(board_->image(), 0, 5), QByteArray("\x01\x02\x03\xFF\x00", 5));
}

void TestBoard::singleRead()
{
    link_->script = [](const QString &) { return QStringLiteral("1 2 3 4"); };

    QCOMPARE(board_->VM8KP_RD(16, 3), QString("1 2 3 4"));
    // Only the low 8 bits of the address go out, so 0x1F0 is sent as A=240; the count is sent as
    // given.
    QCOMPARE(board_->VM8KP_RD(0x1F0, 0), QString("1 2 3 4"));
    QCOMPARE(link_->commands, (QStringList{"OWIRA=16N=3", "OWIRA=240N=0"}));
    // A single read returns the reply but stores nothing in the image.
    QVERIFY(board_->image().bytes() == core::BoardImage().bytes());

    link_->script = silent;
    QCOMPARE(board_->VM8KP_RD(16, 3), QString("Err"));
}

void TestBoard::timeouts_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("timeoutMs");

    // Each operation against a silent tool waits its own timeout: 400 ms for a write, 500 ms for
    // either read and 800 ms for power off.
    QTest::newRow("write") << "write" << 400;
    QTest::newRow("block read") << "read" << 500;
    QTest::newRow("single read") << "single" << 500;
    QTest::newRow("power off") << "power" << 800;
}

void TestBoard::timeouts()
{
    QFETCH(QString, operation);
    QFETCH(int, timeoutMs);

    link_->script = silent;
    // Time is read from the same wait service the exchange was built on, so the measured span is
    // the exchange's own waiting.
    const qint64 start = wait_->nowMs();
    if (operation == "write")
        board_->wr_char(1, 0);
    else if (operation == "read")
        board_->blockRead(0);
    else if (operation == "single")
        board_->VM8KP_RD(0, 0);
    else
        QCOMPARE(board_->powerOffCommand(), QString("Err"));
    const qint64 waited = wait_->nowMs() - start;

    if (operation == "power")
        QCOMPARE(link_->commands, QStringList{"POWER_OFF!"});
    QCOMPARE(status_->last, QString("通信超时！"));
    // The wait must be at least the timeout and less than 50 ms beyond it, so using another
    // operation's timeout, or waiting twice, fails the row.
    QVERIFY2(waited >= timeoutMs && waited < timeoutMs + 50, qPrintable(QString::number(waited)));
}

// A block read or link test counts only when the reply carries four bytes;
// "NOACK" (a tool without a board) fails like "Err".
void TestBoard::blockBytes_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("usable");
    // Fields past the fourth are ignored, while a first four containing a number above 255 makes
    // the reply unusable.
    QTest::newRow("four bytes") << "12 0 255 7" << true;
    QTest::newRow("more than four") << "1 2 3 4 5" << true;
    QTest::newRow("Err") << "Err" << false;
    QTest::newRow("no board") << "NOACK" << false;
    QTest::newRow("three") << "1 2 3" << false;
    QTest::newRow("above a byte") << "1 2 3 256" << false;
    QTest::newRow("empty") << "" << false;
}

void TestBoard::blockBytes()
{
    QFETCH(QString, reply);
    QFETCH(bool, usable);
    // blockBytes is static and parses a reply text with no board or link involved; having a value
    // means the reply is usable.
    QCOMPARE(core::Board::blockBytes(reply).has_value(), usable);
}

QTEST_MAIN(TestBoard)
#include "tst_board.moc"
