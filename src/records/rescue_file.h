#pragma once

#include "records/item.h"

#include <QList>
#include <QString>
#include <QStringList>

// Items that could not be saved in the bench's database by the time the
// store closes (the file locked, its folder unwritable ...) are written to a
// rescue file instead, and saved from it the next time the database opens.
// Internal to the store.
namespace records::detail {

// Writes the items to a new rescue file for the database at databasePath:
// beside it, or in the temporary folder if that fails. Returns the file, or
// empty (and *error) if neither could be written.
QString writeRescueFile(const QString &databasePath, const QList<Item> &items, QString *error);

// The rescue files waiting for the database at databasePath, oldest first.
QStringList findRescueFiles(const QString &databasePath);

// Reads one rescue file; false (and *error) if it cannot be read whole.
bool readRescueFile(const QString &file, QList<Item> *items, QString *error);

} // namespace records::detail
