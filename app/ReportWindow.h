#pragma once

#include "platform/RecordFile.h"
#include "report/ReportDocument.h"

#include <QWidget>
#include <functional>
#include <memory>

class Clock;
class CountBar;
class LineJobRunner;
class MessageBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class ShellOpen;

// The commissioning report "调试报告": the stations asked for (the main window's "站地址", a
// list, or the last bus scan's), sampled for a while and checked against an expectation file,
// with a line test and a bring-up done earlier in their sections, written as a PDF with its
// JSON beside it, then opened with the desktop's viewer on request.
// Each report gets a name of its own in the documents folder unless the user chose one; an
// existing file is replaced only when the user says so, asked before anything is sent.
// It runs through the window's line job runner like every job; the monitor box gets its start,
// each station and its end. A top-level window that closes with the main window; closing it
// stops the report.
class ReportWindow : public QWidget
{
    Q_OBJECT
public:
    // What the main window lends the report.
    struct Line {
        LineJobRunner *runner = nullptr;
        const Clock *clock = nullptr;
        ShellOpen *shell = nullptr;
        MessageBox *messages = nullptr; // asks before an existing file is replaced
        std::function<bool()> portOpen;
        std::function<QString()> portName;
        std::function<QString()> lineText; // "9600 8N1"
        std::function<bool()> ratesMatter; // false on a gateway's port: it sets the line
        std::function<int()> station;      // "站地址"
        std::function<int()> portRate;     // the open port's rate
        // The last scan's stations, and the port and line it ran on ("COM1 8N1"; empty before
        // any scan); the port and line now, in the same form.
        std::function<std::vector<Scan::Station>()> scanned;
        std::function<QString()> scannedOn;
        std::function<QString()> portLine;
        std::function<void(const QString &)> log;
    };
    // Where the stations come from.
    enum Stations { Address, List, LastScan };
    enum Column { Station, Id, Answered, Verdict, ColumnCount };

    ReportWindow(Line line, QWidget *owner = nullptr);
    ~ReportWindow() override;

    // Starts the report the controls describe; false, with the reason in the status line, when
    // the port is closed or busy or a control (the expectation file included) is refused:
    // nothing is sent then.
    bool start();
    void stop();
    bool running() const { return job != nullptr; }
    // The PDF the last report wrote; empty before, and after a report that wrote none.
    QString writtenPdf() const { return written; }

    // The verdict as the window shows it: both languages in the Chinese window, as the document
    // has it; English alone in the English one.
    static QString verdictShown(Report::Verdict verdict);

signals:
    void finished(bool written);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildLayout();
    // The stations asked for; from the last scan also what else it found on the line.
    std::optional<std::vector<int>> stationList(QString &whyNot,
                                                std::vector<Report::LineFinding> &findings) const;
    void addRow(const QStringList &cells);
    void onExchanged();
    void onFinished(bool completed);
    // Names the output (a new name unless the user chose one) and checks it and its JSON:
    // false, with the reason, when a file may not be written or the user keeps it.
    bool takeOutput(const std::vector<int> &stations, QString &whyNot);
    bool writeFiles(QString &whyNot);
    // The document of the report under way, with the line test and the bring-up given.
    Report::Document document() const;
    void showState();

    Line line;
    QComboBox *source = nullptr;
    QLineEdit *list = nullptr;
    QDoubleSpinBox *seconds = nullptr;
    QDoubleSpinBox *interval = nullptr;
    QLineEdit *expectFile = nullptr;
    QLineEdit *loopCheckFile = nullptr;
    QLineEdit *lineTestFile = nullptr;
    QLineEdit *commissionFile = nullptr;
    QLineEdit *operatorName = nullptr;
    QLineEdit *site = nullptr;
    QLineEdit *output = nullptr;
    QPushButton *startButton = nullptr;
    QPushButton *stopButton = nullptr;
    QPushButton *openButton = nullptr;
    CountBar *progress = nullptr;
    QTableWidget *table = nullptr;
    QLabel *status = nullptr;
    std::unique_ptr<Report::ReportJob> job;
    Report::ReportHeader header;
    std::vector<Report::LineFinding> findings;    // of the report under way
    std::optional<Report::LineTestFile> lineTest; // given for the report under way
    std::optional<Report::CommissionFile> bringUp;
    QString written;
    QString proposed; // the name the window gave the output, as long as the user keeps it
    RecordFile::Existing existing = RecordFile::Existing::Refuse;
};
