#pragma once

#include "records/certificate_content.h"

#include <QString>

#include <memory>

class QTextDocument;

// The calibration certificate as an A4 PDF: the content of
// records/certificate_content.h set in a text document, with the
// certificate number, "page x of N" (and, for the simulator's data, its
// mark) on every page and the end mark after the last line. Qt Gui only:
// the window and the command line (on the offscreen platform) both use it.
namespace records::print {

// The certificate set as a text document, its error plot drawn by the
// document itself (records/print/error_plot_painter.h). Without a page
// size; writePdf lays it out on the page.
std::unique_ptr<QTextDocument> certificateDocument(const certificate::Content &content);

// Writes the certificate as an A4 PDF (PDF/A-1b) to path. The file appears
// whole or not at all: false (and error says why) leaves an earlier file
// alone. pages, when given, receives the number of pages.
bool writePdf(const certificate::Content &content, const QString &path, QString *error = nullptr, int *pages = nullptr);

} // namespace records::print
