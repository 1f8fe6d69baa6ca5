#pragma once

#include "app/QuietRunner.h"
#include "linetest/LineTestJob.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class CountBar;
class LineJobRunner;
class MessageBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTextBrowser;
class TurnaroundChart;

// The line test "通信测试": how healthy each station's link is. For the stations of a list (or
// those a bus scan of a range of addresses finds first), a number of read-all requests back to back
// at each rate, and per station and rate what came of them: the counts table, the turnaround
// histogram of a station chosen, the hints at what is probably wrong with the line with their
// evidence. "保存结果..." writes the result's JSON, the file the commissioning report takes. It
// runs through the window's line job runner like every job; the monitor box gets its start, each
// station and its end, not each request. A top-level window that closes with the main window;
// closing it stops the test.
class LineTestWindow : public QWidget
{
    Q_OBJECT
public:
    // What the main window lends the test.
    struct Line {
        LineJobRunner *runner = nullptr;
        MessageBox *messages = nullptr; // asks before an existing file is replaced
        std::function<bool()> portOpen;
        std::function<int()> portRate;     // the open port's rate
        std::function<bool()> ratesMatter; // false on a gateway's port: one rate only
        std::function<int()> bitsPerCharacter;
        std::function<QString()> portName;
        std::function<QString()> lineSettings; // "8N1"
        std::function<int()> station;          // "站地址", proposed when the window opens
        std::function<void(const QString &)> log;
    };
    // Where the stations come from.
    enum Stations { List, Scan };
    enum Column {
        Station,
        Rate,
        Sent,
        Answered,
        NoReply,
        CrcErrors,
        Garbled,
        Exceptions,
        Late,
        TurnaroundMin,
        TurnaroundMedian,
        TurnaroundP95,
        TurnaroundMax,
        ErrorRate,
        FastestClean,
        ColumnCount
    };

    LineTestWindow(Line line, QWidget *owner = nullptr);
    ~LineTestWindow() override;

    // Starts the test the controls describe; false, with the reason in the status line, when
    // the port is closed or busy or a control is refused: nothing is sent then.
    bool start();
    // Ends the test after the exchange on the line; what was measured stays.
    void stop();
    bool running() const { return job != nullptr; }
    // The last test's result; nullopt before the first has ended.
    const std::optional<LineTest::Result> &result() const { return last; }
    // Writes the last result's JSON to path, whole, over an existing file only when the user
    // says so; false, with the reason in the status line, when it does not.
    bool saveResult(const QString &path);

    // Asks where the result goes; empty: nowhere. A file dialog unless replaced.
    std::function<QString(QWidget *parent, const QString &proposed)> chooseFile;

signals:
    void finished(bool completed);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildLayout();
    std::optional<LineTest::Options> options(QString &whyNot) const;
    void onProgressed(const LineTest::Progress &progress);
    void onStationDone(const LineTest::Station &station);
    void onFinished(bool completed);
    // The table and the chart's list of stations as result has them.
    void showTurnaroundMeaning(bool roundTrips);
    void showResult(const LineTest::Result &result);
    void showHints(const LineTest::Result &result);
    void showChart();
    QString proposedPath() const;
    void showState();

    Line line;
    QComboBox *source = nullptr;
    QLineEdit *list = nullptr;
    QString otherText = QStringLiteral("1-247"); // of the source not chosen: the scan's range
    QSpinBox *count = nullptr;
    QLineEdit *rateList = nullptr;
    QSpinBox *wait = nullptr;
    QPushButton *startButton = nullptr;
    QPushButton *stopButton = nullptr;
    QPushButton *saveButton = nullptr;
    CountBar *progress = nullptr;
    QLabel *where = nullptr;
    QTableWidget *table = nullptr;
    QComboBox *chartStation = nullptr;
    TurnaroundChart *chart = nullptr;
    QTextBrowser *hints = nullptr;
    QLabel *status = nullptr;
    std::unique_ptr<LineTest::LineTestJob> job;
    std::optional<LineTest::Result> last;
    // The runner's own log is off while testing; back on when the test ends or the window goes.
    std::optional<QuietRunner> quiet;
    bool stopAsked = false;
};
