/*
 * Builds the communication test window and runs one test at a time on a line lent by its caller.
 * start() turns the controls into options and hands a job to the line's runner; the job's
 * callbacks refresh the table, the progress and the chart while it runs. The runner's finished
 * signal ends it: onFinished() copies the result into last and destroys the job. The chart
 * therefore reads the job while there is one and last afterwards, and showState() derives which
 * controls are enabled from the same two members.
 */
#include "app/LineTestWindow.h"

#include "app/ClosesWith.h"
#include "app/CountBar.h"
#include "app/FileQuestion.h"
#include "app/JobInputs.h"
#include "app/JobStart.h"
#include "app/StartStop.h"
#include "app/TurnaroundChart.h"
#include "buildconfig.h"
#include "frames/LineJobRunner.h"
#include "report/ReportFileName.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace
{

QString numbers(const std::vector<int> &values)
{
    QStringList texts;
    for (const int value : values)
        texts << QString::number(value);
    return texts.join(QStringLiteral(", "));
}

// A time that was not measured is shown as "-", so that it cannot be taken for 0 ms.
QString turnaround(const std::optional<int> &ms)
{
    return ms ? QString::number(*ms) : QStringLiteral("-");
}

// A rate tested; 0: a gateway's line, whose rate is not ours to name.
QString rateShown(int rate)
{
    return rate > 0 ? QString::number(rate) : LineTestWindow::tr("由网关设定");
}

// "9600 100/100, 19200 97/100": what a station answered at each rate.
QString answeredText(const LineTest::Station &station)
{
    QStringList rates;
    for (const LineTest::RateResult &rate : station.rates)
        rates << QStringLiteral("%1 %2/%3")
                     .arg(rateShown(rate.rate))
                     .arg(rate.answered)
                     .arg(rate.sent);
    return rates.join(QStringLiteral(", "));
}

} // namespace

LineTestWindow::LineTestWindow(Line lent, QWidget *owner)
    : QWidget(nullptr, Qt::Window), line(std::move(lent))
{
    setWindowTitle(tr("通信测试"));
    buildLayout();
    closeWith(this, owner);
    // Connected once for the window's whole life, not for each test; onFinished() ignores the
    // signal while the window has no job.
    connect(line.runner, &LineJobRunner::finished, this, &LineTestWindow::onFinished);
    showState();
}

LineTestWindow::~LineTestWindow() = default;

void LineTestWindow::buildLayout()
{
    // The start values come from the job's own defaults, so the window and the job agree on them.
    const LineTest::Options defaults;
    source = new QComboBox(this);
    source->setObjectName(QStringLiteral("source"));
    source->addItems({tr("地址列表"), tr("先扫描总线")});
    source->setToolTip(tr("先扫描总线: 扫描右边的地址范围, 测试在所选速率上找到的每个站"));
    list = new QLineEdit(this);
    list->setObjectName(QStringLiteral("stations"));
    list->setPlaceholderText(tr("如 1,3,5-7"));
    // An address outside 1 to 255, or no way to ask for one, leaves the field empty with its
    // example showing.
    if (line.station && line.station() >= 1 && line.station() <= 255)
        list->setText(QString::number(line.station()));
    count = new QSpinBox(this);
    count->setObjectName(QStringLiteral("count"));
    count->setRange(1, 100000);
    count->setValue(defaults.count);
    count->setSuffix(tr(" 次"));
    count->setToolTip(tr("每个站在每个速率上发送的\"读取所有\"请求数"));
    rateList = new QLineEdit(this);
    rateList->setObjectName(QStringLiteral("rates"));
    rateList->setPlaceholderText(tr("串口当前速率"));
    rateList->setToolTip(tr("逗号分隔的波特率，如 9600,19200,115200；\"全部\" 测试所有速率；"
                            "空白为串口当前速率"));
    wait = new QSpinBox(this);
    wait->setObjectName(QStringLiteral("wait"));
    wait->setRange(10, 60000);
    wait->setValue(defaults.waitMs);
    wait->setSuffix(QStringLiteral(" ms"));
    wait->setToolTip(tr("请求发完后等待回复开始的时间"));
    std::tie(startButton, stopButton) = startStopButtons(
        this, [this] { start(); }, [this] { stop(); });
    stopButton->setToolTip(tr("线上的请求结束后停止; 已测得的结果保留"));
    saveButton = new QPushButton(tr("保存结果..."), this);
    saveButton->setObjectName(QStringLiteral("save"));
    saveButton->setToolTip(tr("把结果保存为JSON文件, 供调试报告使用"));
    connect(saveButton, &QPushButton::clicked, this, [this] {
        // chooseFile is looked up at the click, so another chooser can be put in its place after
        // the window is built. An empty path means that the user cancelled.
        const QString path = chooseFile ? chooseFile(this, proposedPath()) : QString();
        if (!path.isEmpty())
            saveResult(path);
    });
    chooseFile = [](QWidget *parent, const QString &proposed) {
        // The window asks before it replaces a file.
        return QFileDialog::getSaveFileName(parent, tr("保存结果"), proposed,
                                            tr("JSON 文件 (*.json)"), nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    };
    // Connected after the entries are added: the first one moves the index from -1 to 0, which
    // would otherwise count as a switch. With two sources each change goes to the other one, so a
    // single spare text is enough.
    connect(source, &QComboBox::currentIndexChanged, this, [this] {
        // The list and the scan's range each keep their own text.
        const QString shown = list->text();
        // With "1,3" shown and "1-247" put aside, switching shows "1-247" and puts "1,3" aside;
        // switching back restores it.
        list->setText(otherText);
        otherText = shown;
        list->setPlaceholderText(source->currentIndex() == Scan ? tr("如 1-247")
                                                                : tr("如 1,3,5-7"));
    });

    auto *controls = new QGridLayout;
    auto *stationsRow = new QHBoxLayout;
    stationsRow->addWidget(source);
    stationsRow->addWidget(list, 1);
    controls->addWidget(new QLabel(tr("站:"), this), 0, 0);
    controls->addLayout(stationsRow, 0, 1);
    controls->addWidget(new QLabel(tr("次数:"), this), 0, 2);
    controls->addWidget(count, 0, 3);
    controls->addWidget(startButton, 0, 4);
    controls->addWidget(new QLabel(tr("波特率:"), this), 1, 0);
    controls->addWidget(rateList, 1, 1);
    controls->addWidget(new QLabel(tr("等待:"), this), 1, 2);
    controls->addWidget(wait, 1, 3);
    controls->addWidget(stopButton, 1, 4);
    controls->addWidget(saveButton, 0, 5);
    // Extra width goes to the station and rate fields, whose lists can be long.
    controls->setColumnStretch(1, 1);

    // Empty until a test gives it something to count.
    progress = new CountBar(this);
    where = new QLabel(this);
    where->setObjectName(QStringLiteral("where"));
    auto *progressRow = new QHBoxLayout;
    progressRow->addWidget(progress, 1);
    progressRow->addWidget(where, 1);

    table = new QTableWidget(0, ColumnCount, this);
    table->setObjectName(QStringLiteral("counts"));
    // The labels go by position, so their order has to match the Column values used to fill the
    // cells.
    table->setHorizontalHeaderLabels({tr("站"), tr("速率"), tr("发送"), tr("应答"), tr("无应答"),
                                      tr("CRC错误"), tr("错乱"), tr("异常"), tr("迟到"),
                                      tr("最短 ms"), tr("中位 ms"), tr("P95 ms"), tr("最长 ms"),
                                      tr("错误率 (95% 上限)"), tr("最快无错速率")});
    // Has to follow the labels: a column has no header item to carry a tool tip before its label
    // is set.
    showTurnaroundMeaning(false);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    // showResult() writes the station number in the first row of a station only, so the search
    // goes upwards: for a station on rows 2 to 4, a click on row 4 finds the number in row 2. Row
    // -1, when no cell is current, finds nothing.
    connect(table, &QTableWidget::currentCellChanged, this, [this](int row) {
        // A station's rows choose its histogram.
        for (int r = row; r >= 0; --r)
            if (QTableWidgetItem *item = table->item(r, Station)) {
                const int index = chartStation->findData(item->text().toInt());
                if (index >= 0)
                    chartStation->setCurrentIndex(index);
                return;
            }
    });

    // Each entry carries its station number as data. The table's selection and showChart() go by
    // that number, so the entry's text can be translated freely.
    chartStation = new QComboBox(this);
    chartStation->setObjectName(QStringLiteral("chartStation"));
    connect(chartStation, &QComboBox::currentIndexChanged, this, &LineTestWindow::showChart);
    chart = new TurnaroundChart(this);
    auto *chartRow = new QHBoxLayout;
    chartRow->addWidget(new QLabel(tr("应答时间分布:"), this));
    chartRow->addWidget(chartStation);
    chartRow->addStretch(1);
    auto *chartBox = new QWidget(this);
    auto *chartColumn = new QVBoxLayout(chartBox);
    chartColumn->setContentsMargins(0, 0, 0, 0);
    chartColumn->addLayout(chartRow);
    chartColumn->addWidget(chart, 1);

    // Read-only text, so that a hint and its evidence wrap within the width and can be copied.
    hints = new QTextBrowser(this);
    hints->setObjectName(QStringLiteral("hints"));
    auto *hintBox = new QWidget(this);
    auto *hintColumn = new QVBoxLayout(hintBox);
    hintColumn->setContentsMargins(0, 0, 0, 0);
    hintColumn->addWidget(new QLabel(tr("提示 (及其依据):"), this));
    hintColumn->addWidget(hints, 1);

    auto *below = new QSplitter(Qt::Horizontal, this);
    below->addWidget(chartBox);
    below->addWidget(hintBox);
    below->setStretchFactor(0, 3);
    below->setStretchFactor(1, 2);

    status = new QLabel(this);
    status->setObjectName(QStringLiteral("status"));
    status->setWordWrap(true);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addLayout(progressRow);
    layout->addWidget(table, 2);
    layout->addWidget(below, 3);
    layout->addWidget(status);
    resize(1120, 760);
}

std::optional<LineTest::Options> LineTestWindow::options(QString &whyNot) const
{
    LineTest::Options chosen;
    chosen.scan = source->currentIndex() == Scan;
    if (chosen.scan) {
        // A scan takes one address or one range, not a comma-separated list as the station field
        // does.
        static const QRegularExpression range(
            QStringLiteral("^\\s*(\\d{1,3})\\s*(?:-\\s*(\\d{1,3})\\s*)?$"));
        const auto match = range.match(list->text());
        chosen.scanFrom = match.captured(1).toInt();
        // "7" alone scans from 7 to 7.
        chosen.scanTo = match.captured(2).isEmpty() ? chosen.scanFrom : match.captured(2).toInt();
        // A text that does not match leaves both ends at 0, so reading them before this check does
        // no harm. "9-3" matches but is refused because it runs backwards.
        if (!match.hasMatch() || chosen.scanFrom < 1 || chosen.scanTo > 255 ||
            chosen.scanTo < chosen.scanFrom) {
            whyNot =
                tr("扫描范围无效: \"%1\"; 如 1-247, 地址 1 到 255").arg(list->text().trimmed());
            return std::nullopt;
        }
    } else {
        std::optional<std::vector<int>> stations = chosenStations(list->text(), whyNot);
        if (!stations)
            return std::nullopt;
        chosen.stations = std::move(*stations);
    }
    // With no ratesMatter function the rates count as ours to choose; with no portRate function
    // the port's rate is taken as 0.
    std::optional<std::vector<int>> rates =
        chosenRates(rateList->text(), line.portRate ? line.portRate() : 0,
                    !line.ratesMatter || line.ratesMatter(), whyNot);
    if (!rates)
        return std::nullopt;
    chosen.rates = std::move(*rates);
    chosen.count = count->value();
    chosen.waitMs = wait->value();
    if (line.bitsPerCharacter)
        chosen.bitsPerCharacter = line.bitsPerCharacter();
    chosen.port = line.portName ? line.portName() : QString();
    chosen.line = line.lineSettings ? line.lineSettings() : QString();
    // The exact opposite of the flag passed to chosenRates() above: when the line's rate is the
    // gateway's, the list holds the port's rate alone and the window shows words in place of a
    // number.
    chosen.lineByGateway = line.ratesMatter && !line.ratesMatter();
    chosen.tool = QStringLiteral("kt40tool ") + QLatin1String(BuildConfig::Version);
    return chosen;
}

bool LineTestWindow::start()
{
    // The job exists from here until onFinished(), also while it is stopping, so a new test cannot
    // begin before the old one has left the line.
    if (job)
        return false;
    std::optional<LineTest::Options> chosen;
    // The line is checked before the fields, and the first reason found is the one shown. Without
    // a portOpen function the port counts as closed.
    QString whyNot = lineRefusal(line.portOpen && line.portOpen(), *line.runner);
    if (whyNot.isEmpty())
        chosen = options(whyNot);
    if (!chosen) {
        status->setText(whyNot);
        return false;
    }
    auto test = std::make_unique<LineTest::LineTestJob>(*chosen);
    // The callbacks are set before the job is started, so that no report is missed.
    test->progressed = [this](const LineTest::Progress &p) { onProgressed(p); };
    test->stationDone = [this](const LineTest::Station &s) { onStationDone(s); };
    // The requests are not logged: hundreds of them would push the rest of the log out.
    quiet.emplace(*line.runner);
    if (!startOnLine(*line.runner, job, std::move(test), status)) {
        // startOnLine() has already dropped the job and put the reason in status; what remains is
        // to let the requests be logged again.
        quiet.reset();
        return false;
    }
    stopAsked = false;
    // Shows the new job's still empty result, which takes the earlier test's rows off the table.
    showResult(job->result());
    // showResult() redraws the chart only when the list of stations changes; when the same ones
    // are tested again, this call replaces the earlier histogram.
    showChart();
    showHints(job->result());
    // A first guess, the requests for one station at one rate; onProgressed() sets the range from
    // the job's own count.
    progress->setRange(0, chosen->count);
    progress->setValue(0);
    progress->setTextVisible(true);
    where->clear();
    // The second argument of tr() is for the translators: the same "站 %1" stands here, in the
    // chart's list and in the hints, and may need different words in each.
    const QString what =
        (chosen->scan ? tr("扫描总线找到的站")
                      : tr("站 %1", "the stations tested").arg(numbers(chosen->stations))) +
        tr("; 波特率 %1; 每站每个速率 %2 次")
            .arg(chosen->lineByGateway ? rateShown(0) : numbers(chosen->rates))
            .arg(chosen->count);
    if (line.log)
        line.log(tr("通信测试开始: ") + what);
    status->setText(tr("正在测试: ") + what);
    showState();
    return true;
}

void LineTestWindow::stop()
{
    // closeEvent() comes here too, often with no job. Once a stop was asked for, asking again does
    // nothing.
    if (!job || stopAsked)
        return;
    // Only asks: the job stays, and with it the disabled controls, until the runner reports the
    // end to onFinished().
    job->stop();
    stopAsked = true;
    status->setText(tr("正在停止: 线上的请求结束后停止"));
    showState();
}

// A count of 0 becomes a range of 0 to 1, because Qt draws a range of 0 to 0 as a busy indicator.
// The station index counts from 0 and is shown from 1.
void LineTestWindow::onProgressed(const LineTest::Progress &p)
{
    // The bar is drawn from the event loop, while the next request is on the line.
    progress->setRange(0, std::max(1, p.count));
    // Set after the range, since a progress bar ignores a value outside it: going from 100 of 100
    // to 101 of 200 the other way round would leave the bar at 100.
    progress->setValue(p.done);
    if (p.scanning)
        where->setText(
            tr("正在扫描总线, 波特率 %1")
                .arg(job->result().lineByGateway ? rateShown(0) : numbers(job->result().rates)));
    else
        where->setText(tr("站 %1 (第 %2 个, 共 %3 个), 波特率 %4")
                           .arg(p.station)
                           .arg(p.stationIndex + 1)
                           .arg(p.stationCount)
                           .arg(rateShown(job->result().lineByGateway ? 0 : p.rate)));
    showResult(job->result());
}

void LineTestWindow::onStationDone(const LineTest::Station &s)
{
    // With the single requests kept out of the log, this line is a station's record there: its
    // answers at each rate and the fastest rate without an error, if it has one.
    if (line.log)
        line.log(tr("通信测试: 站 %1: %2; ").arg(s.station).arg(answeredText(s)) +
                 (s.fastestClean ? tr("最快无错速率 %1").arg(rateShown(*s.fastestClean))
                                 : tr("没有无错的速率")));
    // The chart is drawn again as each station ends, not for every request: a drawing would
    // cost more than a request at a fast rate.
    showChart();
}

void LineTestWindow::onFinished(bool completed)
{
    // Without a job of this window the signal concerns some other use of the runner.
    if (!job)
        return;
    // completed is false when the job was ended from outside; the runner then tells a lost
    // connection from any other end.
    const bool lost = !completed && line.runner->connectionLost();
    // Ended from outside the job: the result says so.
    if (lost)
        job->connectionLost();
    else if (!completed)
        job->stop();
    // Copied after the job was told how it ended, so that the copy holds it, and before the job is
    // destroyed.
    last = job->result();
    quiet.reset();
    // Has to come before the calls below: showChart() prefers a job's result to last, and
    // showHints() says that there are no hints only when no job is left.
    job.reset();
    showResult(*last);
    // Called outright, because showResult() leaves the chart alone when the stations are the same
    // as before.
    showChart();
    showHints(*last);
    // A test that ran to its end shows a full bar whatever its last report said; one cut short
    // stays where it stopped.
    if (!last->incomplete())
        progress->setValue(progress->maximum());
    int sent = 0;
    int failed = 0;
    QStringList silent;
    QString givenUp;
    // Adds up all stations and rates: two stations at two rates with 100 requests each give 400
    // sent. It also gathers the stations that were silent altogether and, for each station, the
    // rates given up on.
    for (const LineTest::Station &s : last->stations) {
        QStringList quietRates;
        for (const LineTest::RateResult &rate : s.rates) {
            sent += rate.sent;
            failed += rate.failed();
            if (rate.givenUp)
                quietRates << rateShown(rate.rate);
        }
        if (s.silent())
            silent << QString::number(s.station);
        // Behind a gateway the one rate tested is the gateway's, not ours to name.
        if (!quietRates.isEmpty())
            givenUp += last->lineByGateway ? tr("; 站 %1 毫无应答, 其余请求未发送").arg(s.station)
                                           : tr("; 站 %1 在 %2 毫无应答, 其余请求未发送")
                                                 .arg(s.station)
                                                 .arg(quietRates.join(QStringLiteral(", ")));
    }
    // The lost connection is looked at first, so it is what the text names even when the result is
    // marked as stopped too.
    QString text = last->connectionLost ? tr("通信测试中断, 连接已断开: ")
                   : last->stopped      ? tr("通信测试已停止: ")
                                        : tr("通信测试结束: ");
    // A scan that found nothing gets its own words instead of a count of 0 stations.
    if (last->scanned && last->stations.empty())
        text += tr("扫描没有找到站");
    else
        text +=
            tr("%1 个站, 发送 %2 次, 失败 %3 次").arg(last->stations.size()).arg(sent).arg(failed);
    if (!silent.isEmpty())
        text += tr("; 从未应答: 站 %1").arg(silent.join(QStringLiteral(", ")));
    text += givenUp;
    if (!last->hints.empty())
        text += tr("; %1 条提示").arg(last->hints.size());
    if (line.log)
        line.log(text);
    status->setText(text);
    where->clear();
    // Needs the job gone and last set, since it enables the start and save buttons from them.
    showState();
    // Sent last, when the window is ready again, so a slot can save the result or start another
    // test.
    emit finished(!last->incomplete());
}

// What the turnaround columns measure: the wire's times, or through a gateway the round trip.
void LineTestWindow::showTurnaroundMeaning(bool roundTrips)
{
    // On a direct line only the shortest time's column explains the measure, and the other tips
    // are cleared; through a gateway all of these columns say that they hold round trips.
    for (const int column : {TurnaroundMin, TurnaroundMedian, TurnaroundP95, TurnaroundMax})
        table->horizontalHeaderItem(column)->setToolTip(
            roundTrips ? tr("往返时间: 经网关, 从请求写出到回复的第一批字节读到")
            : column == TurnaroundMin ? tr("应答时间: 请求最后一个字节发完到回复第一个字节到达")
                                      : QString());
}

void LineTestWindow::showResult(const LineTest::Result &result)
{
    // A station without any rate yet still takes a row: one station with two rates and one with
    // none make 3 rows.
    int rows = 0;
    for (const LineTest::Station &s : result.stations)
        rows += static_cast<int>(std::max<std::size_t>(s.rates.size(), 1));
    const bool newRows = rows != table->rowCount();
    if (newRows) {
        table->clearSpans();
        table->setRowCount(rows);
    }
    showTurnaroundMeaning(result.roundTrips());
    int row = 0;
    // A cell is made at its first use and then reused, since this runs for every progress report.
    // The colour is set in both cases, because a reused cell may still be red from an earlier
    // text.
    const auto put = [this](int r, int column, const QString &text, bool bad = false) {
        QTableWidgetItem *item = table->item(r, column);
        if (!item) {
            item = new QTableWidgetItem;
            table->setItem(r, column, item);
        }
        item->setText(text);
        item->setForeground(bad ? QBrush(Qt::red) : QBrush());
    };
    for (const LineTest::Station &s : result.stations) {
        const int span = static_cast<int>(std::max<std::size_t>(s.rates.size(), 1));
        if (newRows && span > 1) {
            table->setSpan(row, Station, span, 1);
            table->setSpan(row, FastestClean, span, 1);
        }
        put(row, Station, QString::number(s.station));
        put(row, FastestClean, s.fastestClean ? rateShown(*s.fastestClean) : QStringLiteral("-"));
        for (const LineTest::RateResult &rate : s.rates) {
            put(row, Rate, rateShown(rate.rate));
            // Given up: the station sent no byte to its first requests, the rest were not sent.
            put(row, Sent,
                rate.givenUp ? tr("%1 (其余未发)").arg(rate.sent) : QString::number(rate.sent));
            // The item is there because put() has just filled it. The tip is cleared for a rate
            // that was not given up, as the cell may have one from before.
            table->item(row, Sent)->setToolTip(
                rate.givenUp ? tr("前 %1 次请求没有收到任何字节: 该站不在此速率上通信, "
                                  "其余请求未发送")
                                   .arg(rate.sent)
                             : QString());
            put(row, Answered, QString::number(rate.answered));
            // Each kind of failure has its own column and turns red from the first one counted.
            const std::pair<Column, int> failures[] = {{NoReply, rate.noReply},
                                                       {CrcErrors, rate.crcErrors},
                                                       {Garbled, rate.garbled},
                                                       {Exceptions, rate.exceptions},
                                                       {Late, rate.late}};
            for (const auto &[column, n] : failures)
                put(row, column, QString::number(n), n > 0);
            put(row, TurnaroundMin, turnaround(rate.turnaround.min));
            put(row, TurnaroundMedian, turnaround(rate.turnaround.median));
            put(row, TurnaroundP95, turnaround(rate.turnaround.p95));
            put(row, TurnaroundMax, turnaround(rate.turnaround.max));
            put(row, ErrorRate, LineTest::errorRateText(rate.failed(), rate.sent),
                rate.failed() > 0);
            ++row;
        }
        // Keeps the row counted above for a station without rates, so that the next station does
        // not write over it.
        if (s.rates.empty())
            ++row;
    }

    // The chart's choice of stations follows the result's; the one chosen stays.
    const QVariant chosen = chartStation->currentData();
    QList<int> present;
    for (int i = 0; i < chartStation->count(); ++i)
        present << chartStation->itemData(i).toInt();
    QList<int> wanted;
    for (const LineTest::Station &s : result.stations)
        wanted << s.station;
    // The list is rebuilt only when its stations differ, so the many reports of a running test do
    // not disturb the user's choice.
    if (present != wanted) {
        // Clearing and filling the list would each change its index and draw a chart for a choice
        // nobody made. With the signals held back, the chart is drawn once, by the call at the end
        // of this block.
        const QSignalBlocker quietChoice(chartStation);
        chartStation->clear();
        for (const int s : wanted)
            chartStation->addItem(tr("站 %1", "the station of the chart").arg(s), s);
        const int index = chartStation->findData(chosen);
        // A station still present stays chosen: 3 remains when 1,3 becomes 1,3,5. When it is gone,
        // findData() gives -1 and the first entry is taken.
        chartStation->setCurrentIndex(index >= 0 ? index : 0);
        showChart();
    }
}

void LineTestWindow::showHints(const LineTest::Result &result)
{
    QStringList paragraphs;
    for (const LineTest::Hint &hint : result.hints) {
        // Station 0: the whole line (errors that grow with the rate over its stations).
        const QString where =
            hint.station > 0 ? tr("站 %1", "the station of a hint").arg(hint.station) : tr("线路");
        // The texts are escaped before they go into the paragraph, so a "<" in a hint or its
        // evidence is shown and not read as markup.
        paragraphs
            << QStringLiteral("<p><b>%1</b><br>%2</p>")
                   .arg((where + QStringLiteral(": ") + hint.textTranslated()).toHtmlEscaped(),
                        tr("依据: %1").arg(hint.evidenceTranslated()).toHtmlEscaped());
    }
    // Said only after a test has ended; before the first test and while one runs the box stays
    // empty.
    if (!job && last && result.hints.empty())
        paragraphs << QStringLiteral("<p>%1</p>").arg(tr("没有提示").toHtmlEscaped());
    hints->setHtml(paragraphs.join(QString()));
}

void LineTestWindow::showChart()
{
    // A running test comes before the last one ended; with neither, the chart gets no station.
    const LineTest::Result *result = job ? &job->result() : last ? &*last : nullptr;
    // An empty list has no data and reads as 0, which matches no station because addresses start
    // at 1.
    const int chosen = chartStation->currentData().toInt();
    const LineTest::Station *station = nullptr;
    if (result)
        for (const LineTest::Station &s : result->stations)
            if (s.station == chosen)
                station = &s;
    chart->showStation(station);
}

bool LineTestWindow::saveResult(const QString &path)
{
    QString said;
    // Takes the last test that ended, not one still running. Before the first one there is nothing
    // to write, and saveResultAsked() says so.
    const bool saved = saveResultAsked(path, last ? std::optional(last->toJson()) : std::nullopt,
                                       line.messages, windowTitle(), said);
    status->setText(said);
    return saved;
}

QString LineTestWindow::proposedPath() const
{
    // The name is built by the report's own rule for a PDF, from the test's start and the stations
    // asked for, and then turned into that PDF's JSON name. Before any test the present time and
    // an empty list take their place.
    const QString pdf = Report::proposedFileName(
        last ? last->started : QDateTime::currentDateTime(),
        last ? last->asked : std::vector<int>{}, QStringLiteral("linetest"));
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(Report::jsonPath(pdf));
}

// To be called after each change of job, stopAsked or last. The inputs are locked during a test,
// so they keep showing what it was started with.
void LineTestWindow::showState()
{
    const bool busy = job != nullptr;
    startButton->setEnabled(!busy);
    stopButton->setEnabled(busy && !stopAsked);
    saveButton->setEnabled(!busy && last.has_value());
    for (QWidget *w : std::initializer_list<QWidget *>{source, list, count, rateList, wait})
        w->setEnabled(!busy);
}

void LineTestWindow::closeEvent(QCloseEvent *event)
{
    // Closing asks a running test to stop just as the button does, so that it does not go on using
    // the line behind a closed window.
    stop();
    QWidget::closeEvent(event);
}
