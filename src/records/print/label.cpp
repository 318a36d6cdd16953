/*
 * Builds and renders a board's label. labelFor collects a record's fields into LabelContent,
 * labelQrPayload turns them into the QR text, and qrMatrix encodes that text with libqrencode.
 * paintLabel then draws the code at the left and scaled text lines at its right. writeLabel checks
 * its inputs, and that the code can be made, before opening the file. It then paints a PDF page or
 * a PNG image of the label's size through a QSaveFile, so a failed write leaves an earlier file
 * untouched. qrSpace and labelQrRect fix where the code goes, for paintLabel and any other caller.
 */
#include "records/print/label.h"

#include "records/tr.h"

#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QUrl>

#include <qrencode.h>

#include <cmath>
#include <memory>

namespace records::print {

namespace {

// These keys are what LabelContent::verdict holds and what paintLabel compares against to pick the
// verdict's text and colour.
constexpr char kPassed[] = "passed";
constexpr char kFailed[] = "failed";
constexpr char kIncomplete[] = "incomplete";

// Verdict::None, and any value the switch does not name, maps to the incomplete key.
QString verdictKey(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Pass:
        return QLatin1String(kPassed);
    case Verdict::Fail:
        return QLatin1String(kFailed);
    case Verdict::None:
        break;
    }
    return QLatin1String(kIncomplete);
}

QByteArray encoded(const QString &value)
{
    return QUrl::toPercentEncoding(value);
}

// The CJK families found on the system go into the list in the order given. For English, each
// Latin family found is prepended, so with all three present the order becomes Arial, Liberation
// Sans, DejaVu Sans, then the CJK ones. Without any match the default family is kept.
QFont labelFont(const QString &language, bool bold)
{
    QFont font;
    // As on the certificate: no shaping, so that the PDF's text reads as
    // drawn (digits beside Latin letters stay digits).
    font.setStyleStrategy(QFont::PreferNoShaping);
    QStringList families;
    for (const char *family :
         {"Noto Sans CJK SC", "Source Han Sans SC", "Microsoft YaHei", "SimSun", "WenQuanYi Zen Hei"}) {
        if (QFontDatabase::hasFamily(QLatin1String(family)))
            families << QLatin1String(family);
    }
    if (language == QLatin1String("en")) {
        for (const char *family : {"DejaVu Sans", "Liberation Sans", "Arial"}) {
            if (QFontDatabase::hasFamily(QLatin1String(family)))
                families.prepend(QLatin1String(family));
        }
    }
    if (!families.isEmpty())
        font.setFamilies(families);
    font.setBold(bold);
    return font;
}

// Draws text on one line in rect, as large as pixelSize and smaller when it
// would not fit; a text too long even at the smallest size is cut with an
// ellipsis rather than run off the label.
void drawFitted(QPainter &painter, const QRectF &rect, const QString &text, QFont font, double pixelSize,
                Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    // Sizes shrink by 10 % per step, starting from the smaller of pixelSize and the rect's height.
    // They stop once the text fits or the next step would fall below 45 % of pixelSize. For
    // pixelSize 40 the sizes run 40, 36, 32.4 … 19.1; the next, 17.2, would be under 18, so 19.1
    // is the last tried. Widths are measured on the painter's device, so they match where the text
    // is drawn.
    const double smallest = std::max(1.0, pixelSize * 0.45);
    double size = std::min(pixelSize, rect.height());
    for (;; size *= 0.9) {
        font.setPixelSize(std::max(1, int(std::lround(size))));
        if (QFontMetricsF(font, painter.device()).horizontalAdvance(text) <= rect.width() || size * 0.9 < smallest)
            break;
    }
    painter.setFont(font);
    const QString shown = QFontMetricsF(font, painter.device()).elidedText(text, Qt::ElideRight, rect.width());
    painter.drawText(rect, int(align) | Qt::TextSingleLine, shown);
}

// The square the QR code may take in area: the label's height less a quiet
// margin all round, at its left.
QRectF qrSpace(const QRectF &area)
{
    // The margin is 7.5 % of the height on every side. At 300 dpi a 40 mm label is 472.4 dots
    // high, which gives a 35.4-dot margin and a 401.6-dot square.
    const double margin = area.height() * 0.075;
    const double side = area.height() - 2 * margin;
    return {area.left() + margin, area.top() + margin, side, side};
}

} // namespace

LabelContent labelFor(const Record &record)
{
    LabelContent label;
    label.boardId = record.header.boardId;
    label.recordUuid = record.uuid;
    label.verdict = verdictKey(record.verdict);
    label.productType = record.header.productType;
    // An invalid start time leaves the date null, which both the payload and the label show as
    // empty.
    if (record.header.startedAt.isValid())
        label.date = record.header.startedAt.toLocalTime().date();
    // Events are scanned from the end, so the last station event wins; without one the station
    // stays empty.
    for (auto e = record.events.crbegin(); e != record.events.crend(); ++e) {
        if (e->kind == QLatin1String("station")) {
            label.station = e->data.value(QStringLiteral("station")).toString();
            break;
        }
    }
    return label;
}

QByteArray labelQrPayload(const LabelContent &label)
{
    return QByteArrayLiteral("VM8KP;ID=") + encoded(label.boardId) + QByteArrayLiteral(";REC=")
           + encoded(label.recordUuid) + QByteArrayLiteral(";RESULT=") + encoded(label.verdict)
           + QByteArrayLiteral(";DATE=") + encoded(label.date.toString(Qt::ISODate));
}

std::optional<QrMatrix> qrMatrix(const QByteArray &payload)
{
    // Level M: a label that is scratched or smudged a little still reads.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(payload.size()), reinterpret_cast<const unsigned char *>(payload.constData()), 0,
                          QR_ECLEVEL_M),
        &QRcode_free);
    // Version 0 lets the library choose the smallest code that holds the data. A null result or a
    // zero width means the payload could not be encoded.
    if (!code || code->width <= 0)
        return std::nullopt;
    QrMatrix matrix;
    matrix.width = code->width;
    matrix.modules.resize(qsizetype(code->width) * code->width);
    // libqrencode keeps several flags in each byte; only the lowest bit marks a dark module. The
    // unique_ptr frees the code with QRcode_free on every return.
    for (qsizetype i = 0; i < matrix.modules.size(); ++i)
        matrix.modules[i] = (code->data[i] & 1) != 0;
    return matrix;
}

QRectF labelQrRect(const QRectF &area, int modules)
{
    // Whole device units per module where they are large enough, so that no
    // module is blurred between pixels, centred in the code's square.
    const QRectF space = qrSpace(area);
    // Without modules the whole square is returned.
    if (modules <= 0)
        return space;
    double module = space.width() / modules;
    // Modules of two units or more are floored to whole units, and the code is centred in what is
    // left; smaller modules keep their fractional size. For 25 modules in a 401.6-dot square,
    // 16.06 floors to 16. The code is then 400 dots with 0.8 dots spare per side, and its corner
    // is rounded to a whole dot.
    if (module >= 2)
        module = std::floor(module);
    const double side = module * modules;
    return {std::round(space.left() + (space.width() - side) / 2),
            std::round(space.top() + (space.height() - side) / 2), side, side};
}

void paintLabel(QPainter &painter, const QRectF &area, const LabelContent &label, const QString &language)
{
    painter.save();
    painter.fillRect(area, Qt::white);

    const QRectF space = qrSpace(area);
    // When the payload cannot be encoded, the code is simply left out. writeLabel refuses such a
    // label before painting.
    if (const std::optional<QrMatrix> matrix = qrMatrix(labelQrPayload(label))) {
        const QRectF code = labelQrRect(area, matrix->width);
        const double module = code.width() / matrix->width;
        const QPointF origin = code.topLeft();
        // Antialiasing is off while the modules are filled, so their edges stay sharp and
        // neighbouring runs meet without grey seams.
        painter.setRenderHint(QPainter::Antialiasing, false);
        for (int y = 0; y < matrix->width; ++y) {
            // A row's dark runs as one rectangle each.
            for (int x = 0; x < matrix->width;) {
                if (!matrix->dark(x, y)) {
                    ++x;
                    continue;
                }
                // end advances to the first light module or the row's end. Each dark run is drawn
                // as one rectangle, so adjacent dark modules show no seams between them.
                int end = x;
                while (end < matrix->width && matrix->dark(end, y))
                    ++end;
                painter.fillRect(QRectF(origin.x() + x * module, origin.y() + y * module, (end - x) * module, module),
                                 Qt::black);
                x = end;
            }
        }
    }

    // The text beside it, in lines scaled to the label's height.
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const double gap = area.height() * 0.05;
    const double left = space.right() + gap;
    const double width = area.right() - gap - left;
    const double h = area.height();
    double y = area.top() + h * 0.06;
    // Each line takes a fraction of the label's height, sets its font at 80 % of that slice and
    // moves y down by the slice. From the 6 % top margin the lines end at 93 % of the height with
    // a station line and at 82 % without.
    auto line = [&](const QString &text, double fraction, bool bold, const QColor &colour) {
        const QRectF rect(left, y, width, h * fraction);
        painter.setPen(colour);
        drawFitted(painter, rect, text, labelFont(language, bold), h * fraction * 0.8);
        y += h * fraction;
    };
    // The product type is translated in the "board" context; without one, only the product name is
    // shown.
    const QString product = label.productType.isEmpty() ? QStringLiteral("VM-8KP")
                                                        : QStringLiteral("VM-8KP  %1")
                                                              .arg(QCoreApplication::translate(
                                                                  "board", label.productType.toUtf8().constData()));
    line(product, 0.12, false, Qt::black);
    line(Tr::tr("板号 %1").arg(label.boardId), 0.15, true, Qt::black);

    // Any verdict other than the passed or failed key keeps the incomplete text and its colour.
    QString verdict = Tr::tr("未完成");
    QColor colour(160, 90, 0);
    if (label.verdict == QLatin1String(kPassed)) {
        verdict = Tr::tr("合格");
        colour = QColor(0, 120, 0);
    } else if (label.verdict == QLatin1String(kFailed)) {
        verdict = Tr::tr("不合格");
        colour = QColor(200, 0, 0);
    }
    line(verdict, 0.27, true, colour);
    // A missing date still takes its line as empty text, so the lines below keep their places.
    line(label.date.isValid() ? label.date.toString(Qt::ISODate) : QString(), 0.11, false, Qt::black);
    if (!label.station.isEmpty())
        line(Tr::tr("工位 %1").arg(label.station), 0.11, false, Qt::black);
    // Only the first eight characters of the record UUID are printed; the QR code carries all of
    // it.
    line(Tr::tr("记录 %1").arg(label.recordUuid.left(8)), 0.11, false, QColor(64, 64, 64));
    painter.restore();
}

QString writeLabel(const LabelContent &label, const QString &path, const QString &format, const QString &language)
{
    // Every failure except the missing path names the file, with native separators.
    auto failed = [&](const QString &why) {
        return Tr::tr("标签未能写入 %1: %2").arg(QDir::toNativeSeparators(path), why);
    };
    if (path.isEmpty())
        return Tr::tr("标签需要文件名");
    if (format != QLatin1String("pdf") && format != QLatin1String("png"))
        return failed(Tr::tr("格式 \"%1\" 未知（pdf 或 png）").arg(format));
    // Painting the label's text needs a QGuiApplication, so a plain QCoreApplication is refused.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return failed(Tr::tr("标签需要 Qt Gui"));
    if (label.boardId.isEmpty())
        return failed(Tr::tr("记录没有板号"));
    // All checks run before the QSaveFile is opened, so a refused label never touches the path.
    if (!qrMatrix(labelQrPayload(label)))
        return failed(Tr::tr("二维码无法生成"));

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failed(file.errorString());
    // 300 dpi is 11.81 dots per mm. The PNG is therefore 732 x 472 pixels, and through
    // setResolution the PDF page is painted in the same dot coordinates.
    const double dotsPerMm = kLabelDpi / 25.4;
    if (format == QLatin1String("pdf")) {
        QPdfWriter writer(&file);
        writer.setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
        writer.setResolution(kLabelDpi);
        writer.setPageLayout(QPageLayout(
            QPageSize(QSizeF(kLabelWidthMm, kLabelHeightMm), QPageSize::Millimeter, QStringLiteral("VM-8KP label")),
            QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
        writer.setTitle(Tr::tr("标签 %1").arg(label.boardId));
        writer.setCreator(QStringLiteral("VM-8KP"));
        QPainter painter;
        // cancelWriting discards the unfinished output, so the earlier file at path stays as it
        // was.
        if (!painter.begin(&writer)) {
            file.cancelWriting();
            return failed(Tr::tr("PDF 无法生成"));
        }
        paintLabel(painter, QRectF(0, 0, kLabelWidthMm * dotsPerMm, kLabelHeightMm * dotsPerMm), label, language);
        // The painter is ended here so that the PDF is complete in the file before its error and
        // size are checked below.
        painter.end();
    } else {
        QImage image(int(std::lround(kLabelWidthMm * dotsPerMm)), int(std::lround(kLabelHeightMm * dotsPerMm)),
                     QImage::Format_RGB32);
        // The image records its 300 dpi as 11.81 dots per mm, which is 11811 dots per metre.
        image.setDotsPerMeterX(int(std::lround(dotsPerMm * 1000)));
        image.setDotsPerMeterY(int(std::lround(dotsPerMm * 1000)));
        image.fill(Qt::white);
        {
            // The painter lives in its own scope, so painting has ended before the image is saved.
            QPainter painter(&image);
            paintLabel(painter, QRectF(image.rect()), label, language);
        }
        if (!image.save(&file, "PNG")) {
            file.cancelWriting();
            return failed(Tr::tr("PNG 无法生成"));
        }
    }
    // A write error or an empty file cancels instead of committing. commit then puts the finished
    // file in place of path in one step.
    if (file.error() != QFileDevice::NoError || file.size() == 0) {
        const QString why = file.errorString();
        file.cancelWriting();
        return failed(why);
    }
    if (!file.commit())
        return failed(file.errorString());
    return QString();
}

} // namespace records::print
