#pragma once

#include "records/record_store.h"

#include <QObject>
#include <QString>

#include <memory>

namespace model {
class BoardModel;
}

namespace records {

// The record of the board on one station of a production line, for the
// line runner's attach hook (the window and the command line alike): a
// store of its own on the bench's database, made on the station's thread,
// and the keeper that writes the board's record as it happens, with its
// change guard (nothing changes the board when the store cannot keep the
// evidence). The record ends when the returned object goes. When the line
// gives the board a new ID ("id-assigned" in the journal), the record of
// the old ID ends there and the next read all begins the board's record
// under its new one.
std::shared_ptr<QObject> stationRecord(model::BoardModel &model, const StoreConfig &config, const QString &operatorName,
                                       const QString &operatorRole = QString());
// The uuid of the last record the object of stationRecord() kept; empty
// when none was begun (or attached is no such object).
QString stationRecordUuid(QObject *attached);

} // namespace records
