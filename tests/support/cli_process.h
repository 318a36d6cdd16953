#pragma once

// vm8kp-cli as a process, as a production line's script runs it.

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct CliRun {
    int exitCode = -1; // -1: it crashed or did not end
    QString out;
    QString err;
    QJsonObject json() const { return QJsonDocument::fromJson(out.toUtf8()).object(); }
};

// The vm8kp-cli beside the test; empty when it is not built.
inline QString cliPath()
{
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/vm8kp-cli");
    return QFileInfo(beside).isExecutable() ? beside : QString();
}

// Runs vm8kp-cli with args. Its settings and the records every board
// command keeps live in home, a folder of the test's own; standard input is
// closed, so there is no terminal to ask on. It runs in the C locale (so it
// speaks Chinese, as on the bench) unless locale names another.
inline CliRun runCliIn(const QString &home, const QStringList &args, const QString &locale = QStringLiteral("C.UTF-8"))
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), locale);
    env.insert(QStringLiteral("LANG"), locale);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(home).filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), QDir(home).filePath(QStringLiteral("data")));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(cliPath(), args);
    p.closeWriteChannel();
    CliRun r;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("did not end");
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}
