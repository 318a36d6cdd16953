/*
 * StatusDisplay moves the status bar's message panel into a sunken frame with a cause label right
 * after it. It records every status text and message box text in a StatusHistory, and it shows
 * that history in a window that is built only when first opened. The window's tree follows the
 * history through three signals. On added it appends a row, first dropping the top row when the
 * history dropped its oldest entry. On repeated it rewrites the last row, and on cleared it
 * refills the tree. A language change rebuilds the headers and rows through HistoryWindowFrame,
 * and buttons from addButton fill the bar in the order they are added.
 */
#include "ui/engineering/status_display.h"

#include "model/link/failure_cause.h"
#include "model/state/status_history.h"
#include "ui/language/language.h"
#include "ui/language/tr.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ui {

namespace {

// A single occurrence shows the full date and time of its first showing. A repeated one shows a
// range: for a count of 3, the first time's full date and time, a dash, then only the last time's
// HH:mm:ss.
QString timeText(const model::StatusHistory::Entry &e)
{
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    // A count of 0 is treated as a single occurrence.
    if (e.count <= 1)
        return e.first.toString(format);
    return QStringLiteral("%1 – %2").arg(e.first.toString(format), e.last.toString(QStringLiteral("HH:mm:ss")));
}

// Fills the four columns: time, kind (message box or status), text and repeat count. Texts go
// through language::display, so a refill is needed after a change of language.
void fillItem(QTreeWidgetItem *item, const model::StatusHistory::Entry &e)
{
    item->setText(0, timeText(e));
    item->setText(1, language::display(e.kind == model::StatusHistory::Kind::Message ? ui::Tr::tr("消息框")
                                                                                     : ui::Tr::tr("状态")));
    item->setText(2, language::display(e.shownText()));
    // A single occurrence leaves the count cell empty rather than showing ×1.
    item->setText(3, e.count > 1 ? QStringLiteral("×%1").arg(e.count) : QString());
    // The text column stretches and can elide, so its tooltip carries the whole text.
    item->setToolTip(2, item->text(2));
}

} // namespace

// The history window: its rows and headers follow a change of language
// (its other texts are kept by language::setText).
class StatusDisplay::HistoryWindowFrame : public QWidget {
public:
    // Qt::Window makes the frame a top-level window owned by owner, not a widget inside it.
    HistoryWindowFrame(QWidget *owner, StatusDisplay *display) : QWidget(owner, Qt::Window), display_(display) {}

protected:
    void changeEvent(QEvent *event) override
    {
        // Headers and rows are texts produced by language::display, so they are produced again
        // here.
        if (event->type() == QEvent::LanguageChange)
            display_->retranslateHistory();
        QWidget::changeEvent(event);
    }

private:
    StatusDisplay *display_;
};

StatusDisplay::StatusDisplay(QStatusBar *bar, QLabel *panel, model::FailureCause &cause, model::StatusHistory &history,
                             QObject *parent)
    : QObject(parent),
      cause_(cause),
      history_(history),
      bar_(bar)
{
    // The panel's sunken frame goes round text and cause together; the
    // cause follows the text directly and the rest of the frame stays empty.
    auto *frame = new QFrame(bar);
    frame->setObjectName(QStringLiteral("StatusBar1_Panel1Frame"));
    frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The panel leaves the bar and is reparented into the frame. The frame then takes the panel's
    // place at index 0.
    bar->removeWidget(panel);
    panel->setParent(frame);
    panel->setFrameStyle(QFrame::NoFrame);
    row->addWidget(panel);
    causeLabel_ = new QLabel(frame);
    causeLabel_->setObjectName(QStringLiteral("StatusBar1_Cause"));
    causeLabel_->setStyleSheet(QStringLiteral("color: #b00000;"));
    row->addWidget(causeLabel_);
    row->addStretch(1);
    // QStatusBar::removeWidget hides the widget it removes, so the panel must be shown again.
    panel->show();
    // A stretch of 1 lets the frame take the bar's spare width, and the cause label's stretch
    // keeps the label next to the text.
    bar->insertWidget(0, frame, 1);

    historyButton_ = new QToolButton(bar);
    historyButton_->setObjectName(QStringLiteral("statusHistoryButton"));
    language::setText(historyButton_, ui::Tr::tr("历史"));
    language::setToolTip(historyButton_, ui::Tr::tr("最近的状态信息和消息"));
    historyButton_->setAutoRaise(true);
    // This is the first addButton call, so the history button gets index 1, right after the frame.
    addButton(historyButton_);
    connect(historyButton_, &QToolButton::clicked, this, &StatusDisplay::openHistory);

    // Rows are kept only while the window exists. When the history drops its oldest entry, the top
    // row goes too, so row i still matches history entry i; the new entry is then always the
    // history's last.
    connect(&history_, &model::StatusHistory::added, this, [this](bool droppedOldest) {
        if (!historyList_)
            return;
        if (droppedOldest && historyList_->topLevelItemCount() > 0)
            delete historyList_->takeTopLevelItem(0);
        appendHistoryRow(history_.size() - 1);
    });
    // A repeat changes the count and last time of the newest entry, so only the bottom row is
    // rewritten.
    connect(&history_, &model::StatusHistory::repeated, this, &StatusDisplay::updateLastHistoryRow);
    connect(&history_, &model::StatusHistory::cleared, this, &StatusDisplay::fillHistory);
}

StatusDisplay::~StatusDisplay()
{
    // The QPointer is null if the owner window already destroyed the history window, and deleting
    // null does nothing.
    delete historyWindow_;
}

void StatusDisplay::addButton(QWidget *button)
{
    // Without a bar the button is not placed and the index does not advance.
    if (bar_)
        bar_->insertPermanentWidget(nextButtonIndex_++, button);
}

void StatusDisplay::statusShown(const QString &text)
{
    // The cause is looked up from the shown text, and an empty cause empties the label.
    const QString cause = cause_.causeFor(text);
    if (causeLabel_) {
        // repaint() draws at once, whereas update() would wait for the event loop.
        language::setText(causeLabel_, cause.isEmpty() ? QString() : ui::Tr::tr("（%1）").arg(cause));
        // The operation that set the text usually goes on waiting.
        causeLabel_->repaint();
    }
    // Status entries keep their cause; message entries in messageShown carry none.
    history_.add(model::StatusHistory::Kind::Status, text, cause);
}

void StatusDisplay::messageShown(const QString &text)
{
    history_.add(model::StatusHistory::Kind::Message, text);
}

void StatusDisplay::openHistory()
{
    // The window and its list are built on the first open; later opens only show and raise it.
    if (!historyWindow_)
        buildHistoryWindow();
    historyWindow_->show();
    historyWindow_->raise();
    historyWindow_->activateWindow();
    // Opening scrolls to the newest row, which is the last one.
    if (historyList_->topLevelItemCount() > 0)
        historyList_->scrollToItem(historyList_->topLevelItem(historyList_->topLevelItemCount() - 1));
}

void StatusDisplay::buildHistoryWindow()
{
    // The window is owned by the bar's top-level window, or has no parent once the bar is gone.
    QWidget *owner = bar_ ? bar_->window() : nullptr;
    historyWindow_ = new HistoryWindowFrame(owner, this);
    historyWindow_->setObjectName(QStringLiteral("StatusHistoryWindow"));
    language::setWindowTitle(historyWindow_, ui::Tr::tr("状态记录"));
    auto *layout = new QVBoxLayout(historyWindow_);
    historyList_ = new QTreeWidget(historyWindow_);
    historyList_->setObjectName(QStringLiteral("StatusHistory_list"));
    historyList_->setRootIsDecorated(false);
    historyList_->setUniformRowHeights(true);
    // setHeaderLabels gives the tree its four columns. It has to come first, because the resize
    // mode of section 2 and the width of column 3 need those columns to exist.
    showHeaders();
    historyList_->header()->setStretchLastSection(false);
    historyList_->header()->setSectionResizeMode(2, QHeaderView::Stretch);
    historyList_->setColumnWidth(0, 210);
    historyList_->setColumnWidth(1, 60);
    historyList_->setColumnWidth(3, 50);
    layout->addWidget(historyList_, 1);
    auto *clear = new QPushButton(historyWindow_);
    language::setText(clear, ui::Tr::tr("清除"));
    clear->setObjectName(QStringLiteral("StatusHistory_clear"));
    // Clear empties the history model. The tree then empties through the cleared signal, which
    // calls fillHistory.
    connect(clear, &QPushButton::clicked, &history_, &model::StatusHistory::clear);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(clear);
    layout->addLayout(buttons);
    historyWindow_->resize(760, 360);
    // The list is filled only after it exists, since fillHistory returns early while historyList_
    // is null.
    fillHistory();
}

void StatusDisplay::showHeaders()
{
    QStringList headers;
    for (const QString &h : {ui::Tr::tr("时间"), ui::Tr::tr("类型"), ui::Tr::tr("内容"), ui::Tr::tr("次数")})
        headers << language::display(h);
    historyList_->setHeaderLabels(headers);
}

void StatusDisplay::retranslateHistory()
{
    if (!historyList_)
        return;
    showHeaders();
    fillHistory();
}

void StatusDisplay::fillHistory()
{
    if (!historyList_)
        return;
    // The tree is rebuilt from scratch in history order, so row i is history entry i.
    historyList_->clear();
    for (int i = 0; i < history_.size(); ++i)
        appendHistoryRow(i);
}

void StatusDisplay::appendHistoryRow(int index)
{
    auto *item = new QTreeWidgetItem;
    fillItem(item, history_.at(index));
    historyList_->addTopLevelItem(item);
    // Each appended row is scrolled into view, so a full refill ends at the newest row.
    historyList_->scrollToItem(item);
}

void StatusDisplay::updateLastHistoryRow()
{
    // Nothing is done while the window is unbuilt or either side is empty.
    if (!historyList_ || historyList_->topLevelItemCount() == 0 || history_.size() == 0)
        return;
    fillItem(historyList_->topLevelItem(historyList_->topLevelItemCount() - 1), history_.at(history_.size() - 1));
}

} // namespace ui
