/*
 * Three helpers for the 17 x 17 memory grid. prepare creates every item once, writeHeaders
 * restores the header texts and centring after a resize without touching the data texts, and fill
 * writes the 256 memory bytes into the data cells.
 */
#include "ui/engineering/memory_grid.h"

#include "text/number_text.h"

#include <QTableWidget>

namespace ui::memorygrid {

namespace {
// 16 data rows or columns plus one header.
constexpr int kCells = 17;
}

QString headerText(int row, int column)
{
    if (row < 0 || column < 0)
        return {};
    // Examples: (0, 11) gives "A", and (3, 0) gives 16 * 2 = 32, shown as "0020".
    if (row == 0 && column == 0)
        return QStringLiteral("Addr");
    if (row == 0)
        return QString::number(column - 1, 16).toUpper();
    if (column == 0)
        return QStringLiteral("%1").arg(16 * (row - 1), 4, 16, QLatin1Char('0')).toUpper();
    return {};
}

void prepare(QTableWidget *grid)
{
    const QBrush headerBack = grid->palette().button();
    for (int r = 0; r < grid->rowCount(); ++r) {
        for (int c = 0; c < grid->columnCount(); ++c) {
            const bool header = r == 0 || c == 0;
            auto *item = new QTableWidgetItem(header ? headerText(r, c) : QStringLiteral("00"));
            item->setTextAlignment(Qt::AlignCenter);
            if (header) {
                // Header cells are enabled but cannot be selected or edited.
                item->setFlags(Qt::ItemIsEnabled);
                item->setBackground(headerBack);
            } else {
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            }
            grid->setItem(r, c, item);
        }
    }
}

void writeHeaders(QTableWidget *grid)
{
    for (int r = 0; r < grid->rowCount(); ++r) {
        for (int c = 0; c < grid->columnCount(); ++c) {
            QTableWidgetItem *item = grid->item(r, c);
            if (r == 0 || c == 0) {
                if (!item) {
                    item = new QTableWidgetItem;
                    item->setFlags(Qt::ItemIsEnabled);
                    grid->setItem(r, c, item);
                }
                const QString text = headerText(r, c);
                // Setting the text only when it differs avoids a needless item change.
                if (item->text() != text)
                    item->setText(text);
            }
            // Data items may be missing here; only existing ones are centred.
            if (item && item->textAlignment() != Qt::AlignCenter)
                item->setTextAlignment(Qt::AlignCenter);
        }
    }
}

void fill(QTableWidget *grid, const std::array<quint8, 256> &bytes)
{
    // A grid smaller than 17 x 17 is left untouched rather than partly filled.
    if (!grid || grid->rowCount() < kCells || grid->columnCount() < kCells)
        return;
    for (int r = 1; r < kCells; ++r) {
        for (int c = 1; c < kCells; ++c) {
            // Cell (2, 3) shows byte 16 * 1 + 2 = 18.
            const QString text = core::numtext::hexText(bytes[std::size_t(16 * (r - 1) + (c - 1))]);
            QTableWidgetItem *item = grid->item(r, c);
            if (!item) {
                item = new QTableWidgetItem;
                item->setTextAlignment(Qt::AlignCenter);
                grid->setItem(r, c, item);
            }
            item->setText(text);
        }
    }
    // Repaints at once instead of waiting for the event loop.
    grid->repaint();
}

} // namespace ui::memorygrid
