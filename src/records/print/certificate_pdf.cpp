/*
 * Renders certificate content as a paginated A4 PDF. `certificateDocument` builds HTML from the
 * sections. Where a section has an error plot, a marker paragraph is placed and then replaced by a
 * custom text object that `PlotObject` paints as vector graphics. `writePdf` lays the document out
 * at 300 dpi in the page body and moves stranded headings to the next page. It then paints each
 * page as a clipped slice of the single tall layout, under a band drawn by `drawPageBand`, and
 * writes through `QSaveFile` so a failure leaves any earlier file in place.
 */
#include "records/print/certificate_pdf.h"

#include "records/print/error_plot_painter.h"
#include "records/tr.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextObjectInterface>

#include <cmath>
#include <optional>

namespace records::print {

namespace {

using certificate::Cell;
using certificate::Content;
using certificate::Field;
using certificate::Section;
using certificate::Table;
using certificate::Tone;

// The object type and the char-format property that carries the section index must be the same in
// `certificateDocument` and `PlotObject::drawObject`.
constexpr int kPlotObject = QTextFormat::UserObject + 1;
constexpr int kPlotIndex = QTextFormat::UserProperty + 1;
// `%1` is the section index; the marker text exists only until `certificateDocument` replaces it
// with the plot object.
const QString kPlotMarker = QStringLiteral("@@vm8kp-error-plot-%1@@");

// The page: A4, its margins and the band at the top that carries the
// certificate number, "page x of N" and the simulator's mark (mm).
constexpr double kPageWidthMm = 210.0;
constexpr double kPageHeightMm = 297.0;
constexpr double kSideMm = 18.0;
constexpr double kTopMm = 26.0;
constexpr double kBottomMm = 16.0;
constexpr double kHeaderTopMm = 9.0;
// Dots per inch of the PDF writer; at this value 1 mm is 300/25.4 ≈ 11.81 device units.
constexpr int kResolution = 300;

QString esc(const QString &text)
{
    return text.toHtmlEscaped();
}

QStringList cjkFamilies()
{
    // The first of these that is installed draws the Chinese text; the PDF
    // embeds what it uses, so the reader needs none of them.
    QStringList families;
    for (const char *family :
         {"Noto Sans CJK SC", "Source Han Sans SC", "Microsoft YaHei", "SimSun", "WenQuanYi Zen Hei"}) {
        if (QFontDatabase::hasFamily(QLatin1String(family)))
            families << QLatin1String(family);
    }
    return families;
}

QFont documentFont(double points)
{
    QFont font;
    // Shaped with the CJK font's OpenType features, digits beside Latin
    // letters become glyph variants that no character maps to: the PDF
    // would show "E59C" but its text would read "E C". Chinese and Latin
    // need no shaping.
    font.setStyleStrategy(QFont::PreferNoShaping);
    const QStringList families = cjkFamilies();
    if (!families.isEmpty())
        font.setFamilies(families);
    font.setPointSizeF(points);
    return font;
}

// `Plain` and any unlisted tone give an empty colour, which makes `styled` emit the text without a
// span.
QString colourOf(Tone tone)
{
    switch (tone) {
    case Tone::Pass:
        return QStringLiteral("#007800");
    case Tone::Fail:
        return QStringLiteral("#c80000");
    case Tone::Warning:
        return QStringLiteral("#a05a00");
    case Tone::Plain:
        break;
    }
    return {};
}

// Every coloured cell is also set in bold, because a non-empty colour means the tone is not
// `Plain`.
QString styled(const Cell &cell)
{
    const QString colour = colourOf(cell.tone);
    if (colour.isEmpty())
        return esc(cell.text);
    return QStringLiteral("<span style=\"color:%1;%2\">%3</span>")
        .arg(colour, cell.tone == Tone::Plain ? QString() : QStringLiteral(" font-weight:bold;"), esc(cell.text));
}

const char kTableStyle[] = "<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"3\" "
                           "style=\"border-collapse:collapse; border-color:#808080;\">";

// Fields two to a row: label, value, label, value. A long value (a
// statement) takes a row of its own.
QString fieldsTable(const QList<Field> &fields)
{
    // `pending` holds at most two short fields and is written out as one four-cell row; one left
    // on its own gets an empty label/value pair.
    QString html = QString::fromLatin1(kTableStyle);
    QList<const Field *> pending;
    auto flush = [&] {
        if (pending.isEmpty())
            return;
        html += QStringLiteral("<tr>");
        for (int j = 0; j < 2; ++j) {
            if (j < pending.size()) {
                html += QStringLiteral("<td width=\"16%\" style=\"background-color:#f0f0f0;\">%1</td>"
                                       "<td width=\"34%\">%2</td>")
                            .arg(esc(pending[j]->label), styled(pending[j]->cell));
            } else {
                html += QStringLiteral("<td width=\"16%\"></td><td width=\"34%\"></td>");
            }
        }
        html += QStringLiteral("</tr>");
        pending.clear();
    };
    for (const Field &f : fields) {
        // For example, fields A (short), B (40 characters), C and D (short) give rows "A | blank",
        // "B spanning three cells", and "C | D".
        if (f.cell.text.size() > 28) {
            flush();
            html += QStringLiteral("<tr><td width=\"16%\" style=\"background-color:#f0f0f0;\">%1</td>"
                                   "<td colspan=\"3\">%2</td></tr>")
                        .arg(esc(f.label), styled(f.cell));
            continue;
        }
        pending << &f;
        if (pending.size() == 2)
            flush();
    }
    // Writes out a last odd field.
    flush();
    return html + QStringLiteral("</table>");
}

// A table of rows whose header repeats on every page it runs onto, its
// numbers kept on one line.
QString rowsTable(const Table &t)
{
    QString html;
    if (!t.caption.isEmpty())
        html += QStringLiteral("<h4>%1</h4>").arg(esc(t.caption));
    html += QString::fromLatin1(kTableStyle);
    html += QStringLiteral("<thead><tr>");
    for (const certificate::Column &c : t.columns) {
        html += QStringLiteral("<th style=\"background-color:#f0f0f0; font-weight:normal;\">%1</th>").arg(esc(c.title));
    }
    html += QStringLiteral("</tr></thead>");
    for (const QList<Cell> &row : t.rows) {
        html += QStringLiteral("<tr>");
        for (const Cell &cell : row) {
            // Cells marked as numbers are right-aligned and not wrapped.
            html += QStringLiteral("<td align=\"%1\"%2>%3</td>")
                        .arg(cell.number ? QStringLiteral("right") : QStringLiteral("left"),
                             cell.number ? QStringLiteral(" style=\"white-space:nowrap;\"") : QString(), styled(cell));
        }
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</table>");
}

// `index` must be the section's position in `content.sections`, because it both names the marker
// and selects the plot in `PlotObject`.
QString sectionHtml(const Section &s, int index)
{
    QString html;
    if (!s.heading.isEmpty())
        html += QStringLiteral("<h3>%1</h3>").arg(esc(s.heading));
    // Only a marker is placed here; the plot itself is substituted after `setHtml` in
    // `certificateDocument`.
    if (s.plot) {
        html += QStringLiteral("<p align=\"center\">%1</p>").arg(kPlotMarker.arg(index));
    }
    if (!s.fields.isEmpty())
        html += fieldsTable(s.fields);
    for (const Table &t : s.tables)
        html += rowsTable(t);
    for (const Cell &p : s.paragraphs)
        html += QStringLiteral("<p>%1</p>").arg(styled(p));
    return html;
}

// Draws a section's error plot where the document holds its object: as
// lines and text on the page, not as a picture.
class PlotObject : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    // Keeps one entry per section, with an empty plot where a section has none, so a section index
    // maps directly to its plot.
    PlotObject(const Content &content, QObject *parent) : QObject(parent)
    {
        for (const Section &s : content.sections)
            plots_.append(s.plot.value_or(certificate::Plot{}));
    }

    QSizeF intrinsicSize(QTextDocument *doc, int, const QTextFormat &) override
    {
        // The text width of the page, and a little under half as high.
        double width = doc->pageSize().width();
        // Falls back to the text width, and then to 620, when no page size is set yet; with the
        // 174 mm body at 300 dpi (≈2055 units), the plot is ≈2014 by ≈926.
        if (!(width > 0))
            width = doc->textWidth() > 0 ? doc->textWidth() : 620;
        width *= 0.98;
        return {width, width * 0.46};
    }

    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int, const QTextFormat &format) override
    {
        const int index = format.property(kPlotIndex).toInt();
        // An index outside the list draws nothing.
        if (index < 0 || index >= plots_.size())
            return;
        painter->save();
        QFont font = documentFont(8);
        // The text scales with the plot: a rect ≈926 high gives 42-pixel text, never below 6.
        font.setPixelSize(std::max(6, int(rect.height() / 22)));
        painter->setFont(font);
        paintErrorPlot(*painter, rect, plots_[index]);
        painter->restore();
    }

private:
    QList<certificate::Plot> plots_;
};

// A heading (or a table's caption) is never left alone at a page's foot:
// when what follows it begins on the next page, it goes there too. One
// heading at a time, the whole document laid out again after each (the
// layout is incremental: what follows a changed block is not moved at once).
void keepHeadingsWithNext(QTextDocument &doc)
{
    QAbstractTextDocumentLayout *layout = doc.documentLayout();
    const double pageHeight = doc.pageSize().height();
    if (!(pageHeight > 0))
        return;
    // For example, with a page ≈3011 high, y = 2990 is page 0 and y = 3010 is page 1.
    auto pageOf = [pageHeight](double y) { return int(std::floor(y / pageHeight)); };
    // Stops after 64 rounds even if headings are still moving.
    for (int round = 0; round < 64; ++round) {
        bool moved = false;
        // Forces a full relayout so that positions reflect every break set in earlier rounds.
        doc.markContentsDirty(0, doc.characterCount());
        doc.size(); // lays the document out
        for (QTextBlock b = doc.begin(); b.isValid() && !moved; b = b.next()) {
            // Only heading levels 3 and above (section headings and table captions) are checked,
            // and a block that already breaks before is passed over, so each round handles a new
            // heading.
            if (b.blockFormat().headingLevel() < 3
                || b.blockFormat().pageBreakPolicy() == QTextFormat::PageBreak_AlwaysBefore)
                continue;
            const QTextBlock next = b.next();
            if (!next.isValid())
                break;
            // Where a block's first line lies: pagination moves a line that
            // does not fit to the next page, not the block's own place.
            auto firstLine = [layout](const QTextBlock &block) -> std::optional<double> {
                const QRectF rect = layout->blockBoundingRect(block);
                if (rect.isEmpty() || !block.layout() || block.layout()->lineCount() == 0)
                    return std::nullopt;
                const QTextLine line = block.layout()->lineAt(0);
                // The middle of the first line decides its page, which avoids edge cases exactly
                // at a page boundary.
                return rect.top() + line.y() + line.height() * 0.5;
            };
            const std::optional<double> heading = firstLine(b);
            const std::optional<double> following = firstLine(next);
            if (!heading || !following)
                continue;
            // Only one heading changes per round (`moved` ends the scan), and the next round
            // measures again.
            if (pageOf(*following) > pageOf(*heading)) {
                QTextCursor cursor(b);
                QTextBlockFormat format = b.blockFormat();
                format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
                cursor.setBlockFormat(format);
                moved = true;
            }
        }
        if (!moved)
            break;
    }
    // The final relayout leaves positions and `pageCount` consistent with the last breaks set.
    doc.markContentsDirty(0, doc.characterCount());
    doc.size();
}

void drawPageBand(QPainter &painter, const Content &content, const QRectF &page, double dpmm, int pageNo, int pages)
{
    painter.save();
    QFont font = documentFont(8.5);
    painter.setFont(font);
    const double left = kSideMm * dpmm;
    const double right = page.width() - kSideMm * dpmm;
    // Measured on the painter's device, so the band's height is in the same units as `dpmm`.
    const double lineHeight = QFontMetricsF(font, painter.device()).height();
    QRectF band(left, kHeaderTopMm * dpmm, right - left, lineHeight);
    painter.setPen(Qt::black);
    painter.drawText(band, Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("%1    %2").arg(content.title, content.numberLabel));
    // `pagePattern` takes the page number as `%1` and the page count as `%2`.
    painter.drawText(band, Qt::AlignRight | Qt::AlignVCenter, content.pagePattern.arg(pageNo).arg(pages));
    if (content.simulated) {
        QFont bold = font;
        bold.setBold(true);
        bold.setPointSizeF(10);
        painter.setFont(bold);
        painter.setPen(QColor(200, 0, 0));
        // The simulator mark sits just below the band line, still above the rule and the body.
        const QRectF mark(left, band.bottom() + lineHeight * 0.3, right - left, lineHeight * 1.3);
        painter.drawText(mark, Qt::AlignHCenter | Qt::AlignVCenter, content.simulatorMark);
    }
    // The rule is 3 mm above the body top, and at least one device unit thick (0.2 mm ≈ 2.4 units
    // at 300 dpi).
    painter.setPen(QPen(QColor(128, 128, 128), std::max(1.0, dpmm * 0.2)));
    const double y = (kTopMm - 3.0) * dpmm;
    painter.drawLine(QPointF(left, y), QPointF(right, y));
    painter.restore();
}

} // namespace

// The returned document owns the plot handler, so the handler lives exactly as long as the
// document.
std::unique_ptr<QTextDocument> certificateDocument(const Content &content)
{
    auto doc = std::make_unique<QTextDocument>();
    doc->setDefaultFont(documentFont(9));
    doc->setDocumentMargin(0);
    doc->setDefaultStyleSheet(QStringLiteral("h1 { font-size: 17pt; } h3 { font-size: 11pt; } "
                                             "h4 { font-size: 9pt; font-weight: bold; } "
                                             "th { font-size: 7.5pt; } td { font-size: 8pt; }"));
    QString html = QStringLiteral("<h1 align=\"center\">%1</h1>").arg(esc(content.title));
    html += QStringLiteral("<p align=\"center\">%1</p>").arg(esc(content.numberLabel));
    for (int i = 0; i < content.sections.size(); ++i)
        html += sectionHtml(content.sections[i], i);
    html += QStringLiteral("<p style=\"font-size:7pt; color:#606060;\">%1</p>").arg(esc(content.generatedBy));
    html += QStringLiteral("<p align=\"center\">%1</p>").arg(esc(content.endMark));
    doc->setHtml(html);
    doc->setMetaInformation(QTextDocument::DocumentTitle, content.documentTitle);

    // The plots: objects the document draws itself.
    auto *handler = new PlotObject(content, doc.get());
    // The handler must be registered before layout asks for the size of any object of this type.
    doc->documentLayout()->registerHandler(kPlotObject, handler);
    for (int i = 0; i < content.sections.size(); ++i) {
        if (!content.sections[i].plot)
            continue;
        // `find` selects the marker text, so the insert below replaces it with the single object
        // character; a marker that is not found leaves that section without a plot.
        QTextCursor found = doc->find(kPlotMarker.arg(i));
        if (found.isNull())
            continue;
        QTextCharFormat format;
        format.setObjectType(kPlotObject);
        format.setProperty(kPlotIndex, i);
        found.insertText(QString(QChar::ObjectReplacementCharacter), format);
    }
    return doc;
}

bool writePdf(const Content &content, const QString &path, QString *error, int *pages)
{
    // Fills `*error` only when a pointer was given, and always returns false so callers can
    // `return fail(...)`.
    auto fail = [&](const QString &why) {
        if (error)
            *error = records::Tr::tr("证书未能写入 %1: %2").arg(QDir::toNativeSeparators(path), why);
        return false;
    };
    const std::unique_ptr<QTextDocument> doc = certificateDocument(content);
    // `QSaveFile` writes to a temporary file; nothing replaces `path` until `commit`, and an
    // uncommitted or cancelled save leaves it untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    int pageCount = 0;
    {
        // The writer lives only in this block, so it is destroyed before the file is checked and
        // committed.
        QPdfWriter writer(&file);
        // PDF/A-1b: fonts embedded, no transparency, the metadata it asks for.
        writer.setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
        writer.setResolution(kResolution);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                         QPageLayout::Millimeter));
        writer.setTitle(content.documentTitle);
        writer.setCreator(QStringLiteral("VM-8KP"));

        const double dpmm = kResolution / 25.4;
        const QRectF page(0, 0, kPageWidthMm * dpmm, kPageHeightMm * dpmm);
        const QRectF body(kSideMm * dpmm, kTopMm * dpmm, page.width() - 2 * kSideMm * dpmm,
                          page.height() - (kTopMm + kBottomMm) * dpmm);
        // Layout must measure fonts on the PDF device and be given the body size before headings
        // are kept together and pages counted; otherwise `pageCount` would not match what is
        // painted.
        doc->documentLayout()->setPaintDevice(&writer);
        doc->setPageSize(body.size());
        keepHeadingsWithNext(*doc);
        pageCount = doc->pageCount();

        QPainter painter;
        if (!painter.begin(&writer))
            return fail(records::Tr::tr("PDF 无法生成"));
        for (int i = 0; i < pageCount; ++i) {
            if (i > 0)
                writer.newPage();
            drawPageBand(painter, content, page, dpmm, i + 1, pageCount);
            painter.save();
            // Shifts the document up by whole page heights: for page 2 (i = 1), document y ≈3011
            // lands at the body top, 26 mm ≈ 307 units down the sheet.
            painter.translate(body.left(), body.top() - i * body.height());
            QAbstractTextDocumentLayout::PaintContext context;
            // The clip is in document coordinates and picks the slice for this page, so content
            // from neighbouring pages is not drawn.
            context.clip = QRectF(0, i * body.height(), body.width(), body.height());
            context.palette.setColor(QPalette::Text, Qt::black);
            painter.setClipRect(context.clip);
            doc->documentLayout()->draw(&painter, context);
            painter.restore();
        }
        painter.end();
    }
    // An empty output counts as a failure even when the device reports no error.
    if (file.error() != QFileDevice::NoError || file.size() == 0) {
        const QString why = file.errorString();
        file.cancelWriting();
        return fail(why);
    }
    // Only a successful commit replaces the file at `path`; the error text is cleared and the page
    // count reported after it.
    if (!file.commit())
        return fail(file.errorString());
    if (error)
        error->clear();
    if (pages)
        *pages = pageCount;
    return true;
}

} // namespace records::print

#include "certificate_pdf.moc"
