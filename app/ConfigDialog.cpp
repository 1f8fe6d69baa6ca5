#include "app/ConfigDialog.h"

#include "config/ApplyJob.h"
#include "config/SaveJob.h"
#include "config/VerifyJob.h"
#include "frames/LineJobRunner.h"
#include "platform/MessageBox.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QVBoxLayout>
#include <utility>

namespace
{

const QString SaveTitle = QStringLiteral("保存模块配置");
const QString WriteTitle = QStringLiteral("写入模块配置");
const QString CompareTitle = QStringLiteral("比较模块配置");
const QString Filter = QStringLiteral("模块配置 (*.ini);;所有文件 (*)");
// A single noisy reply should not fail a step of twenty-odd exchanges.
constexpr int Retries = 1;

QString chooseWithDialog(ConfigDialog::Mode mode, QWidget *parent)
{
    const QString suggested = QDir::home().filePath(QStringLiteral("kt40-config.ini"));
    if (mode == ConfigDialog::Mode::Save)
        return QFileDialog::getSaveFileName(parent, SaveTitle, suggested, Filter);
    return QFileDialog::getOpenFileName(
        parent, mode == ConfigDialog::Mode::Write ? WriteTitle : CompareTitle, QDir::homePath(),
        Filter);
}

QString resultText(bool same)
{
    return same ? QStringLiteral("相同") : QStringLiteral("不同");
}

} // namespace

ConfigDialog::ConfigDialog(LineJobRunner &runner, MessageBox &messages, QWidget *parent)
    : QDialog(parent), chooseFile(chooseWithDialog), runner(&runner), messages(messages),
      note(new QLabel(this)), progress(new QProgressBar(this)), table(new QTableWidget(this))
{
    note->setObjectName(QStringLiteral("note"));
    note->setWordWrap(true);
    progress->setObjectName(QStringLiteral("progress"));
    table->setObjectName(QStringLiteral("table"));
    table->setColumnCount(4);
    table->setHorizontalHeaderLabels({QStringLiteral("设置"), QStringLiteral("模块当前"),
                                      QStringLiteral("文件"), QStringLiteral("结果")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    auto *buttons = new QDialogButtonBox(this);
    sendButton = buttons->addButton(QStringLiteral("写入"), QDialogButtonBox::AcceptRole);
    sendButton->setObjectName(QStringLiteral("send"));
    QPushButton *close = buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("close"));
    connect(sendButton, &QPushButton::clicked, this, &ConfigDialog::write);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addWidget(progress);
    layout->addWidget(table);
    layout->addWidget(buttons);
    resize(520, 560);
    connect(&runner, &LineJobRunner::exchanged, this, &ConfigDialog::onExchanged);
    connect(&runner, &LineJobRunner::finished, this, &ConfigDialog::onFinished);
}

ConfigDialog::~ConfigDialog()
{
    // A job still running is ended before it goes.
    if (job && runner)
        runner->stop();
}

void ConfigDialog::closeEvent(QCloseEvent *event)
{
    if (job && runner)
        runner->stop();
    QDialog::closeEvent(event);
}

void ConfigDialog::ask(Mode mode, const QString &stationText, const Line &portLine)
{
    if (!job)
        setWindowTitle(mode == Mode::Save    ? SaveTitle
                       : mode == Mode::Write ? WriteTitle
                                             : CompareTitle);
    bool ok = false;
    const int number = stationText.trimmed().toInt(&ok);
    if (!ok || number < 0 || number > 255) {
        warn(ok ? QStringLiteral("站地址超出范围") : QStringLiteral("站地址请输入数值"));
        return;
    }
    if (job) {
        show();
        raise();
        return;
    }
    // Every module on the line takes a write to 0, and any of them may answer its read-back.
    if (number == 0 && mode != Mode::Save) {
        warn(QStringLiteral("站地址 0 是广播地址: 线上每个模块都会执行写入, 读回无法分辨是哪个模块应答。"
                            "请输入模块自己的站地址"));
        return;
    }
    const QString chosen = chooseFile(mode, parentWidget());
    if (chosen.isEmpty())
        return;
    switch (mode) {
    case Mode::Save:
        save(number, chosen, portLine);
        break;
    case Mode::Write:
        prepareWrite(number, chosen);
        break;
    case Mode::Compare:
        compare(number, chosen);
        break;
    }
}

bool ConfigDialog::save(int number, const QString &file, const Line &portLine)
{
    setWindowTitle(SaveTitle);
    station = number;
    path = file;
    line = portLine;
    auto saveJob = std::make_unique<Config::SaveJob>(std::vector<int>{number});
    return run(Step::Save, std::move(saveJob));
}

bool ConfigDialog::compare(int number, const QString &file)
{
    setWindowTitle(CompareTitle);
    const std::optional<Config::ApplyPlan> checked = checkedFile(number, file);
    if (!checked)
        return false;
    return run(Step::Compare, std::make_unique<Config::VerifyJob>(*checked));
}

bool ConfigDialog::prepareWrite(int number, const QString &file)
{
    setWindowTitle(WriteTitle);
    const std::optional<Config::ApplyPlan> checked = checkedFile(number, file);
    if (!checked)
        return false;
    plan = *checked;
    return run(Step::Check, std::make_unique<Config::VerifyJob>(plan));
}

void ConfigDialog::write()
{
    if (step != Step::None || plan.stations.empty())
        return;
    run(Step::Write, std::make_unique<Config::ApplyJob>(plan));
}

std::optional<Config::ApplyPlan> ConfigDialog::checkedFile(int number, const QString &file)
{
    station = number;
    path = file;
    // The whole file is checked before anything is sent; every bad line is named.
    const Config::ApplyPlan read = Config::readApplyFile(file, number);
    if (!read.errors.isEmpty()) {
        warn(QStringLiteral("文件有误, 未发送任何内容:\n") + read.errors.join(QLatin1Char('\n')));
        return std::nullopt;
    }
    Config::ApplyPlan forStation = Config::planForStation(read, number);
    if (forStation.stations.front().entries.empty()) {
        warn(QStringLiteral("文件中没有站 %1 的设置:\n%2").arg(number).arg(file));
        return std::nullopt;
    }
    return forStation;
}

bool ConfigDialog::run(Step newStep, std::unique_ptr<Config::SettingsJob> newJob)
{
    newJob->retries = Retries;
    sendButton->setEnabled(false);
    if (!runner || job || !runner->start(*newJob)) {
        warn(QStringLiteral("串口未打开或正忙, 未发送任何内容"));
        return false;
    }
    job = std::move(newJob);
    step = newStep;
    table->setRowCount(0);
    progress->setRange(0, job->total());
    progress->setValue(0);
    const QString file = QDir::toNativeSeparators(path);
    switch (step) {
    case Step::Save:
        note->setText(QStringLiteral("正在读取站 %1 的设置, 保存到 %2").arg(station).arg(file));
        break;
    case Step::Compare:
    case Step::Check:
        note->setText(QStringLiteral("正在读取站 %1 的设置, 与 %2 比较").arg(station).arg(file));
        break;
    case Step::Write:
        note->setText(QStringLiteral("正在写入站 %1 并读回").arg(station));
        break;
    case Step::None:
        break;
    }
    show();
    raise();
    return true;
}

void ConfigDialog::onExchanged()
{
    if (!job)
        return;
    progress->setMaximum(job->total());
    progress->setValue(job->done());
}

void ConfigDialog::onFinished(bool completed)
{
    if (!job)
        return;
    const std::unique_ptr<Config::SettingsJob> ended = std::move(job);
    const Step ending = std::exchange(step, Step::None);
    progress->setValue(progress->maximum());
    const auto *compared = dynamic_cast<const Config::CompareJob *>(ended.get());
    if (compared)
        showRows(compared->rows(), ending == Step::Check);
    if (ended->failure()) {
        note->setText(QStringLiteral("未完成: ") + ended->failure()->text());
        emit stepDone();
        return;
    }
    if (!completed) { // stopped, or the port failed
        note->setText(runner && runner->connectionLost() ? QStringLiteral("未完成: 连接已断开")
                                                         : QStringLiteral("未完成: 已停止"));
        emit stepDone();
        return;
    }
    switch (ending) {
    case Step::Save: {
        const auto &saved = static_cast<const Config::SaveJob &>(*ended).stations();
        std::vector<Config::CompareRow> rows;
        for (const Config::SettingValue &value : saved.front().values)
            rows.push_back({station, value.setting, 0, value.value, value.value, true});
        showRows(rows, false);
        table->setColumnHidden(2, true);
        table->setColumnHidden(3, true);
        QSaveFile file(path);
        const QByteArray text =
            Config::configText(saved, {QDateTime::currentDateTimeUtc(), line.port, line.baud},
                               false)
                .toUtf8();
        if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit()) {
            note->setText(QStringLiteral("站 %1 的设置已保存到 %2")
                              .arg(station)
                              .arg(QDir::toNativeSeparators(path)));
        } else {
            note->setText(QStringLiteral("无法写入文件: ") + QDir::toNativeSeparators(path));
            warn(note->text());
        }
        break;
    }
    case Step::Compare:
    case Step::Write: {
        const int differences = compared ? compared->differences() : 0;
        const QString what = ending == Step::Write ? QStringLiteral("写入完成, 读回") : QString();
        note->setText(differences == 0
                          ? what +
                                QStringLiteral("全部 %1 项与文件相同").arg(compared->rows().size())
                          : what + QStringLiteral("%1 项与文件不同").arg(differences));
        break;
    }
    case Step::Check: {
        const int differences = compared ? compared->differences() : 0;
        if (differences == 0) {
            note->setText(QStringLiteral("站 %1 的设置与文件相同, 无需写入").arg(station));
        } else {
            note->setText(QStringLiteral("以下 %1 项设置将写入站 %2。确定写入吗?")
                              .arg(differences)
                              .arg(station));
            sendButton->setEnabled(true);
        }
        break;
    }
    case Step::None:
        break;
    }
    emit stepDone();
}

void ConfigDialog::showRows(const std::vector<Config::CompareRow> &rows, bool changesOnly)
{
    table->setColumnHidden(2, false);
    table->setColumnHidden(3, changesOnly);
    table->setRowCount(0);
    for (const Config::CompareRow &row : rows) {
        if (changesOnly && row.same)
            continue;
        const int at = table->rowCount();
        table->insertRow(at);
        const QString cells[] = {row.setting->name, row.module, row.file, resultText(row.same)};
        for (int c = 0; c < 4; ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            if (!row.same && c > 0)
                item->setForeground(Qt::red);
            table->setItem(at, c, item);
        }
    }
    table->resizeColumnsToContents();
}

void ConfigDialog::warn(const QString &text)
{
    messages.show(text, windowTitle(), MessageBox::Icon::Warning);
}
