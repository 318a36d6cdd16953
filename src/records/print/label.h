#pragma once

#include "records/record_types.h"

#include <QByteArray>
#include <QDate>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

// A board's label: a small sticker (62 x 40 mm) with a QR code that names
// the board and its calibration record, the verdict in large letters, the
// date, the product type and the station. Qt Gui only, as the certificate.
namespace records::print {

struct LabelContent {
    QString boardId;
    QString recordUuid;
    QString verdict; // "passed", "failed" or "incomplete"
    QString productType;
    QString station; // empty: the bench
    QDate date;
};

// The label of a stored record: its verdict (a record without one is
// "incomplete"), the day it was calibrated (the day it began, local time),
// the station its last "station" event names.
LabelContent labelFor(const records::Record &record);

// What the QR code holds, one line of ASCII:
//   VM8KP;ID=<board>;REC=<uuid>;RESULT=<verdict>;DATE=<yyyy-MM-dd>
// Each value percent-encoded (UTF-8), so that a ';' or '=' in a board ID
// cannot pass for a separator.
QByteArray labelQrPayload(const LabelContent &label);

// The QR code's modules: width x width, row by row, true for dark. Nothing
// when the payload does not fit a QR code.
struct QrMatrix {
    int width = 0;
    QList<bool> modules;
    bool dark(int x, int y) const { return modules.at(y * width + x); }
};
std::optional<QrMatrix> qrMatrix(const QByteArray &payload);

// Where paintLabel draws a QR code of modules x modules in area: the
// rectangle its modules cover exactly (the quiet zone lies outside it).
QRectF labelQrRect(const QRectF &area, int modules);

// Draws the label into area (any device: a PDF page, an image, a printer).
// language: "zh" or "en" for the date's form; the texts come in the
// language the program speaks.
void paintLabel(QPainter &painter, const QRectF &area, const LabelContent &label, const QString &language);

// The label's size on its page.
inline constexpr double kLabelWidthMm = 62.0;
inline constexpr double kLabelHeightMm = 40.0;
inline constexpr int kLabelDpi = 300;

// Writes the label as a PDF (one 62 x 40 mm page) or a PNG (300 dpi),
// format "pdf" or "png". The file appears whole or not at all. Empty when
// it was written, else why not (an earlier file is left alone).
QString writeLabel(const LabelContent &label, const QString &path, const QString &format, const QString &language);

} // namespace records::print
