/*
 * Connects the main window to the production line. A flat button in the status bar builds one
 * ProductionView on first use and brings it forward on each later click. The view's
 * ProductionSetup comes from a SimulatedLine when simulated stations were requested, and otherwise
 * from the stations and optional serial reference source read from QSettings. The hooks closure
 * made in open() runs each time the view prepares a runner, so it reads the signed-in operator at
 * that moment and attaches a station record and a document writer per board. The view's
 * runningChanged signal feeds back into the button's text and bold font.
 */
#include "ui/production/production_launcher.h"

#include "model/production/reference_source.h"
#include "model/production/serial_reference_source.h"
#include "model/production/stations.h"
#include "records/certificate_content.h"
#include "records/print/certificate_pdf.h"
#include "records/print/label.h"
#include "records/record_keeper.h"
#include "records/station_record.h"
#include "text/translated.h"
#include "ui/language/language.h"
#include "ui/language/tr.h"
#include "ui/production/production_view.h"
#include "ui/production/simulated_line.h"
#include "ui/records/window_records.h"
#include "ui/window/frm_test.h"

#include <QDir>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>

namespace ui {

using model::production::StationHooks;

namespace {

// A board ID as part of a file name: letters, digits, '-' and '_' only.
QString fileSafe(const QString &text)
{
    // Each character outside the allowed set becomes '_', so the length is kept; e.g. "A1/B 2"
    // gives "A1_B_2".
    QString safe;
    for (const QChar ch : text)
        safe += ch.isLetterOrNumber() || ch == QLatin1Char('-') || ch == QLatin1Char('_') ? ch : QLatin1Char('_');
    // An empty board ID gives "board", so the name never starts with the separator.
    return safe.isEmpty() ? QStringLiteral("board") : safe;
}

// The board's certificate or label from its ended record, in the window's
// language, into the step's folder as <board>_<record>.pdf (or .png).
// Empty when written, else why not.
QString writeDocument(records::RecordStore *store, const model::production::Step &step, const QString &boardId,
                      const QString &recordUuid)
{
    using model::production::StepKind;
    // Each failure returns its reason as text; the caller gets an empty string only after a writer
    // reports success.
    if (!store)
        return ui::Tr::tr("没有校准记录库，无法生成证书或标签。");
    if (recordUuid.isEmpty())
        return ui::Tr::tr("这块板卡没有校准记录，无法生成证书或标签。");
    QString problem;
    // The store may leave problem empty on a miss, so a not-found message naming the UUID is the
    // fallback.
    const std::optional<records::Record> record = store->record(recordUuid, &problem);
    if (!record)
        return problem.isEmpty() ? ui::Tr::tr("找不到记录 %1。").arg(recordUuid) : problem;
    // mkpath also succeeds when the folder already exists, so all boards of a step share it.
    if (!QDir().mkpath(step.outputDir))
        return ui::Tr::tr("无法创建文件夹 %1。").arg(step.outputDir);
    // The base has no extension; e.g. board "SN 7" with record "1234abcd-…" gives
    // <outputDir>/SN_7_1234abcd. Only the first eight characters of the UUID are used.
    const QString base = QDir(step.outputDir)
                             .filePath(QStringLiteral("%1_%2").arg(fileSafe(boardId), recordUuid.left(8)));
    const bool english = language::current() == QLatin1String("en");
    if (step.kind == StepKind::Label) {
        // The step's format serves as both the file suffix and the writer's format, with pdf when
        // it is empty.
        const QString format = step.format.isEmpty() ? QStringLiteral("pdf") : step.format;
        return records::print::writeLabel(records::print::labelFor(*record), base + QLatin1Char('.') + format, format,
                                          english ? QStringLiteral("en") : QStringLiteral("zh"));
    }
    // issue reads its options from a fresh QSettings and can refuse with a reason in problem,
    // which is returned unchanged.
    std::optional<records::certificate::Options> options = records::certificate::issue(*store, *record, QSettings(),
                                                                                       &problem);
    if (!options)
        return problem;
    // The certificate speaks the window's language: English, or else
    // Chinese (the source texts).
    bool written = false;
    if (english) {
        options->language = QStringLiteral("en");
        written = records::print::writePdf(records::certificate::build(*record, *options),
                                           base + QStringLiteral(".pdf"), &problem);
    } else {
        const core::trtext::SourceLanguage chinese;
        options->language = QStringLiteral("zh");
        written = records::print::writePdf(records::certificate::build(*record, *options),
                                           base + QStringLiteral(".pdf"), &problem);
    }
    // An empty problem after a failed write still yields a generic message, so a failure never
    // looks like success.
    return written ? QString() : (problem.isEmpty() ? ui::Tr::tr("证书未能写入。") : problem);
}

} // namespace

// Parented to the window, so Qt deletes the launcher with it.
ProductionLauncher::ProductionLauncher(frmTest &window) : QObject(&window), window_(window)
{
    setObjectName(QStringLiteral("productionLauncher"));
}

// view_ is a QPointer, so data() is null once the view is gone and the delete then does nothing.
ProductionLauncher::~ProductionLauncher()
{
    // The line's stations end (and their records with them) before the
    // window's records do.
    delete view_.data();
}

// Read only in open() when the view is first made; later calls do not change an existing view.
void ProductionLauncher::useSimulatedStations(int count, bool lineTiming)
{
    simulated_ = count;
    lineTiming_ = lineTiming;
}

// An explicit setStoreConfig wins. Otherwise the settings' config is used with its local path
// replaced by the window store's, and no store means the stations keep no records.
std::optional<records::StoreConfig> ProductionLauncher::recordsConfig() const
{
    if (storeConfig_)
        return storeConfig_;
    records::RecordStore *store = window_.records().store();
    if (!store)
        return std::nullopt;
    QSettings settings;
    records::StoreConfig config = records::StoreConfig::fromSettings(settings);
    config.localPath = store->localPath();
    return config;
}

// Appends to setup instead of replacing it, so the problems found here are shown by the view
// alongside its own.
void ProductionLauncher::configuredLine(ProductionSetup &setup) const
{
    QSettings settings;
    // Each station on its own: one that is not connected now is named and
    // left out, the others work.
    QSet<QString> ports;
    for (const model::production::ConfiguredStation &c : model::production::configuredStations(settings)) {
        QStringList problems;
        // Resolving one name at a time keeps one unreachable station from hiding the rest.
        const auto found = model::production::resolveStations({c.name}, settings, &problems);
        if (!found || found->isEmpty()) {
            setup.stationProblems << problems;
            continue;
        }
        const model::production::StationSpec &spec = found->first();
        // The first station on a port keeps it; e.g. with A and B on the same port, only A is used
        // and B is reported.
        if (ports.contains(spec.port)) {
            setup.stationProblems << ui::Tr::tr("工位 %1 与另一工位在同一端口 %2 上，未采用。").arg(c.name, spec.port);
            continue;
        }
        ports.insert(spec.port);
        setup.stations << spec;
    }
    // A programmable reference source, when one is configured.
    if (!settings.value(QStringLiteral("referenceSource/port")).toString().isEmpty()) {
        QStringList problems;
        auto source = model::production::SerialSourceSettings::fromSettings(settings, &problems);
        // Any problem in the settings drops the source entirely rather than using part of it.
        if (problems.isEmpty())
            setup.automaticSource = std::make_unique<model::production::SerialReferenceSource>(source);
        else
            setup.stationProblems
                << ui::Tr::tr("程控参考源的设置有误，未采用：%1").arg(problems.join(QStringLiteral("; ")));
    }
}

ProductionView *ProductionLauncher::open()
{
    // Built once: procedurePath, exampleDir, makeWait or the simulator choice changed after the
    // first open do not reach the view.
    if (!view_) {
        ProductionSetup setup;
        std::shared_ptr<SimulatedLine> simulated;
        if (simulated_ > 0) {
            // shared_ptr because the hooks closure copies it and outlives this scope. The
            // simulated stations replace the configured ones, and the simulator's nominal source
            // becomes the automatic reference.
            simulated = std::make_shared<SimulatedLine>(simulated_, lineTiming_);
            setup.stations = simulated->stations();
            setup.automaticSource = std::make_unique<model::production::NominalReferenceSource>(
                model::Verification::Source::Simulator);
        } else {
            configuredLine(setup);
        }
        setup.procedurePath = procedurePath;
        // Without an explicit folder, the example procedure's files go to a vm8kp folder in the
        // user's documents.
        setup.exampleDir = exampleDir.isEmpty()
                               ? QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                                     .filePath(QStringLiteral("vm8kp"))
                               : exampleDir;
        WindowRecords &records = window_.records();
        // Every board is recorded under a named operator, as any change
        // of a board in the window is.
        setup.beforeStart = [&records] { return records.requireOperator(); };
        const std::optional<records::StoreConfig> config = recordsConfig();
        // makeWait is copied now, so later assignments to the member do not reach this view.
        auto wait = makeWait;
        // Runs each time the view builds a runner, so the operator's name and role are those
        // signed in at that start.
        setup.hooks = [simulated, wait, config, &records]() {
            StationHooks hooks;
            hooks.makeWait = wait;
            if (simulated)
                simulated->addTo(hooks);
            // Each board's record: a store of the station's own on the
            // window's databases, by the operator signed in now.
            if (config) {
                const QString name = records.keeper().operatorName();
                const QString role = records.keeper().operatorRole();
                // The config is copied into the attach closure, so every station's record store is
                // built from the same values.
                hooks.attach = [config = *config, name, role](model::BoardModel &m,
                                                              const model::production::StationSpec &, int) {
                    return records::stationRecord(m, config, name, role);
                };
                hooks.recordOf = [](QObject *attached) { return records::stationRecordUuid(attached); };
            }
            // The store is fetched at write time rather than captured, so a null store is reported
            // by writeDocument.
            hooks.document = [&records](const model::production::Step &step, int, const QString &boardId,
                                        const QString &recordUuid,
                                        bool) { return writeDocument(records.store(), step, boardId, recordUuid); };
            return hooks;
        };
        view_ = new ProductionView(std::move(setup), &window_);
        // The running count from the view sets the button's text and weight.
        connect(view_, &ProductionView::runningChanged, this, &ProductionLauncher::showRunning);
    }
    view_->show();
    view_->raise();
    view_->activateWindow();
    return view_;
}

// Zero restores the plain label and normal weight; e.g. 3 shows the count in bold text.
void ProductionLauncher::showRunning(int stations)
{
    language::setText(button_, stations > 0 ? ui::Tr::tr("产线（%1 站运行）").arg(stations) : ui::Tr::tr("产线"));
    QFont font = button_->font();
    font.setBold(stations > 0);
    button_->setFont(font);
}

ProductionLauncher *installProductionButton(frmTest &window)
{
    auto *launcher = new ProductionLauncher(window);
    auto *button = new QPushButton(window.statusBar());
    button->setObjectName(QStringLiteral("Command_production"));
    button->setFlat(true);
    button->setFocusPolicy(Qt::NoFocus);
    language::setText(button, ui::Tr::tr("产线"));
    language::setToolTip(button, ui::Tr::tr("多工位产线：按生产程序同时校准多块板卡"));
    // After "校验", before the records' panels.
    window.statusBar()->insertPermanentWidget(2, button);
    // button_ is private, and this friend function is what sets it; showRunning uses it without a
    // null check.
    launcher->button_ = button;
    // The launcher is the connection's context, so the connection ends when the launcher is
    // deleted.
    QObject::connect(button, &QPushButton::clicked, launcher, [launcher] { launcher->open(); });
    return launcher;
}

} // namespace ui
