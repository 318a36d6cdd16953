/*
 * Builds the calibration certificate of one record as a QTextDocument made from generated HTML,
 * and writes it out as a PDF. document() first renders the error plot into an image resource under
 * a fixed URL. It then adds, in order, the title, the device fields, an as-found and an as-left
 * section from runSection, the plot, the verdict and tolerances, correction notes, signatures and
 * a generation line. writePdf prints that document on A4 through QPdfWriter into a QSaveFile, so
 * the file at path is replaced only when commit succeeds. suggestedFileName derives a file name
 * from the board ID and the start time.
 */
#include "ui/records/certificate.h"

#include "ui/language/tr.h"
#include "ui/plot/error_plot.h"
#include "ui/verification/verification_data.h"

#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>

namespace ui::certificate {

namespace {

// The plot is drawn at about 190 dpi for the page's 16 cm of text width:
// sharp on paper, and half the pixels of 250 dpi to compress into the PDF.
const QSize kPlotPixels(1200, 540);
// At 96 document pixels per inch, 620 pixels is about 6.46 inches, or 16.4 cm. The 1200-pixel-wide
// plot image shrunk into that width prints at about 1200 / 6.46 ≈ 186 dpi.
constexpr int kPlotWidthOnPage = 620; // document pixels (1/96 inch)
// The img tag written by document() refers to this URL, and addResource registers the rendered
// plot under it, so the two must stay the same.
const QUrl kPlotUrl(QStringLiteral("vm8kp-certificate:error-plot"));

// Record text goes through this before it enters the HTML, so characters such as < and & show as
// text instead of markup.
QString esc(const QString &text)
{
    return text.toHtmlEscaped();
}

// Collects the installed candidates in the listed order and hands them to setFamilies as a
// preference list. When none is installed, the default family stays and only the 9.5-point size is
// set.
QFont documentFont()
{
    // The first of these that is installed draws the Chinese text; the PDF
    // embeds what it uses, so the reader needs none of them.
    QFont font;
    QStringList families;
    for (const char *family :
         {"Noto Sans CJK SC", "Source Han Sans SC", "Microsoft YaHei", "SimSun", "WenQuanYi Zen Hei"}) {
        if (QFontDatabase::hasFamily(QLatin1String(family)))
            families << QLatin1String(family);
    }
    if (!families.isEmpty())
        font.setFamilies(families);
    font.setPointSizeF(9.5);
    return font;
}

// Pass is green, Fail red and any other verdict black. The label is escaped, and the colour is
// applied inline so it survives into the PDF.
QString verdictHtml(records::Verdict verdict)
{
    const QString colour = verdict == records::Verdict::Pass   ? QStringLiteral("#007800")
                           : verdict == records::Verdict::Fail ? QStringLiteral("#c80000")
                                                               : QStringLiteral("#000000");
    return QStringLiteral("<span style=\"color:%1; font-weight:bold;\">%2</span>")
        .arg(colour, esc(history::verdictLabel(verdict)));
}

// Lays the pairs out two per row, with each label cell 16% and each value cell 34% of the width.
// An odd count pads the last row with two empty cells, so 5 fields give three rows, the last
// holding one pair.
QString fieldsTable(const QList<QPair<QString, QString>> &fields)
{
    QString html = QStringLiteral("<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"4\" "
                                  "style=\"border-collapse:collapse; border-color:#808080;\">");
    for (int i = 0; i < fields.size(); i += 2) {
        html += QStringLiteral("<tr>");
        for (int j = i; j < i + 2; ++j) {
            if (j < fields.size()) {
                html += QStringLiteral("<td width=\"16%\" style=\"background-color:#f0f0f0;\">%1</td>"
                                       "<td width=\"34%\">%2</td>")
                            .arg(esc(fields[j].first), esc(fields[j].second));
            } else {
                html += QStringLiteral("<td></td><td></td>");
            }
        }
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</table>");
}

// The heading and run title always appear; the points table and the list of unmeasured points
// appear only when the run has points. Cells follow the on-screen table: the verdict column is
// centred and green or red when passed has a value, and columns 5 and 8 turn red when their own
// check failed.
QString runSection(const std::optional<history::VerificationRun> &run, const QString &as, const QString &heading)
{
    QString html = QStringLiteral("<h3>%1</h3><p>%2").arg(esc(heading), esc(history::runTitle(run, as)));
    if (run && !history::runConditions(*run).isEmpty())
        html += QStringLiteral("<br>") + esc(history::runConditions(*run));
    html += QStringLiteral("</p>");
    if (!run || run->points.isEmpty())
        return html;
    html += QStringLiteral("<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"3\" "
                           "style=\"border-collapse:collapse; border-color:#808080;\"><tr>");
    for (const QString &title : history::pointColumnTitles(run->unit))
        html += QStringLiteral("<th style=\"background-color:#f0f0f0;\">%1</th>").arg(esc(title));
    html += QStringLiteral("</tr>");
    for (const history::VerificationPoint &p : run->points) {
        const QStringList cells = history::pointCells(p);
        html += QStringLiteral("<tr>");
        for (int i = 0; i < cells.size(); ++i) {
            const bool verdict = i == cells.size() - 1;
            QString style;
            const QString red = QStringLiteral(" style=\"color:#c80000;\"");
            if (verdict && p.passed)
                style = *p.passed ? QStringLiteral(" style=\"color:#007800;\"") : red;
            else if ((i == 5 && p.valuePassed == false) || (i == 8 && p.currentPassed == false))
                style = red;
            html += QStringLiteral("<td align=\"%1\"%2>%3</td>")
                        .arg(verdict ? QStringLiteral("center") : QStringLiteral("right"), style, esc(cells[i]));
        }
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table>");
    // Points with a failure text are listed as "<percent> %: <failure>" and joined with "; ". The
    // joined list is escaped once, after joining.
    QStringList failures;
    for (const history::VerificationPoint &p : run->points) {
        if (!p.failure.isEmpty())
            failures << QStringLiteral("%1 %: %2").arg(history::numberText(p.percent, 1), p.failure);
    }
    if (!failures.isEmpty())
        html += QStringLiteral("<p>未测得的点: %1</p>").arg(esc(failures.join(QStringLiteral("; "))));
    return html;
}

} // namespace

std::unique_ptr<QTextDocument> document(const records::Record &record)
{
    // The certificate is written in Chinese whatever the window speaks.
    const core::trtext::SourceLanguage chinese;
    auto doc = std::make_unique<QTextDocument>();
    doc->setDefaultFont(documentFont());
    doc->setDocumentMargin(0);

    const std::optional<history::VerificationRun> found = history::lastRun(record, QStringLiteral("found"));
    const std::optional<history::VerificationRun> left = history::lastRun(record, QStringLiteral("left"));
    // The plot is rendered and registered even when both runs are missing. The img tag referring
    // to it is written only when at least one run exists.
    doc->addResource(QTextDocument::ImageResource, kPlotUrl, ErrorPlot::image({found, left}, kPlotPixels));

    const records::RecordHeader &h = record.header;
    // board is used both in the verdict line and in the document title; an empty ID shows
    // history::kMissing in both.
    const QString board = h.boardId.isEmpty() ? history::kMissing : h.boardId;
    QString html;
    html += QStringLiteral("<h1 align=\"center\">校准证书</h1>");
    html += QStringLiteral("<p align=\"center\">%1 · 记录编号 %2</p>")
                .arg(esc(h.productType.isEmpty() ? QStringLiteral("VM-8KP") : h.productType),
                     esc(record.uuid.isEmpty() ? history::kMissing : record.uuid));

    html += QStringLiteral("<h3>被校设备与校准条件</h3>");
    QList<QPair<QString, QString>> fields = history::headerFields(record);
    // Drops three fields by their label: the verdict, the as-found verdict and the record number.
    // The verdict gets its own section and the number is in the subtitle. The filter works only
    // while these labels match exactly what headerFields produces.
    fields.erase(std::remove_if(fields.begin(), fields.end(),
                                [](const auto &f) {
                                    return f.first == QStringLiteral("结论") || f.first == QStringLiteral("校准前结论")
                                           || f.first == QStringLiteral("记录编号");
                                }),
                 fields.end());
    html += fieldsTable(fields);

    html += runSection(found, QStringLiteral("found"), QStringLiteral("校准前 (as found)"));
    html += runSection(left, QStringLiteral("left"), QStringLiteral("校准后 (as left)"));

    html += QStringLiteral("<h3>误差图</h3>");
    if (found || left) {
        html += QStringLiteral("<p align=\"center\"><img src=\"%1\" width=\"%2\"></p>")
                    .arg(kPlotUrl.toString())
                    .arg(kPlotWidthOnPage);
    } else {
        html += QStringLiteral("<p>没有验证数据。</p>");
    }

    html += QStringLiteral("<h3>结论</h3><p style=\"font-size:14pt;\">板号 %1: %2</p>")
                .arg(esc(board), verdictHtml(record.verdict));
    if (record.interrupted) {
        html += QStringLiteral(
            "<p style=\"font-size:14pt; color:#c80000;\">本记录已中断：运行没有正常结束（被中止或程序"
            "崩溃），记录到中断为止，之后对板卡做过什么不得而知。</p>");
    }
    // Tolerances come from the as-left run when there is one, otherwise from the as-found run.
    // With neither, the tolerance line is left out.
    const std::optional<history::VerificationRun> judged = left ? left : found;
    if (judged) {
        html += QStringLiteral("<p>允差: 示值 %1, 电流 %2 (量程的百分数)</p>")
                    .arg(esc(history::toleranceText(judged->valueTolerance)),
                         esc(history::toleranceText(judged->currentTolerance)));
    }
    if (!h.correctsRecord.isEmpty())
        html += QStringLiteral("<p>本记录更正记录 %1。</p>").arg(esc(h.correctsRecord));
    // A record put right later says so, with who did it and when.
    if (!record.correctedBy.isEmpty()) {
        html += QStringLiteral("<p style=\"color:#C00000;\">本记录已被 %1 于 %2 更正：更正记录 %3。</p>")
                    .arg(esc(record.correctedByOperator.isEmpty() ? history::kMissing : record.correctedByOperator),
                         esc(history::timeText(record.correctedAt)), esc(record.correctedBy));
    }

    // The reviewers' electronic signatures take the place of the lines for
    // ink: printed name, date and time, and what the signature means.
    QStringList reviews;
    // Each review event becomes one signature line. An "approved" meaning gives 批准 and any other
    // meaning 审核, followed by the escaped name, role and time. A note is added when selfApproval
    // is true.
    for (const records::Event &e : record.events) {
        if (e.kind != QLatin1String(records::kind::Review))
            continue;
        const QString meaning = e.data.value(QStringLiteral("meaning")).toString();
        QString line = QStringLiteral("%1: %2 (%3) &nbsp; %4")
                           .arg(meaning == QLatin1String("approved") ? QStringLiteral("批准 (approved)")
                                                                     : QStringLiteral("审核 (reviewed)"),
                                esc(e.data.value(QStringLiteral("printedName")).toString()),
                                esc(e.data.value(QStringLiteral("role")).toString()), esc(history::timeText(e.at)));
        if (e.data.value(QStringLiteral("selfApproval")).toBool())
            line += QStringLiteral(" &nbsp; (本人批准)");
        reviews << line;
    }
    const QString who = esc(h.operatorName.isEmpty() ? history::kMissing : h.operatorName);
    // Without any review events, the page gets blank lines for ink signatures in place of the
    // electronic ones.
    if (reviews.isEmpty()) {
        html += QStringLiteral(
                    "<p><br>操作员: %1 &nbsp;&nbsp;&nbsp;&nbsp; 签字: ______________ &nbsp;&nbsp;&nbsp;&nbsp; "
                    "审核: ______________</p>")
                    .arg(who);
    } else {
        html += QStringLiteral("<p><br>操作员: %1</p><p>电子签名:<br>%2</p>")
                    .arg(who, reviews.join(QStringLiteral("<br>")));
    }
    QString generator = QStringLiteral("VM-8KP 校准软件");
    // The application version is added to the generator line only when one is set, so an unset
    // version leaves no trailing space.
    if (!QCoreApplication::applicationVersion().isEmpty())
        generator += QLatin1Char(' ') + QCoreApplication::applicationVersion();
    html += QStringLiteral("<p style=\"font-size:8pt; color:#606060;\">本证书由 %1 于 %2 生成。</p>")
                .arg(esc(generator), esc(history::timeText(QDateTime::currentDateTime())));

    doc->setHtml(html);
    doc->setMetaInformation(QTextDocument::DocumentTitle, QStringLiteral("校准证书 %1").arg(board));
    return doc;
}

// Every failure goes through fail, which fills error (when given) with the native-separator path
// and the reason and returns false. On success, error is cleared, so a reused string carries no
// old message.
bool writePdf(const records::Record &record, const QString &path, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = ui::Tr::tr("证书未能写入 %1: %2").arg(QDir::toNativeSeparators(path), why);
        return false;
    };
    const std::unique_ptr<QTextDocument> doc = document(record);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    {
        // The writer lives in its own block, so it is destroyed and has finished writing into file
        // before the file's error and size are checked.
        QPdfWriter writer(&file);
        // QMarginsF takes left, top, right, bottom: 18 mm at the sides and 15 mm at top and bottom
        // of an A4 portrait page.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(18, 15, 18, 15),
                                         QPageLayout::Millimeter));
        writer.setResolution(300);
        writer.setTitle(doc->metaInformation(QTextDocument::DocumentTitle));
        writer.setCreator(QStringLiteral("VM-8KP"));
        doc->print(&writer);
    }
    // An empty file also counts as a failure. errorString is read before cancelWriting, which
    // discards the temporary output so the file already at path stays as it was.
    if (file.error() != QFileDevice::NoError || file.size() == 0) {
        const QString why = file.errorString();
        file.cancelWriting();
        return fail(why);
    }
    // Only commit puts the new file in place; if it fails, the earlier file is kept and the error
    // is reported.
    if (!file.commit())
        return fail(file.errorString());
    if (error)
        error->clear();
    return true;
}

// An empty board ID becomes 无板号, and an invalid start time becomes the current time. The time is
// formatted in local time as yyyyMMdd_HHmmss.
QString suggestedFileName(const records::Record &record)
{
    QString board = record.header.boardId.isEmpty() ? QStringLiteral("无板号") : record.header.boardId;
    // Characters Windows or Unix refuse in a file name, and control characters.
    board.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f]")), QStringLiteral("_"));
    const QDateTime at = record.header.startedAt.isValid() ? record.header.startedAt : QDateTime::currentDateTime();
    return QStringLiteral("校准证书_%1_%2.pdf")
        .arg(board, at.toLocalTime().toString(QStringLiteral("yyyyMMdd_HHmmss")));
}

} // namespace ui::certificate
