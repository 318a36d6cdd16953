#pragma once

#include <QKeySequence>
#include <QObject>
#include <QPointer>

#include <vector>

class QAbstractButton;
class QWidget;

namespace ui {

// The keyboard on the transmitter page:
// - F5 "全部读取更新", Ctrl+S "全部写入保存", F9 "校准使能": the same as
//   clicking the button, and refused as the button refuses (disabled, or
//   not on the page shown);
// - Enter in a parameter field moves on to the next field in tab order,
//   as Tab would, skipping the buttons.
class WindowKeys : public QObject {
    Q_OBJECT
public:
    explicit WindowKeys(QWidget *window, QObject *parent = nullptr);

    // Binds a key to a button of the window.
    void addShortcut(const QKeySequence &key, QAbstractButton *button);
    // Enter in every field inside container moves on.
    void addEnterFields(QWidget *container);
    // The fields inside container (displays within a step's frame) are not
    // among them after all.
    void leaveOut(QWidget *container);

    // Clicks the button if the operator could click it now.
    bool press(QAbstractButton *button) const;
    // Moves the focus from field on to the next field in tab order.
    bool focusNextField(QWidget *field) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isEnterField(const QWidget *w) const;

    QPointer<QWidget> window_;
    std::vector<QPointer<QWidget>> fields_;
};

} // namespace ui
