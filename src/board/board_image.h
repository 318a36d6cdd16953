#pragma once

#include <QtGlobal>

#include <array>

namespace core {

// The PC's copy of the board's 256-byte memory. Every board read lands here
// and every board write is sent from here. Multi-byte values are big-endian:
// the most significant byte sits at the lowest address.
//
// Addresses outside 0..255 never touch memory: a byte beyond the end reads
// as 0 and a store there is dropped, so a value that straddles the end is
// only partly kept. Callers that write to the board check that the whole
// value fits (fits()) before they send anything.
class BoardImage {
public:
    static constexpr int kSize = 256;

    BoardImage() { clear(); }

    void clear() { bytes_.fill(0); }

    // Whether count bytes from address all lie inside the image.
    static bool fits(int address, int count) { return address >= 0 && count >= 0 && address <= kSize - count; }

    quint8 byte(int address) const { return fits(address, 1) ? bytes_[std::size_t(address)] : 0; }
    void setByte(int address, quint8 value)
    {
        if (fits(address, 1))
            bytes_[std::size_t(address)] = value;
    }

    const std::array<quint8, kSize> &bytes() const { return bytes_; }

    // ---- Decoders ----
    // int16 at address, address + 1.
    qint16 rint(int address) const;
    // uint16 at address, address + 1 (the DAC code register).
    quint16 ruint16(int address) const;
    // int32 at address … address + 3.
    qint32 rlong(int address) const;
    // The float32 at address … address + 3 through the decimal normalisation
    // the board values always pass; a pattern that is no finite number gives 0.
    float rfloat(int address) const;
    // The float32 bit pattern as it stands, for callers that show it raw.
    quint32 rbits32(int address) const;
    float rawFloat(int address) const;

    // ---- Raw stores (no board write) ----
    void storeInt16(int address, qint16 value);
    void storeInt32(int address, qint32 value);
    void storeBits32(int address, quint32 bits);
    // Stores the IEEE bit pattern of the value as it is; the board writer
    // normalises before it stores.
    void storeFloat32(int address, float value);

private:
    std::array<quint8, kSize> bytes_;
};

} // namespace core
