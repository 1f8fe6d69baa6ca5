/*
 * Collects the settings of a commissioning report, runs it as a job on the shared line job runner
 * and saves the outcome as a PDF with a JSON file beside it. start() checks every input and picks
 * the output before it hands a job to the runner; the job's callbacks then fill the table, and the
 * runner's signals drive onExchanged() and onFinished(). The job pointer is the shared state: it
 * is set while a report is under way, the slots ignore the runner's signals without it, and
 * document() needs it. So onFinished() builds and writes everything first and releases the job
 * afterwards.
 */
#include "app/ReportWindow.h"

#include "app/ClosesWith.h"
#include "app/CountBar.h"
#include "app/FileQuestion.h"
#include "app/JobInputs.h"
#include "app/JobStart.h"
#include "app/StartStop.h"
#include "buildconfig.h"
#include "frames/LineJobRunner.h"
#include "platform/ShellOpen.h"
#include "report/ReportFileName.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

namespace
{

// Joins the numbers for the status line and the log: stations 1, 3 and 5 give "1, 3, 5".
QString stationsText(const std::vector<int> &stations)
{
    QStringList texts;
    for (const int s : stations)
        texts << QString::number(s);
    return texts.join(QStringLiteral(", "));
}

// A line edit with a "..." button that asks for a file.
QWidget *withBrowse(QLineEdit *edit, QWidget *parent, const std::function<void()> &browse)
{
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(edit, 1);
    auto *button = new QPushButton(QStringLiteral("..."), box);
    // The button's name derives from the edit's, so the edit must have its object name before this
    // call: "output" gives "outputBrowse".
    button->setObjectName(edit->objectName() + QStringLiteral("Browse"));
    button->setFixedWidth(32);
    QObject::connect(button, &QPushButton::clicked, box, browse);
    row->addWidget(button);
    return box;
}

} // namespace

// The owner is not the Qt parent, so it does not delete this window; it is handed to closeWith()
// instead. The layout comes before showState(), which touches the widgets. The runner's signals
// also arrive for jobs of others, hence the test for a job in both slots.
ReportWindow::ReportWindow(Line lent, QWidget *owner)
    : QWidget(nullptr, Qt::Window), line(std::move(lent))
{
    setWindowTitle(tr("调试报告"));
    buildLayout();
    closeWith(this, owner);
    connect(line.runner, &LineJobRunner::exchanged, this, &ReportWindow::onExchanged);
    connect(line.runner, &LineJobRunner::finished, this, &ReportWindow::onFinished);
    showState();
}

ReportWindow::~ReportWindow() = default;

// There is no default label, so a compiler can warn when a new verdict lacks a case. NoAnswer
// leaves the switch and takes the last return, which also ends the function for a value outside
// the enumeration.
QString ReportWindow::verdictShown(Report::Verdict verdict)
{
    switch (verdict) {
    case Report::Verdict::Pass:
        return tr("合格 PASS");
    case Report::Verdict::Fail:
        return tr("不合格 FAIL");
    case Report::Verdict::NotChecked:
        return tr("未检查 NOT CHECKED");
    case Report::Verdict::Incomplete:
        return tr("未完成 INCOMPLETE");
    case Report::Verdict::NoAnswer:
        break;
    }
    return tr("无应答 NO ANSWER");
}

void ReportWindow::buildLayout()
{
    source = new QComboBox(this);
    source->setObjectName(QStringLiteral("source"));
    // The order of the entries must match Address, List and LastScan, since stationList() and
    // showState() compare the current index with them.
    source->addItems({tr("站地址"), tr("地址列表"), tr("上次扫描的站")});
    list = new QLineEdit(this);
    list->setObjectName(QStringLiteral("stations"));
    list->setPlaceholderText(tr("如 1,3,5-7"));
    seconds = new QDoubleSpinBox(this);
    seconds->setObjectName(QStringLiteral("seconds"));
    seconds->setRange(0.1, 86400);
    seconds->setDecimals(1);
    seconds->setValue(10);
    seconds->setSuffix(tr(" 秒"));
    interval = new QDoubleSpinBox(this);
    interval->setObjectName(QStringLiteral("interval"));
    // The lower bound keeps the interval above zero: start() divides the sampling time by it.
    interval->setRange(0.1, 3600);
    interval->setDecimals(1);
    interval->setValue(1);
    interval->setSuffix(tr(" 秒"));
    expectFile = new QLineEdit(this);
    expectFile->setObjectName(QStringLiteral("expect"));
    expectFile->setPlaceholderText(tr("无: 只记录, 不检查"));
    loopCheckFile = new QLineEdit(this);
    loopCheckFile->setObjectName(QStringLiteral("loopCheck"));
    loopCheckFile->setPlaceholderText(tr("无: 采样通道"));
    lineTestFile = new QLineEdit(this);
    lineTestFile->setObjectName(QStringLiteral("lineTest"));
    lineTestFile->setPlaceholderText(tr("无: 报告中没有通信测试"));
    commissionFile = new QLineEdit(this);
    commissionFile->setObjectName(QStringLiteral("commission"));
    commissionFile->setPlaceholderText(tr("无: 报告中没有批量调试"));
    operatorName = new QLineEdit(this);
    operatorName->setObjectName(QStringLiteral("operator"));
    site = new QLineEdit(this);
    site->setObjectName(QStringLiteral("site"));
    // No stations are known yet, so the name is built from an empty list; takeOutput() proposes a
    // new one at the start if the user has left this one alone.
    proposed = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                   .filePath(Report::proposedFileName(QDateTime::currentDateTime(), {}));
    output = new QLineEdit(proposed, this);
    output->setObjectName(QStringLiteral("output"));

    auto *stationsRow = new QHBoxLayout;
    stationsRow->addWidget(source);
    stationsRow->addWidget(list, 1);
    auto *timing = new QHBoxLayout;
    timing->addWidget(seconds);
    timing->addWidget(new QLabel(tr("每"), this));
    timing->addWidget(interval);
    timing->addStretch(1);
    auto *form = new QFormLayout;
    form->addRow(tr("站:"), stationsRow);
    form->addRow(tr("采样时间:"), timing);
    form->addRow(tr("期望值文件:"), withBrowse(expectFile, this, [this] {
                     const QString path =
                         QFileDialog::getOpenFileName(this, tr("期望值文件"), expectFile->text(),
                                                      tr("配置文件 (*.ini *.txt);;所有文件 (*)"));
                     // A cancelled dialog returns an empty path, and the field then keeps its
                     // text.
                     if (!path.isEmpty())
                         expectFile->setText(path);
                 }));
    // A result a job saved earlier, as its JSON.
    const auto resultFile = [this](QLineEdit *edit, const QString &title) {
        // The edit and the title are captured by value because the button's handler runs long
        // after buildLayout() has returned.
        return withBrowse(edit, this, [this, edit, title] {
            const QString path =
                QFileDialog::getOpenFileName(this, title, edit->text(), tr("JSON 文件 (*.json)"));
            if (!path.isEmpty())
                edit->setText(path);
        });
    };
    form->addRow(tr("回路校验文件:"), resultFile(loopCheckFile, tr("回路校验文件")));
    form->addRow(tr("通信测试文件:"), resultFile(lineTestFile, tr("通信测试文件")));
    form->addRow(tr("批量调试文件:"), resultFile(commissionFile, tr("批量调试文件")));
    form->addRow(tr("操作员:"), operatorName);
    form->addRow(tr("现场:"), site);
    form->addRow(tr("输出文件:"), withBrowse(output, this, [this] {
                     // Asked again at the start, with the JSON beside it.
                     const QString path = QFileDialog::getSaveFileName(
                         this, tr("调试报告"), output->text(), tr("PDF 文件 (*.pdf)"), nullptr,
                         QFileDialog::DontConfirmOverwrite);
                     if (!path.isEmpty())
                         output->setText(path);
                 }));

    std::tie(startButton, stopButton) = startStopButtons(
        this, [this] { start(); }, [this] { stop(); });
    openButton = new QPushButton(tr("打开PDF"), this);
    openButton->setObjectName(QStringLiteral("openPdf"));
    connect(openButton, &QPushButton::clicked, this, [this] {
        // The path is the one of the last saved report, not the output field's, which the user may
        // have edited since.
        if (!written.isEmpty() && line.shell)
            line.shell->open(written, QFileInfo(written).absolutePath(), false);
    });
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(startButton);
    buttons->addWidget(stopButton);
    buttons->addStretch(1);
    buttons->addWidget(openButton);

    // Nothing to count before the first report.
    progress = new CountBar(this);
    table = new QTableWidget(0, ColumnCount, this);
    table->setObjectName(QStringLiteral("verdicts"));
    table->setHorizontalHeaderLabels({tr("站地址"), tr("ID"), tr("应答"), tr("结论")});
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    status = new QLabel(this);
    status->setObjectName(QStringLiteral("status"));
    status->setWordWrap(true);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addWidget(progress);
    layout->addWidget(table, 1);
    layout->addWidget(status);
    resize(520, 480);
    // Connected last: filling the combo box already changes its index, and showState() would then
    // run before the buttons and edits exist.
    connect(source, &QComboBox::currentIndexChanged, this, &ReportWindow::showState);
}

// Gives the stations the chosen source stands for, or nothing with the reason in whyNot. The
// findings are filled for the last scan alone; the other sources leave them as they were.
std::optional<std::vector<int>>
ReportWindow::stationList(QString &whyNot, std::vector<Report::LineFinding> &found) const
{
    switch (source->currentIndex()) {
    case Address: {
        // A missing callback counts as station 0 and is refused like any number outside 1 to 255.
        const int station = line.station ? line.station() : 0;
        if (station < 1 || station > 255) {
            whyNot = tr("站地址无效");
            return std::nullopt;
        }
        return std::vector<int>{station};
    }
    case LastScan: {
        const QString on = line.scannedOn ? line.scannedOn() : QString();
        const QString now = line.portLine ? line.portLine() : QString();
        // Stations found on another port or with other line settings say nothing about the present
        // line, so a scan made elsewhere is refused. An empty origin is not compared; without
        // stations the check further down refuses it.
        if (!on.isEmpty() && on != now) {
            whyNot =
                tr("上次扫描在 %1 上进行, 现在是 %2; 请在此串口和线路上重新扫描总线").arg(on, now);
            return std::nullopt;
        }
        const Report::ScannedLine scanned =
            Report::scannedLine(line.scanned ? line.scanned() : std::vector<Scan::Station>{},
                                line.portRate ? line.portRate() : 0);
        if (scanned.stations.empty()) {
            whyNot = tr("上次扫描没有找到站, 请先扫描总线");
            return std::nullopt;
        }
        found = scanned.findings;
        return scanned.stations;
    }
    default:
        break;
    }
    // Reached for the typed list, the one source that needs its text parsed.
    return chosenStations(list->text(), whyNot);
}

// Each check that fails leaves its reason in whyNot and the stations empty, which makes the later
// checks skip themselves, so the first reason is the one shown. Nothing is handed to the runner
// before all have passed.
bool ReportWindow::start()
{
    // A second start during a report is turned down without touching the status line, which still
    // describes the running one.
    if (job)
        return false;
    std::optional<std::vector<int>> stations;
    Report::ReportOptions options;
    QString whyNot = lineRefusal(line.portOpen && line.portOpen(), *line.runner);
    // The case of the suffix does not matter, so "Report.PDF" passes.
    if (whyNot.isEmpty() && !output->text().endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        whyNot = tr("输出文件须为 .pdf 文件");
    std::vector<Report::LineFinding> scanFindings;
    if (whyNot.isEmpty())
        stations = stationList(whyNot, scanFindings);
    if (stations && !expectFile->text().trimmed().isEmpty()) {
        options.expectations = Report::readExpectations(expectFile->text().trimmed());
        if (!options.expectations.errors.isEmpty()) {
            whyNot = tr("期望值文件有错误, 未发送任何请求:\n") +
                     options.expectations.errors.join(QLatin1Char('\n'));
            stations.reset();
        } else if (!options.expectations.checksAnyOf(*stations)) {
            // Expectations that touch none of the chosen stations would check nothing, so they are
            // refused as a mistake in the choice of file or stations.
            whyNot = tr("期望值文件没有检查所报告的任何站, 未发送任何请求");
            stations.reset();
        }
    }
    if (stations && !loopCheckFile->text().trimmed().isEmpty()) {
        QString why;
        // The expectations go in as well, so their file has to be read before this one.
        std::optional<std::vector<Report::LoopCheckFile>> loopChecks = Report::readLoopChecks(
            {loopCheckFile->text().trimmed()}, *stations, options.expectations, why);
        if (loopChecks) {
            options.loopChecks = std::move(*loopChecks);
        } else {
            whyNot = tr("回路校验文件不能使用, 未发送任何请求:\n") + why;
            stations.reset();
        }
    }
    // A line test's and a bring-up's file, each checked by its reader.
    std::optional<Report::LineTestFile> lineTestGiven;
    std::optional<Report::CommissionFile> bringUpGiven;
    const QString portName = line.portName ? line.portName() : QString();
    // Shared by two file types, hence the generic file and reader. It does nothing once a check
    // has failed or when the field is blank; a blank field leaves the optional empty, and the
    // report goes without that part.
    const auto take = [&](QLineEdit *edit, const QString &refused, auto &file, auto read) {
        if (!stations || edit->text().trimmed().isEmpty())
            return;
        QString why;
        file = read(edit->text().trimmed(), portName, *stations, why);
        if (!file) {
            whyNot = refused + why;
            stations.reset();
        }
    };
    take(lineTestFile, tr("通信测试文件不能使用, 未发送任何请求:\n"), lineTestGiven,
         Report::readLineTest);
    take(commissionFile, tr("批量调试文件不能使用, 未发送任何请求:\n"), bringUpGiven,
         Report::readCommission);
    // Last of the checks, because it may create a folder, change the output field and ask the user
    // about existing files: none of that should happen for a start that is refused anyway.
    if (stations && !takeOutput(*stations, whyNot))
        stations.reset();
    if (!stations) {
        status->setText(whyNot);
        return false;
    }
    options.stations = *stations;
    // Rounded rather than truncated, since a decimal such as 1.1 has no exact binary form: 1.1 s
    // becomes 1100 ms.
    options.intervalMs = static_cast<int>(std::lround(interval->value() * 1000));
    // 10 s at 1 s gives 10 samples, 10 s at 4 s gives 2.5, rounded to 3, and 1 s at 3 s gives 0,
    // raised to 1 so that a station is sampled at least once.
    options.samples =
        std::max(1, static_cast<int>(std::lround(seconds->value() / interval->value())));
    auto report = std::make_unique<Report::ReportJob>(options, *line.clock);
    // The callbacks are set before the job is handed over, so that the first station's report is
    // not missed. They capture this window, which owns the job once it runs.
    report->stationStarted = [this](const Report::StationReport &s) {
        status->setText(tr("正在读取站 %1").arg(s.station));
    };
    report->stationDone = [this](const Report::StationReport &s) {
        // A station without an ID shows "-". The answer column shows answered and sent samples,
        // such as "9/10", unless a loop check stands in for the sampling.
        addRow({QString::number(s.station), s.saved.id.isEmpty() ? QStringLiteral("-") : s.saved.id,
                s.loopCheck ? tr("回路校验")
                            : QStringLiteral("%1/%2").arg(s.samplesAnswered).arg(s.samplesSent),
                verdictShown(s.verdict())});
        if (line.log)
            line.log(tr("调试报告: 站 %1: %2").arg(s.station).arg(verdictShown(s.verdict())) +
                     (s.problemShown.isEmpty()
                          ? QString()
                          : QStringLiteral(" (") + s.problemShown + QLatin1Char(')')));
    };
    // The previous report's table, header and written path are replaced after this point, so a
    // start that fails here leaves them on show.
    if (!startOnLine(*line.runner, job, std::move(report), status))
        return false;
    findings = std::move(scanFindings);
    lineTest = std::move(lineTestGiven);
    bringUp = std::move(bringUpGiven);
    // Taken now, because document() uses it at the end, when the port or the line settings may
    // have changed. The values are positional and must follow the order of the header's fields.
    // The expectation file is recorded by name, without its folder.
    header = {QDateTime::currentDateTime(),
              QStringLiteral("kt40tool ") + QLatin1String(BuildConfig::Version),
              line.portName ? line.portName() : QString(),
              line.lineText ? line.lineText() : QString(),
              operatorName->text().trimmed(),
              site->text().trimmed(),
              expectFile->text().trimmed().isEmpty()
                  ? QString()
                  : QFileInfo(expectFile->text().trimmed()).fileName(),
              options.intervalMs,
              options.samples,
              line.ratesMatter && !line.ratesMatter(),
              line.portRate ? line.portRate() : 0};
    table->setRowCount(0);
    // Keeps the open button off until this report has been saved.
    written.clear();
    progress->setRange(0, job->total());
    progress->setValue(0);
    progress->setTextVisible(true);
    // In pieces, so that English tells the list of stations from the count of samples.
    const QString what = tr("站 %1", nullptr, static_cast<int>(options.stations.size()))
                             .arg(stationsText(options.stations)) +
                         tr(", %n 个采样", nullptr, options.samples) +
                         tr(", 每 %1 秒").arg(options.intervalMs / 1000.0);
    if (line.log)
        line.log(tr("调试报告开始: ") + what);
    status->setText(tr("正在生成调试报告: ") + what);
    showState();
    return true;
}

// The job stays set here; onFinished() releases it when the runner reports the end.
void ReportWindow::stop()
{
    if (job)
        line.runner->stop();
}

void ReportWindow::addRow(const QStringList &cells)
{
    const int row = table->rowCount();
    table->insertRow(row);
    // A short list leaves the remaining cells empty, and cells beyond the last column are ignored.
    for (int c = 0; c < ColumnCount && c < cells.size(); ++c)
        table->setItem(row, c, new QTableWidgetItem(cells[c]));
}

void ReportWindow::onExchanged()
{
    if (job) {
        // The total is read again with the count, so the bar follows a total that changes during
        // the run.
        progress->setRange(0, job->total());
        progress->setValue(job->done());
    }
}

// Settles the output path and whether it may be written before anything is sent, so that a long
// run does not end on a refusal that could have come first.
bool ReportWindow::takeOutput(const std::vector<int> &stations, QString &whyNot)
{
    // A field that still holds the window's own proposal gets a fresh one with the present time
    // and the stations. Remembering it in proposed lets the next start recognise it again; a name
    // the user typed differs and is kept.
    if (output->text() == proposed) {
        const QDir folder(QFileInfo(proposed).absolutePath());
        folder.mkpath(QStringLiteral("."));
        proposed =
            unusedPdfPath(folder, Report::proposedFileName(QDateTime::currentDateTime(), stations));
        output->setText(proposed);
    }
    const QString pdf = output->text();
    // Both files are cleared together. The same existing value goes to RecordFile::write() in
    // writeFiles(), so the decision made here applies at the end.
    if (mayWrite({pdf, Report::jsonPath(pdf)}, line.messages, windowTitle(), existing, whyNot))
        return true;
    whyNot += tr("; 未发送任何请求");
    return false;
}

// Relies on the output field being disabled during a report: its text is still the path
// takeOutput() settled. The PDF is built in memory, so both files go to disk through a single
// write call. An empty whyNot means success.
bool ReportWindow::writeFiles(QString &whyNot)
{
    const QString pdfPath = output->text();
    const Report::Document made = document();
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    Report::writePdf(made, pdf);
    whyNot = RecordFile::write(
        {{pdfPath, pdf.data()},
         {Report::jsonPath(pdfPath),
          QJsonDocument(Report::documentJson(made)).toJson(QJsonDocument::Indented)}},
        existing);
    return whyNot.isEmpty();
}

// Reads the job through its pointer, so it must not be called once onFinished() has released it.
Report::Document ReportWindow::document() const
{
    Report::Document made = Report::reportDocument(header, *job, findings);
    made.lineTest = lineTest;
    made.bringUp = bringUp;
    return made;
}

// There are three outcomes: a completed job and one cut off by a lost connection are both written,
// while a stopped one leaves no files. The job is needed until its last row is added, so the order
// of the steps matters.
void ReportWindow::onFinished(bool completed)
{
    if (!job)
        return;
    QString text;
    bool saved = false;
    const bool lost = !completed && line.runner->connectionLost();
    if (completed || lost) {
        // A lost connection keeps what was measured, and the report says where it ended.
        if (lost)
            job->connectionLost();
        QString whyNot;
        saved = writeFiles(whyNot);
        if (saved) {
            written = output->text();
            text = lost ? tr("调试报告中断, 连接已断开; 未完成的报告已保存到 %1")
                              .arg(QDir::toNativeSeparators(written))
                        : tr("调试报告结束: %1, 已保存到 %2")
                              .arg(verdictShown(Report::overallVerdict(document())),
                                   QDir::toNativeSeparators(written));
        } else {
            text = tr("调试报告结束, 但未保存: ") + whyNot;
        }
    } else {
        text = tr("调试报告已停止; 未保存报告");
    }
    progress->setValue(progress->maximum());
    // These stations were expected but never found, so stationDone gave them no row. They are
    // listed even when saving failed, since the findings still hold.
    if (completed || lost)
        for (const int station : job->notFound()) {
            addRow({QString::number(station), QStringLiteral("-"), QStringLiteral("-"),
                    tr("期望但未找到: 不合格 FAIL")});
            if (line.log)
                line.log(tr("调试报告: 站 %1: 期望但未找到: 不合格 FAIL").arg(station));
        }
    if (completed || lost) {
        // The line test's and the bring-up's verdicts, as the document counts them.
        const Report::Document made = document();
        // Each entry says whether its file was given, the name for the station column and the
        // verdict. Files not given are skipped, so they add neither a row nor a log line.
        for (const auto &[given, name, verdict] :
             {std::tuple{lineTest.has_value(), tr("通信测试"), Report::lineTestVerdict(made)},
              std::tuple{bringUp.has_value(), tr("批量调试"), Report::bringUpVerdict(made)}}) {
            if (!given)
                continue;
            addRow({name, QStringLiteral("-"), QStringLiteral("-"), verdictShown(verdict)});
            if (line.log)
                line.log(tr("调试报告: %1: %2").arg(name, verdictShown(verdict)));
        }
    }
    // Released before showState(), which takes a set job as busy, and before the signal, so that a
    // receiver finds the window ready for another start().
    job.reset();
    if (line.log)
        line.log(text);
    status->setText(text);
    showState();
    // False covers both a stopped report and one that could not be saved; the status line tells
    // them apart.
    emit finished(saved);
}

// Derives what is enabled from the job, the written path and the source, so it has to run after
// any of them changes.
void ReportWindow::showState()
{
    const bool busy = job != nullptr;
    startButton->setEnabled(!busy);
    stopButton->setEnabled(busy);
    openButton->setEnabled(!busy && !written.isEmpty());
    for (QWidget *w :
         std::initializer_list<QWidget *>{source, seconds, interval, expectFile, loopCheckFile,
                                          lineTestFile, commissionFile, operatorName, site, output})
        w->setEnabled(!busy);
    // The address list is left out of the loop above because it also depends on the source.
    list->setEnabled(!busy && source->currentIndex() == List);
}

// Asks the runner to stop before the window closes; onFinished() then ends a stopped report
// without writing it.
void ReportWindow::closeEvent(QCloseEvent *event)
{
    stop();
    QWidget::closeEvent(event);
}
