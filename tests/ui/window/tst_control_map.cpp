// The control map against the real window: every parameter, action and
// element the model keeps is shown by a control of the window, and every
// control the map names exists and shows one of them.
#include "support/app_fixture.h"

#include "board/parameter_table.h"
#include "model/state/control_names.h"
#include "model/state/form_state.h"
#include "ui/window/control_map.h"
#include "ui/window/form_binding.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QSet>
#include <QTest>

#include <memory>

// Each test gets a fresh fixture from init and drops it in cleanup, so edits in one test cannot
// leak into the next.
class TestControlMap : public QObject {
    Q_OBJECT
private slots:
    void init() { app_ = std::make_unique<AppFixture>(); }
    void cleanup() { app_.reset(); }

    void everyParameterIsBound();
    void everyActionAndElementIsBound();
    void everyMappedControlExistsAndShowsAKey();
    void everyModelKeyIsBound();
    void editsReachTheModelByName_data();
    void editsReachTheModelByName();

private:
    // The control the map names for the key, in the window.
    QWidget *control(const QString &key) const;

    std::unique_ptr<AppFixture> app_;
};

// Maps a model key to its object name through the control map, and returns null when the map has
// no name. A name equal to the window's own object name returns the window, because findChild
// searches only its children.
QWidget *TestControlMap::control(const QString &key) const
{
    const QString name = ui::controlName(key);
    if (name.isEmpty())
        return nullptr;
    QWidget *window = &app_->window();
    return name == window->objectName() ? window : window->findChild<QWidget *>(name);
}

// A field shown as a list index needs a combo box, and any other field needs a line edit. Hidden
// box fields must also have a combo box for their list key.
void TestControlMap::everyParameterIsBound()
{
    for (const core::params::Field &f : core::params::fields()) {
        const QString key = core::params::stateKey(f);
        QWidget *shown = control(key);
        QVERIFY2(shown, qPrintable(key));
        if (f.form == core::params::TextForm::ListIndex)
            QVERIFY2(qobject_cast<QComboBox *>(shown), qPrintable(key));
        else
            QVERIFY2(qobject_cast<QLineEdit *>(shown), qPrintable(key));
        if (f.isHiddenBox()) {
            const QString list = core::params::listKey(f);
            QVERIFY2(qobject_cast<QComboBox *>(control(list)), qPrintable(list));
        }
    }
}

void TestControlMap::everyActionAndElementIsBound()
{
    for (model::Action action : model::allActions()) {
        const QString key = model::key(action);
        QVERIFY2(qobject_cast<QAbstractButton *>(control(key)), qPrintable(key));
        QCOMPARE(ui::controlName(action), ui::controlName(key));
    }
    for (model::Element element : model::allElements()) {
        const QString key = model::key(element);
        QVERIFY2(control(key), qPrintable(key));
        QCOMPARE(ui::controlName(element), ui::controlName(key));
    }
}

// Collects every key the model knows: state key and list key of each field, plus each action and
// element. Each map entry must name one of those keys, a control that exists with that object
// name, and map back to the same key through stateKeyOf. No key or control may appear twice. The
// final comparison makes the map cover the whole key set.
void TestControlMap::everyMappedControlExistsAndShowsAKey()
{
    QSet<QString> keys;
    for (const core::params::Field &f : core::params::fields())
        keys << core::params::stateKey(f) << core::params::listKey(f);
    for (model::Action action : model::allActions())
        keys << model::key(action);
    for (model::Element element : model::allElements())
        keys << model::key(element);

    QSet<QString> seenKeys;
    QSet<QString> seenControls;
    for (const ui::ControlBinding &b : ui::controlMap()) {
        const QString key = QString::fromLatin1(b.key);
        const QString name = QString::fromLatin1(b.objectName);
        QVERIFY2(keys.contains(key), b.key);
        QVERIFY2(control(key), b.objectName);
        QCOMPARE(control(key)->objectName(), name);
        QCOMPARE(ui::stateKeyOf(name), key);
        // One key per control and one control per key.
        QVERIFY2(!seenKeys.contains(key), b.key);
        QVERIFY2(!seenControls.contains(name), b.objectName);
        seenKeys << key;
        seenControls << name;
    }
    QCOMPARE(seenKeys, keys);
}

// What the model keeps is what the window shows: no key without a control.
void TestControlMap::everyModelKeyIsBound()
{
    model::FormState &form = app_->model().form();
    for (const QStringList &keys : {form.textKeys(), form.listKeys(), form.controlKeys()}) {
        for (const QString &key : keys)
            QVERIFY2(control(key), qPrintable(key));
    }
    // The form binding itself must also report no key it failed to attach.
    QCOMPARE(app_->window().formBinding().unboundKeys(), QStringList());
}

// Each row pairs a line edit's object name with the model key it must show.
void TestControlMap::editsReachTheModelByName_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("key");
    // clang-format off
    QTest::newRow("text box") << "Text_dsl" << "cal_zero";
    QTest::newRow("byte box") << "Text_lvbo" << "filter";
    QTest::newRow("tool meter field") << "Text_A_ADL" << "ammeter_adl";
    QTest::newRow("raw page field") << "Text_ad" << "raw_address";
    // clang-format on
}

// The binding works both ways: text typed in the box reaches the model under the key, and text set
// in the model reaches the box.
void TestControlMap::editsReachTheModelByName()
{
    QFETCH(QString, control);
    QFETCH(QString, key);
    auto *box = app_->find<QLineEdit>(control);
    QVERIFY(box);
    box->setText(QStringLiteral("12"));
    QCOMPARE(app_->model().form().text(key), QStringLiteral("12"));
    app_->model().form().setText(key, QStringLiteral("34"));
    QCOMPARE(box->text(), QStringLiteral("34"));
}

QTEST_MAIN(TestControlMap)
#include "tst_control_map.moc"
