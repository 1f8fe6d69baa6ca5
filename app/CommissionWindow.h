#pragma once

#include "commission/CommissionJob.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class CountBar;
class LineJobRunner;
class MessageBox;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

// The bring-up "批量调试": a line of new modules given their addresses and settings from a
// plan, one module at a time. The plan's stations are the table's rows, each with its status as
// the job goes; the prompt says what the engineer is to do ("connect the next new module
// alone", with --recover "power the module now") and waits for "已接好下一个模块" or "跳过". At
// the end the final scan's verdict names what answered unplanned, each row says what was written,
// and "保存结果..." writes the result's JSON, the file the report takes. It runs through the
// window's line job runner like every job. A top-level window that closes with the main window;
// closing it stops the bring-up.
class CommissionWindow : public QWidget
{
    Q_OBJECT
public:
    // What the main window lends the bring-up.
    struct Line {
        LineJobRunner *runner = nullptr;
        MessageBox *messages = nullptr; // asks before an existing file is replaced
        const Clock *clock = nullptr;
        std::function<bool()> portOpen;
        std::function<QString()> portName;
        // The port's stop bits and parity as the module shows them ("1.0", "NONE"): the line
        // keeps them, so the plan's must be these.
        std::function<QString()> stopBits;
        std::function<QString()> parity;
        std::function<bool()> ratesMatter; // false on a gateway's port: it sets the line's rate
        std::function<void(const QString &)> log;
    };
    enum Column { Address, Rate, Tags, Status, Written, ColumnCount };

    CommissionWindow(Line line, QWidget *owner = nullptr);
    ~CommissionWindow() override;

    // Starts the bring-up of the plan the controls name; false, with the reason in the status
    // line, when the port is closed or busy or the plan is refused: nothing is sent then.
    bool start();
    void stop();
    bool running() const { return job != nullptr; }
    // The last bring-up's result, once it has ended.
    const std::optional<Commission::Result> &result() const { return last; }
    // Writes the last result's JSON to path, whole, over an existing file only when the user says
    // so; false, with the reason in the status line, when it does not.
    bool saveResult(const QString &path);

    // The row's status as the window shows it.
    static QString outcomeShown(const Commission::StationRow &row);

    // Ask for the plan to open and for where the result goes; empty: none. File dialogs unless
    // replaced.
    std::function<QString(QWidget *parent, const QString &from)> choosePlanFile;
    std::function<QString(QWidget *parent, const QString &proposed)> chooseResultFile;

signals:
    void finished(bool completed);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildLayout();
    void showPlan(const Commission::Plan &plan);
    void onPrompted(const Commission::Prompt &prompt);
    void onExchanged();
    void onStationDone(const Commission::StationRow &row);
    void onFinished(bool completed);
    void lineLog(const QString &text);
    void showRow(int row, const Commission::StationRow &station);
    QString verdictText(const Commission::Result &result) const;
    void showState();

    Line line;
    QLineEdit *planFile = nullptr;
    QSpinBox *factoryAddress = nullptr;
    QComboBox *factoryBaud = nullptr;
    QCheckBox *recover = nullptr;
    QSpinBox *scanFrom = nullptr;
    QSpinBox *scanTo = nullptr;
    QPushButton *startButton = nullptr;
    QPushButton *stopButton = nullptr;
    QPushButton *connectedButton = nullptr;
    QPushButton *skipButton = nullptr;
    QPushButton *saveButton = nullptr;
    QLabel *prompt = nullptr;
    CountBar *progress = nullptr;
    QTableWidget *table = nullptr;
    QLabel *verdict = nullptr;
    QLabel *status = nullptr;
    std::unique_ptr<Commission::CommissionJob> job;
    Commission::Result header; // the document's header fields of the bring-up under way
    std::optional<Commission::Result> last;
    std::vector<bool> finalRows; // a row's station is done with: its status stays
    bool stopAsked = false;
    // "已接好下一个模块" or "跳过" clicked: for the job once the exchange on the line is in.
    void (Commission::CommissionJob::*answered)() = nullptr;
    // The runner's own log, which the bring-up's log (lineLog) stands in for while it runs.
    std::function<void(const QString &)> runnerLog;
    bool scanShown = false; // the final scan's status is shown
};
