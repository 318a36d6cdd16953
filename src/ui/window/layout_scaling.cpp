/*
 * Stretches a window's controls from one set of design records: the free functions in layout
 * compute per-axis factors, scale a record, round to whole units and size grid cells, and
 * WindowLayout uses them. capture walks the root's descendants once and stores each one's design
 * rectangle and point size together with the root's size, and scale then recomputes every stored
 * widget from that record for a new inner size. scale does nothing until capture has run with a
 * non-null root. Widgets deleted since the capture are skipped through their QPointer, and widgets
 * Qt places itself get only their font scaled.
 */
#include "ui/window/layout_scaling.h"

#include "ui/engineering/memory_grid.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLayout>
#include <QLineEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <cmath>

namespace ui {

namespace layout {

ScaleFactors scaleFactors(QSizeF designSize, QSizeF currentSize)
{
    ScaleFactors f;
    // A zero or negative design length leaves that factor at 1, so an empty design size never
    // divides by zero; for example, a design width of 800 and a current width of 1000 give 1.25.
    if (designSize.width() > 0)
        f.horizontal = currentSize.width() / designSize.width();
    if (designSize.height() > 0)
        f.vertical = currentSize.height() / designSize.height();
    return f;
}

LayoutRecord scaledRecord(const LayoutRecord &design, ScaleFactors factors)
{
    LayoutRecord r;
    r.left = design.left * factors.horizontal;
    r.top = design.top * factors.vertical;
    r.width = design.width * factors.horizontal;
    r.height = design.height * factors.vertical;
    // Only a recorded font size is scaled, so a record without one stays without one, and scale
    // never touches that control's font.
    if (design.fontSize)
        r.fontSize = *design.fontSize * factors.vertical;
    return r;
}

int roundHalfEven(double value)
{
    if (std::isnan(value))
        return 0;
    // For example, 2.5 gives whole 2 and fraction 0.5, which stays 2 because 2 is even, while 3.5
    // becomes 4; -2.5 floors to -3, which is odd, and so becomes -2.
    double whole = std::floor(value);
    const double fraction = value - whole;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0))
        whole += 1.0;
    // Infinite values and values past the int range are clamped here, before the conversion to
    // int.
    if (whole >= double(INT_MAX))
        return INT_MAX;
    if (whole <= double(INT_MIN))
        return INT_MIN;
    return int(whole);
}

WholeGeometry wholeGeometry(const LayoutRecord &record)
{
    // Only the lengths are clamped at 0; left and top may stay negative, for example for pages
    // shifted out of view.
    return {roundHalfEven(record.left), roundHalfEven(record.top), std::max(0, roundHalfEven(record.width)),
            std::max(0, roundHalfEven(record.height))};
}

std::vector<double> placePageLefts(int currentTab, std::vector<double> lefts, double hiddenLeft)
{
    // An index outside the list matches no entry, so every page is hidden; for example, current 1
    // and lefts {-10, -5, 30} give {hidden, 0, hidden}.
    for (int i = 0; i < int(lefts.size()); ++i) {
        if (i == currentTab) {
            if (lefts[i] < 0)
                lefts[i] = 0;
        } else {
            lefts[i] = hiddenLeft;
        }
    }
    return lefts;
}

int resizeCellSize(double total, int count)
{
    // For example, a total of 600 with 10 cells gives 600 / 10.18 = 58.94, which rounds to 59.
    return std::max(0, roundHalfEven(total / (count + 0.18)));
}

int startupCellSize(double total, int count, double allowance)
{
    // For example, a total of 1000 with 16 cells and an allowance of 68 gives 932 / 16.5 = 56.48,
    // which rounds to 56.
    return std::max(0, roundHalfEven((total - allowance) / (count + 0.5)));
}

int startupColumnWidthTwips(double gridWidthTwips, int columnCount)
{
    return startupCellSize(gridWidthTwips, columnCount, kStartupColumnAllowanceTwips);
}

int startupRowHeightTwips(double gridHeightTwips, int rowCount)
{
    return startupCellSize(gridHeightTwips, rowCount, kStartupRowAllowanceTwips);
}

} // namespace layout

namespace {

// True when some widget between w and root (both excluded) is a window of
// its own: the popup of a combo box and whatever lives inside it.
bool insideOtherWindow(const QWidget *w, const QWidget *root)
{
    // The walk stops at root, so root itself never counts as another window.
    for (const QWidget *p = w->parentWidget(); p && p != root; p = p->parentWidget()) {
        if (p->isWindow())
            return true;
    }
    return false;
}

} // namespace

bool WindowLayout::isManagedByParent(const QWidget *widget)
{
    if (!widget || widget->isWindow())
        return true;
    const QWidget *parent = widget->parentWidget();
    if (!parent)
        return true;
    if (parent->layout())
        return true;
    // Parents that place their children themselves, without a QLayout.
    return qobject_cast<const QStackedWidget *>(parent) || qobject_cast<const QTabWidget *>(parent)
           || qobject_cast<const QAbstractScrollArea *>(parent) || qobject_cast<const QComboBox *>(parent)
           || qobject_cast<const QAbstractSpinBox *>(parent) || qobject_cast<const QTabBar *>(parent)
           || qobject_cast<const QSplitter *>(parent) || qobject_cast<const QLineEdit *>(parent);
}

void WindowLayout::capture(QWidget *root)
{
    // Any earlier records and factors are dropped first, so a second capture, or a capture with
    // null, leaves no stale entries.
    entries_.clear();
    root_ = root;
    captured_ = root != nullptr;
    lastFactors_ = {};
    if (!root)
        return;
    // This size is the denominator of every later scale factor.
    designSize_ = root->size();

    // Pre-order: a container comes before what it holds, so on scaling a
    // parent is resized before its children are placed inside it.
    const auto descendants = root->findChildren<QWidget *>();
    entries_.reserve(descendants.size());
    for (QWidget *w : descendants) {
        // Menus, dialogs and everything inside a combo box's popup have no design place in the
        // window.
        if (w->isWindow() || insideOtherWindow(w, root))
            continue;
        layout::LayoutRecord r;
        const QRect g = w->geometry();
        r.left = g.x();
        r.top = g.y();
        r.width = g.width();
        r.height = g.height();
        // pointSizeF is -1 for a font set in pixels, so such a control gets no font record.
        const double points = w->font().pointSizeF();
        if (points > 0)
            r.fontSize = points;
        entries_.push_back({w, r});
    }
}

void WindowLayout::scale(QSize innerSize)
{
    if (!captured_ || !root_)
        return;
    lastFactors_ = layout::scaleFactors(QSizeF(designSize_), QSizeF(innerSize));

    // One repaint at the end instead of one per control.
    const bool updates = root_->updatesEnabled();
    // The earlier setting is saved and put back, so a root that already had updates off keeps them
    // off.
    root_->setUpdatesEnabled(false);
    for (const Entry &e : entries_) {
        QWidget *w = e.widget.data();
        if (!w)
            continue;
        const layout::LayoutRecord s = layout::scaledRecord(e.record, lastFactors_);
        // A zero factor, for example from a zero inner height, would give a size of 0, so the old
        // font is kept instead.
        if (s.fontSize && std::isfinite(*s.fontSize) && *s.fontSize > 0) {
            // Only an actual change is set, so a control that inherits its
            // font keeps inheriting it while nothing changes.
            if (w->font().pointSizeF() != *s.fontSize) {
                QFont f = w->font();
                f.setPointSizeF(*s.fontSize);
                w->setFont(f);
            }
        }
        // A widget Qt places would be moved again by its parent, so only its font is scaled.
        if (!isManagedByParent(w)) {
            const layout::WholeGeometry g = layout::wholeGeometry(s);
            w->setGeometry(g.left, g.top, g.width, g.height);
        }
    }
    root_->setUpdatesEnabled(updates);
}

std::optional<layout::LayoutRecord> WindowLayout::recordOf(const QWidget *widget) const
{
    for (const Entry &e : entries_) {
        if (e.widget.data() == widget)
            return e.record;
    }
    return std::nullopt;
}

void WindowLayout::placePages(QTabWidget *tabs)
{
    if (!tabs)
        return;
    // Only a current page pushed left of 0 is moved; its top and the other pages stay as they are.
    if (QWidget *page = tabs->currentWidget(); page && page->x() < 0)
        page->move(0, page->y());
}

void WindowLayout::sizeGrid(QTableWidget *grid, bool startup)
{
    if (!grid)
        return;
    const int columns = grid->columnCount();
    const int rows = grid->rowCount();
    int columnWidth = 0;
    int rowHeight = 0;
    if (startup) {
        // The twip allowances become pixels: 68 / 15 is about 4.53 and 84 / 15 is 5.6. For
        // example, a width of 400 with 8 columns gives 395.47 / 8.5 = 46.5, which rounds to 47.
        columnWidth = layout::startupCellSize(grid->width(), columns,
                                              layout::kStartupColumnAllowanceTwips / layout::kTwipsPerPixel);
        rowHeight = layout::startupCellSize(grid->height(), rows,
                                            layout::kStartupRowAllowanceTwips / layout::kTwipsPerPixel);
    } else {
        // For example, a width of 400 with 8 columns gives 400 / 8.18 = 48.9, which rounds to 49.
        columnWidth = layout::resizeCellSize(grid->width(), columns);
        rowHeight = layout::resizeCellSize(grid->height(), rows);
    }
    // The cells must take exactly what the rule gives, also below the
    // style's idea of a smallest section.
    grid->horizontalHeader()->setMinimumSectionSize(0);
    grid->verticalHeader()->setMinimumSectionSize(0);
    for (int c = 0; c < columns; ++c)
        grid->setColumnWidth(c, columnWidth);
    for (int r = 0; r < rows; ++r)
        grid->setRowHeight(r, rowHeight);

    // The headers are written only after every cell has its final size.
    memorygrid::writeHeaders(grid);
}

} // namespace ui
