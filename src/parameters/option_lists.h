#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

struct AppContext;
class QComboBox;
class QLineEdit;

// The coded one-byte parameters of the transmitter page: each drop-down
// list and the hidden box beside it that holds the list's index (the code
// the board stores) as decimal text, kept in step with each other; plus the
// product type (temperature moves both unit lists to "℃"), the limit enable
// (switches the two limit boxes) and the ID range test.
//
// The lists themselves are filled by the window at start-up.
class OptionLists : public QObject {
    Q_OBJECT
public:
    explicit OptionLists(AppContext &ctx, QObject *parent = nullptr);

    // Why an ID text is refused (also the message box text).
    static QString outOfRangeText() { return QStringLiteral("数据超范围"); }

private:
    struct Pair {
        QLineEdit *box = nullptr;
        QComboBox *list = nullptr;
        bool listFollowsBox = false;
        // Set while the box moves the list, so that the list's echo does not
        // overwrite a code the list has no item for.
        bool movingFromBox = false;
    };

    void addPair(QLineEdit *box, QComboBox *list, bool listFollowsBox, bool everyValueChange);
    void boxFollowsList(Pair &pair, int index);
    void listFollowsBox(Pair &pair);
    void productTypeChanged(int index);
    void limitEnableChanged(int index);
    void idChanged();

    AppContext &ctx_;
    std::vector<std::unique_ptr<Pair>> pairs_;
    // The last ID text that fitted the board's 32 bits.
    QString lastValidId_;
};
