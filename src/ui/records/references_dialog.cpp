/*
 * Two dialogs over the reference-standard register kept by records::References. ReferenceForm
 * collects one standard, checks it in reference() and, through its accept(), stays open until that
 * check passes. ReferencesDialog lists the register, marks each entry as in service, overdue, due
 * soon or retired, and adds a row for the tool's own ammeter, whose accuracy comes from the bench
 * settings. Adding and retiring both need an audit record store and a name from whoChanges first;
 * they then run a dialog through runDialog, write the change to the register, rebuild the table
 * with refresh and emit registerChanged.
 */
#include "ui/records/references_dialog.h"

#include "records/record_types.h"
#include "records/references.h"
#include "ui/language/language.h"
#include "ui/language/tr.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ui {

namespace {

using model::verify::ReferenceKind;
using model::verify::ReferenceStandard;

// Row backgrounds for overdue, due soon, retired and the tool's ammeter row; an in-service entry
// that is not due soon keeps the default background, because its colour stays an invalid QColor.
const QColor kOverdueColour(0xF8, 0xC8, 0xC8);
const QColor kDueSoonColour(0xFF, 0xE0, 0xA0);
const QColor kRetiredColour(0xE0, 0xE0, 0xE0);
const QColor kToolColour(0xE8, 0xF0, 0xFF);

// The column order is shared by the header list in refresh and the texts array in addRow; kColumns
// is the count, 11, and sizes both the table and that array.
enum Column {
    kSerialColumn,
    kModelColumn,
    kMakerColumn,
    kKindColumn,
    kRangeColumn,
    kAccuracyColumn,
    kCertificateColumn,
    kCalibratedColumn,
    kDueColumn,
    kTraceabilityColumn,
    kStateColumn,
    kColumns
};

// An unset date gives an empty cell.
QString dateText(const QDate &d)
{
    return d.isValid() ? d.toString(Qt::ISODate) : QString();
}

QString kindText(ReferenceKind kind)
{
    switch (kind) {
    case ReferenceKind::Millivolt:
        return ui::Tr::tr("毫伏");
    case ReferenceKind::Ohm:
        return ui::Tr::tr("电阻");
    case ReferenceKind::Pressure:
        return ui::Tr::tr("压力");
    case ReferenceKind::Current:
        return ui::Tr::tr("电流");
    }
    // Reached only for a value outside the four kinds, which then shows as an empty cell.
    return QString();
}

QString accuracyText(const ReferenceStandard &r)
{
    // If accuracy.text() gives T and the unit is kPa, the cell reads "±(T) kPa".
    return QStringLiteral("±(%1) %2").arg(r.accuracy.text(), r.unit);
}

QLabel *sourceLabel(const QString &source, QWidget *parent)
{
    auto *label = new QLabel(parent);
    language::setText(label, source);
    return label;
}

} // namespace

// ---- The form -----------------------------------------------------------------

ReferenceForm::ReferenceForm(const std::optional<ReferenceStandard> &from, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ReferenceForm"));
    language::setWindowTitle(this, ui::Tr::tr("添加/重新校准参考标准"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    // Creates one named line edit, stores it into the member passed by reference and adds it with
    // its caption, so the order of the calls below fixes the order of the rows.
    auto line = [this, form](const char *name, const QString &label, QLineEdit *&edit) {
        edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        form->addRow(sourceLabel(label, this), edit);
    };
    line("Reference_serial", ui::Tr::tr("编号:"), serial_);
    line("Reference_model", ui::Tr::tr("型号:"), model_);
    line("Reference_maker", ui::Tr::tr("制造商:"), maker_);
    kind_ = new QComboBox(this);
    kind_->setObjectName(QStringLiteral("Reference_kind"));
    for (ReferenceKind k :
         {ReferenceKind::Millivolt, ReferenceKind::Ohm, ReferenceKind::Pressure, ReferenceKind::Current})
        kind_->addItem(kindText(k), int(k));
    form->addRow(sourceLabel(ui::Tr::tr("类别:"), this), kind_);
    line("Reference_range", ui::Tr::tr("量程:"), range_);
    line("Reference_accuracy", ui::Tr::tr("准确度:"), accuracy_);
    accuracy_->setPlaceholderText(QStringLiteral("0.01%+0.002;k=2"));
    language::setToolTip(accuracy_,
                         ui::Tr::tr("±(读数的百分数 + 固定值)，固定值以下面的单位计；证书给出包含因子时加 ;k=2"));
    line("Reference_unit", ui::Tr::tr("单位:"), unit_);
    line("Reference_certificate", ui::Tr::tr("校准证书编号:"), certificate_);
    auto date = [this, form](const char *name, const QString &label, QDateEdit *&edit, const QDate &value) {
        edit = new QDateEdit(value, this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit->setCalendarPopup(true);
        form->addRow(sourceLabel(label, this), edit);
    };
    const QDate today = QDate::currentDate();
    date("Reference_calibrated", ui::Tr::tr("校准日期:"), calibrated_, today);
    // A new standard defaults to calibrated today and due the day before the same date next year,
    // so one year is counted inclusively.
    date("Reference_due", ui::Tr::tr("有效期至:"), due_, today.addYears(1).addDays(-1));
    line("Reference_traceability", ui::Tr::tr("溯源:"), traceability_);
    layout->addLayout(form);

    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("Reference_problem"));
    problem_->setWordWrap(true);
    problem_->setStyleSheet(QStringLiteral("color: #C00000;"));
    layout->addWidget(problem_);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("Reference_ok"));
    language::setText(buttons->button(QDialogButtonBox::Ok), ui::Tr::tr("确定"));
    language::setText(buttons->button(QDialogButtonBox::Cancel), ui::Tr::tr("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &ReferenceForm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ReferenceForm::reject);
    layout->addWidget(buttons);

    // The unit follows the kind while the operator has not typed one.
    auto defaultUnit = [this] {
        language::setPlaceholderText(unit_,
                                     records::References::defaultUnit(ReferenceKind(kind_->currentData().toInt())));
    };
    // Only the placeholder changes, so a unit the operator typed is never replaced; reference()
    // uses the kind's default when the field is left blank. The lambda is called once now for the
    // starting kind, since the signal fires only on later changes.
    connect(kind_, &QComboBox::currentIndexChanged, this, defaultUnit);
    defaultUnit();

    // A recalibration starts from the selected entry, copying all its texts and its kind.
    if (from) {
        serial_->setText(from->serial);
        model_->setText(from->model);
        maker_->setText(from->maker);
        kind_->setCurrentIndex(kind_->findData(int(from->kind)));
        range_->setText(from->range);
        accuracy_->setText(from->accuracy.text());
        unit_->setText(from->unit);
        certificate_->setText(from->certificate);
        traceability_->setText(from->traceability);
        // A recalibration starts from today; the old dates are in the table.
    }
    resize(460, sizeHint().height());
}

// Not const: a refusal writes its reason to problem_ and moves focus to the field at fault. The
// checks run in the order accuracy, unit, then the register's referenceProblem, and the first
// failure ends the check.
std::optional<ReferenceStandard> ReferenceForm::reference()
{
    auto refuse = [this](const QString &problem) -> std::optional<ReferenceStandard> {
        problem_->setText(problem);
        return std::nullopt;
    };
    ReferenceStandard r;
    r.serial = serial_->text().trimmed();
    r.model = model_->text().trimmed();
    r.maker = maker_->text().trimmed();
    r.kind = ReferenceKind(kind_->currentData().toInt());
    r.range = range_->text().trimmed();
    r.certificate = certificate_->text().trimmed();
    r.traceability = traceability_->text().trimmed();
    QString why;
    // Parsed from the untrimmed text; on failure parse fills why, which is shown after the prefix.
    const auto accuracy = model::verify::Accuracy::parse(accuracy_->text(), &why);
    if (!accuracy) {
        accuracy_->setFocus();
        return refuse(ui::Tr::tr("准确度无效：%1").arg(why));
    }
    r.accuracy = *accuracy;
    // A blank unit falls back to the kind's default, so the refusal below is reached only when
    // that default is empty too.
    r.unit = unit_->text().trimmed().isEmpty() ? records::References::defaultUnit(r.kind) : unit_->text().trimmed();
    if (r.unit.isEmpty()) {
        unit_->setFocus();
        return refuse(ui::Tr::tr("请填写准确度固定值的单位（例如 kPa）。"));
    }
    r.calibratedOn = calibrated_->date();
    r.due = due_->date();
    if (const QString problem = records::References::referenceProblem(r); !problem.isEmpty())
        return refuse(problem);
    // A valid form clears any earlier refusal.
    problem_->clear();
    return r;
}

// Replaces QDialog::accept, so pressing OK with invalid entries leaves the form open with the
// reason shown.
void ReferenceForm::accept()
{
    if (reference())
        QDialog::accept();
}

// ---- The register --------------------------------------------------------------

ReferencesDialog::ReferencesDialog(const QString &databasePath, QWidget *parent, const QString &settingsFile)
    : QDialog(parent),
      register_(std::make_unique<records::References>(databasePath)),
      settingsFile_(settingsFile)
{
    // register_ owns the References opened on databasePath for the life of the dialog; an empty
    // settingsFile_ makes refresh read the default QSettings instead of an INI file.
    setObjectName(QStringLiteral("ReferencesDialog"));
    language::setWindowTitle(this, ui::Tr::tr("参考标准"));
    setModal(false);
    auto *layout = new QVBoxLayout(this);

    table_ = new QTableWidget(0, kColumns, this);
    table_->setObjectName(QStringLiteral("References_table"));
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->verticalHeader()->setVisible(false);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table_, 1);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("References_status"));
    status_->setWordWrap(true);
    layout->addWidget(status_);

    auto *buttons = new QHBoxLayout;
    showRetired_ = new QCheckBox(this);
    showRetired_->setObjectName(QStringLiteral("References_showRetired"));
    language::setText(showRetired_, ui::Tr::tr("显示已停用"));
    add_ = new QPushButton(this);
    add_->setObjectName(QStringLiteral("References_add"));
    language::setText(add_, ui::Tr::tr("添加/重新校准…"));
    language::setToolTip(add_, ui::Tr::tr("登记参考标准或其重新校准（需要管理员）"));
    retire_ = new QPushButton(this);
    retire_->setObjectName(QStringLiteral("References_retire"));
    language::setText(retire_, ui::Tr::tr("停用…"));
    language::setToolTip(retire_, ui::Tr::tr("停用选中的参考标准（需要管理员）"));
    auto *close = new QPushButton(this);
    language::setText(close, ui::Tr::tr("关闭", "closes a window"));
    buttons->addWidget(showRetired_);
    buttons->addStretch(1);
    buttons->addWidget(add_);
    buttons->addWidget(retire_);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    // No button is auto-default, so pressing Enter does not trigger adding, retiring or closing.
    for (QPushButton *b : {add_, retire_, close})
        b->setAutoDefault(false);

    connect(showRetired_, &QCheckBox::toggled, this, &ReferencesDialog::refresh);
    connect(add_, &QPushButton::clicked, this, &ReferencesDialog::addReference);
    connect(retire_, &QPushButton::clicked, this, &ReferencesDialog::retireSelected);
    connect(close, &QPushButton::clicked, this, &ReferencesDialog::reject);
    // Only a registered reference in service can be retired; the tool's
    // ammeter is no register entry.
    connect(table_, &QTableWidget::itemSelectionChanged, this,
            [this] { retire_->setEnabled(!selectedSerial().isEmpty()); });

    refresh();
    resize(1100, 380);
}

ReferencesDialog::~ReferencesDialog() = default;

QDate ReferencesDialog::today() const
{
    // setToday pins the day used for the overdue and due-soon checks; an invalid pinned date means
    // the current date.
    return today_.isValid() ? today_ : QDate::currentDate();
}

void ReferencesDialog::setToday(const QDate &today)
{
    today_ = today;
    refresh();
}

void ReferencesDialog::setToolVersion(const QString &version)
{
    // The same version skips the rebuild, since refresh reads the register and the settings again.
    if (version == toolVersion_)
        return;
    toolVersion_ = version;
    refresh();
}

void ReferencesDialog::changeEvent(QEvent *event)
{
    // The null check on table_ covers a language change that arrives before the table exists;
    // refresh then rebuilds the headers and states through tr() in the new language.
    if (event->type() == QEvent::LanguageChange && table_)
        refresh();
    QDialog::changeEvent(event);
}

void ReferencesDialog::showProblem(const QString &text)
{
    status_->setText(text);
    // A problem shows in red, and an empty text also removes the colour.
    status_->setStyleSheet(text.isEmpty() ? QString() : QStringLiteral("color: #C00000;"));
}

void ReferencesDialog::refresh()
{
    // The headers are rebuilt on each refresh, so a language change reaches them.
    QStringList headers;
    for (const QString &h : {ui::Tr::tr("编号"), ui::Tr::tr("型号"), ui::Tr::tr("制造商"), ui::Tr::tr("类别"),
                             ui::Tr::tr("量程"), ui::Tr::tr("准确度"), ui::Tr::tr("校准证书"), ui::Tr::tr("校准日期"),
                             ui::Tr::tr("有效期至"), ui::Tr::tr("溯源"), ui::Tr::tr("状态")})
        headers << h;
    table_->setHorizontalHeaderLabels(headers);

    // The selection is read before the rows are cleared and restored below by matching serials, so
    // a refresh keeps the entry that was selected.
    const QString selected = selectedSerial();
    table_->setRowCount(0);
    QString error;
    const auto entries = register_->list(showRetired_->isChecked(), &error);
    // A failed read is reported but does not stop the refresh: the loop sees an empty list and the
    // ammeter row is still added.
    if (!entries)
        showProblem(ui::Tr::tr("参考标准登记无法读取：%1").arg(error));

    auto addRow = [this](const ReferenceStandard &r, const QString &state, const QColor &colour,
                         const QString &serialKey) {
        const int row = table_->rowCount();
        table_->insertRow(row);
        const QString texts[kColumns] = {r.serial,        r.model,         r.maker,       kindText(r.kind),
                                         r.range,         accuracyText(r), r.certificate, dateText(r.calibratedOn),
                                         dateText(r.due), r.traceability,  state};
        for (int c = 0; c < kColumns; ++c) {
            auto *item = new QTableWidgetItem(records::printable(texts[c]));
            if (colour.isValid())
                item->setBackground(colour);
            table_->setItem(row, c, item);
        }
        // The serial cell's UserRole holds the key that selectedSerial returns. Retired rows and
        // the ammeter row get an empty key, which keeps Retire disabled for them and makes Add
        // start from a blank form.
        table_->item(row, kSerialColumn)->setData(Qt::UserRole, serialKey);
    };

    const QDate day = today();
    int selectRow = -1;
    for (const records::RegisteredReference &e : entries.value_or(QList<records::RegisteredReference>())) {
        const ReferenceStandard &r = e.standard;
        QString state = ui::Tr::tr("在用");
        QColor colour;
        // State precedence is retired, then overdue as r.overdue judges it, then due within
        // kDueSoonDays. For example, with the due date 20 days ahead and kDueSoonDays at least 20,
        // the state reads "20 天后到期" on the due-soon colour.
        if (e.retired) {
            state = e.retiredReason.isEmpty() ? ui::Tr::tr("已停用") : ui::Tr::tr("已停用：%1").arg(e.retiredReason);
            colour = kRetiredColour;
        } else if (r.overdue(day)) {
            state = ui::Tr::tr("已过期");
            colour = kOverdueColour;
        } else if (r.due.isValid() && day.daysTo(r.due) <= kDueSoonDays) {
            state = ui::Tr::tr("%1 天后到期").arg(day.daysTo(r.due));
            colour = kDueSoonColour;
        }
        if (r.serial == selected)
            selectRow = table_->rowCount();
        addRow(r, state, colour, e.retired ? QString() : r.serial);
    }

    // The tool's own ammeter: its accuracy is the bench's setting.
    std::unique_ptr<QSettings> settings = settingsFile_.isEmpty()
                                              ? std::make_unique<QSettings>()
                                              : std::make_unique<QSettings>(settingsFile_, QSettings::IniFormat);
    // The settings are read on each refresh, so a changed accuracy setting shows the next time the
    // table is built.
    QString problem;
    const auto accuracy = records::ammeterAccuracy(*settings, &problem);
    // Without a readable setting, the row is built with a default Accuracy, its state shows the
    // reason from ammeterAccuracy, and its accuracy cell becomes a dash, so no figure appears.
    ReferenceStandard ammeter = records::toolAmmeter(toolVersion_, accuracy.value_or(model::verify::Accuracy()));
    ammeter.maker = ui::Tr::tr("调试器内置");
    addRow(ammeter,
           accuracy ? ui::Tr::tr("调试器电流表（设置 %1）").arg(QLatin1String(records::setting::AmmeterAccuracy))
                    : problem,
           kToolColour, QString());
    if (!accuracy)
        table_->item(table_->rowCount() - 1, kAccuracyColumn)->setText(QStringLiteral("—"));

    if (selectRow >= 0)
        table_->selectRow(selectRow);
    retire_->setEnabled(!selectedSerial().isEmpty());
    table_->resizeColumnsToContents();
}

QString ReferencesDialog::selectedSerial() const
{
    // Selection is single, so the row of the first selected item is the selected row; the key
    // comes from that row's serial cell, not from the text of the selected cell.
    const QList<QTableWidgetItem *> items = table_->selectedItems();
    if (items.isEmpty())
        return QString();
    QTableWidgetItem *first = table_->item(items.first()->row(), kSerialColumn);
    return first ? first->data(Qt::UserRole).toString() : QString();
}

int ReferencesDialog::runDialog(QDialog &dialog)
{
    // When execDialog is set, it runs each dialog in place of exec() and its result is taken as
    // the dialog's outcome.
    return execDialog ? execDialog(dialog) : dialog.exec();
}

void ReferencesDialog::addReference()
{
    // With a registered entry selected, the form starts from its current values; otherwise, or if
    // find no longer has the entry, the form starts blank as a new registration.
    std::optional<ReferenceStandard> from;
    if (const QString serial = selectedSerial(); !serial.isEmpty()) {
        if (const auto found = register_->find(serial))
            from = found->standard;
    }
    // The hand first: nobody fills in a form only to be refused.
    records::RecordStore *store = audit ? audit() : nullptr;
    // Every change is recorded in the store that audit supplies, so nothing changes without one;
    // an unset hook counts as no store.
    if (!store) {
        showProblem(ui::Tr::tr("没有校准记录库，无法记录此更改，参考标准登记未改变。"));
        return;
    }
    const std::optional<QString> by = whoChanges ? whoChanges() : std::nullopt;
    // whoChanges names the person making the change; an unset hook or a nullopt means no
    // administrator, and the change is refused.
    if (!by) {
        showProblem(ui::Tr::tr("只有管理员可以更改参考标准登记，未改变。"));
        return;
    }
    ReferenceForm form(from, this);
    if (runDialog(form) != QDialog::Accepted)
        return;
    // reference() is called again to get the value; an accepted form has already passed the same
    // checks, so this branch only guards a runDialog that accepts without them.
    const std::optional<ReferenceStandard> reference = form.reference();
    if (!reference)
        return;
    QString error;
    // add reports which kind of change it made, or nullopt with error filled; on failure the table
    // is refreshed so it shows the register as it now stands.
    const auto change = register_->add(*reference, *by, *store, &error);
    if (!change) {
        showProblem(ui::Tr::tr("参考标准 %1 未登记：%2").arg(reference->serial, error));
        refresh();
        return;
    }
    QString said;
    switch (*change) {
    case records::ReferenceChange::Added:
        said = ui::Tr::tr("参考标准 %1 已登记。");
        break;
    case records::ReferenceChange::Recalibrated:
        said = ui::Tr::tr("参考标准 %1 的重新校准已登记。");
        break;
    case records::ReferenceChange::Updated:
        said = ui::Tr::tr("参考标准 %1 的登记已更新。");
        break;
    case records::ReferenceChange::Unchanged:
        said = ui::Tr::tr("参考标准 %1 已如此登记，未改变。");
        break;
    }
    // refresh runs before the message, so the success text in the default colour replaces anything
    // refresh showed; registerChanged is emitted even for Unchanged.
    refresh();
    status_->setStyleSheet(QString());
    status_->setText(said.arg(records::printable(reference->serial)));
    emit registerChanged();
}

void ReferencesDialog::retireSelected()
{
    const QString serial = selectedSerial();
    if (serial.isEmpty())
        return;
    // The hand first: nobody gives a reason only to be refused.
    records::RecordStore *store = audit ? audit() : nullptr;
    if (!store) {
        showProblem(ui::Tr::tr("没有校准记录库，无法记录此更改，参考标准登记未改变。"));
        return;
    }
    const std::optional<QString> by = whoChanges ? whoChanges() : std::nullopt;
    if (!by) {
        showProblem(ui::Tr::tr("只有管理员可以更改参考标准登记，未改变。"));
        return;
    }
    QDialog ask(this);
    ask.setObjectName(QStringLiteral("RetireReference"));
    language::setWindowTitle(&ask, ui::Tr::tr("停用参考标准"));
    auto *layout = new QVBoxLayout(&ask);
    layout->addWidget(new QLabel(ui::Tr::tr("停用参考标准 %1 的原因：").arg(records::printable(serial)), &ask));
    auto *reason = new QLineEdit(&ask);
    reason->setObjectName(QStringLiteral("Retire_reason"));
    layout->addWidget(reason);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &ask);
    QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("Retire_ok"));
    language::setText(ok, ui::Tr::tr("停用"));
    language::setText(buttons->button(QDialogButtonBox::Cancel), ui::Tr::tr("取消"));
    // No retirement without its reason.
    ok->setEnabled(false);
    // The reason is checked after trimming, so spaces alone keep OK disabled.
    connect(reason, &QLineEdit::textChanged, ok, [ok](const QString &t) { ok->setEnabled(!t.trimmed().isEmpty()); });
    connect(buttons, &QDialogButtonBox::accepted, &ask, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &ask, &QDialog::reject);
    layout->addWidget(buttons);
    // The reason is checked again after the run, because a replacement runDialog may accept
    // without pressing OK.
    if (runDialog(ask) != QDialog::Accepted || reason->text().trimmed().isEmpty())
        return;
    QString error;
    // A failed retirement leaves the table as it was and shows why. A successful one refreshes the
    // table, confirms in the default colour and emits registerChanged.
    if (!register_->retire(serial, reason->text().trimmed(), *by, *store, &error)) {
        showProblem(ui::Tr::tr("参考标准 %1 未停用：%2").arg(records::printable(serial), error));
        return;
    }
    refresh();
    status_->setStyleSheet(QString());
    status_->setText(ui::Tr::tr("参考标准 %1 已停用。").arg(records::printable(serial)));
    emit registerChanged();
}

} // namespace ui
