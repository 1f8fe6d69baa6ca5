#pragma once

#include "loopcheck/LoopCheckJob.h"
#include "platform/RecordFile.h"

#include <QWidget>
#include <functional>
#include <memory>

class Clock;
class LineJobRunner;
class MessageBox;
class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;
class ShellOpen;

// The loop check "回路校验": for a station and its channels, each point prompted ("请施加
// 12.000 mA 到 CH1"), applied by the engineer ("下一点") or skipped, read once stable, and the
// as-found (and, with "调整", as-left) tables filling in, red where a point fails. The
// certificate is written as a PDF with its JSON beside it, named and asked about as the report
// window does, then opened on request. It runs through the window's line job runner like every
// job. A top-level window that closes with the main window; closing it abandons the check.
class LoopCheckWindow : public QWidget
{
    Q_OBJECT
public:
    // What the main window lends the check.
    struct Line {
        LineJobRunner *runner = nullptr;
        ShellOpen *shell = nullptr;
        MessageBox *messages = nullptr; // asks before an existing file is replaced
        const Clock *clock = nullptr;
        std::function<bool()> portOpen;
        std::function<QString()> portName;
        std::function<QString()> lineText; // "9600 8N1"
        std::function<bool()> ratesMatter; // false on a gateway's port: it sets the line
        std::function<int()> portRate;     // the open port's rate, for the settings' backup
        std::function<int()> station;      // "站地址", proposed when the window opens
        std::function<void(const QString &)> log;
    };
    enum Column {
        Channel,
        Percent,
        Applied,
        Expected,
        Reading,
        Raw,
        Error,
        ErrorPct,
        Result,
        ColumnCount
    };

    LoopCheckWindow(Line line, QWidget *owner = nullptr);
    ~LoopCheckWindow() override;

    // Starts the check the controls describe; false, with the reason in the status line, when
    // the port is closed or busy or a control is refused: nothing is sent then.
    bool start();
    bool running() const { return job != nullptr; }
    // The PDF the last check wrote; empty before, and after a check that wrote none.
    QString writtenPdf() const { return written; }

    // A point's result as the window shows it.
    static QString resultShown(LoopCheck::PointResult result);
    // The verdict of the station in the report window's words: both languages in the Chinese
    // window, English alone in the English one.
    static QString verdictShown(LoopCheck::Verdict verdict);

signals:
    void finished(bool written);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildLayout();
    std::optional<LoopCheck::Options> options(QString &whyNot) const;
    bool takeOutput(int station, QString &whyNot);
    void onPrompted(const LoopCheck::Prompt &prompt);
    void onSampled(const LoopCheck::LiveReading &reading);
    void onPointDone(const LoopCheck::Channel &channel, const LoopCheck::Point &point);
    void onFinished(bool completed);
    // The tables as result has them: every point so far, as found and as left.
    void showPoints(const LoopCheck::Result &result);
    QString writeFiles(const LoopCheck::Result &result);
    void showReferenceWarnings();
    void showState();

    Line line;
    QSpinBox *station = nullptr;
    std::vector<QCheckBox *> channels;
    QLineEdit *points = nullptr;
    QCheckBox *updown = nullptr;
    QDoubleSpinBox *tolerance = nullptr;
    QCheckBox *guardBand = nullptr;
    QLineEdit *refId = nullptr;
    QLineEdit *refCert = nullptr;
    QLineEdit *refDue = nullptr;
    QDoubleSpinBox *refUncertainty = nullptr;
    QLabel *refWarning = nullptr;
    QLineEdit *operatorName = nullptr;
    QLineEdit *site = nullptr;
    QCheckBox *adjust = nullptr;
    QLineEdit *output = nullptr;
    QPushButton *startButton = nullptr;
    QPushButton *nextButton = nullptr;
    QPushButton *skipButton = nullptr;
    QPushButton *stopButton = nullptr;
    QPushButton *openButton = nullptr;
    QLabel *prompt = nullptr;
    QLabel *reading = nullptr;
    QProgressBar *stability = nullptr;
    QTableWidget *asFound = nullptr;
    QTableWidget *asLeft = nullptr;
    QLabel *status = nullptr;
    std::unique_ptr<LoopCheck::LoopCheckJob> job;
    LoopCheck::Result header; // the document's header fields of the check under way
    bool stopAsked = false; // the check ends after the exchange on the line
    QString written;
    QString proposed; // the name the window gave the output, as long as the user keeps it
    RecordFile::Existing existing = RecordFile::Existing::Refuse;
};
