/*
 * Writes a 256-byte block into a 17 x 17 table as text, one byte per data cell. It creates any
 * missing item and leaves row 0 and column 0 untouched.
 */
#include "ui/memory_grid.h"

#include "text/number_text.h"

#include <QTableWidget>

void fillMemoryGrid(QTableWidget *grid, const std::array<quint8, 256> &bytes)
{
    // A null grid, or one with fewer than 17 rows or columns, is left unchanged.
    if (!grid || grid->rowCount() < 17 || grid->columnCount() < 17)
        return;
    for (int r = 1; r <= 16; ++r) {
        for (int c = 1; c <= 16; ++c) {
            // Cells are filled row by row: cell (2, 1) gets byte 16.
            const QString text = numtext::hexText(bytes[std::size_t(16 * (r - 1) + (c - 1))]);
            QTableWidgetItem *item = grid->item(r, c);
            if (!item) {
                item = new QTableWidgetItem;
                item->setTextAlignment(Qt::AlignCenter);
                grid->setItem(r, c, item);
            }
            item->setText(text);
        }
    }
    grid->repaint();
}
