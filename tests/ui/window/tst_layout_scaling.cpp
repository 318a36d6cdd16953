/*
 * Tests the window-scaling helpers in two layers. The pure functions (scale factors, scaled
 * records, half-to-even rounding, tab-page lefts, memory-grid cell sizes and header texts) are
 * checked against tables of worked numbers. A `WindowLayout` is then used on the small widget tree
 * built by `Fixture`: `capture` must run first, at the design size, and each later `scale` call
 * moves, sizes and re-fonts the recorded widgets for a new window size. `Snapshot` lists every
 * widget's place and font, so that a round trip through other sizes can be compared with the
 * design.
 */
#include "ui/engineering/memory_grid.h"
#include "ui/window/layout_scaling.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>

#include <climits>
#include <cmath>
#include <memory>

using ui::layout::LayoutRecord;
using ui::layout::WholeGeometry;

// A small window: a frame with a label (inheriting the frame's 12 pt font)
// and a 9 pt box, a button with a pixel-sized font, a tab control whose page
// holds a button, and a frame whose button sits in a layout.
struct Fixture {
    // Owns the whole tree. Each control below has a Qt parent under `root` (the page gets one
    // through `addTab`), so destroying the fixture deletes them all.
    std::unique_ptr<QWidget> root = std::make_unique<QWidget>();
    QGroupBox *frame = nullptr;
    QLabel *label = nullptr;
    QLineEdit *box = nullptr;
    QPushButton *pixelButton = nullptr;
    QTabWidget *tabs = nullptr;
    QWidget *page = nullptr;
    QPushButton *pageButton = nullptr;
    QGroupBox *laidOut = nullptr;
    QPushButton *laidOutButton = nullptr;
    QComboBox *combo = nullptr;
    QTableWidget *grid = nullptr;

    // The root's 400x300 is the design size that `capture` reports in `scaleWindow`, and the base
    // of every factor the tests use.
    Fixture()
    {
        root->resize(400, 300);
        frame = new QGroupBox(QStringLiteral("串口选择"), root.get());
        frame->setGeometry(10, 20, 200, 100);
        QFont f = frame->font();
        // The label sets no font of its own, so it takes the frame's 12 pt. The box gets an
        // explicit 9 pt, so after scaling by 1.5 vertically the two read 18 and 13.5.
        f.setPointSizeF(12);
        frame->setFont(f);
        label = new QLabel(QStringLiteral("COM:"), frame);
        label->setGeometry(5, 15, 80, 20);
        box = new QLineEdit(frame);
        box->setGeometry(100, 15, 60, 20);
        f.setPointSizeF(9);
        box->setFont(f);
        pixelButton = new QPushButton(QStringLiteral("找端口"), root.get());
        pixelButton->setGeometry(300, 250, 80, 30);
        QFont pf = pixelButton->font();
        // Once a pixel size is set, Qt reports the point size as -1. The layout keeps no font size
        // for this control, so only its geometry scales and its 20 px stays.
        pf.setPixelSize(20);
        pixelButton->setFont(pf);
        tabs = new QTabWidget(root.get());
        tabs->setGeometry(220, 10, 170, 200);
        page = new QWidget;
        tabs->addTab(page, QStringLiteral("Tab 0"));
        pageButton = new QPushButton(page);
        pageButton->setGeometry(10, 10, 50, 20);
        laidOut = new QGroupBox(root.get());
        laidOut->setGeometry(10, 130, 200, 100);
        laidOutButton = new QPushButton(laidOut);
        (new QVBoxLayout(laidOut))->addWidget(laidOutButton);
        combo = new QComboBox(root.get());
        combo->setEditable(true);
        combo->setGeometry(10, 240, 100, 24);
        // 17x17 cells, matching the memory grid: one header row, one header column and 16 data
        // cells each way.
        grid = new QTableWidget(17, 17, root.get());
        grid->setGeometry(120, 240, 170, 50);
    }
};

// One widget's state. The defaulted `==` compares geometry, point size and pixel size together;
// whichever font unit is unused reads -1 in Qt.
struct Snapshot {
    QRect geometry;
    double points;
    int pixels;
    friend bool operator==(const Snapshot &, const Snapshot &) = default;
};

// Every control's place and font; Qt's own hidden helpers (the scroll
// buttons of a tab bar that has room) keep whatever place they last had.
static QList<Snapshot> snapshot(const QWidget *root)
{
    QList<Snapshot> s;
    for (const QWidget *w : root->findChildren<QWidget *>()) {
        // Managed widgets that are hidden get an empty rect. Their leftover geometry is whatever
        // Qt last gave them and would otherwise make equal layouts compare unequal.
        const bool placed = !ui::WindowLayout::isManagedByParent(w) || w->isVisible();
        s.append({placed ? w->geometry() : QRect(), w->font().pointSizeF(), w->font().pixelSize()});
    }
    return s;
}

class TstLayoutScaling : public QObject {
    Q_OBJECT
private slots:
    void scaledRecord_data();
    void scaledRecord();
    void roundHalfEven_data();
    void roundHalfEven();
    void pagePlacement_data();
    void pagePlacement();
    void gridCellSizes_data();
    void gridCellSizes();
    void gridHeaderTexts_data();
    void gridHeaderTexts();

    void scaleWindow_data();
    void scaleWindow();
    void resizeAwayAndBackRestores();
    void managedWidgetsKeepQtsPlace_data();
    void managedWidgetsKeepQtsPlace();
    void sizeGrid_data();
    void sizeGrid();
};

// Factors are current divided by design per axis. For example 29820/14910 = 2 and 13117.5/8745 =
// 1.5, so 100,200,300,400 becomes 200,300,600,600, and the font 12 × 1.5 = 18 follows the vertical
// factor only.
void TstLayoutScaling::scaledRecord_data()
{
    QTest::addColumn<LayoutRecord>("design");
    QTest::addColumn<QSizeF>("designSize");
    QTest::addColumn<QSizeF>("current");
    QTest::addColumn<WholeGeometry>("geometry");
    QTest::addColumn<std::optional<double>>("font");

    const LayoutRecord control{100, 200, 300, 400, 12.0};
    QTest::newRow("factors 1") << control << QSizeF(14910, 8745) << QSizeF(14910, 8745)
                               << WholeGeometry{100, 200, 300, 400} << std::optional<double>(12.0);
    QTest::newRow("2x wide, 1.5x high") << control << QSizeF(14910, 8745) << QSizeF(29820, 13117.5)
                                        << WholeGeometry{200, 300, 600, 600} << std::optional<double>(18.0);
    QTest::newRow("font follows the vertical factor alone")
        << control << QSizeF(1000, 1000) << QSizeF(3000, 500) << WholeGeometry{300, 100, 900, 200}
        << std::optional<double>(6.0);
    QTest::newRow("no font: moved and sized only")
        << LayoutRecord{10, 10, 10, 10, std::nullopt} << QSizeF(100, 100) << QSizeF(200, 300)
        << WholeGeometry{20, 30, 20, 30} << std::optional<double>();
    // Factors 2.5 and 1.5 give 2.5, 4.5, 12.5 and 10.5, which round half to even to 2, 4, 12 and
    // 10.
    QTest::newRow("halves to even") << LayoutRecord{1, 3, 5, 7, std::nullopt} << QSizeF(2, 2) << QSizeF(5, 3)
                                    << WholeGeometry{2, 4, 12, 10} << std::optional<double>();
    // A page parked at -75000 is scaled like any other left edge and is not clamped: -75000 × 2 =
    // -150000.
    QTest::newRow("hidden page stays far left")
        << LayoutRecord{-75000, 0, 10, 10, std::nullopt} << QSizeF(10, 10) << QSizeF(20, 10)
        << WholeGeometry{-150000, 0, 20, 10} << std::optional<double>();
    // A zero design size would divide by zero, so both factors stay 1 and the record comes back
    // unchanged.
    QTest::newRow("empty design size keeps factor 1")
        << control << QSizeF(0, 0) << QSizeF(500, 500) << WholeGeometry{100, 200, 300, 400}
        << std::optional<double>(12.0);
}

void TstLayoutScaling::scaledRecord()
{
    QFETCH(LayoutRecord, design);
    QFETCH(QSizeF, designSize);
    QFETCH(QSizeF, current);
    QFETCH(WholeGeometry, geometry);
    QFETCH(std::optional<double>, font);
    // `wholeGeometry` rounds the scaled doubles to integers; the expected values are checked after
    // that rounding.
    const LayoutRecord scaled = ui::layout::scaledRecord(design, ui::layout::scaleFactors(designSize, current));
    QCOMPARE(ui::layout::wholeGeometry(scaled), geometry);
    QCOMPARE(scaled.fontSize.has_value(), font.has_value());
    if (font)
        QCOMPARE(*scaled.fontSize, *font);
}

void TstLayoutScaling::roundHalfEven_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("expected");
    // Ties go to the even integer for both signs. NaN gives 0, and values beyond the int range
    // clamp to `INT_MAX` or `INT_MIN`.
    QTest::newRow("2.5") << 2.5 << 2;
    QTest::newRow("3.5") << 3.5 << 4;
    QTest::newRow("-2.5") << -2.5 << -2;
    QTest::newRow("-3.5") << -3.5 << -4;
    QTest::newRow("0.4999") << 0.4999 << 0;
    QTest::newRow("99.51") << 99.51 << 100;
    QTest::newRow("NaN") << std::nan("") << 0;
    QTest::newRow("huge") << 1e12 << INT_MAX;
    QTest::newRow("huge negative") << -1e12 << INT_MIN;
}

void TstLayoutScaling::roundHalfEven()
{
    QFETCH(double, value);
    QFETCH(int, expected);
    QCOMPARE(ui::layout::roundHalfEven(value), expected);
}

// From these rows: the chosen tab's page keeps a left of 0 or more and is moved to 0 if negative,
// while every other page is set to -75000 whatever its input, even 0.
void TstLayoutScaling::pagePlacement_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<std::vector<double>>("lefts");
    QTest::addColumn<std::vector<double>>("expected");
    QTest::newRow("resize on tab 1, page kept where scaling put it")
        << 1 << std::vector<double>{-150000, 120, -150000} << std::vector<double>{-75000, 120, -75000};
    QTest::newRow("resize on tab 1, negative page back to 0")
        << 1 << std::vector<double>{-150000, -5, -150000} << std::vector<double>{-75000, 0, -75000};
    QTest::newRow("then tab 0 chosen") << 0 << std::vector<double>{-75000 + 75000, -75000, -75000}
                                       << std::vector<double>{0, -75000, -75000};
    QTest::newRow("tab 0 still shifted") << 0 << std::vector<double>{-75000, 0, -75000}
                                         << std::vector<double>{0, -75000, -75000};
}

void TstLayoutScaling::pagePlacement()
{
    QFETCH(int, tab);
    QFETCH(std::vector<double>, lefts);
    QFETCH(std::vector<double>, expected);
    QCOMPARE(ui::layout::placePageLefts(tab, lefts), expected);
}

// Resize rows round the quotient the inline comment gives, so 98.95 becomes 99. Start-up rows
// subtract the allowance first, for example (1826.75 - 68) / 17.5 = 100.5, which rounds half to
// even to 100.
void TstLayoutScaling::gridCellSizes_data()
{
    QTest::addColumn<bool>("startup");
    QTest::addColumn<double>("total");
    QTest::addColumn<double>("allowance");
    QTest::addColumn<int>("expected");
    QTest::newRow("resize 1718 wide") << false << 1718.0 << 0.0 << 100;
    QTest::newRow("resize 1700 wide") << false << 1700.0 << 0.0 << 99; // 98.95
    QTest::newRow("start-up 1818 wide") << true << 1818.0 << ui::layout::kStartupColumnAllowanceTwips << 100;
    QTest::newRow("start-up 1834 high") << true << 1834.0 << ui::layout::kStartupRowAllowanceTwips << 100;
    QTest::newRow("start-up half to even down") << true << 1826.75 << 68.0 << 100; // 100.5
    QTest::newRow("start-up half to even up") << true << 1844.25 << 68.0 << 102;   // 101.5
    // Here 40 - 68 is negative; the expected 0 shows that the size is floored at zero rather than
    // going negative.
    QTest::newRow("start-up smaller than the allowance") << true << 40.0 << 68.0 << 0;
}

void TstLayoutScaling::gridCellSizes()
{
    QFETCH(bool, startup);
    QFETCH(double, total);
    QFETCH(double, allowance);
    QFETCH(int, expected);
    // 17 is the grid's row and column count. When the allowance is one of the named constants, the
    // column or row wrapper is also checked against the same answer.
    QCOMPARE(startup ? ui::layout::startupCellSize(total, 17, allowance) : ui::layout::resizeCellSize(total, 17),
             expected);
    if (startup && allowance == ui::layout::kStartupColumnAllowanceTwips)
        QCOMPARE(ui::layout::startupColumnWidthTwips(total, 17), expected);
    if (startup && allowance == ui::layout::kStartupRowAllowanceTwips)
        QCOMPARE(ui::layout::startupRowHeightTwips(total, 17), expected);
}

// Row 0 holds the column digit, column - 1 in hex. Column 0 holds the row's start address, (row -
// 1) × 16 in four hex digits. The corner reads "Addr" and data cells read empty.
void TstLayoutScaling::gridHeaderTexts_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::newRow("corner") << 0 << 0 << "Addr";
    QTest::newRow("column 1") << 0 << 1 << "0";
    QTest::newRow("column 11") << 0 << 11 << "A";
    QTest::newRow("column 16") << 0 << 16 << "F";
    QTest::newRow("row 1") << 1 << 0 << "0000";
    QTest::newRow("row 2") << 2 << 0 << "0010";
    QTest::newRow("row 11") << 11 << 0 << "00A0";
    QTest::newRow("row 16") << 16 << 0 << "00F0";
    QTest::newRow("data cell") << 3 << 4 << "";
}

void TstLayoutScaling::gridHeaderTexts()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, text);
    QCOMPARE(ui::memorygrid::headerText(row, column), text);
}

void TstLayoutScaling::scaleWindow_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("label");
    QTest::addColumn<QRect>("pageButton");
    QTest::addColumn<QRect>("pixelButton");
    QTest::addColumn<double>("framePoints");
    QTest::addColumn<double>("boxPoints");
    QTest::newRow("factors 1") << QSize(400, 300) << QRect(10, 20, 200, 100) << QRect(5, 15, 80, 20)
                               << QRect(10, 10, 50, 20) << QRect(300, 250, 80, 30) << 12.0 << 9.0;
    QTest::newRow("2x wide, 1.5x high") << QSize(800, 450) << QRect(20, 30, 400, 150) << QRect(10, 22, 160, 30)
                                        << QRect(20, 15, 100, 30) << QRect(600, 375, 160, 45) << 18.0 << 13.5;
}

// The fixture is never shown, so Qt does not re-place anything and each geometry is purely scaled.
// At 2x by 1.5x the label's y is 15 × 1.5 = 22.5, which rounds half to even to 22.
void TstLayoutScaling::scaleWindow()
{
    QFETCH(QSize, size);
    Fixture fx;
    ui::WindowLayout wl;
    wl.capture(fx.root.get());
    QCOMPARE(wl.designSize(), QSize(400, 300));
    // `recordOf` returns an optional record, and the pixel button's record holds no font size.
    QVERIFY(!wl.recordOf(fx.pixelButton)->fontSize); // pixel-sized: moved and sized only

    wl.scale(size);
    QTEST(fx.frame->geometry(), "frame");
    QTEST(fx.label->geometry(), "label");
    QTEST(fx.pageButton->geometry(), "pageButton");
    QTEST(fx.pixelButton->geometry(), "pixelButton");
    QTEST(fx.frame->font().pointSizeF(), "framePoints");
    // The label still has no font of its own, so this reads the frame's scaled 18 pt through
    // inheritance.
    QTEST(fx.label->font().pointSizeF(), "framePoints"); // inherited from the frame
    QTEST(fx.box->font().pointSizeF(), "boxPoints");
    QCOMPARE(fx.pixelButton->font().pixelSize(), 20);
}

void TstLayoutScaling::resizeAwayAndBackRestores()
{
    Fixture fx;
    fx.root->show(); // Qt re-places the managed children right away only when shown
    QVERIFY(QTest::qWaitForWindowExposed(fx.root.get()));
    ui::WindowLayout wl;
    const QList<Snapshot> design = snapshot(fx.root.get());
    wl.capture(fx.root.get());

    wl.scale({800, 450});
    const QList<Snapshot> first = snapshot(fx.root.get());
    // The odd sizes, 0x0 among them, each go through `scale`. Returning to 800x450 and then to
    // 400x300 must give exactly the earlier snapshots, so no rounding builds up from one scale to
    // the next.
    QVERIFY(first != design);
    for (QSize s : {QSize(523, 377), QSize(0, 0), QSize(1919, 1011)})
        wl.scale(s);
    wl.scale({800, 450});
    QCOMPARE(snapshot(fx.root.get()), first);
    wl.scale({400, 300});
    QCOMPARE(snapshot(fx.root.get()), design);

    // A control that went away since the capture is passed over.
    delete fx.label;
    // Both factors are 1.6 (640/400 and 480/300): the frame's 10,20,200,100 becomes 16,32,320,160,
    // and the deleted label's record is skipped without a crash.
    wl.scale({640, 480});
    QCOMPARE(fx.frame->geometry(), QRect(16, 32, 320, 160));
}

// Children placed with `setGeometry` count as unmanaged. The tab page, tab bar, laid-out button,
// combo editor, table viewport and header are positioned by their own parent, so they count as
// managed.
void TstLayoutScaling::managedWidgetsKeepQtsPlace_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<bool>("managed");
    QTest::newRow("frame on the window") << "frame" << false;
    QTest::newRow("label in a frame") << "label" << false;
    QTest::newRow("button on a tab page") << "pageButton" << false;
    QTest::newRow("tab page") << "page" << true;
    QTest::newRow("tab bar") << "tabBar" << true;
    QTest::newRow("button in a layout") << "laidOutButton" << true;
    QTest::newRow("line edit of a combo box") << "comboEdit" << true;
    QTest::newRow("grid viewport") << "gridViewport" << true;
    QTest::newRow("grid header") << "gridHeader" << true;
}

void TstLayoutScaling::managedWidgetsKeepQtsPlace()
{
    QFETCH(QString, which);
    QFETCH(bool, managed);
    Fixture fx;
    const QHash<QString, QWidget *> widgets{
        {"frame", fx.frame},
        {"label", fx.label},
        {"pageButton", fx.pageButton},
        {"page", fx.page},
        {"tabBar", fx.tabs->tabBar()},
        {"laidOutButton", fx.laidOutButton},
        {"comboEdit", fx.combo->lineEdit()},
        {"gridViewport", fx.grid->viewport()},
        {"gridHeader", fx.grid->horizontalHeader()},
    };
    QWidget *w = widgets.value(which);
    QVERIFY(w);
    QCOMPARE(ui::WindowLayout::isManagedByParent(w), managed);

    // Managed widgets are recorded (their fonts scale) but not placed: a
    // tab page and a widget in a layout of a hidden window keep what they had.
    ui::WindowLayout wl;
    wl.capture(fx.root.get());
    QVERIFY(wl.recordOf(w).has_value());
    // Only the page and the laid-out button are moved by hand. At 800x600 the vertical factor is
    // 600/300 = 2, so the font doubles while the geometry stays exactly as set.
    if (which == "page" || which == "laidOutButton") {
        w->setGeometry(1, 2, 3, 4);
        wl.scale({800, 600});
        QCOMPARE(w->geometry(), QRect(1, 2, 3, 4));
        QCOMPARE(w->font().pointSizeF(), *wl.recordOf(w)->fontSize * 2);
    }
}

void TstLayoutScaling::sizeGrid_data()
{
    QTest::addColumn<bool>("startup");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("columnWidth");
    QTest::addColumn<int>("rowHeight");
    // 170 gives 9.895 as the row's quotient, which rounds to 10; 1718 gives columns of 100, as in
    // `gridCellSizes`.
    QTest::newRow("resize 1718 x 170") << false << QSize(1718, 170) << 100 << 10; // 9.895
    // (1818 - 68/15) / 17.5 = 103.63; (500 - 84/15) / 17.5 = 28.25
    QTest::newRow("start-up 1818 x 500") << true << QSize(1818, 500) << 104 << 28;
}

void TstLayoutScaling::sizeGrid()
{
    QFETCH(bool, startup);
    QFETCH(QSize, size);
    // A bare 17x17 grid. The (0,3) item holds "x" to show that `sizeGrid` overwrites header cells,
    // while the (5,5) data text must survive.
    QTableWidget grid(17, 17);
    grid.resize(size);
    grid.setItem(5, 5, new QTableWidgetItem(QStringLiteral("00")));
    grid.setItem(0, 3, new QTableWidgetItem(QStringLiteral("x")));

    ui::WindowLayout::sizeGrid(&grid, startup);

    for (int i = 0; i < 17; ++i) {
        QTEST(grid.columnWidth(i), "columnWidth");
        QTEST(grid.rowHeight(i), "rowHeight");
    }
    // `sizeGrid` writes the headers, replacing "x" with "2", and centres both header and data
    // items. It creates no items for empty data cells, so (5,6) stays null.
    QCOMPARE(grid.item(0, 0)->text(), QStringLiteral("Addr"));
    QCOMPARE(grid.item(0, 3)->text(), QStringLiteral("2"));
    QCOMPARE(grid.item(0, 16)->text(), QStringLiteral("F"));
    QCOMPARE(grid.item(16, 0)->text(), QStringLiteral("00F0"));
    QCOMPARE(grid.item(5, 5)->text(), QStringLiteral("00"));
    QCOMPARE(grid.item(5, 5)->textAlignment(), int(Qt::AlignCenter));
    QCOMPARE(grid.item(0, 9)->textAlignment(), int(Qt::AlignCenter));
    QVERIFY(!grid.item(5, 6)); // data cells are the page's to fill
}

QTEST_MAIN(TstLayoutScaling)
#include "tst_layout_scaling.moc"
