#pragma once

#include <QPointer>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

class QTabWidget;
class QTableWidget;
class QWidget;

namespace ui {

// The window is drawn once at a fixed design size and then stretched to
// whatever size it gets: every control keeps its design place, size and font
// size in proportion to the window's inner size. Records are taken once and
// every resize starts from them, so repeated resizing never drifts.
//
// The geometry below is unit-free: Qt gives pixels, the design notes of the
// window give twips (1/1440 inch, 15 twips to the pixel at 96 dpi).
namespace layout {

// One control's design place and font size (points; absent for a control
// whose font is not set in points).
struct LayoutRecord {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    std::optional<double> fontSize;

    friend bool operator==(const LayoutRecord &, const LayoutRecord &) = default;
};

struct ScaleFactors {
    double horizontal = 1.0;
    double vertical = 1.0;
};

// Current inner size over design size, per axis. An axis whose design length
// is not positive has nothing to scale against and keeps factor 1.
ScaleFactors scaleFactors(QSizeF designSize, QSizeF currentSize);

// Lefts and widths follow the horizontal factor, tops and heights the
// vertical one; the font follows the vertical factor alone, so that text
// keeps to the height of the boxes it sits in.
LayoutRecord scaledRecord(const LayoutRecord &design, ScaleFactors factors);

// The nearest whole number, halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
// Values beyond the int range saturate; NaN gives 0.
int roundHalfEven(double value);

// A scaled record as whole units (x, y, width, height), each rounded half to
// even. Negative lengths become 0.
struct WholeGeometry {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const WholeGeometry &, const WholeGeometry &) = default;
};
WholeGeometry wholeGeometry(const LayoutRecord &record);

// ---- Tab pages ---------------------------------------------------------------

// A tab control that hides the pages of other tabs by shifting them out of
// view keeps them this far to the left (twips).
inline constexpr double kHiddenPageLeftTwips = -75000.0;

// The pages' lefts after scaling: the current page comes back to 0 if
// scaling left it at a negative left (otherwise it stays where it is), every
// other page goes out of view. An index outside the list changes nothing but
// the other pages.
std::vector<double> placePageLefts(int currentTab, std::vector<double> lefts, double hiddenLeft = kHiddenPageLeftTwips);

// ---- Memory grid -------------------------------------------------------------

// Cell length after a resize: total / (count + 0.18), to the nearest whole
// unit with halves to even. Never negative.
int resizeCellSize(double total, int count);

// Cell length at start-up: (total - allowance) / (count + 0.5), to the
// nearest whole unit with halves to even. Never negative.
int startupCellSize(double total, int count, double allowance);

// The start-up allowances taken off the grid's outer width and height.
inline constexpr double kStartupColumnAllowanceTwips = 68.0;
inline constexpr double kStartupRowAllowanceTwips = 84.0;
inline constexpr double kTwipsPerPixel = 15.0; // at 96 dpi

int startupColumnWidthTwips(double gridWidthTwips, int columnCount);
int startupRowHeightTwips(double gridHeightTwips, int rowCount);

} // namespace layout

// The widget side: records a window's controls once and stretches them on
// every resize.
//
// Widgets whose geometry Qt itself manages keep what Qt gives them; their
// fonts are still scaled. A widget counts as managed when its parent has a
// layout (widgets in layouts, pages of a QStackedWidget, the main window's
// central widget and status bar, the status bar's panels) or its parent
// places its children itself (the tab bar and page stack of a QTabWidget,
// the viewport, headers and scroll bars of a scroll area, the line edit of a
// combo or spin box, the buttons of a tab bar, the panes of a splitter).
// Windows (menus, popups, dialogs) have no place in the window and get no
// record. Nothing is excluded by name.
//
// Fonts: set the design fonts with QWidget::setFont before capture. A
// style sheet that sets a font size (or the "font" shorthand) outranks
// setFont and would freeze that control's text size; the skins therefore
// set no fonts at all, and widget-level sheets should only carry colours.
// A control that inherits its font gets the scaled size from its parent,
// which under any style sheet needs Qt's font propagation switched on
// (Qt::AA_UseStyleSheetPropagationInWidgetStyles, set by the window).
class WindowLayout {
public:
    // Records root's inner size as the design size and, for every
    // descendant widget, its geometry and font point size. Call it once,
    // while the window still has its design size, before anything changes.
    // A second call replaces the records.
    void capture(QWidget *root);

    // Recomputes every recorded control from its record for the given inner
    // size of the root: font point size = recorded x vertical factor (a size
    // that would not be positive is left alone), then one setGeometry.
    // Widgets deleted since the capture are skipped.
    void scale(QSize innerSize);

    bool isCaptured() const { return captured_; }
    QSize designSize() const { return designSize_; }
    std::optional<layout::LayoutRecord> recordOf(const QWidget *widget) const;
    layout::ScaleFactors lastFactors() const { return lastFactors_; }

    // True when Qt places the widget itself (see above).
    static bool isManagedByParent(const QWidget *widget);

    // A QTabWidget shows its current page through its own stack, so the
    // placement reduces to keeping the current page shown at left 0.
    static void placePages(QTabWidget *tabs);

    // Sizes every column and row of the memory grid by the resize rule or,
    // with startup, by the start-up rule (allowances converted to pixels),
    // then writes the header cells of row 0 and column 0 and centres every
    // cell. The grid's own row 0 and column 0 are its headers, so Qt's
    // header views are expected to be hidden.
    static void sizeGrid(QTableWidget *grid, bool startup);

private:
    struct Entry {
        QPointer<QWidget> widget;
        layout::LayoutRecord record;
    };
    std::vector<Entry> entries_;
    QPointer<QWidget> root_;
    QSize designSize_;
    layout::ScaleFactors lastFactors_;
    bool captured_ = false;
};

} // namespace ui
