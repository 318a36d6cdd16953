#pragma once

#include <QtGlobal>

#include <array>

class QTableWidget;

// The memory grid `MSFlexGrid2`: 17 x 17 cells, row 0 and column 0 are the
// headers, data cell (r, c) shows byte 16 * (r - 1) + (c - 1) as uppercase
// hexadecimal without leading zero.
void fillMemoryGrid(QTableWidget *grid, const std::array<quint8, 256> &bytes);
