#pragma once

#include <QString>
#include <QtGlobal>

#include <array>

class QTableWidget;

// The memory grid `MSFlexGrid2` of the raw memory page, in one place: 17 x
// 17 cells, row 0 and column 0 the headers ("Addr", "0" … "F", "0000" …
// "00F0"), data cell (r, c) byte 16 * (r - 1) + (c - 1) of the board memory
// as uppercase hexadecimal without leading zero. Its sizes belong to the
// layout scaling, which writes the headers again after each resize.
namespace ui::memorygrid {

// The header text of a cell in row 0 or column 0; empty for a data cell.
QString headerText(int row, int column);

// At start-up: headers, every data cell "00", everything centred.
void prepare(QTableWidget *grid);
// The headers again, every cell centred (after a resize).
void writeHeaders(QTableWidget *grid);
// The data cells from the board memory.
void fill(QTableWidget *grid, const std::array<quint8, 256> &bytes);

} // namespace ui::memorygrid
