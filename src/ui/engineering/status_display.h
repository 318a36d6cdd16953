#pragma once

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QStatusBar>
#include <QString>
#include <QToolButton>

class QLabel;
class QStatusBar;
class QToolButton;
class QTreeWidget;
class QWidget;

namespace model {
class FailureCause;
class StatusHistory;
} // namespace model

namespace ui {

// Panel 1 of the status bar with what the program knows beyond the text:
// the cause of the failure just reported, shown right after the text in a
// label of its own ("读取失败，不能连接变送器！" then "（调试器无应答）"), so
// the panel itself keeps the program's own text. And the status history:
// the last texts and messages with their times, in a small window opened
// from the status bar ("历史").
class StatusDisplay : public QObject {
    Q_OBJECT
public:
    // panel is the status bar's message panel; it moves into a frame of
    // its own with the cause label beside it.
    StatusDisplay(QStatusBar *bar, QLabel *panel, model::FailureCause &cause, model::StatusHistory &history,
                  QObject *parent = nullptr);
    ~StatusDisplay() override;

    // Called after the panel shows text.
    void statusShown(const QString &text);
    // Called as a message box is about to show text.
    void messageShown(const QString &text);

    // Places a button of the window's own in the status bar, after the ones
    // placed before it and ahead of the date and time.
    void addButton(QWidget *button);

    QLabel *causeLabel() const { return causeLabel_; }
    QToolButton *historyButton() const { return historyButton_; }
    // The history window (null until first opened).
    QWidget *historyWindow() const { return historyWindow_; }
    void openHistory();

private:
    class HistoryWindowFrame;

    void buildHistoryWindow();
    void showHeaders();
    void retranslateHistory();
    void appendHistoryRow(int index);
    void updateLastHistoryRow();
    void fillHistory();

    model::FailureCause &cause_;
    model::StatusHistory &history_;
    QPointer<QStatusBar> bar_;
    QPointer<QLabel> causeLabel_;
    QPointer<QToolButton> historyButton_;
    QPointer<QWidget> historyWindow_;
    QTreeWidget *historyList_ = nullptr;
    // Where the next button goes: after the message frame and the buttons.
    int nextButtonIndex_ = 1;
};

} // namespace ui
