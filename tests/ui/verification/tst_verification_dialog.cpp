// The verification dialog in the window: on the simulator a whole run (as
// found after reading the board, as left after write all) needs no typing;
// on a real tool the operator types what the reference instrument shows, or
// accepts the nominal value, and may cancel.

#include "support/app_fixture.h"

#include "model/verification/verification.h"
#include "records/record_store.h"
#include "records/references.h"
#include "ui/verification/verification_dialog.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// Answers each prompt of the dialog as it comes, through its widgets, as an
// operator would; gives up (cancels) when more prompts come than expected.
class Typist : public QObject {
public:
    using Answer = std::function<void(ui::VerificationDialog &, int prompt)>;

    Typist(ui::VerificationDialog &dialog, Answer answer) : dialog_(dialog), answer_(std::move(answer))
    {
        timer_.setInterval(1);
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (!dialog_.isPrompting())
                return;
            if (++prompts_ > 20) {
                dialog_.cancelRun();
                return;
            }
            answer_(dialog_, prompts_ - 1);
        });
        timer_.start();
    }
    int prompts() const { return prompts_; }

private:
    ui::VerificationDialog &dialog_;
    Answer answer_;
    QTimer timer_;
    int prompts_ = 0;
};

template <class T>
T *part(QWidget &dialog, const char *name)
{
    return dialog.findChild<T *>(QString::fromLatin1(name));
}

void type(ui::VerificationDialog &d, const QString &text)
{
    part<QLineEdit>(d, "Verification_reference")->setText(text);
    part<QPushButton>(d, "Verification_accept")->click();
}

QStringList column(QTableWidget *table, int c)
{
    QStringList texts;
    for (int r = 0; r < table->rowCount(); ++r)
        texts << table->item(r, c)->text();
    return texts;
}

} // namespace

class TestVerificationDialog : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup() { fx.reset(); }

    void asFoundAfterReadAsLeftAfterWriteAll();
    void operatorTypesReferences();
    void operatorCancels();
    void pointsAreKeptInTheSettings();
    void chosenReferencesGoIntoTheRun();
    void judgementFromTheSettings();

private:
    std::unique_ptr<ui::VerificationDialog> ownDialog();

    std::unique_ptr<AppFixture> fx;
    QTemporaryDir dir_;
};

void TestVerificationDialog::init()
{
    // The window's own dialog keeps its points in the program's settings.
    QSettings().remove(QStringLiteral("verification"));
    fx = std::make_unique<AppFixture>();
    fx->attachLink();
}

std::unique_ptr<ui::VerificationDialog> TestVerificationDialog::ownDialog()
{
    return std::make_unique<ui::VerificationDialog>(fx->model(), &fx->window(),
                                                    dir_.filePath(QStringLiteral("settings.ini")));
}

// The whole bench story in the window on "SIM": connect and read the board,
// the status bar offers the verification as found; after write all it
// offers it as left. The program sets each reference itself, so nobody types,
// and each run is told to the journal with its kind.
void TestVerificationDialog::asFoundAfterReadAsLeftAfterWriteAll()
{
    ui::installSimulatorReference(fx->model(), fx->sim());
    QList<QJsonObject> notes;
    connect(&fx->model(), &model::BoardModel::journal, this, [&notes](const QString &kind, const QJsonObject &data) {
        if (kind == QLatin1String("verification"))
            notes << data;
    });
    auto clickButton = [this](const char *name) {
        auto *b = fx->find<QPushButton>(QString::fromLatin1(name));
        QVERIFY2(b && b->isEnabled(), name);
        b->click();
    };
    auto *offer = fx->find<QPushButton>(QStringLiteral("Command_verify"));
    QVERIFY(offer);

    QVERIFY(fx->connectThroughButtons());
    clickButton("Command_read_all");
    QVERIFY2(fx->messages.isEmpty(), qPrintable(fx->messages.join('\n')));
    QCOMPARE(offer->text(), QStringLiteral("校准前校验"));
    // Offered, never started by itself.
    QVERIFY(notes.isEmpty());

    offer->click();
    auto *dialog = fx->window().findChild<ui::VerificationDialog *>(QStringLiteral("VerificationDialog"));
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(part<QLabel>(*dialog, "Verification_title")->text(), QStringLiteral("校准前校验"));
    QCOMPARE(part<QLineEdit>(*dialog, "Verification_points")->text(), QStringLiteral("0,25,50,75,100"));

    // Should it ever ask, nobody answers: the run is cancelled and fails below.
    Typist typist(*dialog, [](ui::VerificationDialog &d, int) { d.cancelRun(); });
    const auto flashBefore = fx->sim().board().flash();
    part<QPushButton>(*dialog, "Verification_start")->click();

    QCOMPARE(typist.prompts(), 0);
    auto *table = part<QTableWidget>(*dialog, "Verification_table");
    QCOMPARE(table->rowCount(), 5);
    QCOMPARE(column(table, 0), (QStringList{"0", "25", "50", "75", "100"}));
    QCOMPARE(column(table, 2), (QStringList{"0.000", "25.000", "50.000", "75.000", "100.000"}));
    QCOMPARE(column(table, 5), (QStringList{"4.000", "8.000", "12.000", "16.000", "20.000"}));
    QCOMPARE(column(table, 8), QStringList(5, QStringLiteral("合格")));
    QCOMPARE(part<QLabel>(*dialog, "Verification_verdict")->text(), QStringLiteral("校准前校验结论：合格"));
    QVERIFY(part<QPushButton>(*dialog, "Verification_start")->isEnabled());
    QVERIFY(!part<QPushButton>(*dialog, "Verification_cancel")->isEnabled());
    QVERIFY(fx->sim().board().flash() == flashBefore);
    QCOMPARE(notes.size(), 1);
    QCOMPARE(notes.last().value(QStringLiteral("as")).toString(), QStringLiteral("found"));
    QCOMPARE(notes.last().value(QStringLiteral("passed")).toBool(), true);
    QCOMPARE(notes.last().value(QStringLiteral("boardId")).toString(), QStringLiteral("100001"));
    // Done: no longer offered.
    QCOMPARE(offer->text(), QStringLiteral("校验"));

    dialog->close();
    clickButton("Command_write_all");
    QVERIFY2(fx->messages.isEmpty(), qPrintable(fx->messages.join('\n')));
    QCOMPARE(offer->text(), QStringLiteral("校准后校验"));
    QCOMPARE(notes.size(), 1);

    offer->click();
    QVERIFY(dialog->isVisible());
    QCOMPARE(part<QLabel>(*dialog, "Verification_title")->text(), QStringLiteral("校准后校验"));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("校准后校验"));
    // It opens clean: the as-found run is not shown as if it were this one.
    QCOMPARE(table->rowCount(), 0);
    QCOMPARE(part<QLabel>(*dialog, "Verification_verdict")->text(), QString());
    part<QPushButton>(*dialog, "Verification_start")->click();
    QCOMPARE(typist.prompts(), 0);
    QCOMPARE(table->rowCount(), 5);
    QCOMPARE(part<QLabel>(*dialog, "Verification_verdict")->text(), QStringLiteral("校准后校验结论：合格"));
    QCOMPARE(notes.size(), 2);
    QCOMPARE(notes.last().value(QStringLiteral("as")).toString(), QStringLiteral("left"));
    QCOMPARE(notes.last().value(QStringLiteral("completed")).toBool(), true);
    QCOMPARE(offer->text(), QStringLiteral("校验"));
}

// Typed, nominal and mistyped references; Enter in an empty field takes
// nothing.
void TestVerificationDialog::operatorTypesReferences()
{
    auto dialog = ownDialog();
    dialog->show();
    part<QLineEdit>(*dialog, "Verification_points")->setText(QStringLiteral("50,50,50"));
    fx->sim().board().setInputPressure(50.0);
    QStringList prompts;
    Typist typist(*dialog, [&prompts](ui::VerificationDialog &d, int prompt) {
        prompts << part<QLabel>(d, "Verification_prompt")->text();
        switch (prompt) {
        case 0:
            type(d, QString()); // no reading: asked again, the nominal value only on its button
            QVERIFY(d.isPrompting());
            QVERIFY(part<QLabel>(d, "Verification_verdict")->text().contains(QStringLiteral("采用标称值")));
            part<QPushButton>(d, "Verification_nominal")->click();
            break;
        case 1:
            type(d, QStringLiteral("5O.1")); // mistyped: asked again
            QVERIFY(d.isPrompting());
            QVERIFY(part<QLabel>(d, "Verification_verdict")->text().contains(QStringLiteral("5O.1")));
            type(d, QStringLiteral("50.05"));
            break;
        default:
            type(d, QStringLiteral("51"));
            break;
        }
    });
    part<QPushButton>(*dialog, "Verification_start")->click();

    QCOMPARE(typist.prompts(), 3);
    QVERIFY2(prompts.at(0).contains(QStringLiteral("第1/3点（50%）")), qPrintable(prompts.at(0)));
    QVERIFY(prompts.at(0).contains(QStringLiteral("50.000 Kpa")));
    auto *table = part<QTableWidget>(*dialog, "Verification_table");
    QCOMPARE(column(table, 2), (QStringList{"50.000 (标称)", "50.050", "51.000"}));
    QCOMPARE(column(table, 8), (QStringList{"合格", "合格", "不合格"}));
    QCOMPARE(part<QLabel>(*dialog, "Verification_verdict")->text(),
             QStringLiteral("校准前校验结论：不合格\n参考值为标称值，未测量。"));
    const model::Verification::Result &r = fx->model().verification().lastResult();
    QCOMPARE(r.points.at(0).source, model::Verification::Source::Nominal);
    QCOMPARE(r.points.at(1).source, model::Verification::Source::Measured);
    QVERIFY(!part<QLineEdit>(*dialog, "Verification_reference")->isEnabled());
}

void TestVerificationDialog::operatorCancels()
{
    auto dialog = ownDialog();
    dialog->show();
    Typist typist(*dialog, [](ui::VerificationDialog &d, int prompt) {
        if (prompt == 0)
            type(d, QStringLiteral("0"));
        else
            part<QPushButton>(d, "Verification_cancel")->click();
    });
    part<QPushButton>(*dialog, "Verification_start")->click();

    QCOMPARE(typist.prompts(), 2);
    QCOMPARE(part<QTableWidget>(*dialog, "Verification_table")->rowCount(), 1);
    QCOMPARE(part<QLabel>(*dialog, "Verification_verdict")->text(), QStringLiteral("校验已取消，未完成。"));
    const model::Verification::Result &r = fx->model().verification().lastResult();
    QVERIFY(r.cancelled);
    QVERIFY(!r.completed);
    QVERIFY(!fx->sim().board().inConfigMode());
}

// The points the operator ran with are the bench's points from then on; a
// list that does not convert runs nothing.
void TestVerificationDialog::pointsAreKeptInTheSettings()
{
    ui::installSimulatorReference(fx->model(), fx->sim());
    // Each change of the settings goes to the audit trail of the configuration.
    QList<records::SettingChange> changes;
    const QVariant held = QSettings(dir_.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat)
                              .value(QStringLiteral("verification/points"));
    const QString before = held.typeId() == QMetaType::QStringList ? held.toStringList().join(u',') : held.toString();
    {
        auto dialog = ownDialog();
        dialog->configurationChanged = [&changes](const QList<records::SettingChange> &c) { changes << c; };
        part<QLineEdit>(*dialog, "Verification_points")->setText(QStringLiteral("0,x"));
        part<QPushButton>(*dialog, "Verification_start")->click();
        QVERIFY(part<QLabel>(*dialog, "Verification_verdict")->text().startsWith(QStringLiteral("校验点无效")));
        QVERIFY(fx->requests().isEmpty());
        QVERIFY(changes.isEmpty());

        part<QLineEdit>(*dialog, "Verification_points")->setText(QStringLiteral("10, 90"));
        part<QPushButton>(*dialog, "Verification_start")->click();
        QCOMPARE(part<QTableWidget>(*dialog, "Verification_table")->rowCount(), 2);
    }
    QVERIFY(!changes.isEmpty());
    QCOMPARE(changes[0].setting, QStringLiteral("verification/points"));
    QCOMPARE(changes[0].oldValue, before);
    QCOMPARE(changes[0].newValue, QStringLiteral("10,90"));
    const QSettings settings(dir_.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    QCOMPARE(model::VerificationSettings::fromSettings(settings).points, (QList<double>{10, 90}));
    QCOMPARE(part<QLineEdit>(*ownDialog(), "Verification_points")->text(), QStringLiteral("10,90"));
}

// The references chosen last, as the register holds them, and the tool's
// ammeter go into the run; one past its due date stops it before anything
// is sent, with a word in the dialog.
void TestVerificationDialog::chosenReferencesGoIntoTheRun()
{
    ui::installSimulatorReference(fx->model(), fx->sim());
    const QString registerPath = dir_.filePath(QStringLiteral("register.sqlite"));
    {
        records::StoreConfig config;
        config.localPath = registerPath;
        config.keyPath = dir_.filePath(QStringLiteral("register.key"));
        records::RecordStore store(config);
        records::References references(registerPath);
        for (const auto &[serial, due] :
             {std::pair{QStringLiteral("GOOD"), 30}, std::pair{QStringLiteral("OLD"), -1}}) {
            model::verify::ReferenceStandard r;
            r.serial = serial;
            r.model = QStringLiteral("MC6");
            r.unit = QStringLiteral("kPa");
            r.kind = model::verify::ReferenceKind::Pressure;
            r.certificate = QStringLiteral("CERT-") + serial;
            r.due = QDate::currentDate().addDays(due);
            QString error;
            QVERIFY2(references.add(r, QStringLiteral("admin"), store, &error), qPrintable(error));
        }
    }
    const QString ini = dir_.filePath(QStringLiteral("settings.ini"));
    QSettings(ini, QSettings::IniFormat).setValue(QStringLiteral("records/localPath"), registerPath);
    QSettings(ini, QSettings::IniFormat).setValue(QStringLiteral("verification/references"), QStringLiteral("OLD"));
    QList<QJsonObject> notes;
    connect(&fx->model(), &model::BoardModel::journal, this, [&notes](const QString &kind, const QJsonObject &data) {
        if (kind == QLatin1String("verification"))
            notes << data;
    });
    auto dialog = ownDialog();
    part<QLineEdit>(*dialog, "Verification_points")->setText(QStringLiteral("50"));
    part<QPushButton>(*dialog, "Verification_start")->click();
    const QString refusal = part<QLabel>(*dialog, "Verification_verdict")->text();
    QVERIFY2(refusal.contains(QStringLiteral("参考标准 OLD 已过校准有效期")), qPrintable(refusal));
    QVERIFY(fx->requests().isEmpty());
    QVERIFY(notes.isEmpty());

    QSettings(ini, QSettings::IniFormat).setValue(QStringLiteral("verification/references"), QStringLiteral("GOOD"));
    part<QPushButton>(*dialog, "Verification_start")->click();
    QSettings(ini, QSettings::IniFormat).remove(QStringLiteral("verification/references"));
    QSettings(ini, QSettings::IniFormat).remove(QStringLiteral("records/localPath"));
    QCOMPARE(notes.size(), 1);
    const QJsonArray references = notes.last().value(QStringLiteral("references")).toArray();
    QCOMPARE(references.size(), 2);
    QCOMPARE(references.at(0).toObject().value(QStringLiteral("certificate")).toString(), QStringLiteral("CERT-GOOD"));
    QCOMPARE(references.at(1).toObject().value(QStringLiteral("kind")).toString(), QStringLiteral("current"));
}

// The bench's decision rule and procedure: the dialog says them, measures up
// and back down, and shows each point's decision, U and TUR, and the
// hysteresis.
void TestVerificationDialog::judgementFromTheSettings()
{
    ui::installSimulatorReference(fx->model(), fx->sim());
    {
        QSettings settings(dir_.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("verification/points"), QStringLiteral("0,100"));
        settings.setValue(QStringLiteral("verification/decisionRule"), QStringLiteral("non-binary"));
        settings.setValue(QStringLiteral("verification/procedure"), QStringLiteral("up-down"));
    }
    auto dialog = ownDialog();
    const QString judgement = part<QLabel>(*dialog, "Verification_tolerance")->text();
    QVERIFY2(judgement.contains(QStringLiteral("非二元")) && judgement.contains(QStringLiteral("上行后下行")),
             qPrintable(judgement));
    part<QPushButton>(*dialog, "Verification_start")->click();

    auto *table = part<QTableWidget>(*dialog, "Verification_table");
    QCOMPARE(column(table, 0), (QStringList{"0↑", "100↑", "0↓"}));
    QCOMPARE(column(table, 8), QStringList(3, QStringLiteral("合格")));
    for (const QString &tur : column(table, 11))
        QVERIFY2(tur.contains(QLatin1Char('/')) && !tur.startsWith(QStringLiteral("—")), qPrintable(tur));
    // No reference named: U leaves the input out, and says so.
    QVERIFY(column(table, 9).first().endsWith(QStringLiteral("†")));
    const QString notes = part<QLabel>(*dialog, "Verification_uncertainty")->text();
    QVERIFY2(notes.contains(QStringLiteral("未计入参考标准")) && notes.contains(QStringLiteral("回差 0%")),
             qPrintable(notes));
}

QTEST_MAIN(TestVerificationDialog)
#include "tst_verification_dialog.moc"
