#pragma once

#include "records/server_url.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

namespace records::detail {

class ItemWriter;

// Sends what the bench's outbox holds to the factory server, oldest first, in
// batches: each batch is one server transaction, and only after the server's
// commit are its entries marked as sent in the bench's database. A crash
// between the two sends the batch again, which the server's unique keys
// (record uuid, event sequence) turn into nothing. Lives on its own thread,
// so a slow or absent server never holds up the window.
class Forwarder : public QObject {
    Q_OBJECT
public:
    struct Settings {
        QString localPath;
        ServerAddress server;
        int busyTimeoutMs = 2000;
        int connectTimeoutS = 5;
        QString programVersion;
        QString connectionPrefix;
    };

    explicit Forwarder(const Settings &settings);
    ~Forwarder() override;

    // Thread-safe: asks for one forward() soon; several asks before it runs
    // make one run.
    void kick();
    // Thread-safe: the running forward() returns at the next entry.
    void requestStop() { stop_ = true; }

    static constexpr int kBatch = 500;

signals:
    // After every attempt. pending: entries still to send (-1: unknown);
    // error: empty when the outbox is empty or the last batch went through;
    // serverReachable: the server answered the last attempt.
    void progress(qint64 pending, const QString &error, bool serverReachable);

private:
    void forward();
    bool openLocal(QString *error);
    bool openServer(QString *error);
    void closeServer();
    void report(qint64 pending, const QString &error, bool reachable);
    qint64 pendingNow();

    Settings settings_;
    QString localName_;
    QString serverName_;
    bool localOpen_ = false;
    bool serverOpen_ = false;
    std::unique_ptr<ItemWriter> serverWriter_;
    std::atomic<bool> queued_{false};
    std::atomic<bool> stop_{false};
};

} // namespace records::detail
