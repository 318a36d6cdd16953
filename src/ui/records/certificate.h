#pragma once

#include "records/record_types.h"

#include <QString>

#include <memory>

class QTextDocument;

namespace ui::certificate {

// The calibration certificate of one record: the board (ID, product type),
// the calibration tool, operator and times, the as-found and as-left tables
// with their errors and tolerance, the plot of the errors, and the verdict.
// Chinese text is set in a CJK font (Noto Sans CJK where installed).
std::unique_ptr<QTextDocument> document(const records::Record &record);

// Writes the certificate as an A4 PDF to path. The file appears whole or
// not at all: false (and error says why) leaves an earlier file alone.
bool writePdf(const records::Record &record, const QString &path, QString *error = nullptr);

// A file name for the record's certificate: "校准证书_<board>_<date>.pdf",
// with characters a file system refuses replaced.
QString suggestedFileName(const records::Record &record);

} // namespace ui::certificate
