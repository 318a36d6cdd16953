#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace model {

class BoardModel;

// The parameter file of the command-line client: every field read all
// fills, as JSON.
//
//   {
//     "format": "vm8kp-parameters", "version": 1,
//     "boardId": "100001", "toolVersion": "KR21V1.04",
//     "readAt": "2026-12-13T03:00:00Z",
//     "fields": {
//       "Text_pga": { "label": "放大倍数", "text": "7", "item": "128", "bytes": "07" },
//       "Text_dsl": { "label": "校准零位", "text": "0", "bytes": "00000000" },
//       "ComboBox_type": { "label": "产品类型", "text": "0", "item": "压力类型", "bytes": "00" },
//       ...
//     }
//   }
//
// A field is keyed by its control name. "text" is what the window shows in
// the field (for a list: the code, its item's index) and is what a write
// takes; "item" is the list's item for that code, "bytes" the board's bytes
// as they were read (both for reading only).
namespace paramfile {

inline constexpr char kFormat[] = "vm8kp-parameters";
inline constexpr int kVersion = 1;

struct Entry {
    QString label;
    QString text;
    QString item;
    QByteArray bytes;
};

struct File {
    int version = kVersion;
    QString boardId;
    QString toolVersion;
    QDateTime readAt;
    QMap<QString, Entry> fields;
};

// The model's fields after a read all.
File fromModel(BoardModel &m, const QString &toolVersion, const QDateTime &readAt);
QByteArray toJson(const File &file);

// Reads and checks a file: well-formed JSON, the format and version, every
// field present and none unknown, every text converting by its field's
// rule. Each problem is one message naming the field; nothing comes back
// unless there is none.
std::optional<File> parse(const QByteArray &json, QStringList *problems);

// Puts the file's texts into the model's fields, as read all would.
void apply(const File &file, BoardModel &m);

// The fields a write sends whose text on the board (the model after a read
// all) differs from the file's.
struct Difference {
    QString key;
    QString label;
    QString board;
    QString file;
};
QList<Difference> diff(const File &file, BoardModel &m);

} // namespace paramfile
} // namespace model
