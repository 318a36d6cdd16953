#pragma once

#include "parameters/parameter_map.h"

#include <QHash>
#include <QObject>
#include <QString>

struct AppContext;
class QComboBox;
class QLineEdit;

// The transmitter page's whole-board operations: "全部读取更新" (read the
// parameter block and fill every control from it), "全部写入保存" (write
// every field and make the board save), "应用参数" (send the four ADC
// front-end codes) and "变送反向" (swap the output range's two texts).
//
// Each walks the parameter map in its own fixed order. A field whose text
// does not convert is refused with a message naming it; nothing of it is
// sent and the operation stops there.
class ParameterOperations : public QObject {
    Q_OBJECT
public:
    explicit ParameterOperations(AppContext &ctx, QObject *parent = nullptr);

    void readAll();
    void writeAll();
    void applyParameters();
    void reverseRange();

    // Whether every entry of the map found its control on the page.
    bool controlsBound() const { return unbound_.isEmpty(); }
    const QStringList &unboundControls() const { return unbound_; }

private:
    struct Binding {
        const params::Field *field = nullptr;
        QLineEdit *text = nullptr;  // the text box or hidden code box
        QComboBox *list = nullptr;  // the list (ListIndex) or paired list
    };

    void bindControls();
    const Binding *binding(const char *key) const;

    void fill(const params::ReadStep &step);
    // Converts and writes one field; false (after telling the operator)
    // when the text was refused or the board did not answer "OK".
    bool writeField(const char *key);

    AppContext &ctx_;
    QHash<QString, Binding> bindings_;
    QStringList unbound_;
};
