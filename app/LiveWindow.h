#pragma once

#include "live/CsvRecorder.h"
#include "live/LiveSampler.h"
#include "live/TrendStore.h"

#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class ExchangeGate;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class TrendChart;
struct Platform;

// The live view "实时监测": samples CH1..CH4 through the main window's exchange, charts them,
// keeps per-channel statistics and records them to CSV on request. A top-level window with its
// own taskbar entry; it closes with the main window. Closing it stops sampling and recording.
class LiveWindow : public QWidget
{
    Q_OBJECT
public:
    // What the main window lends the live view.
    struct Line {
        std::function<std::optional<int>(QString &whyNot)> sendReadAll;
        std::function<QString()> pauseReason;
        std::function<int()> lineBreaks; // see Live::LiveSampler::lineBreaks
        // The port and station sampled, for the title: "COM1, 站地址 1".
        std::function<QString()> describe;
    };

    // Time-axis choices, in the order of the list.
    static constexpr std::array<std::int64_t, 4> SpansMs{60 * 1000, 10 * 60 * 1000, 3600 * 1000, 0};
    static constexpr std::array<int, 6> IntervalsS{1, 2, 5, 10, 30, 60};

    // Closes when `owner` closes; has no parent, so that it does not stay above the owner.
    LiveWindow(Platform &platform, ExchangeGate &gate, Line line, QWidget *owner = nullptr);
    ~LiveWindow() override;

    Live::LiveSampler &sampler() { return *liveSampler; }
    const Live::TrendStore &trend() const { return store; }
    const Live::CsvRecorder &recorder() const { return csv; }

    // Takes one sample into the chart, the statistics shown and the CSV.
    void record(const Live::LiveSample &sample);
    // Starts recording into path; false (with a message) when it cannot be written.
    bool startRecording(const QString &path,
                        Live::CsvRecorder::Mode mode = Live::CsvRecorder::Mode::Replace);
    void stopRecording();
    bool savePicture(const QString &path);
    // Redraws the chart from the store for the chosen span.
    void refreshChart();
    int chartPointCount() const;
    // Whether samples are logged in the main window's monitor box (buttons' exchanges always are).
    bool logsSamples() const;
    // Shows the port and station in the title.
    void showTitle();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildLayout();
    void startStop();
    void askRecording();
    void askPicture();
    void showState();
    void showStatistics(const Live::LiveSample &sample);

    Platform &platform;
    Line line;
    Live::LiveSampler *liveSampler;
    Live::TrendStore store;
    Live::CsvRecorder csv;
    TrendChart *chart = nullptr;
    QPushButton *startButton = nullptr;
    QComboBox *intervalList = nullptr;
    QComboBox *spanList = nullptr;
    QComboBox *scalesList = nullptr;
    QCheckBox *logSamplesBox = nullptr;
    QPushButton *csvButton = nullptr;
    QPushButton *pictureButton = nullptr;
    QLabel *statusLabel = nullptr;
    QLabel *countsLabel = nullptr;
    std::array<std::array<QLabel *, 4>, 4> cells{}; // [channel][current, min, max, mean]
};
