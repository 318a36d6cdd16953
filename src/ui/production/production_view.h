#pragma once

#include "model/production/line_runner.h"
#include "model/production/procedure.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QTreeWidget;
class QPushButton;

namespace ui {

class OperatorReferenceSource;
class ReferencePanel;
class StationTile;

// What the production view works with.
struct ProductionSetup {
    // The line's stations, and why a configured one is missing.
    QList<model::production::StationSpec> stations;
    QStringList stationProblems;
    // The hooks around each station, made anew each time the line starts
    // from idle (the operator signed in then is the one its records name).
    // The view answers scanId itself (a field on the station's tile) when
    // the hooks leave it empty.
    std::function<model::production::StationHooks()> hooks;
    // A source that sets the reference without the operator (the
    // simulator's, a programmable one): offered first. Without it the
    // operator sets every reference.
    std::unique_ptr<model::production::ReferenceSource> automaticSource;
    // Asked before the line starts (e.g. the operator's name for the
    // records); false: nothing starts.
    std::function<bool()> beforeStart;
    // The procedure file shown first; empty: the example procedure, whose
    // certificates and labels go below exampleDir.
    QString procedurePath;
    QString exampleDir;
};

// The production line in a window of its own ("产线"): one tile per station
// (see StationTile), with "全部开始"/"全部停止" and each station's own
// start and stop; the procedure in use (a file chosen, or the example);
// the shared reference when stations wait for one (see ReferencePanel),
// which never holds up the window; the steps as they end; and a summary of
// this session's boards: boards per hour, first-pass yield, retests by
// board ID.
//
// The procedure and the reference source can be changed while no station
// runs; the next start takes them.
class ProductionView : public QWidget {
    Q_OBJECT
public:
    explicit ProductionView(ProductionSetup setup, QWidget *parent = nullptr);
    ~ProductionView() override;

    // Takes the procedure in this file (empty: the example), checked whole;
    // false, with every problem shown, when it is no good (the line keeps
    // the one before, if any). Refused while a station runs.
    bool loadProcedure(const QString &path);
    // "选择程序…": a file dialog.
    void chooseProcedure();
    const std::optional<model::production::Procedure> &procedure() const { return procedure_; }
    QString procedurePath() const { return procedurePath_; }

    void startAll();
    void stopAll();
    void start(int station);
    void stop(int station);
    bool running() const;
    int runningStations() const;

    // Whether the operator (true) or the automatic source sets the references
    // of the next start.
    void setOperatorReferences(bool byOperator);
    bool operatorReferences() const;

    int stationCount() const { return tiles_.size(); }
    StationTile *tile(int station) const { return tiles_.value(station); }
    ReferencePanel *referencePanel() const { return panel_; }
    OperatorReferenceSource &operatorSource() { return *operatorSource_; }
    model::production::LineRunner *runner() const { return runner_.get(); }
    // Every board this view's line ended, in order.
    const QList<model::production::BoardResult> &sessionResults() const { return session_; }
    QLabel *summaryLabel() const { return summary_; }
    QLabel *problemLabel() const { return problems_; }
    QTreeWidget *stepLog() const { return log_; }
    // A step's outcome in words: "合格"/"不合格" of a verification, "完成", or why not.
    static QString outcomeText(const model::production::StepReport &report);
    // The reference source's name in the choice.
    static QString sourceName(const model::production::ReferenceSource &source);

signals:
    // How many stations run now, when that changes.
    void runningChanged(int stations);

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool prepareRunner();
    void onStationChanged(const model::production::StationStatus &status);
    void onReferenceRequested(const model::production::ReferenceSetting &setting, const QList<int> &stations);
    void onStepEnded(const model::production::StepReport &report);
    void onBoardEnded(const model::production::BoardResult &result);
    void updateControls();
    void showSummary();
    void showProcedure();
    void showLogHeaders();
    void showProblems(const QStringList &problems);
    void releasePanel();

    ProductionSetup setup_;
    std::unique_ptr<OperatorReferenceSource> operatorSource_;
    std::optional<model::production::Procedure> procedure_;
    QString procedurePath_;
    QStringList stationProblems_;
    // The runner goes before the sources it holds.
    std::unique_ptr<model::production::LineRunner> runner_;
    QList<model::production::StationState> states_;
    QList<model::production::BoardResult> session_;
    // The stations of the reference the panel shows, while they wait.
    QList<int> referenceFor_;

    QList<StationTile *> tiles_;
    QLabel *procedureName_ = nullptr;
    QLabel *procedureFile_ = nullptr;
    QPushButton *choose_ = nullptr;
    QPushButton *example_ = nullptr;
    QComboBox *sourceChoice_ = nullptr;
    QPushButton *startAll_ = nullptr;
    QPushButton *stopAll_ = nullptr;
    QLabel *problems_ = nullptr;
    ReferencePanel *panel_ = nullptr;
    QLabel *summary_ = nullptr;
    QTreeWidget *log_ = nullptr;
};

} // namespace ui
