#pragma once

// kr21-sim as a process on a pseudo-terminal, for the tests that drive the
// real serial link or a client program against it.

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

// The kr21-sim program: $KR21_SIM_BIN, or the one beside the test; empty
// when neither is there.
inline QString simulatorPath()
{
    const QString fromEnv = qEnvironmentVariable("KR21_SIM_BIN");
    if (!fromEnv.isEmpty() && QFileInfo(fromEnv).isExecutable())
        return fromEnv;
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/kr21-sim");
    return QFileInfo(beside).isExecutable() ? beside : QString();
}

// One kr21-sim process; killed when it goes out of scope, whatever happened.
class SimProcess {
public:
    ~SimProcess()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    // Starts it and waits for its "PTY <path>" line; empty on failure.
    QString start(const QString &program, const QStringList &args)
    {
        process_.setProgram(program);
        process_.setArguments(args);
        process_.setReadChannel(QProcess::StandardOutput);
        process_.start();
        if (!process_.waitForStarted(5000))
            return {};
        while (!process_.canReadLine()) {
            if (!process_.waitForReadyRead(5000))
                return {};
        }
        const QString line = QString::fromLocal8Bit(process_.readLine()).trimmed();
        return line.startsWith(QLatin1String("PTY ")) ? line.mid(4) : QString();
    }

    QProcess &process() { return process_; }

private:
    QProcess process_;
};
