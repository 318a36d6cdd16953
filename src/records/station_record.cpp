#include "records/station_record.h"

#include "model/board_model.h"
#include "records/record_keeper.h"

#include <QMutex>
#include <QMutexLocker>

namespace records {

namespace {

// Stations open the bench's database at the same moment: the first one to
// open it may make it, its id file and the bench's key. One at a time.
QMutex &openingLock()
{
    static QMutex lock;
    return lock;
}

class StationRecord : public QObject {
public:
    StationRecord(model::BoardModel &model, const StoreConfig &config, const QString &operatorName,
                  const QString &operatorRole)
    {
        {
            QMutexLocker lock(&openingLock());
            store_ = std::make_unique<RecordStore>(config);
            store_->openedDatabaseId();
        }
        keeper_ = std::make_unique<RecordKeeper>(model, store_.get());
        keeper_->setOperatorName(operatorName);
        keeper_->setOperatorRole(operatorRole);
        // After the keeper has put the event into the old ID's record.
        connect(&model, &model::BoardModel::journal, this, [this](const QString &kind) {
            if (kind == QLatin1String("id-assigned"))
                keeper_->end(QString::fromLatin1(ending::AnotherBoard));
        });
    }
    ~StationRecord() override
    {
        // The record ends before its store closes.
        keeper_.reset();
        store_.reset();
    }

    QString uuid() const { return keeper_ ? keeper_->lastRecordUuid() : QString(); }

private:
    std::unique_ptr<RecordStore> store_;
    std::unique_ptr<RecordKeeper> keeper_;
};

} // namespace

std::shared_ptr<QObject> stationRecord(model::BoardModel &model, const StoreConfig &config, const QString &operatorName,
                                       const QString &operatorRole)
{
    return std::make_shared<StationRecord>(model, config, operatorName, operatorRole);
}

QString stationRecordUuid(QObject *attached)
{
    auto *record = dynamic_cast<StationRecord *>(attached);
    return record ? record->uuid() : QString();
}

} // namespace records
