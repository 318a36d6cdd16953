#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include "board/parameter_table.h"
#include "model/parameters/parameter_operations.h"

#include <optional>

namespace model {

class BoardModel;

// The parameter file of the command-line client: every field read all
// fills, as JSON.
//
//   {
//     "format": "vm8kp-parameters", "version": 2,
//     "boardId": "100001", "toolVersion": "KR21V1.04",
//     "readAt": "2026-12-13T03:00:00Z",
//     "fields": {
//       "adc_gain": { "label": "放大倍数", "text": "7", "item": "128", "bytes": "07" },
//       "cal_zero": { "label": "校准零位", "text": "0", "bytes": "00000000" },
//       "product_type": { "label": "产品类型", "text": "0", "item": "压力类型", "bytes": "00" },
//       ...
//     }
//   }
//
// A field is keyed by its parameter name (params::Field::name). Files of
// version 1, as the program wrote them before, key the same fields by
// their format-1 keys (params::Field::legacyKey); they
// are read and applied as before, and a program that knows only version 1
// refuses a version 2 file by its "version". "text" is what the window
// shows in the field (for a list: the code, its item's index) and is what a
// write takes; "item" is the list's item for that code, "bytes" the
// board's bytes as they were read (both for reading only).
namespace paramfile {

inline constexpr char kFormat[] = "vm8kp-parameters";
// The version written; kFirstVersion (keyed by control names) is still read.
inline constexpr int kVersion = 2;
inline constexpr int kFirstVersion = 1;
// No parameter file comes near this; anything larger is not one.
inline constexpr qint64 kMaxFileBytes = 1024 * 1024;

struct Entry {
    QString label;
    QString text;
    QString item;
    QByteArray bytes;
};

struct File {
    // The version read, or the one toJson() writes (kFirstVersion or kVersion).
    int version = kVersion;
    QString boardId;
    QString toolVersion;
    QDateTime readAt;
    // Keyed by parameter name, whatever the version of the file.
    QMap<QString, Entry> fields;
    // List fields whose code names no item of the list. Such a code can
    // only be a board's own (an unprogrammed board's 0xFF): it may go back
    // only onto a board that holds it (checkListCodes()). Parameter names.
    QStringList codesWithoutItem;
};

// The key of a field in a file of that version: its parameter name, or
// in version 1 the control's name.
QString keyInFile(const core::params::Field &field, int version);

// Reads a parameter file: only a regular file (not a pipe or a device) of
// at most kMaxFileBytes. Nothing, with problem saying why, otherwise.
std::optional<QByteArray> readFile(const QString &path, QString *problem);

// The model's fields after a read all.
File fromModel(BoardModel &m, const QString &toolVersion, const QDateTime &readAt);
// The file as JSON of its version (a version 1 file keyed by control names).
QByteArray toJson(const File &file);

// Reads and checks a file: well-formed JSON without a key twice in one
// object, the format and a version this program reads (1 or 2; a later
// one is refused, naming the versions it reads), every field present and no key unknown
// (at the top, among the fields, within a field), every text converting
// by its field's rule, every list code naming an item of its list (or,
// see File::codesWithoutItem, being the code the file's own bytes hold).
// Each problem is one message naming the field; nothing comes back unless
// there is none.
std::optional<File> parse(const QByteArray &json, QStringList *problems);

// After a read all: the file's list codes without an item that are not
// the board's own code (the model's). Each is one refusal; empty when none.
QStringList checkListCodes(const File &file, BoardModel &m);

// What a write takes from the file: Configuration, the board keeping its
// own values (the fields marked params::PerUnit keep what the read all
// before found, and write all leaves them alone), or All, the file's
// board's own values too, only onto the board the file was read from
// (refuseOtherBoard()).
using Scope = ParameterOperations::Scope;

// Puts the file's texts into the model's fields, as read all would.
void apply(const File &file, BoardModel &m, Scope scope = Scope::Configuration);

// For Scope::All: the refusal when the file's board is not this board
// (boardId, the ID the board answered): the file's "boardId" and the ID it
// would write must both be this board's. Empty when they are.
QString refuseOtherBoard(const File &file, const QString &boardId);

// The fields a write sends whose text on the board (the model after a read
// all) differs from the file's, configuration and the board's own values
// (perUnit) alike.
struct Difference {
    QString key; // as the file names the field (keyInFile())
    QString label;
    QString board;
    QString file;
    bool perUnit = false;
};
QList<Difference> diff(const File &file, BoardModel &m);

} // namespace paramfile
} // namespace model
