#pragma once

#include "board/parameter_table.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <span>
#include <vector>

struct AppContext;
class QComboBox;
class QLineEdit;

// The transmitter page's whole-board operations: "全部读取更新" (read the
// parameter block and fill every control from it), "全部写入保存" (write
// every field and make the board save), "应用参数" (send the four ADC
// front-end codes) and "变送反向" (swap the output range's two texts).
//
// Each walks the parameter map in its own fixed order. Every field is
// converted before anything is sent: when a text does not convert, one
// message names every such field and nothing at all goes to the board.
// Write all then proves what it saved: the board is power-cycled and every
// block it wrote is read back and compared byte for byte.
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

    // A field's value, converted from what the window shows, ready to write.
    struct Planned {
        const params::Field *field = nullptr;
        params::Value value;
    };
    // Converts the fields of keys in order; the refusal texts of those that
    // do not convert go to refusals (the plan is then incomplete).
    std::vector<Planned> plan(std::span<const char *const> keys, QStringList &refusals) const;
    std::vector<Planned> plan(std::span<const params::WriteStep> steps, QStringList &refusals) const;
    params::Conversion convert(const params::Field &field) const;
    // Writes one planned value; the tool's reply.
    QString write(const Planned &planned);

    // After a saved write all: power-cycle, read back what was written and
    // compare; tells the operator the outcome.
    void verifyWritten(const std::vector<Planned> &written);
    // The live values of "输出信息" describe the board as it was; they go
    // once its parameters change.
    void clearLiveValues();

    AppContext &ctx_;
    QHash<QString, Binding> bindings_;
    QStringList unbound_;
};
