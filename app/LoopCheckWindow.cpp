/*
 * Walks an operator through checking channels of a station against applied signals and writes a
 * PDF certificate with a JSON file beside it. start() validates the settings and the output path,
 * then hands a LoopCheckJob to the lent line's runner. The job reports through onPrompted,
 * onSampled and onPointDone, and the operator answers with the next, skip and stop buttons. The
 * runner's finished signal leads to onFinished, which completes the result with the header kept
 * from the start, saves it and drops the job. A non-null job means a check is running; showState()
 * derives the enabled controls from job, stopAsked and written, so it has to run after these
 * change.
 */
#include "app/LoopCheckWindow.h"

#include "app/ClosesWith.h"
#include "app/FileQuestion.h"
#include "app/JobBackup.h"
#include "app/JobInputs.h"
#include "app/JobStart.h"
#include "app/ReportWindow.h"
#include "app/StartStop.h"
#include "buildconfig.h"
#include "frames/LineJobRunner.h"
#include "platform/ShellOpen.h"
#include "report/LoopCheckDocument.h"
#include "report/ReportFileName.h"

#include <QBuffer>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableWidget>
#include <QVBoxLayout>

namespace
{

using LoopCheck::PointResult;

// An empty value becomes "-", so a point without a reading is not mistaken for a measured zero.
// With one decimal, 12.34 becomes "12.3".
QString number(const std::optional<double> &value, int decimals)
{
    return value ? QString::number(*value, 'f', decimals) : QStringLiteral("-");
}

// Fails the check: shown red. A skipped point is not a measurement that failed.
bool failing(PointResult result)
{
    return result != PointResult::Pass && result != PointResult::Skipped;
}

// Builds one of the two result tables, empty at first; showPoints() adds the rows. The header
// texts must stay in the same order as the cells array there, and their number must match
// ColumnCount.
QTableWidget *pointTable(const QString &name, QWidget *parent)
{
    auto *table = new QTableWidget(0, LoopCheckWindow::ColumnCount, parent);
    table->setObjectName(name);
    table->setHorizontalHeaderLabels(
        {LoopCheckWindow::tr("通道"), LoopCheckWindow::tr("点 %"), LoopCheckWindow::tr("施加值"),
         LoopCheckWindow::tr("期望值"), LoopCheckWindow::tr("读数"), LoopCheckWindow::tr("原始值"),
         LoopCheckWindow::tr("误差"), LoopCheckWindow::tr("误差 % 量程"),
         LoopCheckWindow::tr("结论")});
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return table;
}

} // namespace

// The widget gets no parent, so the owner does not delete it as a child; closeWith() ties it to
// the owner instead. buildLayout() has to come before the two show calls, which use the widgets it
// creates. The runner is connected once here, not per check, so onFinished() must cope with a
// signal that comes while job is null.
LoopCheckWindow::LoopCheckWindow(Line lent, QWidget *owner)
    : QWidget(nullptr, Qt::Window), line(std::move(lent))
{
    setWindowTitle(tr("回路校验"));
    buildLayout();
    closeWith(this, owner);
    connect(line.runner, &LineJobRunner::finished, this, &LoopCheckWindow::onFinished);
    showReferenceWarnings();
    showState();
}

LoopCheckWindow::~LoopCheckWindow() = default;

QString LoopCheckWindow::resultShown(PointResult result)
{
    // There is no default label, so a compiler can warn when a new PointResult is not handled.
    // NoReply leaves the switch and shares the final return, which also gives the function a value
    // on every path.
    switch (result) {
    case PointResult::Pass:
        return tr("合格");
    case PointResult::Fail:
        return tr("不合格");
    case PointResult::Indeterminate:
        return tr("待定");
    case PointResult::Unstable:
        return tr("不稳定");
    case PointResult::Skipped:
        return tr("已跳过");
    case PointResult::NoReply:
        break;
    }
    return tr("无应答");
}

// Translates to the report's verdicts and takes the wording from ReportWindow, so both windows
// name a verdict alike. The two enums differ in one name: NoReply here is NoAnswer there.
QString LoopCheckWindow::verdictShown(LoopCheck::Verdict verdict)
{
    switch (verdict) {
    case LoopCheck::Verdict::Pass:
        return ReportWindow::verdictShown(Report::Verdict::Pass);
    case LoopCheck::Verdict::Fail:
        return ReportWindow::verdictShown(Report::Verdict::Fail);
    case LoopCheck::Verdict::Incomplete:
        return ReportWindow::verdictShown(Report::Verdict::Incomplete);
    case LoopCheck::Verdict::NoReply:
        break;
    }
    return ReportWindow::verdictShown(Report::Verdict::NoAnswer);
}

// Creates the widgets and wires their signals. The object names identify the widgets to code that
// looks them up with findChild(), so renaming one can break such a lookup without a compile error.
void LoopCheckWindow::buildLayout()
{
    station = new QSpinBox(this);
    station->setObjectName(QStringLiteral("station"));
    station->setRange(0, 255);
    // Starts at the station the lender reports, or at 1 when it lent no such function. The box
    // accepts 0, but options() refuses it with an explanation.
    station->setValue(line.station ? std::clamp(line.station(), 0, 255) : 1);
    auto *channelRow = new QHBoxLayout;
    for (int c = 1; c <= 4; ++c) {
        auto *box = new QCheckBox(QStringLiteral("CH%1").arg(c), this);
        box->setObjectName(QStringLiteral("ch%1").arg(c));
        box->setChecked(c == 1);
        // The order matters: options() takes the channel number from the position in this list, so
        // index 0 has to be CH1.
        channels.push_back(box);
        channelRow->addWidget(box);
    }
    channelRow->addStretch(1);
    points = new QLineEdit(QStringLiteral("0, 25, 50, 75, 100"), this);
    points->setObjectName(QStringLiteral("points"));
    updown = new QCheckBox(tr("往返 (迟滞)"), this);
    updown->setObjectName(QStringLiteral("updown"));
    auto *pointRow = new QHBoxLayout;
    pointRow->addWidget(points, 1);
    pointRow->addWidget(updown);
    tolerance = new QDoubleSpinBox(this);
    tolerance->setObjectName(QStringLiteral("tolerance"));
    tolerance->setRange(0.001, 100);
    tolerance->setDecimals(3);
    tolerance->setValue(0.5);
    tolerance->setSuffix(tr(" % 量程"));
    guardBand = new QCheckBox(tr("保护带判定"), this);
    guardBand->setObjectName(QStringLiteral("guardBand"));
    auto *toleranceRow = new QHBoxLayout;
    toleranceRow->addWidget(tolerance);
    toleranceRow->addWidget(guardBand);
    toleranceRow->addStretch(1);
    adjust = new QCheckBox(tr("调整"), this);
    adjust->setObjectName(QStringLiteral("adjust"));
    adjust->setToolTip(tr("满量程点不合格时, 用满量程校准调整该通道, 然后再校验一遍"));
    operatorName = new QLineEdit(this);
    operatorName->setObjectName(QStringLiteral("operator"));
    site = new QLineEdit(this);
    site->setObjectName(QStringLiteral("site"));
    // Remembered besides being shown, so that takeOutput() can tell an untouched proposal from a
    // path the user chose. No station goes into the name yet; takeOutput() adds it at the start.
    proposed = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                   .filePath(Report::proposedFileName(QDateTime::currentDateTime(), {},
                                                      QStringLiteral("loopcheck")));
    output = new QLineEdit(proposed, this);
    output->setObjectName(QStringLiteral("output"));
    auto *outputRow = new QHBoxLayout;
    outputRow->addWidget(output, 1);
    auto *browse = new QPushButton(QStringLiteral("..."), this);
    browse->setObjectName(QStringLiteral("outputBrowse"));
    browse->setFixedWidth(32);
    connect(browse, &QPushButton::clicked, this, [this] {
        // Asked again at the start, with the JSON beside it.
        const QString path = QFileDialog::getSaveFileName(this, tr("回路校验"), output->text(),
                                                          tr("PDF 文件 (*.pdf)"), nullptr,
                                                          QFileDialog::DontConfirmOverwrite);
        // A cancelled dialog returns an empty path, and the previous one then stays.
        if (!path.isEmpty())
            output->setText(path);
    });
    outputRow->addWidget(browse);

    auto *form = new QFormLayout;
    form->addRow(tr("站地址:"), station);
    form->addRow(tr("通道:"), channelRow);
    form->addRow(tr("校验点 (% 量程):"), pointRow);
    form->addRow(tr("容差:"), toleranceRow);
    form->addRow(QString(), adjust);
    form->addRow(tr("操作员:"), operatorName);
    form->addRow(tr("现场:"), site);
    form->addRow(tr("输出文件:"), outputRow);

    auto *reference = new QGroupBox(tr("参考仪器"), this);
    refId = new QLineEdit(reference);
    refId->setObjectName(QStringLiteral("refId"));
    refCert = new QLineEdit(reference);
    refCert->setObjectName(QStringLiteral("refCert"));
    refDue = new QLineEdit(reference);
    refDue->setObjectName(QStringLiteral("refDue"));
    refDue->setPlaceholderText(tr("如 2027-06-30"));
    refUncertainty = new QDoubleSpinBox(reference);
    refUncertainty->setObjectName(QStringLiteral("refUncertainty"));
    refUncertainty->setRange(0, 100);
    refUncertainty->setDecimals(3);
    refUncertainty->setSuffix(tr(" % 量程"));
    // Shown in place of the number when the box is at its minimum, 0. Zero therefore means "not
    // given" here, in options() and in showReferenceWarnings(), and not a perfect instrument.
    refUncertainty->setSpecialValueText(tr("未给出"));
    refWarning = new QLabel(reference);
    refWarning->setObjectName(QStringLiteral("refWarning"));
    refWarning->setWordWrap(true);
    refWarning->setStyleSheet(QStringLiteral("color: #b05000"));
    auto *referenceForm = new QFormLayout(reference);
    referenceForm->addRow(tr("编号:"), refId);
    referenceForm->addRow(tr("证书号:"), refCert);
    referenceForm->addRow(tr("有效期至:"), refDue);
    referenceForm->addRow(tr("不确定度:"), refUncertainty);
    referenceForm->addRow(refWarning);
    // The warnings depend on these three inputs, so a change to one of them recomputes the label.
    connect(tolerance, &QDoubleSpinBox::valueChanged, this,
            &LoopCheckWindow::showReferenceWarnings);
    connect(refUncertainty, &QDoubleSpinBox::valueChanged, this,
            &LoopCheckWindow::showReferenceWarnings);
    connect(refDue, &QLineEdit::textChanged, this, &LoopCheckWindow::showReferenceWarnings);

    auto *settings = new QHBoxLayout;
    settings->addLayout(form, 3);
    settings->addWidget(reference, 2);

    // Stopping does not clear job: the check stays in place until the runner's finished signal
    // reaches onFinished(). Meanwhile stopAsked keeps stop, next and skip disabled, even if the
    // job still holds a prompt.
    std::tie(startButton, stopButton) = startStopButtons(
        this, [this] { start(); },
        [this] {
            if (job) {
                job->stop();
                stopAsked = true;
                status->setText(tr("正在停止: 其余各点不再校验"));
                showState();
            }
        });
    nextButton = new QPushButton(tr("下一点"), this);
    nextButton->setObjectName(QStringLiteral("next"));
    nextButton->setToolTip(tr("信号已施加: 读取这一点"));
    skipButton = new QPushButton(tr("跳过"), this);
    skipButton->setObjectName(QStringLiteral("skip"));
    stopButton->setToolTip(tr("不再校验其余各点; 已校验的点写入证书"));
    openButton = new QPushButton(tr("打开PDF"), this);
    openButton->setObjectName(QStringLiteral("openPdf"));
    // The prompt is copied before applied() is called, so the label can name the channel whatever
    // the job does with its prompt. Without a job or a waiting prompt the click does nothing.
    connect(nextButton, &QPushButton::clicked, this, [this] {
        if (const auto waiting = job ? job->prompt() : std::nullopt) {
            job->applied();
            prompt->setText(tr("CH%1: 等待读数稳定").arg(waiting->channel));
            showState();
        }
    });
    connect(skipButton, &QPushButton::clicked, this, [this] {
        if (job && job->prompt()) {
            job->skip();
            showState();
        }
    });
    connect(openButton, &QPushButton::clicked, this, [this] {
        if (!written.isEmpty() && line.shell)
            line.shell->open(written, QFileInfo(written).absolutePath(), false);
    });

    prompt = new QLabel(this);
    prompt->setObjectName(QStringLiteral("prompt"));
    QFont promptFont = prompt->font();
    promptFont.setPointSizeF(promptFont.pointSizeF() * 1.5);
    promptFont.setBold(true);
    prompt->setFont(promptFont);
    reading = new QLabel(QStringLiteral("-"), this);
    reading->setObjectName(QStringLiteral("reading"));
    QFont readingFont = reading->font();
    readingFont.setPointSizeF(readingFont.pointSizeF() * 3);
    reading->setFont(readingFont);
    reading->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Reserves room for the widest expected reading in the enlarged font, so that the layout does
    // not shift as digits come and go.
    reading->setMinimumWidth(reading->fontMetrics().horizontalAdvance(QStringLiteral("-0000.00")));
    stability = new QProgressBar(this);
    stability->setObjectName(QStringLiteral("stability"));
    // A range for the idle window; start() replaces it with the number of samples of the chosen
    // options, and onSampled() with the window of each reading.
    stability->setRange(0, 5);
    stability->setValue(0);
    stability->setFormat(tr("稳定 %v/%m"));
    auto *liveColumn = new QVBoxLayout;
    liveColumn->addWidget(prompt);
    liveColumn->addWidget(stability);
    auto *pointButtons = new QHBoxLayout;
    pointButtons->addWidget(nextButton);
    pointButtons->addWidget(skipButton);
    pointButtons->addStretch(1);
    liveColumn->addLayout(pointButtons);
    auto *live = new QHBoxLayout;
    live->addLayout(liveColumn, 1);
    live->addWidget(reading);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(startButton);
    buttons->addWidget(stopButton);
    buttons->addStretch(1);
    buttons->addWidget(openButton);

    asFound = pointTable(QStringLiteral("asFound"), this);
    asLeft = pointTable(QStringLiteral("asLeft"), this);
    status = new QLabel(this);
    status->setObjectName(QStringLiteral("status"));
    status->setWordWrap(true);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(settings);
    layout->addLayout(buttons);
    layout->addLayout(live);
    layout->addWidget(new QLabel(tr("调整前 (as found):"), this));
    layout->addWidget(asFound, 2);
    layout->addWidget(new QLabel(tr("调整后 (as left):"), this));
    layout->addWidget(asLeft, 1);
    layout->addWidget(status);
    resize(880, 820);
}

// Turns the input fields into job options. The first problem found ends it: whyNot gets the text
// to show and the result is empty. Options not set here, such as samples, keep the defaults of
// LoopCheck::Options.
std::optional<LoopCheck::Options> LoopCheckWindow::options(QString &whyNot) const
{
    LoopCheck::Options chosen;
    chosen.station = station->value();
    // Any module answers a read of station 0, so nothing it says would be that station's.
    if (chosen.station < 1) {
        whyNot = tr("站地址 0 无效: 任何模块都应答广播地址; 请输入 1 到 255");
        return std::nullopt;
    }
    // Cleared so that just the ticked boxes count, not what a fresh Options may hold. With CH1 and
    // CH3 ticked, indexes 0 and 2 give channels 1 and 3.
    chosen.channels.clear();
    for (std::size_t c = 0; c < channels.size(); ++c)
        if (channels[c]->isChecked())
            chosen.channels.push_back(static_cast<int>(c) + 1);
    if (chosen.channels.empty()) {
        whyNot = tr("请至少选择一个通道");
        return std::nullopt;
    }
    chosen.points.clear();
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    // Commas and white space both separate, and empty parts are dropped, so "0, 25 50," gives 0,
    // 25 and 50. A decimal needs a point: "12.5" is one value, while "12,5" becomes the two points
    // 12 and 5. Order and duplicates are kept as typed.
    for (const QString &part : points->text().split(separators, Qt::SkipEmptyParts)) {
        bool ok = false;
        const double percent = part.toDouble(&ok);
        if (!ok || percent < 0 || percent > 100) {
            whyNot = tr("校验点无效: \"%1\"; 如 0, 25, 50, 75, 100, 各点 0 到 100").arg(part);
            return std::nullopt;
        }
        chosen.points.push_back(percent);
    }
    if (chosen.points.empty()) {
        whyNot = tr("请给出校验点, 如 0, 25, 50, 75, 100");
        return std::nullopt;
    }
    chosen.updown = updown->isChecked();
    chosen.tolerancePctSpan = tolerance->value();
    chosen.adjust = adjust->isChecked();
    chosen.reference.id = refId->text().trimmed();
    chosen.reference.certificate = refCert->text().trimmed();
    // An empty field leaves the due date unset and is accepted. Other text must be a real ISO
    // date: "2027-06-30" passes, "2027-02-30" and "30.06.2027" are refused. A date in the past
    // does not stop the check; showReferenceWarnings() just points it out.
    if (!refDue->text().trimmed().isEmpty()) {
        const QDate due = QDate::fromString(refDue->text().trimmed(), Qt::ISODate);
        if (!due.isValid()) {
            whyNot = tr("有效期无效: \"%1\"; 如 2027-06-30").arg(refDue->text().trimmed());
            return std::nullopt;
        }
        chosen.reference.due = due;
    }
    if (refUncertainty->value() > 0)
        chosen.reference.uncertaintyPctSpan = refUncertainty->value();
    chosen.guardBand = guardBand->isChecked();
    // Tested after the uncertainty has been taken over, because at 0 that option is still unset
    // and the guard band would have nothing to work with.
    if (chosen.guardBand && !chosen.reference.uncertaintyPctSpan) {
        whyNot = tr("保护带判定需要参考仪器的不确定度");
        return std::nullopt;
    }
    return chosen;
}

// Returns whether a check was started. The refusals are tried in order, and the first non-empty
// whyNot skips the later ones, so the user sees one reason in the status line. If a check is
// already running it returns false and leaves the window as it is.
bool LoopCheckWindow::start()
{
    if (job)
        return false;
    std::optional<LoopCheck::Options> chosen;
    // A lender without a portOpen function counts as having a closed port.
    QString whyNot = lineRefusal(line.portOpen && line.portOpen(), *line.runner);
    if (whyNot.isEmpty() && !output->text().endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        whyNot = tr("输出文件须为 .pdf 文件");
    if (whyNot.isEmpty())
        chosen = options(whyNot);
    // Comes last because it can change the proposed name, create its folder and ask about existing
    // files, which would be pointless with invalid settings. It also needs the validated station
    // number. On failure the options are dropped, so that the branch below reports this like the
    // other refusals.
    if (chosen && !takeOutput(chosen->station, whyNot))
        chosen.reset();
    if (!chosen) {
        status->setText(whyNot);
        return false;
    }
    // The callbacks are set before the check is handed to startOnLine(), since after the move
    // check no longer holds the job. They capture this, so the job must not call them once the
    // window is gone.
    auto check = std::make_unique<LoopCheck::LoopCheckJob>(*chosen, *line.clock);
    check->prompted = [this](const LoopCheck::Prompt &p) { onPrompted(p); };
    check->sampled = [this](const LoopCheck::LiveReading &r) { onSampled(r); };
    check->pointDone = [this](const LoopCheck::Channel &c, const LoopCheck::Point &p) {
        onPointDone(c, p);
    };
    // Gives the job a way to save the station's settings before it adjusts anything; the result of
    // the backup goes back to the job. The texts tell the user either where the backup is or that
    // no adjustment is made without one. Missing port functions give an empty name and a rate of
    // 0.
    check->beforeAdjusting = [this](const Config::SavedStation &held) {
        return backUpLogged(held, line.portName ? line.portName() : QString(),
                            line.portRate ? line.portRate() : 0, line.log,
                            tr("回路校验: 无法保存备份, 不调整: "),
                            tr("回路校验: 调整前的设置已备份到 "));
    };
    if (!startOnLine(*line.runner, job, std::move(check), status))
        return false;
    // Taken now and copied into the result by onFinished(), so that the certificate describes the
    // port, line and time at which the check began, not whatever applies when it ends.
    header = {};
    header.at = QDateTime::currentDateTime();
    header.tool = QStringLiteral("kt40tool ") + QLatin1String(BuildConfig::Version);
    header.port = line.portName ? line.portName() : QString();
    header.line = line.lineText ? line.lineText() : QString();
    // True when the lender has a ratesMatter function and it answers false; without that function
    // it stays false.
    header.lineByGateway = line.ratesMatter && !line.ratesMatter();
    header.by = operatorName->text().trimmed();
    header.site = site->text().trimmed();
    // Forgets the previous certificate, so the open button cannot show an old one after a check
    // that saved nothing.
    written.clear();
    stopAsked = false;
    asFound->setRowCount(0);
    asLeft->setRowCount(0);
    reading->setText(QStringLiteral("-"));
    stability->setRange(0, chosen->samples);
    stability->setValue(0);
    prompt->setText(tr("正在读取站 %1 的设置").arg(chosen->station));
    QStringList names;
    for (const int c : chosen->channels)
        names << QStringLiteral("CH%1").arg(c);
    const QString what = tr("站 %1, %2").arg(chosen->station).arg(names.join(QStringLiteral(", ")));
    if (line.log)
        line.log(tr("回路校验开始: ") + what);
    status->setText(tr("正在回路校验: ") + what);
    showState();
    return true;
}

// Settles where the certificate goes and whether it may be written there, before anything is sent
// to the station. On refusal whyNot also says that no request was sent, which holds because
// start() calls this before startOnLine().
bool LoopCheckWindow::takeOutput(int stationNumber, QString &whyNot)
{
    // An untouched proposal is renewed with the present time and the station number; a path the
    // user changed is left alone. Storing the new name in proposed as well as in the field lets
    // the next start recognise it as untouched again and move on to another name.
    if (output->text() == proposed) {
        const QDir folder(QFileInfo(proposed).absolutePath());
        folder.mkpath(QStringLiteral("."));
        proposed = unusedPdfPath(folder, Report::proposedFileName(QDateTime::currentDateTime(),
                                                                  {stationNumber},
                                                                  QStringLiteral("loopcheck")));
        output->setText(proposed);
    }
    const QString pdf = output->text();
    // Asks for the PDF and its JSON together, so that one decision covers both. The same existing
    // member is passed on to RecordFile::write() when the check ends.
    if (mayWrite({pdf, Report::jsonPath(pdf)}, line.messages, windowTitle(), existing, whyNot))
        return true;
    whyNot += tr("; 未发送任何请求");
    return false;
}

// Tells the operator which signal to apply and to which channel. The prefix sets the adjusting and
// as-left stages apart; another stage gets none. showState() follows because the waiting prompt is
// what enables next and skip.
void LoopCheckWindow::onPrompted(const LoopCheck::Prompt &p)
{
    QString text = tr("请施加 %1 %2 到 CH%3").arg(p.valueText(), p.signal.unit).arg(p.channel);
    if (p.stage == LoopCheck::Prompt::Stage::Adjusting)
        text = tr("调整: ") + text;
    else if (p.stage == LoopCheck::Prompt::Stage::AsLeft)
        text = tr("调整后: ") + text;
    prompt->setText(text);
    showState();
}

void LoopCheckWindow::onSampled(const LoopCheck::LiveReading &r)
{
    reading->setText(number(r.value, 1));
    // The maximum is set first and the count is capped to it, because QProgressBar ignores a value
    // outside its range. With 7 readings in band and a window of 5 the bar shows 5/5; uncapped it
    // would keep its old value.
    stability->setMaximum(r.window);
    stability->setValue(std::min(r.inBand, r.window));
}

void LoopCheckWindow::onPointDone(const LoopCheck::Channel &c, const LoopCheck::Point &p)
{
    // Redraws from the job's whole result rather than appending the point passed in, so the tables
    // cannot drift from what the job holds.
    showPoints(job->result());
    if (line.log)
        line.log(tr("回路校验: CH%1 %2 %: %3")
                     .arg(c.channel)
                     .arg(QString::number(p.percent, 'g', 6), resultShown(p.result)));
    showState();
}

// Fills both tables from a result, first as found, then as left. Existing rows are reused and
// surplus ones cut at the end, so it can be called again with a longer or a shorter result.
void LoopCheckWindow::showPoints(const LoopCheck::Result &result)
{
    for (const bool left : {false, true}) {
        QTableWidget *table = left ? asLeft : asFound;
        int row = 0;
        for (const LoopCheck::Channel &c : result.channels)
            for (const LoopCheck::Point &p : left ? c.asLeft : c.asFound) {
                // One insertion is enough, since row grows by one at a time and is at most equal
                // to the row count here.
                if (row >= table->rowCount())
                    table->insertRow(row);
                // In the column order of pointTable(). The raw cell adds the signal in brackets
                // when there is one: a raw value of 16384 with a signal of 12 and the unit mA
                // reads "16384 (12.000 mA)". Values that were not obtained show "-".
                const QString cells[ColumnCount] = {
                    QStringLiteral("CH%1").arg(c.channel),
                    QString::number(p.percent, 'g', 6),
                    QString::number(p.applied, 'f', 3) + QLatin1Char(' ') + p.unit,
                    QString::number(p.expected, 'f', 2),
                    number(p.reading, 2),
                    p.raw
                        ? QString::number(*p.raw) + (p.rawSignal ? QStringLiteral(" (%1 %2)")
                                                                       .arg(*p.rawSignal, 0, 'f', 3)
                                                                       .arg(p.unit)
                                                                 : QString())
                        : QStringLiteral("-"),
                    number(p.error, 2),
                    number(p.errorPctSpan, 3),
                    resultShown(p.result)};
                for (int column = 0; column < ColumnCount; ++column) {
                    auto *item = new QTableWidgetItem(cells[column]);
                    if (failing(p.result))
                        item->setForeground(Qt::red);
                    // The table owns the item and deletes the one it replaces, so redrawing does
                    // not leak.
                    table->setItem(row, column, item);
                }
                ++row;
            }
        table->setRowCount(row);
        // Keeps the latest point in view; an empty table has no item to scroll to.
        if (row > 0)
            table->scrollToItem(table->item(row - 1, 0));
    }
}

// Returns the error text, empty on success. The PDF is produced in memory first, so both contents
// are complete before the single write call that takes the pair.
QString LoopCheckWindow::writeFiles(const LoopCheck::Result &result)
{
    const QString pdfPath = output->text();
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    Report::writeLoopCheckPdf(result, pdf);
    return RecordFile::write({{pdfPath, pdf.data()},
                              {Report::jsonPath(pdfPath),
                               QJsonDocument(result.toJson()).toJson(QJsonDocument::Indented)}},
                             existing);
}

// Ends a check in one of three ways: completed, connection lost, or stopped short. The first two
// save a certificate, the third does not. The signal belongs to the runner, so without a job of
// this window it is ignored.
void LoopCheckWindow::onFinished(bool completed)
{
    if (!job)
        return;
    QString text;
    bool saved = false;
    const bool lost = !completed && line.runner->connectionLost();
    if (completed || lost) {
        // A lost connection keeps what was measured, and the certificate says where it ended.
        if (lost)
            job->connectionLost();
        // A copy, taken after connectionLost() so that it reflects the break. The job knows
        // nothing of the header, so those fields are filled in here, and exit is set before the
        // files are written so that they are made from the finished result.
        LoopCheck::Result result = job->result();
        result.at = header.at;
        result.tool = header.tool;
        result.port = header.port;
        result.line = header.line;
        result.lineByGateway = header.lineByGateway;
        result.by = header.by;
        result.site = header.site;
        result.exit = result.exitCode();
        showPoints(result);
        const QString error = writeFiles(result);
        saved = error.isEmpty();
        if (saved) {
            written = output->text();
            // The verdict and the path go into one arg() call, which replaces both in a single
            // pass; a path that happens to contain "%3" is therefore not taken for a placeholder.
            text = tr("回路校验结束: 站 %1 %2, 已保存到 %3")
                       .arg(result.station)
                       .arg(verdictShown(result.verdict()), QDir::toNativeSeparators(written));
        } else {
            text = tr("回路校验结束, 但未保存: ") + error;
        }
        // Reports a channel as soon as one of the two calibration values is known. With 1000
        // before and nothing after, the line ends in "1000 → 未知", so an adjustment with an
        // unconfirmed outcome stays visible.
        for (const LoopCheck::Channel &c : result.channels)
            if (c.calibration.before || c.calibration.after)
                text += tr("\nCH%1 满量程校准: %2 → %3")
                            .arg(c.channel)
                            .arg(c.calibration.before ? QString::number(*c.calibration.before)
                                                      : tr("未读出"),
                                 c.calibration.after ? QString::number(*c.calibration.after)
                                                     : tr("未知"));
    } else {
        text = tr("回路校验已停止; 未保存证书");
    }
    // Dropped before showState(), which otherwise would keep the settings locked, and before
    // finished() is emitted, so that a receiver calling start() is not turned away by the job just
    // ended.
    job.reset();
    prompt->clear();
    // The channel is no longer sampled: nothing stale stays on show.
    reading->setText(QStringLiteral("-"));
    stability->setValue(0);
    if (line.log)
        line.log(text);
    status->setText(text);
    showState();
    // Last, when the window is already idle again. The argument is true when the files were
    // written, not when the points passed.
    emit finished(saved);
}

// Advises without blocking: start() does not look at these warnings. The label is hidden when
// there are none.
void LoopCheckWindow::showReferenceWarnings()
{
    QStringList warnings;
    // Compares tolerance with uncertainty: 0.5 against 0.2 is 2.5:1 and warns, 0.5 against 0.125
    // is exactly 4:1 and does not. The test for zero comes first and prevents a division by zero.
    if (refUncertainty->value() > 0 && tolerance->value() / refUncertainty->value() < 4)
        warnings << tr("测试不确定度比 %1:1, 低于 4:1")
                        .arg(tolerance->value() / refUncertainty->value(), 0, 'f', 1);
    const QDate due = QDate::fromString(refDue->text().trimmed(), Qt::ISODate);
    // The due date itself still counts as valid. Empty or half-typed text gives no warning here;
    // options() refuses a malformed date at the start.
    if (due.isValid() && due < QDate::currentDate())
        warnings << tr("参考仪器已过有效期");
    refWarning->setText(warnings.join(QLatin1Char('\n')));
    refWarning->setVisible(!warnings.isEmpty());
}

void LoopCheckWindow::showState()
{
    const bool busy = job != nullptr;
    // stopAsked is tested besides the job's prompt, so that next and skip go off as soon as a stop
    // is requested. The test of busy has to come first, as it guards the use of job.
    const bool prompting = busy && !stopAsked && job->prompt().has_value();
    startButton->setEnabled(!busy);
    stopButton->setEnabled(busy && !stopAsked);
    nextButton->setEnabled(prompting);
    skipButton->setEnabled(prompting);
    openButton->setEnabled(!busy && !written.isEmpty());
    // The element type is spelled out because the pointers are of different widget classes, from
    // which a common type cannot be deduced.
    for (QWidget *w : std::initializer_list<QWidget *>{station, points, updown, tolerance,
                                                       guardBand, adjust, refId, refCert, refDue,
                                                       refUncertainty, operatorName, site, output})
        w->setEnabled(!busy);
    for (QCheckBox *box : channels)
        box->setEnabled(!busy);
}

// Stops the runner itself instead of asking the job to leave out its remaining points, as the stop
// button does. If the runner then reports the run as not completed and the connection was not
// lost, onFinished() writes no certificate.
void LoopCheckWindow::closeEvent(QCloseEvent *event)
{
    if (job)
        line.runner->stop();
    QWidget::closeEvent(event);
}
