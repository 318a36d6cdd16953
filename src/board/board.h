#pragma once

#include "board/board_image.h"

#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>

namespace core {

class StatusSink;
class ToolExchange;

// The VM-8KP board as the PC reaches it through the KR21 tool: one-wire
// reads and writes of its memory, the float read, and the command mailbox
// at 0xF0–0xF3. Every value moves through the board memory image.
//
// Results are texts: the tool's reply ("OK" for a write the board took),
// "Err" when the exchange failed or nothing could be sent, "ERR" from a
// float read that failed.
//
// Several names are the tool's own vocabulary, kept so that the program
// reads like the tool's documentation:
//   OWI_WRITE, OWIR   one-wire write and read ("OWIW…"/"OWIR…" commands)
//   VM8KP_RD          a single one-wire read whose reply is shown as it is
//   drfloat           read a float32 from the board ("data read float")
//   rint, rfloat      decode an int16 / float32 from the image ("read …")
//   wr_char, wr_int, wr_long, wr_float
//                     store a byte / int16 / int32 / float32 in the image and
//                     write it to the board
//   Comm_Send, PC_COMMAND (ToolExchange)
//                     one framed exchange; a keyed command ("OWIR-08-03")
//                     composed into the tool's text ("OWIRA=8N=3") and sent
class Board {
public:
    // Time-outs agreed with the tool.
    static constexpr int kWriteTimeoutMs = 400;
    static constexpr int kReadTimeoutMs = 500;
    static constexpr int kPowerOffTimeoutMs = 800;

    Board(ToolExchange &exchange, StatusSink &status);

    BoardImage &image() { return image_; }
    const BoardImage &image() const { return image_; }

    ToolExchange &exchange() { return exchange_; }

    // ---- Decoders of the image (no board traffic) ----
    qint16 rint(int address) const { return image_.rint(address); }
    float rfloat(int address) const { return image_.rfloat(address); }

    // ---- Transactions ----

    // Sends image[address] … image[address + n] (n 0..3) in one write,
    // "OWIW-" + addressText + "-" + n + "-" + one hex field per byte.
    // The address text is one or two hex digits. A text that is not, or
    // bytes that would lie beyond the image, give "Err" and send nothing.
    QString OWI_WRITE(const QString &addressText, int n);

    // Reads the four bytes at address (0..252) into the image. Returns the
    // reply payload, or "Err" when the exchange failed or the reply does not
    // hold four numbers 0..255; the image is then left untouched.
    QString blockRead(int address);

    // Reads the float32 at address into the image and returns it as float
    // text; "ERR" when the read failed. Shows "读取正常。" or
    // "读取失败，不能连接变送器！".
    QString drfloat(int address);

    // The raw memory page's read: "OWIR-" + two hex digits of the address +
    // "-" + two hex digits of the count field; the reply or "Err" unchanged.
    // The image is not touched.
    QString VM8KP_RD(int address, int count);

    // The link test before an operation writes to the board: a read of
    // address 0 that must bring four bytes (a reply such as "NOACK" from a
    // tool without a board fails it like "Err"). The bytes are not kept.
    bool linkTest();

    // The four bytes of a block read reply, or nothing when the reply does
    // not carry four numbers 0..255.
    static std::optional<std::array<quint8, 4>> blockBytes(const QString &reply);

    // ---- Command mailbox ----
    // Each writes its command word to 0xF0–0xF3 and is done only when the
    // tool answers "OK" (true). ComputeEnable and SaveParameters show their
    // status text only then: a command the board did not take never looks
    // as if it had been carried out.
    bool EnterConfig();
    bool LeaveConfig();
    bool DacMode();
    bool ComputeEnable();  // then shows "计算使能。"
    bool SaveParameters(); // then shows "保存数据。"

    // ---- Writers: store into the image, then write the touched bytes ----
    // A start address where the value does not fit the image gives "Err"
    // and changes nothing.
    QString wr_char(quint8 value, int address);
    QString wr_int(qint16 value, int address);
    QString wr_long(qint32 value, int address);
    // Stores the decimally normalised value (7 significant digits); a value
    // that is no finite number gives "Err" and changes nothing.
    QString wr_float(float value, int address);

    // Puts a code into the DAC code register 0xFE–0xFF: nearest integer
    // (halves to even), lower 16 bits, one two-byte write. A value that is
    // no finite number gives "Err" and sends nothing.
    QString writeDacCode(double value);

    // "POWER_OFF!" to the tool, the first step into configuration mode; the
    // reply is returned for the trace, callers do not examine it.
    QString powerOffCommand();

private:
    bool writeMailbox(quint8 b0, quint8 b1, quint8 b2, quint8 b3);
    QString writeRun(int address, int count);

    ToolExchange &exchange_;
    StatusSink &status_;
    BoardImage image_;
};

} // namespace core
