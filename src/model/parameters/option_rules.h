#pragma once

#include "model/tr.h"
#include <QString>

#include <vector>

namespace core::params {
struct Field;
}

namespace model {

class BoardModel;

// The coded one-byte parameters: each drop-down list and the hidden box
// beside it that holds the list's index (the code the board stores) as
// decimal text, kept in step as the parameter table's pairing says; the
// product type (temperature moves both unit lists to "℃"), the limit enable
// (switches the two limit boxes) and the ID range test.
class OptionRules {
public:
    explicit OptionRules(BoardModel &m);

    // Why an ID text is refused (the first line of the message).
    static QString outOfRangeText() { return model::Tr::tr("数据超范围"); }

private:
    struct Pair {
        const core::params::Field *field;
        // Set while the box moves the list, so that the list's echo does not
        // overwrite a code the list has no item for.
        bool movingFromBox = false;
    };

    void boxFollowsList(Pair &pair);
    void listFollowsBox(Pair &pair);
    void productTypeChanged();
    void limitEnableChanged();
    void idChanged();

    BoardModel &m_;
    std::vector<Pair> pairs_;
    // The last ID text that fitted the board's 32 bits.
    QString lastValidId_;
};

} // namespace model
