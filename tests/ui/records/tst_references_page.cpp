// The register of reference standards in the window: the table marks one
// past its due date and one due soon, shows the tool's ammeter as a row of
// its own, hides the retired ones until asked; the form refuses what the
// register would refuse, with the problem in the form, and stores nothing
// then; only the hand that may change the configuration changes it.

#include "records/record_store.h"
#include "records/references.h"
#include "ui/records/references_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using model::verify::Accuracy;
using model::verify::ReferenceKind;
using model::verify::ReferenceStandard;

namespace {

// Builds a complete in-service millivolt reference in which only the serial, the certificate
// derived from it and the due date vary. It was calibrated a year ago and falls due dueInDays from
// today, so -1 gives an entry that was due yesterday and 10 gives one due soon.
ReferenceStandard reference(const QString &serial, int dueInDays)
{
    ReferenceStandard r;
    r.serial = serial;
    r.model = QStringLiteral("MC6");
    r.maker = QStringLiteral("Beamex");
    r.kind = ReferenceKind::Millivolt;
    r.range = QStringLiteral("0..100 mV");
    r.unit = QStringLiteral("mV");
    // The parse result is dereferenced without a check, so this fixed text must parse; the same
    // text is the "good" case of the form test.
    r.accuracy = *Accuracy::parse(QStringLiteral("0.01%+0.002;k=2"));
    r.certificate = QStringLiteral("CNAS-") + serial;
    r.calibratedOn = QDate::currentDate().addYears(-1);
    r.due = QDate::currentDate().addDays(dueInDays);
    r.traceability = QStringLiteral("NIM");
    return r;
}

// The texts of the row whose first cell is serial; empty when none is.
QStringList row(QTableWidget *table, const QString &serial)
{
    // Linear scan that compares only column 0; the first matching row wins, and every column's
    // text is collected in order so callers can index by column.
    for (int r = 0; r < table->rowCount(); ++r) {
        if (table->item(r, 0)->text() != serial)
            continue;
        QStringList texts;
        for (int c = 0; c < table->columnCount(); ++c)
            texts << table->item(r, c)->text();
        return texts;
    }
    return {};
}

// Same search as row(), but it reads only the serial cell's background. A default QColor is
// returned when no row matches, and it compares unequal to the expected tints.
QColor background(QTableWidget *table, const QString &serial)
{
    for (int r = 0; r < table->rowCount(); ++r) {
        if (table->item(r, 0)->text() == serial)
            return table->item(r, 0)->background().color();
    }
    return {};
}

} // namespace

// Each test gets a fresh temporary directory and record store from init(), so the register starts
// empty every time.
class TestReferencesPage : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void listsTheRegisterWithItsMarks();
    void formRefusesWhatTheRegisterWould_data();
    void formRefusesWhatTheRegisterWould();
    void retiresWithAReason();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<records::RecordStore> store_;
    // The one SQLite path shared by the store, the References register and the dialog, so what one
    // of them writes the others read.
    QString path_;
};

void TestReferencesPage::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    path_ = dir_->filePath(QStringLiteral("records.sqlite"));
    records::StoreConfig c;
    c.localPath = path_;
    c.keyPath = path_ + QStringLiteral(".key");
    // A retry interval of 600000 ms, which is ten minutes, so no retry falls within a test's run.
    c.retryIntervalMs = 600000;
    store_ = std::make_unique<records::RecordStore>(c);
}

void TestReferencesPage::cleanup()
{
    // The store goes before the directory, so its files are released before QTemporaryDir deletes
    // them.
    store_.reset();
    dir_.reset();
}

void TestReferencesPage::listsTheRegisterWithItsMarks()
{
    // The register is filled directly rather than through the dialog, so this test checks display
    // only. The four entries are due in 300 days, overdue by one day, due in 10 days, and in
    // service but retired afterwards.
    records::References reg(path_);
    QString error;
    for (const auto &[serial, due] :
         {std::pair(QStringLiteral("S-OK"), 300), std::pair(QStringLiteral("S-OLD"), -1),
          std::pair(QStringLiteral("S-SOON"), 10), std::pair(QStringLiteral("S-GONE"), 300)})
        QVERIFY2(reg.add(reference(serial, due), QStringLiteral("admin"), *store_, &error), qPrintable(error));
    // The reason "broken" given here is what the show-retired checkbox must later reveal in the
    // status column.
    QVERIFY2(reg.retire(QStringLiteral("S-GONE"), QStringLiteral("broken"), QStringLiteral("admin"), *store_, &error),
             qPrintable(error));

    // The page is built after the register is filled, so its first load sees every entry; its own
    // settings file keeps it away from the user's settings.
    ui::ReferencesDialog page(path_, nullptr, dir_->filePath(QStringLiteral("settings.ini")));
    // The version text names the extra ammeter row, and its serial cell holds it, which is how the
    // lookup below finds that row.
    page.setToolVersion(QStringLiteral("KR21 V2.10"));
    QTableWidget *table = page.table();
    // Three in service and the tool's ammeter.
    QCOMPARE(table->rowCount(), 4);
    // Retired entries are hidden until the checkbox asks for them.
    QVERIFY(row(table, QStringLiteral("S-GONE")).isEmpty());

    // Column 8 holds the due date in ISO form and column 10 the status text.
    const QStringList overdue = row(table, QStringLiteral("S-OLD"));
    QCOMPARE(overdue.value(8), QDate::currentDate().addDays(-1).toString(Qt::ISODate));
    QCOMPARE(overdue.value(10), QStringLiteral("已过期"));
    // Overdue rows are tinted F8C8C8 and soon-due rows FFE0A0. The soon-due status embeds the day
    // count, which is 10 here.
    QCOMPARE(background(table, QStringLiteral("S-OLD")), QColor(0xF8, 0xC8, 0xC8));
    QCOMPARE(row(table, QStringLiteral("S-SOON")).value(10), QStringLiteral("10 天后到期"));
    QCOMPARE(background(table, QStringLiteral("S-SOON")), QColor(0xFF, 0xE0, 0xA0));
    QCOMPARE(row(table, QStringLiteral("S-OK")).value(10), QStringLiteral("在用"));
    // Column 5 joins the accuracy text and the unit: "0.01%+0.002;k=2" in mV shows as
    // "±(0.01%+0.002;k=2) mV".
    QCOMPARE(row(table, QStringLiteral("S-OK")).value(5), QStringLiteral("±(0.01%+0.002;k=2) mV"));

    // The ammeter: named by the tool, its accuracy the bench's setting;
    // nothing to retire.
    const QStringList ammeter = row(table, QStringLiteral("KR21 V2.10"));
    QVERIFY(!ammeter.isEmpty());
    // Column 3 is the kind. The ammeter's accuracy and its mA unit come from the page, not from
    // any register entry.
    QCOMPARE(ammeter.value(3), QStringLiteral("电流"));
    QCOMPARE(ammeter.value(5), QStringLiteral("±(0.01%+0.0015) mA"));
    auto *retire = page.findChild<QPushButton *>(QStringLiteral("References_retire"));
    // The ammeter is the last row here, and the retire button must stay disabled for it. Row 0 is
    // a register entry, so the button enables.
    table->selectRow(table->rowCount() - 1);
    QVERIFY(!retire->isEnabled());
    table->selectRow(0);
    QVERIFY(retire->isEnabled());

    page.findChild<QCheckBox *>(QStringLiteral("References_showRetired"))->setChecked(true);
    // Five rows: three in service, the retired one and the ammeter.
    QCOMPARE(table->rowCount(), 5);
    // A retired entry's status carries its reason after a fixed prefix.
    QCOMPARE(row(table, QStringLiteral("S-GONE")).value(10), QStringLiteral("已停用：broken"));
}

// What the operator types into the form; the rest is a good reference.
void TestReferencesPage::formRefusesWhatTheRegisterWould_data()
{
    // Only the serial, accuracy and kind are typed; whether the user is an administrator comes
    // from the whoChanges hook.
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("accuracy");
    // The kind is carried as an int so it can be matched against the combo box's item data with
    // findData.
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("administrator");
    QTest::addColumn<QString>("problem"); // in the form, or below the table; empty: stored

    QTest::newRow("good") << "S-1"
                          << "0.01%+0.002;k=2" << int(ReferenceKind::Millivolt) << true << QString();
    QTest::newRow("accuracy no number") << "S-1"
                                        << "abc" << int(ReferenceKind::Millivolt) << true << "准确度无效";
    QTest::newRow("accuracy negative") << "S-1"
                                       << "-0.01%" << int(ReferenceKind::Millivolt) << true << "准确度无效";
    // A pressure reference given a bare percentage must be refused with a message that names kPa.
    QTest::newRow("pressure needs its unit") << "S-1"
                                             << "0.02%" << int(ReferenceKind::Pressure) << true << "kPa";
    // "?" means some problem must appear in the form, but its text is not checked.
    QTest::newRow("no serial") << ""
                               << "0.01%" << int(ReferenceKind::Millivolt) << true << "?";
    // For a non-administrator the expected text is looked for in the status label below the table,
    // because the form never opens.
    QTest::newRow("not an administrator")
        << "S-1"
        << "0.01%" << int(ReferenceKind::Millivolt) << false << "只有管理员可以更改参考标准登记";
}

void TestReferencesPage::formRefusesWhatTheRegisterWould()
{
    QFETCH(QString, serial);
    QFETCH(QString, accuracy);
    QFETCH(int, kind);
    QFETCH(bool, administrator);
    QFETCH(QString, problem);

    ui::ReferencesDialog page(path_, nullptr, dir_->filePath(QStringLiteral("settings.ini")));
    // The hook names the acting user; nullopt stands for a user who may not change the register.
    page.whoChanges = [administrator]() -> std::optional<QString> {
        return administrator ? std::optional<QString>(QStringLiteral("admin")) : std::nullopt;
    };
    // Audit entries go to the fixture's store.
    page.audit = [this] { return store_.get(); };
    bool formShown = false;
    QString formProblem;
    // Replaces the modal exec: it fills the fields, clicks OK, keeps whatever the problem label
    // says, and hands back the dialog's result code after the click.
    page.execDialog = [&](QDialog &dialog) {
        formShown = true;
        auto field = [&dialog](const char *name) { return dialog.findChild<QLineEdit *>(QString::fromLatin1(name)); };
        field("Reference_serial")->setText(serial);
        field("Reference_model")->setText(QStringLiteral("MC6"));
        auto *kinds = dialog.findChild<QComboBox *>(QStringLiteral("Reference_kind"));
        // The kind is chosen by item data, so the combo box must carry each ReferenceKind's
        // integer as data.
        kinds->setCurrentIndex(kinds->findData(kind));
        field("Reference_accuracy")->setText(accuracy);
        field("Reference_certificate")->setText(QStringLiteral("CNAS-1"));
        dialog.findChild<QPushButton *>(QStringLiteral("Reference_ok"))->click();
        formProblem = dialog.findChild<QLabel *>(QStringLiteral("Reference_problem"))->text();
        // Refused: the operator sees why and gives up.
        return dialog.result();
    };
    // This one call runs the whole path: the permission check, then execDialog, then storing.
    page.addReference();

    // A second register on the same file reads what was stored, independently of the page's own
    // state.
    records::References reg(path_);
    // list(true) includes retired entries, so nothing stored can be missed.
    const auto stored = reg.list(true);
    QVERIFY(stored);
    if (problem.isEmpty()) {
        QVERIFY2(formProblem.isEmpty(), qPrintable(formProblem));
        QCOMPARE(stored->size(), 1);
        const ReferenceStandard &r = stored->first().standard;
        QCOMPARE(r.serial, serial);
        QCOMPARE(r.accuracy.text(), accuracy);
        // The unit is never typed; the page derives mV from the millivolt kind.
        QCOMPARE(r.unit, QStringLiteral("mV"));
        // The due date is not typed either: it defaults to a year from today less one day.
        QCOMPARE(r.due, QDate::currentDate().addYears(1).addDays(-1));
        QCOMPARE(stored->first().changedBy, QStringLiteral("admin"));
        QCOMPARE(page.statusLabel()->text(), QStringLiteral("参考标准 S-1 已登记。"));
        QVERIFY(!row(page.table(), serial).isEmpty());
        return;
    }
    // Every refusal, whether from the form or from the permission check, leaves the register
    // empty.
    QVERIFY(stored->isEmpty());
    if (!administrator) {
        // Refused before anyone fills in the form.
        QVERIFY(!formShown);
        QVERIFY2(page.statusLabel()->text().contains(problem), qPrintable(page.statusLabel()->text()));
        return;
    }
    QVERIFY(formShown);
    QVERIFY(!formProblem.isEmpty());
    // The "?" row only requires that some problem was shown.
    if (problem != QLatin1String("?"))
        QVERIFY2(formProblem.contains(problem), qPrintable(formProblem));
}

void TestReferencesPage::retiresWithAReason()
{
    records::References reg(path_);
    QString error;
    QVERIFY2(reg.add(reference(QStringLiteral("S-1"), 300), QStringLiteral("admin"), *store_, &error),
             qPrintable(error));
    ui::ReferencesDialog page(path_, nullptr, dir_->filePath(QStringLiteral("settings.ini")));
    page.whoChanges = [] { return std::optional<QString>(QStringLiteral("admin")); };
    page.audit = [this] { return store_.get(); };
    bool okWithoutReason = true;
    page.execDialog = [&](QDialog &dialog) {
        auto *ok = dialog.findChild<QPushButton *>(QStringLiteral("Retire_ok"));
        okWithoutReason = ok->isEnabled();
        dialog.findChild<QLineEdit *>(QStringLiteral("Retire_reason"))->setText(QStringLiteral("dropped"));
        ok->click();
        return dialog.result();
    };
    page.table()->selectRow(0);
    page.retireSelected();
    QVERIFY(!okWithoutReason);
    const auto found = reg.find(QStringLiteral("S-1"));
    QVERIFY(found);
    QVERIFY(found->retired);
    QCOMPARE(found->retiredReason, QStringLiteral("dropped"));
    QVERIFY(row(page.table(), QStringLiteral("S-1")).isEmpty());
}

QTEST_MAIN(TestReferencesPage)
#include "tst_references_page.moc"
