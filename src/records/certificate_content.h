#pragma once

#include "records/record_types.h"

#include <QDate>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <optional>

class QSettings;

namespace records {
class RecordStore;
}

// The calibration certificate of one record, as content: every field, table
// row and statement it makes, in the language of the moment (the texts are
// made with the floor's Tr::tr, so the caller chooses the language), and its
// machine-readable twin. Rendering (the PDF) is records/print's; the window
// and the command line issue the same certificate.
//
// Records are kept for years and written by several versions of the
// program: every key may be missing or of another type; what the record
// does not hold reads as kMissing ("—"), never as 0, and is null in JSON.
namespace records::certificate {

// Shown for a value the record does not hold.
inline const QString kMissing = QStringLiteral("—");

// The bench's settings for its certificates.
struct Settings {
    QString issuer;       // certificate/issuer: the laboratory that issues them
    QString prefix;       // certificate/prefix: of the certificate numbers
    QString traceability; // certificate/traceability; empty: defaultTraceability()
};
// From the bench's settings; the prefix defaults to the first 8 characters
// of the bench's database id (upper case), or "VM8KP" without one.
Settings settingsFrom(const QSettings &settings, const QString &benchId);
// Why a prefix cannot go into certificate numbers; empty when it can
// (letters, digits, "-", "_", ".", "/", at most 24 characters).
QString prefixProblem(const QString &prefix);
QString defaultTraceability();

// What the certificate says besides the record.
struct Options {
    QString number;       // the certificate number (RecordStore::certificateNumber)
    QString issuer;       // empty: not stated ("—")
    QString customer;     // empty: the row is left out
    QString traceability; // empty: defaultTraceability()
    QDate issued;         // invalid: today
    QString language;     // "zh" or "en": what the texts were made in (for the twin)
    QString generator;    // the program and its version, as printed in small type
};

// The options of the record's certificate as the bench issues it: its
// number from the bench's database (the same for the record every time),
// the issuer and traceability from the bench's settings. Nothing, and
// error says why, when the number cannot be had (a prefix the settings
// spoil, a database that cannot be written).
std::optional<Options> issue(RecordStore &store, const Record &record, const QSettings &settings,
                             QString *error = nullptr);

enum class Tone { Plain, Pass, Fail, Warning };

// One value as printed and as the twin holds it: a number, a key ("pass"),
// text, an object or null.
struct Cell {
    QString text;
    QJsonValue value;
    Tone tone = Tone::Plain;
    bool number = false; // printed right-aligned
};

struct Field {
    QString key;   // the twin's key (stable, English)
    QString label; // as printed
    Cell cell;
};

struct Column {
    QString key;
    QString title; // with its unit
};

struct Table {
    QString key; // the twin's key
    QString caption;
    QList<Column> columns;
    QList<QList<Cell>> rows;
};

// The error plot: x the point's place in the span (%), y its error (% of
// span). A point without a place or an error breaks its line.
struct PlotSeries {
    QString label;
    bool asLeft = false;  // the as-left run (else as found): its colour
    bool current = false; // the current's error: dashed, open squares
    QList<std::optional<QPointF>> points;
};
struct Plot {
    QList<PlotSeries> series;
    std::optional<double> valueBand; // ± tolerance, % of span
    std::optional<double> currentBand;
    QString bandLabel; // "允差 ±0.100 %"
    QString xTitle;
    QString yTitle;
    QString emptyText; // shown instead of empty axes
    bool hasPoints() const;
};

struct Section {
    QString key;
    QString heading; // empty: none
    QList<Field> fields;
    QList<Table> tables;
    QList<Cell> paragraphs;
    std::optional<Plot> plot;
    bool signatureLines = false; // printed with room to sign by hand
};

struct Content {
    QString language;
    QString number;
    QString title;
    QString documentTitle; // the PDF's title
    QString numberLabel;   // "证书编号 %1"
    QString pagePattern;   // "第 %1 页 共 %2 页"
    QString endMark;       // "— 证书结束 —"
    bool simulated = false;
    QString simulatorMark; // on every page of a certificate from the simulator
    QString generatedBy;   // small type at the end
    QList<Section> sections;

    const Section *section(const QString &key) const;
};

// The certificate of the record. Texts are made in the language of the
// moment (core::trtext::SourceLanguage for Chinese whatever the program
// speaks).
Content build(const Record &record, const Options &options);

// The twin: {"certificate": {number, language, title, simulated, ...},
// and one object per section under its key: its fields by key, its tables
// by key (an array of rows, each an object of the columns' keys), "text"
// (the paragraphs)}. Numbers are numbers; what the record lacks is null.
QJsonObject toJson(const Content &content);

// A file name for the record's certificate: "校准证书_<board>_<date>.<extension>"
// (the words in the language of the moment), with characters a file system
// refuses replaced.
QString suggestedFileName(const Record &record, const QString &extension = QStringLiteral("pdf"));

// Whether the record's readings came from the simulated tool: it was
// connected through the built-in simulator ("port": "SIM"), or a
// verification point's reference was applied by it.
bool simulated(const Record &record);

// "Kpa" and the like as a certificate prints a unit ("kPa"); the board's
// own unit texts stay as they are stored.
QString displayUnit(const QString &unit);

} // namespace records::certificate
