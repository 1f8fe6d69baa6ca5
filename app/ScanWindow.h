#pragma once

#include "app/QuietRunner.h"
#include "scan/BusScan.h"
#include "scan/ScanCsv.h"

#include <QWidget>
#include <functional>
#include <memory>

class CountBar;
class LineJobRunner;
class MessageBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

// The bus scan "总线扫描": which stations answer on the main window's open port, at which rates
// and with which settings. It runs through the window's line job runner, which holds the line as
// a search does. The monitor box gets the scan's start, each station found or garbled and its
// end, not each probe. Double-clicking a row puts its address into "站地址"; Ctrl+C copies the
// selected rows (or the whole table) tab-separated with the CSV's header and columns, "导出CSV..."
// writes the last scan as kt40ctl scan --csv does. A top-level window that closes with the main
// window; closing it stops the scan.
class ScanWindow : public QWidget
{
    Q_OBJECT
public:
    // What the main window lends the scan.
    struct Line {
        LineJobRunner *runner = nullptr;
        std::function<int()> portRate;     // the open port's rate; 0 when it is closed
        std::function<bool()> ratesMatter; // false on a gateway's port: one rate only
        std::function<void(const QString &)> log;
        // A row double-clicked: the address, and the rate it answered at (0: a gateway's).
        std::function<void(int address, int rate)> useAddress;
        std::function<QString()> portName; // for the CSV file's first lines
        MessageBox *messages = nullptr;    // asks before an existing file is replaced
    };

    // Table columns.
    enum Column { Address, Rate, Id, Baud, Stop, Parity, Type1, ColumnCount = Type1 + 4 };

    ScanWindow(Line line, QWidget *owner = nullptr);
    ~ScanWindow() override;

    // Starts a scan of what the controls say; false, with the reason in the status line, when
    // the port is closed or busy or the controls make no sense.
    bool start();
    void stop();
    bool scanning() const { return job != nullptr; }
    // The stations of the last scan, as the table shows them.
    std::vector<Scan::Station> stations() const;
    // The selected rows, or every row when none is, tab-separated under the header, column for
    // column as in the CSV; what Ctrl+C puts on the clipboard.
    QString tableText() const;
    // Writes the last scan to path as CSV, whole, over an existing file only when the user says
    // so; false, with the reason in the status line, when it does not.
    bool exportCsv(const QString &path);

    // Asks where the CSV goes; empty: nowhere. A file dialog unless replaced.
    std::function<QString(QWidget *parent)> chooseCsvFile;

signals:
    void finished(bool completed);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildLayout();
    void addRow(const Scan::Station &station);
    void onExchanged();
    void onFinished(bool completed);
    void showState();
    QString summary() const;

    Line line;
    QSpinBox *from = nullptr;
    QSpinBox *to = nullptr;
    QLineEdit *rateList = nullptr;
    QSpinBox *wait = nullptr;
    QPushButton *startButton = nullptr;
    QPushButton *stopButton = nullptr;
    QPushButton *exportButton = nullptr;
    CountBar *progress = nullptr;
    QTableWidget *table = nullptr;
    QLabel *status = nullptr;
    std::unique_ptr<Scan::BusScan> job;
    std::unique_ptr<Scan::BusScan> last;
    Scan::CsvHead head; // of the scan under way or the last one
    // The runner's own log is off while scanning; back on when the scan ends or the window goes.
    std::optional<QuietRunner> quiet;
};
