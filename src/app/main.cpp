#include "model/board_model.h"
#include "model/link/connection.h"
#include "model/state/control_names.h"
#include "model/state/form_state.h"
#include "records/audit.h"
#include "records/private_files.h"
#include "records/record_store.h"
#include "ui/access/engineering_access.h"
#include "ui/access/set_access_code.h"
#include "ui/engineering/simulator_panel.h"
#include "ui/language/language_selector.h"
#include "ui/production/production_launcher.h"
#include "ui/records/window_records.h"
#include "ui/verification/verification_dialog.h"
#include "ui/window/fonts.h"
#include "ui/window/frm_test.h"
#include "ui/window/window_extras.h"
#include "ui/window/window_operator.h"

#include "sim/kr21_simulator.h"
#include "sim/simulated_link.h"
#include "tool_link/port_catalog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QIcon>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Presses the window's real buttons one after the other, as an operator
// would, each once the previous operation has finished.
class DemoDriver : public QObject {
public:
    struct Step {
        QString button;                  // objectName of the button to press
        std::function<bool()> succeeded; // checked after the press; empty: always
    };

    DemoDriver(ui::frmTest &window, std::vector<Step> steps, std::function<void(bool ok)> done)
        : QObject(&window),
          window_(window),
          steps_(std::move(steps)),
          done_(std::move(done))
    {
    }

    void start(int delayMs)
    {
        QTimer::singleShot(delayMs, this, [this] { next(); });
    }

private:
    void next()
    {
        // A timer tick may be running (this slot can be reached from the
        // nested loop of its wait); press only once the window is idle.
        if (window_.model().runner().busy()) {
            QTimer::singleShot(50, this, [this] { next(); });
            return;
        }
        if (index_ >= steps_.size()) {
            done_(true);
            return;
        }
        const Step &step = steps_[index_++];
        auto *button = window_.findChild<QAbstractButton *>(step.button);
        if (!button || !button->isEnabled()) {
            std::fprintf(stderr, "demo: the button %s cannot be pressed\n", qPrintable(step.button));
            done_(false);
            return;
        }
        // click() runs the handler to its end before it returns.
        button->click();
        if (step.succeeded && !step.succeeded()) {
            std::fprintf(stderr, "demo: %s did not succeed\n", qPrintable(step.button));
            done_(false);
            return;
        }
        QTimer::singleShot(150, this, [this] { next(); });
    }

    ui::frmTest &window_;
    std::vector<Step> steps_;
    std::size_t index_ = 0;
    std::function<void(bool)> done_;
};

// Built in from data/icons/, the same pictures the launcher shows.
QIcon programIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/vm8kp-%1.png").arg(size), QSize(size, size));
    return icon;
}

bool saveScreenshot(ui::frmTest &window, const QString &file)
{
    const QPixmap shot = window.grab();
    if (!shot.save(file, "PNG")) {
        std::fprintf(stderr, "cannot write the screenshot to %s\n", qPrintable(file));
        return false;
    }
    std::printf("screenshot: %s\n", qPrintable(file));
    return true;
}

struct Options {
    QCommandLineOption simulator{QStringLiteral("simulator"),
                                 QStringLiteral("Offer the built-in KR21 simulator as the port \"SIM\".")};
    QCommandLineOption port{QStringLiteral("port"), QStringLiteral("Also try this serial device (repeatable)."),
                            QStringLiteral("PATH")};
    QCommandLineOption demo{
        QStringLiteral("demo"),
        QStringLiteral("Press \"找端口\", \"连接KR21\" and \"全部读取更新\" once the window shows.")};
    QCommandLineOption screenshot{QStringLiteral("screenshot"),
                                  QStringLiteral("Save the window as PNG to FILE (after the demo) and quit."),
                                  QStringLiteral("FILE")};
    QCommandLineOption records{
        QStringLiteral("records"),
        QStringLiteral("Also keep the calibration records in this PostgreSQL database, "
                       "postgresql://user@host[:port]/database (the password comes from ~/.pgpass or PGPASSWORD), "
                       "instead of the setting records/databaseUrl."),
        QStringLiteral("URL")};
    QCommandLineOption engineering{
        QStringLiteral("engineering"),
        QStringLiteral("Show the raw memory page (for engineers; otherwise it opens with the access code "
                       "from \"工程师\" in the status bar).")};
    QCommandLineOption setAccessCode{
        QStringLiteral("set-access-code"),
        QStringLiteral("Read a new access code for the tool-meter frames from standard input, store it in the "
                       "settings and quit. On a terminal it is asked for twice and not shown.")};
    QCommandLineOption lang{QStringLiteral("lang"),
                            QStringLiteral("The window's language: zh or en (default: the last choice, else the "
                                           "system's)."),
                            QStringLiteral("zh|en")};
};

// Returns the help option.
QCommandLineOption describe(QCommandLineParser &parser, const Options &options)
{
    parser.setApplicationDescription(QStringLiteral("VM-8KP校准软件"));
    const QCommandLineOption help = parser.addHelpOption();
    parser.addOptions({options.simulator, options.port, options.demo, options.screenshot, options.records,
                       options.engineering, options.setAccessCode, options.lang});
    return help;
}

// Whether the command line asks for the window at all. Read before any
// application object exists, because the window's application cannot even
// be made without a display, and help and setting the access code need
// none. Mistakes are left for the real reading to report.
bool wantsWindow(int argc, char *argv[], const Options &options)
{
    QCommandLineParser parser;
    const QCommandLineOption help = describe(parser, options);
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    parser.parse(arguments);
    return !parser.isSet(help) && !parser.isSet(QStringLiteral("help-all")) && !parser.isSet(options.setAccessCode);
}

// Help and setting the access code, on the console alone.
int runWithoutWindow(int argc, char *argv[], const Options &options)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption help = describe(parser, options);
    const bool parsed = parser.parse(QCoreApplication::arguments());
    // Help is given whatever else the line holds: options of the window's
    // application (such as -platform) mean nothing here.
    if (parser.isSet(help))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("help-all")))
        parser.process(app); // prints the help (or the mistake) and ends the program

    if (!parsed) {
        std::fprintf(stderr,
                     "%s\nThe access code was not changed. It is read from standard input: "
                     "vm8kp --set-access-code\n",
                     qPrintable(parser.errorText()));
        return ui::set_access_code::kWrongUsage;
    }
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "--set-access-code reads the new code from standard input and takes no "
                             "arguments: a code on the command line would show in the process list and the "
                             "shell's history. The access code was not changed.\n");
        return ui::set_access_code::kWrongUsage;
    }
    for (const QCommandLineOption *windowOption :
         {&options.simulator, &options.port, &options.demo, &options.screenshot, &options.records, &options.engineering,
          &options.lang}) {
        if (parser.isSet(*windowOption)) {
            std::fprintf(stderr, "--set-access-code goes alone, without the window's options.\n");
            return ui::set_access_code::kWrongUsage;
        }
    }
    QSettings settings;
    return ui::set_access_code::fromStandardInput(settings);
}

} // namespace

int main(int argc, char *argv[])
{
    // The settings, and with them the access code, live under these names.
    QCoreApplication::setApplicationName(QStringLiteral("vm8kp"));
    QCoreApplication::setOrganizationName(QStringLiteral("vm8kp"));

    const Options options;
    if (!wantsWindow(argc, argv, options))
        return runWithoutWindow(argc, argv, options);

    QApplication app(argc, argv);
    // Ties the window to its launcher entry (vm8kp.desktop) on Wayland.
    QGuiApplication::setDesktopFileName(QStringLiteral("vm8kp"));
    app.setWindowIcon(programIcon());
    ui::installFontSubstitutions();
    ui::applyInterfaceFont(app);

    QCommandLineParser parser;
    describe(parser, options);
    parser.process(app);

    const QString languageProblem = ui::language::startUp(parser.value(options.lang));

    core::PortCatalog ports;
    ports.setExtraPorts(parser.values(options.port));

    // One simulated tool for the whole run, so that the board keeps its
    // memory from one connection to the next.
    std::unique_ptr<sim::Kr21Simulator> simulator;
    if (parser.isSet(options.simulator)) {
        simulator = std::make_unique<sim::Kr21Simulator>();
        sim::Kr21Simulator *tool = simulator.get();
        ports.addSpecialEntry(QStringLiteral("SIM"), [tool](const QString &entry) -> std::unique_ptr<core::SerialLink> {
            auto link = std::make_unique<sim::SimulatedLink>(*tool);
            link->setPortName(entry);
            link->setLineTiming(true);
            return link;
        });
    }

    // The calibration records: the bench's database, and the factory's
    // server when one is set. The store outlives the window, which ends the
    // last record as it closes.
    QSettings settings;
    records::private_files::secureSettings(settings);
    records::StoreConfig recordsConfig = records::StoreConfig::fromSettings(settings);
    if (parser.isSet(options.records))
        recordsConfig.serverUrl = parser.value(options.records);
    records::RecordStore recordStore(recordsConfig);
    // Settings edited by hand since the program last ran go into the audit
    // trail of the configuration.
    records::recordSettingsDrift(recordStore, settings, settings.value(QStringLiteral("records/operator")).toString());

    ui::WindowServices services;
    services.ports = &ports;
    services.records = &recordStore;
    services.settings = &settings;
    ui::frmTest window(services);
    if (simulator) {
        new ui::SimulatorPanel(&window, *simulator); // owned by the window
        ui::installSimulatorReference(window.model(), *simulator);
    }
    // The production line records into the same databases as the window;
    // on the simulator its four stations have simulated tools of their own.
    if (auto *line = window.findChild<ui::ProductionLauncher *>()) {
        line->setStoreConfig(recordsConfig);
        if (simulator)
            line->useSimulatedStations(4);
    }
    if (parser.isSet(options.engineering))
        window.extras().engineering().switchOn(false);
    new ui::LanguageSelector(&window); // owned by the window
    if (!languageProblem.isEmpty())
        window.windowOperator().showStatus(languageProblem);

    // Maximised; without a window manager (a virtual display) the window
    // takes the screen's size itself.
    if (QScreen *screen = window.screen())
        window.setGeometry(screen->availableGeometry());
    window.showMaximized();

    const bool demo = parser.isSet(options.demo);
    const QString screenshot = parser.value(options.screenshot);
    if (demo || !screenshot.isEmpty()) {
        // Nobody is there to give a name; the demo's record has none.
        window.records().askOperatorName = [] { return QString(); };
        std::vector<DemoDriver::Step> steps;
        if (demo) {
            QPointer<ui::frmTest> w(&window);
            steps = {
                {QStringLiteral("Command1_find_com"), {}},
                {QStringLiteral("Command_LJ_EVM"),
                 // The model's caption: the window shows it translated.
                 [w] {
                     return w
                            && w->model().form().text(model::key(model::Element::Caption))
                                   == model::Connection::connectedCaption();
                 }},
                {QStringLiteral("Command_read_all"), {}},
            };
        }
        auto *driver = new DemoDriver(window, std::move(steps), [&window, screenshot](bool ok) {
            if (screenshot.isEmpty()) {
                if (!ok)
                    std::fprintf(stderr, "demo: stopped\n");
                return;
            }
            // Let the meter readers paint a reading or two first.
            QTimer::singleShot(800, &window, [&window, screenshot, ok] {
                const bool saved = saveScreenshot(window, screenshot);
                window.endProgram(ok && saved ? 0 : 1);
            });
        });
        driver->start(300);
    }

    return app.exec();
}
