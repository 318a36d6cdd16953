#include "ui/production/production_launcher.h"

#include "model/production/reference_source.h"
#include "records/record_keeper.h"
#include "ui/language/language.h"
#include "ui/language/tr.h"
#include "ui/production/production_view.h"
#include "ui/production/simulated_line.h"
#include "ui/records/window_records.h"
#include "ui/window/frm_test.h"

#include <QDir>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>

namespace ui {

using model::production::StationHooks;

ProductionLauncher::ProductionLauncher(frmTest &window) : QObject(&window), window_(window)
{
    setObjectName(QStringLiteral("productionLauncher"));
}

ProductionLauncher::~ProductionLauncher()
{
    // The line's stations end (and their records with them) before the
    // window's records do.
    delete view_.data();
}

void ProductionLauncher::useSimulatedStations(int count, bool lineTiming)
{
    simulated_ = count;
    lineTiming_ = lineTiming;
}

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

ProductionView *ProductionLauncher::open()
{
    if (!view_) {
        ProductionSetup setup;
        std::shared_ptr<SimulatedLine> simulated;
        if (simulated_ > 0) {
            simulated = std::make_shared<SimulatedLine>(simulated_, lineTiming_);
            setup.stations = simulated->stations();
            setup.automaticSource = std::make_unique<model::production::NominalReferenceSource>(
                model::Verification::Source::Simulator);
        } else {
            setup.stationProblems << ui::Tr::tr("没有配置工位。");
        }
        setup.procedurePath = procedurePath;
        setup.exampleDir = exampleDir.isEmpty()
                               ? QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                                     .filePath(QStringLiteral("vm8kp"))
                               : exampleDir;
        WindowRecords &records = window_.records();
        // Every board is recorded under a named operator, as any change
        // of a board in the window is.
        setup.beforeStart = [&records] { return records.requireOperator(); };
        const std::optional<records::StoreConfig> config = recordsConfig();
        auto wait = makeWait;
        setup.hooks = [simulated, wait, config, &records]() {
            StationHooks hooks;
            hooks.makeWait = wait;
            if (simulated)
                simulated->addTo(hooks);
            Q_UNUSED(config);
            Q_UNUSED(records);
            return hooks;
        };
        view_ = new ProductionView(std::move(setup), &window_);
        connect(view_, &ProductionView::runningChanged, this, &ProductionLauncher::showRunning);
    }
    view_->show();
    view_->raise();
    view_->activateWindow();
    return view_;
}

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
    launcher->button_ = button;
    QObject::connect(button, &QPushButton::clicked, launcher, [launcher] { launcher->open(); });
    return launcher;
}

} // namespace ui
