/*
 * Shows the channels of a polled device as a running chart, a table of current, minimum, maximum
 * and mean values, and a count of requests and replies. LiveSampler drives it: its sampled signal
 * leads to record(), which puts the sample in the store, the table, the CSV file when one is open
 * and then the chart; its stateChanged signal leads to showState(), which rewrites title, button
 * texts, status line and counts. Sampling and recording start and stop independently of each
 * other, so one CSV file can span several runs, while the store is emptied as each run starts.
 * Closing the window ends both.
 */
#include "app/LiveWindow.h"

#include "app/AppSetup.h"
#include "app/ClosesWith.h"
#include "app/TrendChart.h"
#include "frames/ExchangeGate.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "platform/RecordFile.h"

#include <QBuffer>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// A function rather than a constant, so that the translation is looked up at the time of use and
// not while statics are initialised, before a translator can be installed.
QString title()
{
    return LiveWindow::tr("实时监测");
}
const QString NoValue = QStringLiteral("--");
// Only measured, never shown: buildLayout() takes the width of the value cells from it. The mean
// has two decimals, hence the two here; a longer text would be cut off, as the cells don't grow.
const QString WidestValue = QStringLiteral("-88888.88");

// Numbers as the channel boxes show them: the user's decimal separator, no digit grouping.
QLocale numberLocale()
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}
} // namespace

// The base class gets no parent, so owner does not delete this window as a child; the tie to it is
// made by closeWith() at the end. The sampler is a child of the window and is deleted with it.
LiveWindow::LiveWindow(Platform &platform, ExchangeGate &gate, Line lent, QWidget *owner)
    : QWidget(nullptr, Qt::Window), platform(platform), line(std::move(lent)),
      liveSampler(new Live::LiveSampler(gate, platform.timers, platform.clock, this))
{
    setObjectName(QStringLiteral("liveWindow"));
    // Taken from line and not from lent, which has been moved from by now.
    liveSampler->sendReadAll = line.sendReadAll;
    liveSampler->pauseReason = line.pauseReason;
    liveSampler->lineBreaks = line.lineBreaks;
    buildLayout();
    connect(liveSampler, &Live::LiveSampler::sampled, this, &LiveWindow::record);
    // The counts are shown as each sample ends, not also as its request goes out: a request
    // on the line shows as "等待应答 1" when sampling stops or pauses while it waits. Drawing
    // the window once per sample instead of twice is a good part of what sampling costs.
    connect(liveSampler, &Live::LiveSampler::stateChanged, this, &LiveWindow::showState);
    // Only after buildLayout(), since it writes to the labels and buttons created there.
    showState();
    // Closes with the main window, whose serial object goes with it.
    closeWith(this, owner);
}

// Asks describe() anew at each call, so the title follows the line with each state change. An
// unset or empty description leaves the plain title.
void LiveWindow::showTitle()
{
    const QString what = line.describe ? line.describe() : QString();
    setWindowTitle(what.isEmpty() ? title() : title() + QStringLiteral(" - ") + what);
}

LiveWindow::~LiveWindow() = default;

// Creates the controls, lays them out and only then connects them. The order matters: filling an
// empty combo box selects its first entry and signals that, which would reach refreshChart()
// before there is a chart.
void LiveWindow::buildLayout()
{
    startButton = new QPushButton(tr("开始"), this);
    startButton->setObjectName(QStringLiteral("startStop"));
    intervalList = new QComboBox(this);
    intervalList->setObjectName(QStringLiteral("interval"));
    // The seconds travel as the entry's data and are read back with currentData(), so the label's
    // wording can change freely.
    for (const int s : IntervalsS)
        intervalList->addItem(QStringLiteral("%1 s").arg(s), s);
    spanList = new QComboBox(this);
    spanList->setObjectName(QStringLiteral("span"));
    // The entries' order must match SpansMs: refreshChart() uses the index chosen here to look up
    // the span there.
    spanList->addItems({tr("1 分钟"), tr("10 分钟"), tr("1 小时"), tr("全部")});
    scalesList = new QComboBox(this);
    scalesList->setObjectName(QStringLiteral("scales"));
    // The position counts here too: the handler below takes index 1 as stacked and the other as
    // one axis per channel.
    scalesList->addItems({tr("每通道一个刻度"), tr("分开显示")});
    logSamplesBox = new QCheckBox(tr("记入监视框"), this);
    logSamplesBox->setObjectName(QStringLiteral("logSamples"));
    logSamplesBox->setToolTip(tr("采样的请求和应答记入主窗口的监视框; 按钮的通讯总是记入"));
    logSamplesBox->setChecked(true);
    csvButton = new QPushButton(tr("记录到CSV..."), this);
    csvButton->setObjectName(QStringLiteral("recordCsv"));
    pictureButton = new QPushButton(tr("保存图片..."), this);
    pictureButton->setObjectName(QStringLiteral("savePicture"));

    auto *controls = new QHBoxLayout;
    controls->addWidget(startButton);
    controls->addSpacing(12);
    controls->addWidget(new QLabel(tr("间隔"), this));
    controls->addWidget(intervalList);
    controls->addSpacing(12);
    controls->addWidget(new QLabel(tr("时间轴"), this));
    controls->addWidget(spanList);
    controls->addSpacing(12);
    controls->addWidget(new QLabel(tr("刻度"), this));
    controls->addWidget(scalesList);
    controls->addSpacing(12);
    controls->addWidget(logSamplesBox);
    controls->addStretch(1);
    controls->addWidget(csvButton);
    controls->addWidget(pictureButton);

    statusLabel = new QLabel(this);
    statusLabel->setObjectName(QStringLiteral("status"));
    chart = new TrendChart(this);
    chart->setObjectName(QStringLiteral("chart"));

    auto *table = new QGridLayout;
    // After the channel's name, the columns are in the order in which showStatistics() fills
    // cells[c][0] to cells[c][3].
    const QStringList heads{tr("通道"), tr("当前"), tr("最小"), tr("最大"), tr("平均")};
    for (int col = 0; col < heads.size(); ++col) {
        auto *heading = new QLabel(heads[col], this);
        if (col == 0) {
            table->addWidget(heading, 0, col);
            continue;
        }
        // The numbers' headings end where the numbers do.
        heading->setObjectName(QStringLiteral("heading%1").arg(col));
        heading->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table->addWidget(heading, 0, col, Qt::AlignRight);
    }
    for (std::size_t c = 0; c < cells.size(); ++c) {
        // Row 0 holds the headings, so channel index 0 goes to row 1 as "CH1". Its mean, k = 3, is
        // named "ch1_3" and stands in grid column 4, as column 0 holds the channel's name.
        const int row = static_cast<int>(c) + 1;
        table->addWidget(new QLabel(QStringLiteral("CH%1").arg(row), this), row, 0);
        for (std::size_t k = 0; k < cells[c].size(); ++k) {
            auto *cell = new QLabel(NoValue, this);
            cell->setObjectName(QStringLiteral("ch%1_%2").arg(row).arg(k));
            // A fixed size for the widest value: a new value repaints the cell alone instead of
            // laying out the whole window again with each sample.
            cell->setFixedSize(std::max(70, cell->fontMetrics().horizontalAdvance(WidestValue) + 4),
                               cell->sizeHint().height());
            cell->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            layOutWithoutShaping(*cell);
            table->addWidget(cell, row, static_cast<int>(k) + 1, Qt::AlignRight);
            cells[c][k] = cell;
        }
    }
    countsLabel = new QLabel(this);
    countsLabel->setObjectName(QStringLiteral("counts"));
    countsLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layOutWithoutShaping(*countsLabel);
    // Fixed, as the cells: its counts change with every sample.
    countsLabel->setFixedSize(
        countsLabel->fontMetrics()
            .boundingRect(QRect(), 0,
                          tr("已发送 8888888    已应答 8888888    缺失 8888888    "
                             "等待应答 1    迟到 8888888\n有效速率"))
            .size() +
        QSize(4, 2));
    auto *bottom = new QHBoxLayout;
    bottom->addLayout(table);
    bottom->addSpacing(24);
    bottom->addWidget(countsLabel, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(statusLabel);
    layout->addWidget(chart, 1);
    layout->addLayout(bottom);
    resize(920, 640);

    connect(startButton, &QPushButton::clicked, this, &LiveWindow::startStop);
    // Passed on at once, also in the middle of a run.
    connect(intervalList, &QComboBox::currentIndexChanged, this,
            [this] { liveSampler->setIntervalSeconds(intervalList->currentData().toInt()); });
    connect(spanList, &QComboBox::currentIndexChanged, this, &LiveWindow::refreshChart);
    connect(scalesList, &QComboBox::currentIndexChanged, this, [this](int index) {
        chart->setArrangement(index == 1 ? TrendChart::Arrangement::Stacked
                                         : TrendChart::Arrangement::AxisPerChannel);
        refreshChart();
    });
    connect(csvButton, &QPushButton::clicked, this, &LiveWindow::askRecording);
    connect(pictureButton, &QPushButton::clicked, this, &LiveWindow::askPicture);
}

// Stopping leaves the chart, the table and an open CSV file as they are, so that a finished run
// can still be looked at; the chart and the cells are cleared only when the next one starts.
void LiveWindow::startStop()
{
    if (liveSampler->isRunning()) {
        liveSampler->stop();
        return;
    }
    store.clear();
    for (auto &row : cells)
        for (QLabel *cell : row)
            cell->setText(NoValue);
    // Needed although changes are passed on by the combo box's signal: the entry selected while
    // the list was filled was never signalled, as the connection did not exist yet.
    liveSampler->setIntervalSeconds(intervalList->currentData().toInt());
    liveSampler->start();
    // Draws the emptied store, so the previous run's curves don't stay up until the first sample
    // comes.
    refreshChart();
}

// Takes in one finished sample, answered or not. The store is filled before refreshChart() at the
// end, which draws from it.
void LiveWindow::record(const Live::LiveSample &sample)
{
    // The break goes in one millisecond ahead of the sample, so that it lies between this sample
    // and the earlier ones: for a sample at 60000 ms it stands at 59999 ms.
    if (sample.afterBreak)
        store.addBreak(sample.time.toMSecsSinceEpoch() - 1);
    store.add(sample.time.toMSecsSinceEpoch(), sample.sample.values);
    showStatistics(sample);
    // Looked up with each sample, so a recording can begin or end in the middle of a run. A failed
    // write costs only the file: the sample is in the store already and is still drawn below.
    if (csv.isOpen() && !csv.write(sample)) {
        const QString path = QDir::toNativeSeparators(csv.path());
        // Before the message, so that the button and the status line already show the recording's
        // state while the message is up.
        showState();
        platform.messages.show(tr("无法写入CSV文件，记录已停止:\n") + path + "\n" + csv.errorText(),
                               title(), MessageBox::Icon::Warning);
    }
    refreshChart();
}

// The current value comes from the sample, as the text it carries; the other three come from the
// sampler's running statistics. The index c means the same channel in the cells, the sample and
// the statistics.
void LiveWindow::showStatistics(const Live::LiveSample &sample)
{
    const QLocale locale = numberLocale();
    const Live::ChannelStats &stats = liveSampler->stats();
    // A statistic without a value becomes "--" rather than a zero that could pass for a
    // measurement. With a decimal point in the locale, a mean of 1234.5 reads "1234.50".
    auto text = [&](std::optional<double> v, int decimals) {
        return v ? locale.toString(*v, 'f', decimals) : NoValue;
    };
    for (std::size_t c = 0; c < cells.size(); ++c) {
        // A sample without an answer blanks the current column only; minimum, maximum and mean
        // still show what the statistics hold.
        const bool answered = sample.sample.outcome == Live::Outcome::Answered;
        cells[c][0]->setText(answered ? sample.sample.shown[c] : NoValue);
        cells[c][1]->setText(text(stats.minimum(c), 1));
        cells[c][2]->setText(text(stats.maximum(c), 1));
        cells[c][3]->setText(text(stats.mean(c), 2));
    }
}

void LiveWindow::refreshChart()
{
    // A combo box without a selection reports -1, which would turn into a huge index when cast to
    // size_t; max() makes it 0, the first span.
    const auto span = SpansMs[static_cast<std::size_t>(std::max(spanList->currentIndex(), 0))];
    // The view is made for the number of columns the plot has now, so it has to be fetched again
    // when the width changes, as resizeEvent() does.
    chart->setView(store.view(span, chart->plotColumns()));
}

bool LiveWindow::logsSamples() const
{
    return logSamplesBox->isChecked();
}

int LiveWindow::chartPointCount() const
{
    return chart->pointCount();
}

// Works everything out from the sampler and the CSV recorder and keeps no state itself, so it can
// be called after any change to either, once the layout is built.
void LiveWindow::showState()
{
    const Live::LiveSampler &s = *liveSampler;
    showTitle();
    startButton->setText(s.isRunning() ? tr("停止") : tr("开始"));
    QString status;
    // Below, path and row count go into one arg() call together. With chained calls, a "%2" within
    // the path would be taken for the place of the count.
    const QString file = QDir::toNativeSeparators(csv.path());
    if (!s.isRunning() && csv.isOpen())
        status = tr("采样已停止，记录仍在进行: %1 (%2 行)，开始后接着写入，时间基准不变")
                     .arg(file, QString::number(csv.rows()));
    else if (!s.isRunning())
        status = tr("已停止");
    else if (!s.pausedBecause().isEmpty())
        status = tr("暂停: ") + s.pausedBecause();
    else
        status = tr("采样中");
    // The stopped case has named the file already, so it is appended only to the texts for
    // sampling and paused.
    if (s.isRunning() && csv.isOpen())
        status += tr("    记录到 %1 (%2 行)").arg(file, QString::number(csv.rows()));
    statusLabel->setText(status);
    csvButton->setText(csv.isOpen() ? tr("停止记录") : tr("记录到CSV..."));

    const QLocale locale = numberLocale();
    QString counts =
        tr("已发送 %1    已应答 %2    缺失 %3").arg(s.sent()).arg(s.answered()).arg(s.missing());
    if (s.waitingForReply())
        counts += tr("    等待应答 1");
    if (s.late() > 0)
        counts += tr("    迟到 %1").arg(s.late());
    // Over the last minute; nothing while the line is not sampled.
    const double rate = s.isRunning() && s.pausedBecause().isEmpty() ? s.effectiveRate() : 0;
    // A rate of 0.5 gives "0.50" per second and, as its reciprocal, one sample every "2.00" s. A
    // rate of 0, as when stopped or paused, gives "--" and the division is not reached.
    counts += tr("\n有效速率 %1")
                  .arg(rate > 0 ? locale.toString(rate, 'f', 2) + tr(" 次/秒") +
                                      tr(" (每 %1 s)").arg(locale.toString(1.0 / rate, 'f', 2))
                                : NoValue);
    countsLabel->setText(counts);
}

// Asks nothing: whether to append or replace is settled by the caller. It may be called while
// sampling is stopped; rows are written only from record(), so the file then waits for the next
// run.
bool LiveWindow::startRecording(const QString &path, Live::CsvRecorder::Mode mode)
{
    if (!csv.open(path, mode)) {
        platform.messages.show(tr("无法写入CSV文件:\n") + QDir::toNativeSeparators(path) + "\n" +
                                   csv.errorText(),
                               title(), MessageBox::Icon::Warning);
        showState();
        return false;
    }
    showState();
    return true;
}

void LiveWindow::stopRecording()
{
    csv.close();
    showState();
}

// One button for both directions: with a file open it ends the recording without a question,
// otherwise it asks for a path.
void LiveWindow::askRecording()
{
    if (csv.isOpen()) {
        stopRecording();
        return;
    }
    const QString name =
        QStringLiteral("kt40-%1.csv").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    // The dialog's own overwrite question is turned off because it knows only replace or cancel;
    // the question below offers appending as well.
    const QString path = QFileDialog::getSaveFileName(
        this, tr("记录到CSV"), QDir::home().filePath(name), tr("CSV 文件 (*.csv);;所有文件 (*)"),
        nullptr, QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty())
        return;
    auto mode = Live::CsvRecorder::Mode::Replace;
    // The size is 0 for a file that doesn't exist as well as for an empty one. Neither has
    // anything to lose, so both are opened with Replace unasked.
    if (QFileInfo(path).size() > 0) {
        QMessageBox ask(QMessageBox::Question, tr("记录到CSV"),
                        tr("文件已存在:\n%1\n接着写在它的末尾，还是替换它?")
                            .arg(QDir::toNativeSeparators(path)),
                        QMessageBox::Cancel, this);
        QPushButton *append = ask.addButton(tr("追加"), QMessageBox::AcceptRole);
        QPushButton *replace = ask.addButton(tr("替换"), QMessageBox::DestructiveRole);
        // Enter picks appending, which keeps the rows already in the file.
        ask.setDefaultButton(append);
        ask.exec();
        // Compares the button itself, so cancelling or closing the box matches neither and leaves
        // the file untouched.
        if (ask.clickedButton() == append)
            mode = Live::CsvRecorder::Mode::Append;
        else if (ask.clickedButton() != replace)
            return;
    }
    startRecording(path, mode);
}

// Encodes the PNG in memory first and writes the file only if that worked, so a failed encoding
// leaves an existing file alone. write() returns an error text, empty on success. False means that
// either step failed; the caller tells the user.
bool LiveWindow::savePicture(const QString &path)
{
    chart->replot();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The file dialog has asked before an existing file is replaced.
    return chart->toPixmap().save(&buffer, "PNG") &&
           RecordFile::write({{path, png}}, RecordFile::Existing::Replace).isEmpty();
}

void LiveWindow::askPicture()
{
    const QString name =
        QStringLiteral("kt40-%1.png").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    // The picture is taken after this dialog has closed, so it shows the chart as it is then, not
    // as it was at the click; the time in the proposed name is from before the dialog.
    const QString path = QFileDialog::getSaveFileName(
        this, tr("保存图片"), QDir::home().filePath(name), tr("PNG 图片 (*.png)"));
    // An empty path means the user cancelled, which passes without a message.
    if (!path.isEmpty() && !savePicture(path))
        platform.messages.show(tr("无法写入文件:\n") + QDir::toNativeSeparators(path), title(),
                               MessageBox::Icon::Warning);
}

// Sampling stops before the file closes; the other way round, a sample ending in between would be
// missing from the CSV.
void LiveWindow::closeEvent(QCloseEvent *event)
{
    liveSampler->stop();
    stopRecording();
    QWidget::closeEvent(event);
}

// Fetches the view again for the new width. With an empty store there is nothing to fit, as during
// the first layout of the window.
void LiveWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!store.empty())
        refreshChart();
}
