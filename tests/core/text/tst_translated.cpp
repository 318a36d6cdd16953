#include "text/translated.h"

#include <QCoreApplication>
#include <QHash>
#include <QTranslator>
#include <QtTest>

namespace {

// English for a few texts of the context "test", as a .qm file would give.
class English : public QTranslator {
public:
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *source, const char *disambiguation, int) const override
    {
        if (qstrcmp(context, "test") != 0)
            return {};
        const QString key = QString::fromUtf8(source)
                            + (disambiguation ? QString::fromUtf8(disambiguation) : QString());
        static const QHash<QString, QString> texts{
            {QStringLiteral("读取正常。"), QStringLiteral("Read OK.")},
            {QStringLiteral("另一块板卡：ID %1 → %2"), QStringLiteral("Another board: ID %1 → %2")},
            {QStringLiteral("%1：已写入 %2"), QStringLiteral("%1: wrote %2")},
            {QStringLiteral("采集L"), QStringLiteral("Collect L")},
            {QStringLiteral("恒 流 源:"), QStringLiteral("Current source:")},
            {QStringLiteral("校准值 %1，%2%"), QStringLiteral("Value %1, %2%")},
            {QStringLiteral("%1"), QStringLiteral("%1")},
        };
        return texts.value(key);
    }
};

class Tr {
    VM8KP_DECLARE_TR_FUNCTIONS(test)
};

using core::trtext::Translated;

} // namespace

// A text made by tr() in one language is made again in the other after a
// switch, with its arguments; anything else is left as it is.
class TestTranslated : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { chinese(); }

    void madeAgainAfterASwitch();
    void argumentsKeepTheirFormat();
    void joinedAndChangedTextsFollow();
    void otherTextsAreNotMadeAgain();
    void aTextThatIsItsOwnArgumentEnds();

private:
    void english() { QCoreApplication::installTranslator(&english_); }
    void chinese() { QCoreApplication::removeTranslator(&english_); }
    English english_;
};

void TestTranslated::madeAgainAfterASwitch()
{
    const QString zh = Tr::tr("另一块板卡：ID %1 → %2").arg(QStringLiteral("7"), QStringLiteral("8"));
    QCOMPARE(zh, QStringLiteral("另一块板卡：ID 7 → 8"));
    english();
    QCOMPARE(Translated::remake(zh).value_or(QString()), QStringLiteral("Another board: ID 7 → 8"));
    // Made in English, back to Chinese.
    const QString en = Tr::tr("读取正常。");
    QCOMPARE(en, QStringLiteral("Read OK."));
    chinese();
    QCOMPARE(Translated::remake(en).value_or(QString()), QStringLiteral("读取正常。"));
    QCOMPARE(Translated::remake(QStringLiteral("Another board: ID 7 → 8")).value_or(QString()), zh);
}

void TestTranslated::argumentsKeepTheirFormat()
{
    // A translated text among the arguments switches with the whole; a
    // number keeps its format; a '%' in a value is no placeholder.
    const QString zh = Tr::tr("%1：已写入 %2").arg(Tr::tr("采集L"), QStringLiteral("12%3"));
    QCOMPARE(zh, QStringLiteral("采集L：已写入 12%3"));
    const QString value = Tr::tr("校准值 %1，%2%").arg(2.5, 0, 'f', 3).arg(50);
    QCOMPARE(value, QStringLiteral("校准值 2.500，50%"));
    english();
    QCOMPARE(Translated::remake(zh).value_or(QString()), QStringLiteral("Collect L: wrote 12%3"));
    QCOMPARE(Translated::remake(value).value_or(QString()), QStringLiteral("Value 2.500, 50%"));
}

void TestTranslated::joinedAndChangedTextsFollow()
{
    const QString status = core::trtext::Translated::join({Tr::tr("读取正常。"), Tr::tr("采集L")}, QStringLiteral(" "));
    QCOMPARE(status, QStringLiteral("读取正常。 采集L"));
    const QString label = core::trtext::Translated("test", "恒 流 源:").with([](const QString &l) {
        return l.chopped(1);
    });
    QCOMPARE(label, QStringLiteral("恒 流 源"));
    // One part is the part itself.
    const QString single = core::trtext::Translated::join({Tr::tr("读取正常。")}, QStringLiteral(" "));
    english();
    QCOMPARE(Translated::remake(status).value_or(QString()), QStringLiteral("Read OK. Collect L"));
    QCOMPARE(Translated::remake(label).value_or(QString()), QStringLiteral("Current source"));
    QCOMPARE(Translated::remake(single).value_or(QString()), QStringLiteral("Read OK."));
}

void TestTranslated::otherTextsAreNotMadeAgain()
{
    QVERIFY(!Translated::remake(QStringLiteral("操作员输入的文字")).has_value());
    QVERIFY(!Translated::remake(QString()).has_value());
    // The operator's value that happens to hold a placeholder.
    const QString typed = QStringLiteral("%1 typed");
    QVERIFY(!Translated::remake(typed).has_value());
}

void TestTranslated::aTextThatIsItsOwnArgumentEnds()
{
    const QString a = Tr::tr("%1").arg(QStringLiteral("x"));
    const QString b = Tr::tr("%1").arg(a);
    QCOMPARE(b, QStringLiteral("x"));
    english();
    QCOMPARE(Translated::remake(b).value_or(QString()), QStringLiteral("x"));
}

QTEST_GUILESS_MAIN(TestTranslated)
#include "tst_translated.moc"
