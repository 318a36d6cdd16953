#pragma once

// A second program writing records at the same time: the test program runs
// itself with "--writer ..." and this writes a number of records, each with
// a number of "collect" events carrying {"writer", "record", "i"}, then, with
// a server, waits until everything is sent. Exit code 0 when every call was
// taken and nothing is left pending; the store's messages go to stderr.

#include "records/record_store.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTextStream>
#include <QThread>

#include <cstdio>
#include <unistd.h>

struct WriterArgs {
    QString localPath;
    QString serverUrl; // "-" for none
    QString name;
    int records = 0;
    int events = 0;
    QString goFile;      // start once this file exists
    bool abrupt = false; // end without closing anything, as a crash or power cut would

    QStringList toArguments() const
    {
        QStringList args = {QStringLiteral("--writer"),
                            localPath,
                            serverUrl.isEmpty() ? QStringLiteral("-") : serverUrl,
                            name,
                            QString::number(records),
                            QString::number(events),
                            goFile.isEmpty() ? QStringLiteral("-") : goFile};
        if (abrupt)
            args << QStringLiteral("--abrupt");
        return args;
    }
};

inline int runWriter(const QStringList &args)
{
    if (args.size() < 6)
        return 2;
    QTextStream err(stderr);
    records::StoreConfig config;
    config.localPath = args[0];
    config.serverUrl = args[1] == QLatin1String("-") ? QString() : args[1];
    config.busyTimeoutMs = 20000; // the other writer holds the file now and then
    config.retryIntervalMs = 200;
    const QString name = args[2];
    const int recordCount = args[3].toInt();
    const int eventCount = args[4].toInt();
    const QString goFile = args[5] == QLatin1String("-") ? QString() : args[5];
    const bool abrupt = args.contains(QStringLiteral("--abrupt"));

    if (!goFile.isEmpty()) {
        QDeadlineTimer deadline(20000);
        while (!QFile::exists(goFile) && !deadline.hasExpired())
            QThread::msleep(2);
    }

    auto *store = new records::RecordStore(config);
    int failures = 0;
    for (int r = 0; r < recordCount; ++r) {
        records::RecordHeader header;
        header.boardId = QStringLiteral("%1-%2").arg(name).arg(r);
        header.operatorName = name;
        header.productType = QStringLiteral("VM-8KP");
        const QString uuid = store->beginRecord(header);
        if (uuid.isEmpty())
            ++failures;
        for (int i = 1; i <= eventCount; ++i) {
            records::Event event;
            event.kind = QLatin1String(records::kind::Collect);
            event.data = {{QStringLiteral("writer"), name}, {QStringLiteral("record"), r}, {QStringLiteral("i"), i}};
            if (!store->append(uuid, event))
                ++failures;
        }
    }
    if (abrupt) {
        std::fflush(nullptr);
        ::_exit(failures == 0 && store->unsaved() == 0 ? 0 : 1);
    }
    if (store->usesServer()) {
        QDeadlineTimer deadline(60000);
        while (store->pendingForward() > 0 && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(5);
        }
    }
    const bool clean = failures == 0 && store->pendingForward() == 0 && store->lastError().isEmpty();
    if (!clean) {
        err << "writer " << name << ": " << failures << " refused, " << store->pendingForward()
            << " pending: " << store->lastError() << Qt::endl;
    }
    delete store;
    return clean ? 0 : 1;
}

// Starts the writer as a child of this test program.
inline std::unique_ptr<QProcess> startWriter(const WriterArgs &args)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QCoreApplication::applicationFilePath(), args.toArguments());
    return process;
}

// Test programs that run writers use this as their main().
#define RECORDS_TEST_MAIN(TestClass)                                                                                   \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        QCoreApplication app(argc, argv);                                                                              \
        if (app.arguments().value(1) == QLatin1String("--writer"))                                                     \
            return runWriter(app.arguments().mid(2));                                                                  \
        TestClass test;                                                                                                \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
