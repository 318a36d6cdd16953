#pragma once

namespace model {

class BoardModel;

// The engineer's memory page: "读取全部数据" into the memory grid, a single
// read, and the board's "激活"/"激死". (Its "DAC读写" frame belongs to the
// DAC calibration.)
class RawMemory {
public:
    // Blocks of four from 0x00 to 0x93.
    static constexpr int kLastBlockAddress = 144;
    static constexpr int kProgressMaximum = 149;

    explicit RawMemory(BoardModel &m);

    bool readAll();    // "读取全部数据"
    void readSingle(); // "读取"
    void activate();   // "激活"
    void deactivate(); // "激死"

private:
    void enterConfig();

    BoardModel &m_;
};

} // namespace model
