/*
 * Reads and writes big-endian integers and float32 values in the board image. Every multi-byte
 * read is built from byte() and every store from setByte(), so each byte is range-checked on its
 * own. Signed reads reinterpret the unsigned bit patterns. Float values move their bit patterns
 * through memcpy.
 */
#include "board/board_image.h"

#include "text/number_text.h"

#include <cmath>
#include <cstring>

namespace core {

qint16 BoardImage::rint(int address) const
{
    return static_cast<qint16>(ruint16(address));
}

quint16 BoardImage::ruint16(int address) const
{
    // The first byte is the high one: bytes 0x12, 0x34 at address and address + 1 give 0x1234.
    return static_cast<quint16>((quint16(byte(address)) << 8) | byte(address + 1));
}

qint32 BoardImage::rlong(int address) const
{
    return static_cast<qint32>(rbits32(address));
}

quint32 BoardImage::rbits32(int address) const
{
    return (quint32(byte(address)) << 24) | (quint32(byte(address + 1)) << 16) | (quint32(byte(address + 2)) << 8)
           | quint32(byte(address + 3));
}

float BoardImage::rawFloat(int address) const
{
    const quint32 bits = rbits32(address);
    float value;
    // Copies the 32 bits into the float unchanged; a numeric cast would convert the integer's
    // value instead of keeping its IEEE pattern.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

float BoardImage::rfloat(int address) const
{
    const float value = rawFloat(address);
    // NaN and the infinities become 0 before the decimal normalisation sees them.
    if (!std::isfinite(value))
        return 0.0f;
    return numtext::normaliseFloat(value);
}

void BoardImage::storeInt16(int address, qint16 value)
{
    const auto u = static_cast<quint16>(value);
    setByte(address, quint8(u >> 8));
    setByte(address + 1, quint8(u & 0xFF));
}

void BoardImage::storeInt32(int address, qint32 value)
{
    storeBits32(address, static_cast<quint32>(value));
}

void BoardImage::storeBits32(int address, quint32 bits)
{
    setByte(address, quint8(bits >> 24));
    setByte(address + 1, quint8((bits >> 16) & 0xFF));
    setByte(address + 2, quint8((bits >> 8) & 0xFF));
    setByte(address + 3, quint8(bits & 0xFF));
}

void BoardImage::storeFloat32(int address, float value)
{
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    storeBits32(address, bits);
}

} // namespace core
