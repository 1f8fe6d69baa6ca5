/*
 * Runs the bring-up of a planned set of stations from one window. start() checks the form and the
 * plan, then hands a job to the lent line runner; the job's callbacks and the runner's exchanged
 * and finished signals bring the state back into the table, the prompt and the bar. The member job
 * marks a run in progress, and most methods do nothing without it. Clicks on the prompt's buttons
 * wait in answered until the next exchange is in. While a run lasts the runner's monitor hook
 * leads to lineLog(), and it has to be put back when the job or the window ends.
 */
#include "app/CommissionWindow.h"

#include "app/ClosesWith.h"
#include "app/ConfigDialog.h"
#include "app/CountBar.h"
#include "app/FileQuestion.h"
#include "app/JobBackup.h"
#include "app/JobInputs.h"
#include "app/JobStart.h"
#include "app/StartStop.h"
#include "buildconfig.h"
#include "frames/LineJobRunner.h"
#include "report/ReportFileName.h"
#include "scan/BusScan.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableWidget>
#include <QVBoxLayout>
#include <utility>

namespace
{

using Commission::Outcome;
using Step = Commission::Progress::Step;

// A kind of answer of the final scan other than a module's ("garbled"), in the window's words.
QString answerShown(const QString &kind)
{
    if (kind == QLatin1String("exception"))
        return CommissionWindow::tr("异常应答");
    if (kind == QLatin1String("garbled"))
        return CommissionWindow::tr("回复错乱");
    if (kind == QLatin1String("late"))
        return CommissionWindow::tr("应答迟到");
    // A kind not known here is shown as it came, untranslated, so the answer still appears in the
    // verdict.
    return kind;
}

// Address 5 at 9600 reads "站 5 (9600)"; with a baud of 0 it reads "站 5". verdictText() passes 0 on
// purpose for a planned station on a line whose rate a gateway sets.
QString placeText(const Commission::Place &place)
{
    // Behind a gateway, which sets the line's rate, the place has none.
    return place.baud > 0 ? CommissionWindow::tr("站 %1 (%2)").arg(place.address).arg(place.baud)
                          : CommissionWindow::tr("站 %1").arg(place.address);
}

// The map gives the channels in ascending order. Tags T1 and T2 on channels 1 and 2 with the note
// "pump" read "CH1 T1, CH2 T2; pump"; a note alone comes without the semicolon.
QString tagsText(const std::map<int, QString> &tags, const QString &note)
{
    QStringList parts;
    for (const auto &[channel, tag] : tags)
        parts << QStringLiteral("CH%1 %2").arg(channel).arg(tag);
    QString text = parts.join(QStringLiteral(", "));
    if (!note.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral("; ")) + note;
    return text;
}

// What was written, a setting at a time as the plan names it ("baud 9600→19200"), with the
// result where it is not the plan's value confirmed.
QString writtenText(const Commission::StationRow &row)
{
    QStringList parts;
    if (row.recovered)
        parts << CommissionWindow::tr("已复位");
    for (const Config::WriteRow &write : row.written) {
        // A setting that was left as it was is not part of what was written, so it gets no entry.
        if (write.sent == Config::WriteRow::Sent::Unchanged)
            continue;
        // An empty earlier value is shown as "?", as in "baud ?→19200", so that it does not look
        // like a change from nothing.
        QString part = write.setting->name + QLatin1Char(' ') +
                       (write.before.isEmpty() ? QStringLiteral("?") : write.before) +
                       QStringLiteral("→") + write.file;
        if (!(write.touched() && write.same))
            part += QStringLiteral(" (") + ConfigDialog::writeResultText(write) + QLatin1Char(')');
        parts << part;
    }
    if (row.restarted)
        parts << CommissionWindow::tr("已重启");
    // Empty when the station was neither reset nor restarted and no setting was sent, which leaves
    // the cell blank.
    return parts.join(QStringLiteral(", "));
}

QString stepShown(Step step, int factoryAddress)
{
    switch (step) {
    case Step::Checking:
        return CommissionWindow::tr("检查是否已调好");
    case Step::Waiting:
        return CommissionWindow::tr("等待接线");
    case Step::Recovering:
        return CommissionWindow::tr("正在复位");
    case Step::Finding:
        return CommissionWindow::tr("在出厂地址 %1 查找").arg(factoryAddress);
    case Step::Writing:
        return CommissionWindow::tr("正在写入");
    case Step::Restarting:
        return CommissionWindow::tr("正在重启");
    case Step::Verifying:
        return CommissionWindow::tr("正在校验");
    // These two steps concern the whole line and not one station's row, so they have no text. With
    // the cases listed and no default, a compiler can warn when a step is added to the
    // enumeration.
    case Step::Scanning:
    case Step::Finished:
        break;
    }
    return {};
}

} // namespace

CommissionWindow::CommissionWindow(Line lent, QWidget *owner)
    : QWidget(nullptr, Qt::Window), line(std::move(lent))
{
    setWindowTitle(tr("批量调试"));
    buildLayout();
    closeWith(this, owner);
    connect(line.runner, &LineJobRunner::exchanged, this, &CommissionWindow::onExchanged);
    connect(line.runner, &LineJobRunner::finished, this, &CommissionWindow::onFinished);
    // Both file questions are replaceable members. An empty path, or no function at all, counts as
    // cancelled where they are called.
    choosePlanFile = [](QWidget *parent, const QString &from) {
        return QFileDialog::getOpenFileName(parent, tr("调试计划"), from,
                                            tr("调试计划 (*.ini);;所有文件 (*)"));
    };
    chooseResultFile = [](QWidget *parent, const QString &proposed) {
        // The window asks before it replaces a file.
        return QFileDialog::getSaveFileName(parent, tr("保存结果"), proposed,
                                            tr("JSON 文件 (*.json)"), nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    };
    // Needs the widgets from buildLayout(). With no job and no result yet, it leaves start as the
    // one enabled button.
    showState();
}

// During a run the runner's monitor hook is a lambda that holds this window, so it must not
// outlive it. Without a job there is nothing to put back: either no run began or onFinished() has
// done it.
CommissionWindow::~CommissionWindow()
{
    // Going with the main window: the runner ends with it and never reaches the job again.
    if (job)
        line.runner->appendMonitor = runnerLog;
}

// The skipped cases are told apart by the exact English words of the reason, so the literals
// compared here must stay equal to the ones the job sets. With other words the row would still say
// skipped, but not why.
QString CommissionWindow::outcomeShown(const Commission::StationRow &row)
{
    switch (row.outcome) {
    case Outcome::Done:
        return tr("完成");
    case Outcome::AlreadyDone:
        return tr("已调好, 未写入");
    case Outcome::Skipped:
        // Skipped by the engineer, or not begun when the bring-up ended.
        if (row.reason == QLatin1String("stopped"))
            return tr("已跳过 (已停止)");
        if (row.reason == QLatin1String("connection lost"))
            return tr("已跳过 (连接已断开)");
        return tr("已跳过");
    case Outcome::Failed:
        break;
    }
    // The job's reason is in English, with the addresses and rates it names.
    return tr("失败: ") + row.reason;
}

void CommissionWindow::buildLayout()
{
    planFile = new QLineEdit(this);
    planFile->setObjectName(QStringLiteral("plan"));
    planFile->setPlaceholderText(tr("每个计划站一节, 如 [5]"));
    auto *browse = new QPushButton(QStringLiteral("..."), this);
    browse->setObjectName(QStringLiteral("planBrowse"));
    browse->setFixedWidth(32);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString path = choosePlanFile ? choosePlanFile(this, planFile->text()) : QString();
        // A cancelled question leaves the path already in the field as it was.
        if (!path.isEmpty())
            planFile->setText(path);
    });
    auto *planRow = new QHBoxLayout;
    planRow->addWidget(planFile, 1);
    planRow->addWidget(browse);
    factoryAddress = new QSpinBox(this);
    factoryAddress->setObjectName(QStringLiteral("factoryAddress"));
    factoryAddress->setRange(1, 255);
    factoryAddress->setValue(1);
    factoryBaud = new QComboBox(this);
    factoryBaud->setObjectName(QStringLiteral("factoryBaud"));
    for (const int rate : Scan::allRates())
        factoryBaud->addItem(QString::number(rate), rate);
    // The search goes by the number stored with the entry, not by its text. If 9600 were not among
    // the rates, findData() would give -1, nothing would be selected, and start() would read a
    // rate of 0.
    factoryBaud->setCurrentIndex(factoryBaud->findData(9600));
    recover = new QCheckBox(tr("恢复 (复位窗口)"), this);
    recover->setObjectName(QStringLiteral("recover"));
    recover->setToolTip(tr("设置未知的模块: 请在提示时给模块上电, 上电后 2 秒内发送复位键, "
                           "模块回到出厂地址和设置"));
    auto *factoryRow = new QHBoxLayout;
    factoryRow->addWidget(factoryAddress);
    factoryRow->addWidget(new QLabel(tr("波特率"), this));
    factoryRow->addWidget(factoryBaud);
    factoryRow->addSpacing(12);
    factoryRow->addWidget(recover);
    factoryRow->addStretch(1);
    scanFrom = new QSpinBox(this);
    scanFrom->setObjectName(QStringLiteral("scanFrom"));
    scanFrom->setRange(1, 255);
    scanFrom->setValue(1);
    scanTo = new QSpinBox(this);
    scanTo->setObjectName(QStringLiteral("scanTo"));
    // The two ends can be set independently, so the range can stand backwards here; start()
    // refuses it then.
    scanTo->setRange(1, 255);
    scanTo->setValue(247);
    auto *scanRow = new QHBoxLayout;
    scanRow->addWidget(new QLabel(tr("地址"), this));
    scanRow->addWidget(scanFrom);
    scanRow->addWidget(new QLabel(QStringLiteral("-"), this));
    scanRow->addWidget(scanTo);
    scanRow->addWidget(new QLabel(tr("(计划的各波特率)"), this));
    scanRow->addStretch(1);
    auto *form = new QFormLayout;
    form->addRow(tr("调试计划:"), planRow);
    form->addRow(tr("出厂地址:"), factoryRow);
    form->addRow(tr("最终扫描:"), scanRow);

    std::tie(startButton, stopButton) = startStopButtons(
        this, [this] { start(); }, [this] { stop(); });
    stopButton->setToolTip(tr("不再调试其余各站, 不做最终扫描"));
    saveButton = new QPushButton(tr("保存结果..."), this);
    saveButton->setObjectName(QStringLiteral("save"));
    saveButton->setToolTip(tr("把结果保存为 JSON 文件, 供调试报告使用"));
    connect(saveButton, &QPushButton::clicked, this, [this] {
        if (!last)
            return;
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // The time given for the name is the one at which the run began, taken over from
        // header.at, and not the moment of saving. Saving the same result twice therefore proposes
        // the same name.
        const QString proposed = QDir(folder).filePath(
            Report::jsonPath(Report::proposedFileName(last->at, {}, QStringLiteral("commission"))));
        const QString path = chooseResultFile ? chooseResultFile(this, proposed) : QString();
        if (!path.isEmpty())
            saveResult(path);
    });
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(startButton);
    buttons->addWidget(stopButton);
    buttons->addStretch(1);
    buttons->addWidget(saveButton);

    prompt = new QLabel(this);
    prompt->setObjectName(QStringLiteral("prompt"));
    prompt->setWordWrap(true);
    QFont promptFont = prompt->font();
    promptFont.setPointSizeF(promptFont.pointSizeF() * 1.5);
    promptFont.setBold(true);
    prompt->setFont(promptFont);
    // A line kept for it, so that the table does not move when a prompt comes or goes.
    prompt->setMinimumHeight(prompt->fontMetrics().height());
    connectedButton = new QPushButton(tr("已接好下一个模块"), this);
    connectedButton->setObjectName(QStringLiteral("connected"));
    connectedButton->setToolTip(tr("新模块已单独接到线上 (或已上电): 查找它并写入计划的设置"));
    skipButton = new QPushButton(tr("跳过"), this);
    skipButton->setObjectName(QStringLiteral("skip"));
    skipButton->setToolTip(tr("这一站不调试, 接着调试下一站"));
    // Shared by both buttons: the click is stored as a pointer to the job's method, which
    // onExchanged() calls later. The test of answered makes the first click count, so a click on
    // the other button before the next exchange cannot replace it.
    const auto answer = [this](void (Commission::CommissionJob::*step)()) {
        if (job && job->prompt() && !answered) {
            // The job listens while it waits: the answer goes to it once that exchange is in.
            answered = step;
            prompt->clear();
            showState();
        }
    };
    connect(connectedButton, &QPushButton::clicked, this,
            [answer] { answer(&Commission::CommissionJob::proceed); });
    connect(skipButton, &QPushButton::clicked, this,
            [answer] { answer(&Commission::CommissionJob::skip); });
    auto *promptButtons = new QHBoxLayout;
    promptButtons->addWidget(connectedButton);
    promptButtons->addWidget(skipButton);
    promptButtons->addStretch(1);

    // Empty until the job gives it something to count.
    progress = new CountBar(this);

    table = new QTableWidget(0, ColumnCount, this);
    table->setObjectName(QStringLiteral("stations"));
    // The captions stand in the order of the column enumeration. showPlan() fills the cells by
    // that same order, while showRow() and onPrompted() reach them by name, so a new column has to
    // be added in all of these places.
    table->setHorizontalHeaderLabels(
        {tr("计划地址"), tr("波特率"), tr("标签 / 备注"), tr("状态"), tr("写入")});
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    QHeaderView *header = table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setStretchLastSection(true);

    verdict = new QLabel(this);
    verdict->setObjectName(QStringLiteral("verdict"));
    verdict->setWordWrap(true);
    status = new QLabel(this);
    status->setObjectName(QStringLiteral("status"));
    status->setWordWrap(true);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addWidget(prompt);
    layout->addLayout(promptButtons);
    layout->addWidget(progress);
    layout->addWidget(table, 1);
    layout->addWidget(verdict);
    layout->addWidget(status);
    resize(900, 520);
}

// Returns true once the job is on the line. Otherwise it returns false, and a refusal found by the
// checks here is put in the status label. The checks run in order and the first reason found is
// kept: each later one is skipped as soon as whyNot is filled, so the plan file is not even read
// when the port is closed.
bool CommissionWindow::start()
{
    if (job)
        return false;
    QString whyNot = lineRefusal(line.portOpen && line.portOpen(), *line.runner);
    Commission::Options options;
    options.factoryAddress = factoryAddress->value();
    options.factoryBaud = factoryBaud->currentData().toInt();
    options.recover = recover->isChecked();
    options.scanFrom = scanFrom->value();
    options.scanTo = scanTo->value();
    // A line that offers no ratesMatter function counts as one whose rate does matter, thus not as
    // a gateway.
    options.lineByGateway = line.ratesMatter && !line.ratesMatter();
    // Without the function the default of Options stays in force; the same goes for the parity
    // below.
    if (line.stopBits)
        options.stop = line.stopBits();
    if (line.parity)
        options.parity = line.parity();
    options.gateway = line.ratesMatter && !line.ratesMatter();
    Commission::Plan plan;
    if (whyNot.isEmpty() && planFile->text().trimmed().isEmpty())
        whyNot = tr("请选择调试计划文件");
    if (whyNot.isEmpty() && options.scanFrom > options.scanTo)
        whyNot = tr("最终扫描的起始地址大于结束地址");
    if (whyNot.isEmpty()) {
        plan = Commission::readPlan(planFile->text().trimmed());
        if (!plan.errors.isEmpty())
            whyNot = tr("调试计划有误, 未发送任何请求:\n") + plan.errors.join(QLatin1Char('\n'));
    }
    if (whyNot.isEmpty()) {
        if (const QString refused = Commission::planRefusal(plan, options); !refused.isEmpty())
            whyNot = tr("调试计划无法执行, 未发送任何请求: ") + refused;
    }
    if (!whyNot.isEmpty()) {
        status->setText(whyNot);
        return false;
    }
    // The callbacks are set before the job is handed over, and they hold this window. The backup
    // asks for the port's name when it is made, whereas the result's header takes the name at the
    // start.
    auto bringUp = std::make_unique<Commission::CommissionJob>(plan, options, *line.clock);
    bringUp->prompted = [this](const Commission::Prompt &p) { onPrompted(p); };
    bringUp->stationDone = [this](const Commission::StationRow &r) { onStationDone(r); };
    bringUp->beforeWriting = [this](const Config::SavedStation &held) {
        return backUpLogged(held, line.portName ? line.portName() : QString(), 0, line.log,
                            tr("批量调试: 无法保存备份, 不写入: "),
                            tr("批量调试: 写入前的设置已备份到 "));
    };
    // A refusal returns before anything of the previous run is cleared, so its table, its verdict
    // and its result for saving stay.
    if (!startOnLine(*line.runner, job, std::move(bringUp), status))
        return false;
    // Holds what the result needs but the job does not supply; onFinished() copies it in. Taken
    // now, it still names the right port and plan if these have changed by the end of the run.
    header = {};
    header.at = QDateTime::currentDateTime();
    header.tool = QStringLiteral("kt40tool ") + QLatin1String(BuildConfig::Version);
    header.port = line.portName ? line.portName() : QString();
    header.planFile = planFile->text().trimmed();
    last.reset();
    stopAsked = false;
    // Has to be empty before onExchanged() is called below, or a click left from an earlier run
    // would be passed to this job.
    answered = nullptr;
    // The earlier hook is kept in runnerLog, through which lineLog() passes on what it lets
    // through. It is set once per run and put back at the end; saving it twice would make
    // lineLog() call itself.
    runnerLog =
        std::exchange(line.runner->appendMonitor, [this](const QString &text) { lineLog(text); });
    scanShown = false;
    showPlan(plan);
    verdict->clear();
    prompt->clear();
    const QString what = tr("%1 个计划站, 出厂地址 %2, 波特率 %3")
                             .arg(plan.stations.size())
                             .arg(options.factoryAddress)
                             .arg(options.factoryBaud);
    if (line.log)
        line.log(tr("批量调试开始: ") + QDir::toNativeSeparators(header.planFile) +
                 QStringLiteral(", ") + what);
    status->setText(tr("正在批量调试: ") + what);
    // Called by hand to show the job's first step and the bar's range without waiting for an
    // exchange.
    onExchanged();
    showState();
    return true;
}

// This is a request and not the end: job stays set until onFinished(), so start remains disabled
// meanwhile. Setting stopAsked before showState() is what turns off stop and both prompt buttons.
void CommissionWindow::stop()
{
    if (!job)
        return;
    job->stop();
    stopAsked = true;
    prompt->clear();
    status->setText(tr("正在停止: 其余各站不再调试"));
    showState();
}

void CommissionWindow::showPlan(const Commission::Plan &plan)
{
    table->setRowCount(0);
    // One flag per row, in the plan's order. onStationDone() sets it, and from then on
    // onExchanged() leaves that row's status alone, so a step text cannot replace an outcome.
    finalRows.assign(plan.stations.size(), false);
    for (const Commission::PlannedStation &planned : plan.stations) {
        const int row = table->rowCount();
        table->insertRow(row);
        const QString cells[ColumnCount] = {
            QString::number(planned.station),
            QString::number(planned.baud(factoryBaud->currentData().toInt())),
            tagsText(planned.tags, planned.note), tr("等待"), QString()};
        for (int column = 0; column < ColumnCount; ++column)
            table->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
}

// The prompt's index is a row of the table, since showPlan() lists the stations in the plan's
// order. Called by the job itself, so the buttons are enabled as soon as the question is put.
void CommissionWindow::onPrompted(const Commission::Prompt &p)
{
    prompt->setText(p.text());
    if (table->item(p.index, Status))
        table->item(p.index, Status)
            ->setText(p.kind == Commission::Prompt::Kind::PowerNow ? tr("等待上电")
                                                                   : tr("等待接线"));
    showState();
}

void CommissionWindow::onExchanged()
{
    // The connection lasts as long as the window, so the signal may also come when no bring-up of
    // its own is running.
    if (!job)
        return;
    // The pointer is emptied before the step is called. If the step leads to a new prompt,
    // onPrompted() runs inside the call, and showState() would keep the buttons disabled while an
    // answer still seemed to be pending.
    if (answered) {
        // Between one exchange and the next, so the job's next request is its answer's.
        const auto step = std::exchange(answered, nullptr);
        (job.get()->*step)();
    }
    // The reset taken, the module is found without a click: the prompt has gone.
    if (!job->prompt() && !prompt->text().isEmpty()) {
        prompt->clear();
        showState();
    }
    const Commission::Progress now = job->progress();
    if (now.step == Step::Scanning) {
        if (!scanShown) {
            scanShown = true;
            status->setText(tr("最终扫描: 每个计划站是否在计划的位置应答, 有无计划外的站"));
        }
        progress->setTextVisible(true);
        // A range from 0 to 0 turns a Qt progress bar into a busy indicator, so the maximum is at
        // least 1: a total of 0 gives the range 0 to 1.
        progress->setRange(0, std::max(now.scanTotal, 1));
        progress->setValue(now.scanDone);
        return;
    }
    progress->setTextVisible(now.count > 0);
    progress->setRange(0, std::max(now.count, 1));
    // The index serves both as the bar's value and as the row being worked on. With 4 stations and
    // index 2 the bar stands at 2 of 4 and the third row shows the step.
    progress->setValue(now.index);
    const auto index = static_cast<std::size_t>(now.index);
    // An index past the last row, or a negative one, which becomes huge when cast, fails the first
    // test before finalRows is read. Waiting is left out because onPrompted() has already written
    // whether wiring or power is awaited.
    if (index < finalRows.size() && !finalRows[index] && now.step != Step::Waiting) {
        if (QTableWidgetItem *item = table->item(now.index, Status))
            item->setText(stepShown(now.step, factoryAddress->value()));
    }
}

void CommissionWindow::onStationDone(const Commission::StationRow &row)
{
    // The rows are the plan's, a station once each: the row done is the one for its station.
    int index = -1;
    for (int r = 0; r < table->rowCount(); ++r)
        if (table->item(r, Address)->text().toInt() == row.station)
            index = r;
    // A station that is not in the table is ignored. Past this point the index also fits
    // finalRows, which showPlan() gave as many entries as there are rows.
    if (index < 0)
        return;
    finalRows[static_cast<std::size_t>(index)] = true;
    showRow(index, row);
    prompt->clear();
    if (line.log)
        line.log(tr("批量调试: 站 %1: ").arg(row.station) + outcomeShown(row));
    showState();
}

// Used when a station is done and again for all rows in onFinished(), so it writes the status, the
// colour and the tip anew and adds to nothing. The row must exist, with its items made by
// showPlan().
void CommissionWindow::showRow(int index, const Commission::StationRow &row)
{
    const bool good = row.outcome == Outcome::Done || row.outcome == Outcome::AlreadyDone;
    const QString written = writtenText(row);
    QString foundAt;
    if (row.foundAt)
        foundAt = tr("找到于 %1").arg(placeText(*row.foundAt));
    if (!row.id.isEmpty())
        foundAt +=
            (foundAt.isEmpty() ? QString() : QStringLiteral(", ")) + QStringLiteral("ID ") + row.id;
    QStringList tip;
    if (!foundAt.isEmpty())
        tip << foundAt;
    if (!row.backup.isEmpty())
        tip << tr("备份: ") + QDir::toNativeSeparators(row.backup);
    table->item(index, Status)->setText(outcomeShown(row));
    table->item(index, Written)->setText(written);
    for (int column = 0; column < ColumnCount; ++column) {
        QTableWidgetItem *item = table->item(index, column);
        // A skipped station was not brought up but is no failure either, so it keeps the normal
        // text colour; red is left for the remaining outcomes.
        item->setForeground(good || row.outcome == Outcome::Skipped ? palette().text().color()
                                                                    : QColor(Qt::red));
        item->setToolTip(tip.join(QLatin1Char('\n')));
    }
}

QString CommissionWindow::verdictText(const Commission::Result &result) const
{
    if (!result.scanned)
        return tr("未做最终扫描: 无法确认线上只有计划的站");
    QStringList missing;
    QStringList wrong;
    for (const Commission::StationRow &row : result.stations) {
        // A row goes on only if foundAtEnd equals false. It is then listed as wrong if something
        // other than the module answered in its place, and as missing if the scan holds no such
        // answer.
        if (row.foundAtEnd != false)
            continue;
        if (const Commission::Unplanned *answer = result.wrongAnswer(row))
            wrong << placeText(answer->place) + QLatin1Char(' ') + answerShown(answer->kind);
        else
            missing << placeText({row.station, result.lineByGateway ? 0 : row.baud});
    }
    QStringList unplanned;
    for (const Commission::Unplanned &u : result.unplanned) {
        // An answer at a planned place belongs to the loop above; listing it here too would report
        // one station twice.
        if (result.planned(u.place))
            continue;
        QString text = placeText(u.place);
        // "found" is the ordinary answer of a module and gets no extra words, as in "站 9 (9600) ID
        // 1234"; another kind is named after the place.
        if (u.kind != QLatin1String("found"))
            text += QLatin1Char(' ') + answerShown(u.kind);
        if (u.id)
            text += QStringLiteral(" ID %1").arg(*u.id);
        unplanned << text;
    }
    QStringList rates;
    for (const int rate : result.scanRates)
        rates << QString::number(rate);
    QString text =
        tr("最终扫描 (地址 %1-%2, 波特率 %3): ")
            .arg(result.scanFrom)
            .arg(result.scanTo)
            .arg(result.lineByGateway ? tr("由网关设定") : rates.join(QStringLiteral(", ")));
    // With all three lists empty the line matches the plan. Otherwise only the lists that hold
    // something are named, joined by semicolons.
    if (missing.isEmpty() && wrong.isEmpty() && unplanned.isEmpty())
        return text + tr("每个计划站都在计划的位置应答, 没有计划外的站");
    QStringList problems;
    if (!missing.isEmpty())
        problems << tr("计划站未应答: ") + missing.join(QStringLiteral(", "));
    if (!wrong.isEmpty())
        problems << tr("计划站应答有误: ") + wrong.join(QStringLiteral(", "));
    if (!unplanned.isEmpty())
        problems << tr("计划外的站应答: ") + unplanned.join(QStringLiteral(", "));
    return text + problems.join(QStringLiteral("; "));
}

void CommissionWindow::onFinished(bool completed)
{
    if (!job)
        return;
    // Put back first, so that the runner's lines no longer pass through this window once its run
    // is over.
    line.runner->appendMonitor = runnerLog;
    if (!completed && line.runner->connectionLost()) {
        job->connectionLost();
    } else if (!completed) {
        // Ended by the runner before the job asked for its next request: it ends as stopped.
        job->stop();
        // Called for its effect on the job, and what it returns is dropped. The job may report
        // stations through its callbacks here, so it has to stay set until the result has been
        // taken.
        job->next();
    }
    Commission::Result result = job->result();
    result.at = header.at;
    result.tool = header.tool;
    result.port = header.port;
    result.planFile = header.planFile;
    // Worked out after the job has been told how the run ended, so that the code belongs to the
    // final state.
    result.exit = result.exitCode();
    // Writes the rows once more from the final result, which covers stations that ended without a
    // report of their own.
    for (std::size_t r = 0; r < result.stations.size(); ++r)
        if (static_cast<int>(r) < table->rowCount())
            showRow(static_cast<int>(r), result.stations[r]);
    // Released before showState() and the finished signal: both must find no job, or the buttons
    // would stay locked and a start() made from a connected slot would be refused.
    job.reset();
    last = result;
    prompt->clear();
    // The bar is filled however the run ended; the verdict and the status below tell whether the
    // line matches the plan.
    progress->setValue(progress->maximum());
    verdict->setText(verdictText(result));
    verdict->setStyleSheet(result.complete() ? QStringLiteral("color: #006000")
                                             : QStringLiteral("color: red"));
    int good = 0;
    for (const Commission::StationRow &row : result.stations)
        good += row.outcome == Outcome::Done || row.outcome == Outcome::AlreadyDone ? 1 : 0;
    // The first condition that holds gives the words, so a run that was asked to stop and then
    // lost its connection is reported as interrupted.
    const QString ended = result.complete() ? tr("批量调试结束, 线上与计划一致: ")
                          : result.connectionLost ? tr("批量调试中断, 连接已断开: ")
                          : result.stopped        ? tr("批量调试已停止: ")
                                           : tr("批量调试结束, 线上与计划不一致: ");
    const QString text = ended + tr("%1 / %2 个站已调好").arg(good).arg(result.stations.size());
    if (line.log)
        line.log(text + QStringLiteral("; ") + verdict->text());
    status->setText(text);
    showState();
    emit finished(completed);
}

// Stands in for the runner's monitor hook during a run. Where no hook was set before, there is
// nobody to pass the text to and it is dropped.
void CommissionWindow::lineLog(const QString &text)
{
    if (!runnerLog)
        return;
    // The scan's probes are not logged: hundreds of them would push the bring-up out.
    if (job && job->progress().step == Step::Scanning)
        return;
    // What a listen while the engineer is asked brings answers no request: it is late, as the
    // runner logs what comes after a request's wait.
    const QString received = QCoreApplication::translate("LineJobRunner", "接收: ");
    // The prefix is looked up in the runner's own translation context, so the match works in the
    // language installed as long as both places use the same source text. "接收: 01 03" becomes "迟到:
    // 01 03": the prefix is exchanged and the bytes are kept.
    if (job && job->listening() && text.startsWith(received)) {
        runnerLog(QCoreApplication::translate("LineJobRunner", "迟到: ") +
                  text.mid(received.size()));
        return;
    }
    runnerLog(text);
}

// Without a result it passes nothing to save and leaves the words to saveResultAsked(). What was
// said goes to the status label either way, but to the log only after a successful save.
bool CommissionWindow::saveResult(const QString &path)
{
    QString said;
    const bool saved = saveResultAsked(path, last ? std::optional(last->toJson()) : std::nullopt,
                                       line.messages, windowTitle(), said);
    status->setText(said);
    if (saved && line.log)
        line.log(tr("批量调试: ") + said);
    return saved;
}

// Derives every enabled state from job, stopAsked, answered and last, so it has to be called after
// a change to any of them.
void CommissionWindow::showState()
{
    const bool busy = job != nullptr;
    // The job is asked only when there is one. After a click it may still hold its prompt until
    // the next exchange, so a pending answer counts as no prompt and both buttons go off at once.
    const std::optional<Commission::Prompt> waiting =
        busy && !stopAsked && !answered ? job->prompt() : std::nullopt;
    const bool prompting = waiting.has_value();
    startButton->setEnabled(!busy);
    stopButton->setEnabled(busy && !stopAsked);
    // While the module is powered the reset key goes out: only "跳过" is left to click.
    connectedButton->setEnabled(prompting &&
                                waiting->kind == Commission::Prompt::Kind::ConnectNext);
    skipButton->setEnabled(prompting);
    saveButton->setEnabled(!busy && last.has_value());
    // The inputs are locked during a run because onExchanged() reads the factory address from the
    // form again for its step text.
    for (QWidget *w : std::initializer_list<QWidget *>{planFile, factoryAddress, factoryBaud,
                                                       recover, scanFrom, scanTo})
        w->setEnabled(!busy);
}

void CommissionWindow::closeEvent(QCloseEvent *event)
{
    // The job ends itself after the exchange on the line: its rows say where it stopped.
    stop();
    QWidget::closeEvent(event);
}
