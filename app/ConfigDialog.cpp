/*
 * Carries out the save, compare and write steps of a module's configuration window and shows their
 * outcome in a table. Each step sets its title, station and file, builds a settings job and hands
 * it to run(), which starts it on the line job runner; the runner's signals then come back through
 * onExchanged() and onFinished(). A write takes two jobs: a check whose differing entries
 * onFinished() keeps in toSend, then the job write() builds from them. The members job and step
 * mark the step under way, and onFinished() clears both before it reports the result.
 */
#include "app/ConfigDialog.h"

#include "app/CountBar.h"
#include "app/FileQuestion.h"
#include "config/ApplyJob.h"
#include "config/ModuleBackup.h"
#include "config/SaveJob.h"
#include "config/SettingTable.h"
#include "config/VerifyJob.h"
#include "device/RegisterMap.h"
#include "frames/LineJobRunner.h"
#include "platform/MessageBox.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace
{

QString saveTitle()
{
    return ConfigDialog::tr("保存模块配置");
}

QString writeTitle()
{
    return ConfigDialog::tr("写入模块配置");
}

QString compareTitle()
{
    return ConfigDialog::tr("比较模块配置");
}

QString filter()
{
    return ConfigDialog::tr("模块配置 (*.ini);;所有文件 (*)");
}

// A single noisy reply should not fail a step of twenty-odd exchanges.
constexpr int Retries = 1;

// The default for chooseFile. Only a save proposes a file name; the other two modes open an
// existing file, starting in the home directory.
QString chooseWithDialog(ConfigDialog::Mode mode, QWidget *parent)
{
    const QString suggested = QDir::home().filePath(QStringLiteral("kt40-config.ini"));
    if (mode == ConfigDialog::Mode::Save)
        // The dialog asks before it replaces a file.
        return QFileDialog::getSaveFileName(parent, saveTitle(), suggested, filter(), nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    return QFileDialog::getOpenFileName(
        parent, mode == ConfigDialog::Mode::Write ? writeTitle() : compareTitle(), QDir::homePath(),
        filter());
}

QString resultText(bool same)
{
    return same ? ConfigDialog::tr("相同") : ConfigDialog::tr("不同");
}

// The order is a contract with showRows() and onFinished(), which fill and hide these columns by
// index: 2 is the file's value, 3 the result.
QStringList compareColumns()
{
    return {ConfigDialog::tr("设置"), ConfigDialog::tr("模块当前"), ConfigDialog::tr("文件"),
            ConfigDialog::tr("结果")};
}

// Five columns, in the order in which showWriteRows() fills its cells.
QStringList writeColumns()
{
    return {ConfigDialog::tr("设置"), ConfigDialog::tr("写入前"), ConfigDialog::tr("写入值"),
            ConfigDialog::tr("读回"), ConfigDialog::tr("结果")};
}

} // namespace

// Turns a row's send state and its read-back into words. The read-back decides only where the send
// state alone cannot: for a write that was unconfirmed or confirmed.
QString ConfigDialog::writeResultText(const Config::WriteRow &row)
{
    switch (row.sent) {
    case Config::WriteRow::Sent::Unchanged:
        return ConfigDialog::tr("无需写入");
    case Config::WriteRow::Sent::NotReached:
        return ConfigDialog::tr("未写入");
    case Config::WriteRow::Sent::Refused:
        return ConfigDialog::tr("模块拒绝写入");
    // No confirmation came, so before and after are compared. With 1 before and 2 in the file,
    // reading back 1 means not changed, 2 means changed and 3 means different; an empty read-back
    // leaves it unknown. The test against before comes first, so an untouched setting is not
    // reported as a plain difference.
    case Config::WriteRow::Sent::Unconfirmed:
        if (row.after.isEmpty())
            return ConfigDialog::tr("未知: 可能已改写");
        if (row.after == row.before)
            return ConfigDialog::tr("未改写 (读回)");
        return row.same ? ConfigDialog::tr("已改写 (读回)") : ConfigDialog::tr("不同");
    case Config::WriteRow::Sent::Written:
        break;
    }
    if (row.after.isEmpty())
        return ConfigDialog::tr("已写入, 未读回");
    // Worded as kt40ctl's write result, which differs from a comparison's.
    return row.same ? ConfigDialog::tr("相同", "read back as written") : ConfigDialog::tr("不同");
}

namespace
{

// A value as the main window's lists show it: the module's enable entries in the window's
// language, every other value as it is.
QString shownValue(const Config::Setting &setting, const QString &value)
{
    if (setting.shown != Device::Control::CV_EN && setting.shown != Device::Control::Sensor_EN)
        return value;
    const QString words[] = {ConfigDialog::tr("关闭", "input enable"),
                             ConfigDialog::tr("开启", "input enable")};
    // The position in the control's entry list picks the word, so the list of these two controls
    // may not grow past the two words here. A value that is not in the list is shown as it stands.
    const qsizetype position = Device::listEntries(setting.shown).indexOf(value);
    return position < 0 ? value : words[position];
}

// A setting as the main window names it, in the window's language; the file's name
// (setting.name) stays for the tooltip and the file.
QString caption(const Config::Setting &setting)
{
    // The part before the first dot selects the word, so all channels of a setting share one table
    // entry. A channel setting without a dot starts out as a live reading, but a table word that
    // matches its name replaces that.
    const QString base = setting.name.section(QLatin1Char('.'), 0, 0);
    const bool value = setting.channel >= 0 && !setting.name.contains(QLatin1Char('.'));
    const std::pair<const char *, QString> words[] = {
        {"type", ConfigDialog::tr("输入类型")},
        {"upper", ConfigDialog::tr("上限")},
        {"lower", ConfigDialog::tr("下限")},
        {"cal", ConfigDialog::tr("满量程校准")},
        {"enable", ConfigDialog::tr("输入使能")},
        {"address", ConfigDialog::tr("站地址")},
        {"baud", ConfigDialog::tr("波特率")},
        {"stop", ConfigDialog::tr("停止位")},
        {"parity", ConfigDialog::tr("校验")},
        {"sensor", ConfigDialog::tr("传感器输入类型")},
        {"id", ConfigDialog::tr("随机ID")},
        {"temp", ConfigDialog::tr("模块温度")},
    };
    QString what;
    if (value)
        what = ConfigDialog::tr("实时物理量");
    for (const auto &[name, text] : words)
        if (base == QLatin1String(name))
            what = text;
    // A name with no word in the table is shown as the file has it, without a channel prefix.
    if (what.isEmpty())
        return setting.name;
    // Tested before the channel number, so an all-channels setting gets the range prefix whatever
    // its channel field holds. Channels count from 0 inside and from 1 on screen: channel 2 is
    // shown as CH3.
    if (setting.allChannels)
        return QStringLiteral("CH1-CH4 ") + what;
    if (setting.channel >= 0)
        return QStringLiteral("CH%1 ").arg(setting.channel + 1) + what;
    return what;
}

// The first cell of a row: the setting's name in the window, its name in the file as tooltip.
QTableWidgetItem *settingItem(const Config::Setting &setting)
{
    // Has no parent here; the table takes ownership when the caller passes it to setItem().
    auto *item = new QTableWidgetItem(caption(setting));
    item->setToolTip(setting.name);
    return item;
}

} // namespace

ConfigDialog::ConfigDialog(LineJobRunner &runner, MessageBox &messages, QWidget *parent)
    : QDialog(parent), chooseFile(chooseWithDialog), runner(&runner), messages(messages),
      note(new QLabel(this)), progress(new CountBar(this)), table(new QTableWidget(this))
{
    note->setObjectName(QStringLiteral("note"));
    note->setWordWrap(true);
    table->setObjectName(QStringLiteral("table"));
    setColumns(compareColumns());
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    // Its size hint holds every row and column, for the window to grow to (fitTable).
    table->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    // Lets eventFilter() see each resize of the area the rows are drawn in, which is the width
    // fillWidth() has to fill.
    table->viewport()->installEventFilter(this);
    auto *buttons = new QDialogButtonBox(this);
    sendButton = buttons->addButton(tr("写入"), QDialogButtonBox::AcceptRole);
    sendButton->setObjectName(QStringLiteral("send"));
    QPushButton *close = buttons->addButton(tr("关闭"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("close"));
    connect(sendButton, &QPushButton::clicked, this, &ConfigDialog::write);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    // "写入" belongs to the write only: shown from its check on.
    sendButton->hide();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addWidget(progress);
    layout->addWidget(table, 1);
    layout->addWidget(buttons);
    resize(520, 360);
    // Connected once, for the life of the dialog and not per job. The runner may also signal for
    // jobs that are not this dialog's, so both slots return at once while job is empty.
    connect(&runner, &LineJobRunner::exchanged, this, &ConfigDialog::onExchanged);
    connect(&runner, &LineJobRunner::finished, this, &ConfigDialog::onFinished);
}

// run() gives the runner the job by reference while this dialog owns it, so the stop has to come
// before the members are destroyed. The runner is held in a QPointer, which is null if the runner
// went first.
ConfigDialog::~ConfigDialog()
{
    // A job still running is ended before it goes.
    if (job && runner)
        runner->stop();
}

// Only asks for the stop and lets the window close without waiting. The job stays in place until
// the runner's finished signal reaches onFinished(), so busy() can still be true after the window
// has gone.
void ConfigDialog::closeEvent(QCloseEvent *event)
{
    if (job && runner)
        runner->stop();
    QDialog::closeEvent(event);
}

// Settles everything that needs no file first, so the user is not asked to choose one for a
// request that cannot go ahead. The title is left alone while a job runs, because it names that
// job's step.
void ConfigDialog::ask(Mode mode, const QString &stationText, const Line &portLine)
{
    if (!job)
        setWindowTitle(mode == Mode::Save    ? saveTitle()
                       : mode == Mode::Write ? writeTitle()
                                             : compareTitle());
    bool ok = false;
    const int number = stationText.trimmed().toInt(&ok);
    // Spaces around the number are accepted. "256" and "-1" are numbers and get the range message;
    // an empty text or "abc" gets the one that asks for a number.
    if (!ok || number < 0 || number > 255) {
        warn(ok ? tr("站地址超出范围") : tr("站地址请输入数值"));
        return;
    }
    // One step at a time: a request made while a job runs brings that job's window to the front
    // instead of opening a file dialog.
    if (job) {
        show();
        raise();
        return;
    }
    // Every module on the line takes a write to 0, and any of them may answer its read-back.
    if (number == 0 && mode != Mode::Save) {
        warn(tr("站地址 0 是广播地址: 线上每个模块都会执行写入, 读回无法分辨是哪个模块应答。"
                "请输入模块自己的站地址"));
        return;
    }
    const QString chosen = chooseFile(mode, parentWidget());
    // An empty name means the user chose no file; the state of the last step is left as it was.
    if (chosen.isEmpty())
        return;
    // For the header of a saved file and of the backup kept before a write.
    line = portLine;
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
    setWindowTitle(saveTitle());
    station = number;
    path = file;
    line = portLine;
    // The question about an existing file is put before the module is read, not after. The answer
    // stays in saving until onFinished() writes the file. The title is already set because the
    // question is shown under it.
    if (QString whyNot; !mayWrite({file}, &messages, windowTitle(), saving, whyNot)) {
        warn(whyNot + tr(", 未发送任何内容"));
        return false;
    }
    // The job takes a list of stations; it is given exactly one, which is why onFinished() reads
    // only the first station of its result.
    auto saveJob = std::make_unique<Config::SaveJob>(std::vector<int>{number});
    return run(Step::Save, std::move(saveJob));
}

bool ConfigDialog::compare(int number, const QString &file)
{
    setWindowTitle(compareTitle());
    const std::optional<Config::ApplyPlan> checked = checkedFile(number, file);
    if (!checked)
        return false;
    // Asks the job to identify the module too, so that onFinished() can name it by its identifier
    // next to the station.
    return run(Step::Compare,
               std::make_unique<Config::VerifyJob>(*checked, Config::VerifyJob::Identify::Yes));
}

bool ConfigDialog::prepareWrite(int number, const QString &file)
{
    setWindowTitle(writeTitle());
    const std::optional<Config::ApplyPlan> checked = checkedFile(number, file);
    if (!checked)
        return false;
    // Kept beyond the job: when the check ends, differingPart() picks the entries to send out of
    // this plan.
    plan = *checked;
    return run(Step::Check, std::make_unique<Config::VerifyJob>(plan));
}

void ConfigDialog::write()
{
    // Nothing is sent while a step runs or when there is nothing in toSend.
    if (step != Step::None || toSend.stations.empty())
        return;
    // Exactly what the preview listed goes out; the module's settings are kept first.
    auto applyJob = std::make_unique<Config::ApplyJob>(toSend, Config::ApplyJob::Sending::All);
    // onFinished() reports this path. Without the reset, a write that ended before its backup was
    // made would name the backup of an earlier write.
    backupPath.clear();
    // Called by the job with the settings the module holds. An empty path from writeBackup() is
    // its failure: the user is told why, and false goes back to the job so that no setting is
    // written without a backup. Capturing this is sound because the dialog owns the job.
    applyJob->beforeWriting = [this](const Config::SavedStation &held) {
        QString error;
        backupPath = Config::writeBackup(held, {QDateTime::currentDateTimeUtc(), line.port, line.baud},
                                         error);
        if (backupPath.isEmpty())
            warn(tr("无法保存备份, 未写入任何设置:\n") + error);
        return !backupPath.isEmpty();
    };
    run(Step::Write, std::move(applyJob));
}

// Remembers the station and file for the later notes and results, then reads the file into a plan
// cut down to that station. Returns nothing, after a message, when a line is bad or the station
// has no entries.
std::optional<Config::ApplyPlan> ConfigDialog::checkedFile(int number, const QString &file)
{
    station = number;
    path = file;
    // The whole file is checked before anything is sent; every bad line is named.
    const Config::ApplyPlan read = Config::readApplyFile(file, number);
    if (!read.errors.isEmpty()) {
        warn(tr("文件有误, 未发送任何内容:\n") + read.errors.join(QLatin1Char('\n')));
        return std::nullopt;
    }
    Config::ApplyPlan forStation = Config::planForStation(read, number);
    // Relies on planForStation() returning at least one station, with an empty entry list when the
    // file has nothing for it.
    if (forStation.stations.front().entries.empty()) {
        warn(tr("文件中没有站 %1 的设置:\n%2").arg(number).arg(file));
        return std::nullopt;
    }
    return forStation;
}

// The one place where a job starts. The job, the step and the table change only once the runner
// has accepted, so a refused start leaves the previous result on show.
bool ConfigDialog::run(Step newStep, std::unique_ptr<Config::SettingsJob> newJob)
{
    newJob->retries = Retries;
    // Only the end of a check that found differences enables the button again, so each click on it
    // follows a fresh preview.
    sendButton->setEnabled(false);
    sendButton->setVisible(newStep == Step::Check || newStep == Step::Write);
    // The new job becomes the member only after this succeeds; until then onExchanged() and
    // onFinished() ignore the runner's signals. A refusal that comes without a reason is explained
    // as a port that is closed or busy.
    if (!runner || job || !runner->start(*newJob)) {
        const QString why = runner && !job ? runner->refusal() : tr("另一项任务正在进行");
        warn((why.isEmpty() ? tr("串口未打开或正忙") : why) + tr(", 未发送任何内容"));
        return false;
    }
    job = std::move(newJob);
    step = newStep;
    table->setRowCount(0);
    progress->setRange(0, job->total());
    progress->setValue(0);
    // The count names the step under way, so that a full bar of reads is not taken for a write.
    progress->setTextVisible(true);
    // %v and %m are left in the text for the bar, which puts its value and maximum there.
    progress->setFormat(step == Step::Write ? tr("写入并读回 %v / %m") : tr("读取 %v / %m"));
    const QString file = QDir::toNativeSeparators(path);
    switch (step) {
    case Step::Save:
        // The path is filled in last, so a percent sign and digit within it cannot be taken for a
        // placeholder by a later arg().
        note->setText(tr("正在读取站 %1 的设置, 保存到 %2").arg(station).arg(file));
        break;
    case Step::Compare:
    case Step::Check:
        note->setText(tr("正在读取站 %1 的设置, 与 %2 比较").arg(station).arg(file));
        break;
    case Step::Write:
        note->setText(tr("正在写入站 %1 并读回").arg(station));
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
    // The total is read again after every exchange, so the bar follows a job whose count changes
    // on the way.
    progress->setRange(0, job->total());
    progress->setValue(job->done());
}

void ConfigDialog::onFinished(bool completed)
{
    if (!job)
        return;
    // The job and step are taken out of the members first. busy() is then false and a new step can
    // start from a stepDone() handler, while the local pointer keeps the ended job's results alive
    // until this method returns.
    const std::unique_ptr<Config::SettingsJob> ended = std::move(job);
    const Step ending = std::exchange(step, Step::None);
    // Where the step got to: a step that ended early does not show a full bar.
    progress->setValue(ended->done());
    const auto *compared = dynamic_cast<const Config::CompareJob *>(ended.get());
    const auto *applied = dynamic_cast<const Config::ApplyJob *>(ended.get());
    // The rows are shown before failure is looked at, so a step that ended early still shows what
    // it got. Compare and Check both run a VerifyJob, so the step, not the job's type, decides
    // whether only changes are listed.
    if (compared)
        showRows(compared->rows(), ending == Step::Check);
    if (applied)
        showWriteRows(applied->rows());
    // What a write did so far, also when it ended early: which settings changed, and the backup.
    QString done;
    if (applied) {
        // The job reports names as the file spells them; they are turned into the window's
        // captions, and a name that is not found is shown unchanged.
        const auto captions = [](const QStringList &names) {
            QStringList shown;
            for (const QString &name : names) {
                const Config::Setting *setting = Config::findSetting(name);
                shown << (setting ? caption(*setting) : name);
            }
            return shown;
        };
        const QStringList changed = captions(applied->changed());
        const QStringList unknown = captions(applied->mayHaveChanged());
        // Said only when both lists are empty: a setting that may have changed already rules the
        // sentence out. Each part starts with a semicolon because it is appended to the note's
        // main sentence.
        if (changed.isEmpty() && unknown.isEmpty())
            done = tr("; 未改写任何设置");
        if (!changed.isEmpty())
            done += tr("; 已改写 %1 项: %2")
                        .arg(changed.size())
                        .arg(changed.join(QStringLiteral(", ")));
        if (!unknown.isEmpty())
            done += tr("; 可能已改写 %1 项 (未能读回): %2")
                        .arg(unknown.size())
                        .arg(unknown.join(QStringLiteral(", ")));
        if (!backupPath.isEmpty())
            done += tr("; 原设置已备份到 ") + QDir::toNativeSeparators(backupPath);
    }
    // Tested before completed, because a failure carries its own reason. What remains after it is
    // a stop or a lost connection.
    if (ended->failure()) {
        note->setText(tr("未完成: ") + ended->failure()->text() + done);
        emit stepDone();
        return;
    }
    if (!completed) { // stopped, or the port failed
        note->setText(
            (runner && runner->connectionLost() ? tr("未完成: 连接已断开") : tr("未完成: 已停止")) +
            done);
        emit stepDone();
        return;
    }
    switch (ending) {
    case Step::Save: {
        // The cast holds because only save() starts this step, and with a SaveJob. Each value is
        // put on both sides of a row marked as the same, so showRows() can list it without any
        // red.
        const auto &saved = static_cast<const Config::SaveJob &>(*ended).stations();
        std::vector<Config::CompareRow> rows;
        for (const Config::SettingValue &value : saved.front().values)
            rows.push_back({station, value.setting, 0, value.value, value.value, true});
        showRows(rows, false);
        // Has to follow showRows(), which makes both columns visible again. The fit is then
        // repeated for the two columns that are left.
        table->setColumnHidden(2, true);
        table->setColumnHidden(3, true);
        fitTable();
        // The file is written only here, after a complete reading, so a save that fails or is
        // stopped leaves an existing file untouched.
        const QString error = RecordFile::write(
            {{path, Config::configText(
                        saved, {QDateTime::currentDateTimeUtc(), line.port, line.baud}, false)
                        .toUtf8()}},
            saving);
        if (error.isEmpty()) {
            note->setText(
                tr("站 %1 的设置已保存到 %2").arg(station).arg(QDir::toNativeSeparators(path)));
        } else {
            note->setText(tr("未保存: ") + error);
            warn(note->text());
        }
        break;
    }
    case Step::Compare: {
        const int differences = compared ? compared->differences() : 0;
        // Which module was compared: the station and the identifier it answered with.
        QString which = tr("站 %1: ").arg(station);
        // The cast gives null for a null compared, and a station without an entry in ids() keeps
        // the plain wording without an identifier.
        if (const auto *verified = dynamic_cast<const Config::VerifyJob *>(compared)) {
            if (const auto id = verified->ids().find(station); id != verified->ids().end())
                which = tr("站 %1 (ID %2): ").arg(station).arg(id->second);
        }
        note->setText(which +
                      (differences == 0
                           ? tr("全部 %1 项与文件相同").arg(compared ? compared->rows().size() : 0)
                           : tr("%1 项与文件不同").arg(differences)));
        break;
    }
    case Step::Write: {
        const int differences = applied ? applied->differences() : 0;
        sendButton->hide();
        note->setText((differences == 0 ? tr("写入完成, 读回全部 %1 项与文件相同")
                                              .arg(applied ? applied->rows().size() : 0)
                                        : tr("写入完成, 读回 %1 项与文件不同").arg(differences)) +
                      done);
        break;
    }
    case Step::Check: {
        // The rows decide which of the plan's entries go out. An empty result means that the
        // module already matches the file.
        toSend = compared ? differingPart(plan, compared->rows()) : Config::ApplyPlan{};
        if (toSend.stations.empty()) {
            note->setText(tr("站 %1 的设置与文件相同, 无需写入").arg(station));
            sendButton->hide();
        } else {
            // Nothing is written yet: the bar starts again for the write.
            progress->setRange(0, 1);
            progress->setValue(0);
            progress->setFormat(tr("等待确认写入"));
            // Counts the rows on show, not the entries sent: if one .all line gives four rows and
            // a single one differs, all four are listed and counted, though the line is one write.
            note->setText(tr("以下 %1 项设置将写入站 %2 (写入前先备份模块的设置)。确定写入吗?")
                              .arg(table->rowCount())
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

Config::ApplyPlan ConfigDialog::differingPart(const Config::ApplyPlan &checked,
                                             const std::vector<Config::CompareRow> &rows)
{
    Config::ApplyPlan part;
    for (const Config::ApplyStation &station : checked.stations) {
        Config::ApplyStation kept{station.station, {}};
        for (const Config::ApplyEntry &entry : station.entries)
            if (std::any_of(rows.begin(), rows.end(), [&](const Config::CompareRow &row) {
                    return row.station == station.station && row.line == entry.line && !row.same;
                }))
                kept.entries.push_back(entry);
        if (!kept.entries.empty())
            part.stations.push_back(std::move(kept));
    }
    return part;
}

// Fills the table from a comparison. With changesOnly it becomes the write preview, without the
// result column.
void ConfigDialog::showRows(const std::vector<Config::CompareRow> &rows, bool changesOnly)
{
    setColumns(compareColumns());
    table->setColumnHidden(2, false);
    table->setColumnHidden(3, changesOnly);
    table->setRowCount(0);
    // What will be sent: every row of a line of the file that differs (a .all line is one write).
    const auto sentLine = [&rows](const Config::CompareRow &of) {
        return std::any_of(rows.begin(), rows.end(), [&of](const Config::CompareRow &row) {
            return row.station == of.station && row.line == of.line && !row.same;
        });
    };
    for (const Config::CompareRow &row : rows) {
        if (changesOnly && !sentLine(row))
            continue;
        const int at = table->rowCount();
        table->insertRow(at);
        const QString cells[] = {QString(), shownValue(*row.setting, row.module),
                                 shownValue(*row.setting, row.file), resultText(row.same)};
        for (int c = 0; c < 4; ++c) {
            auto *item = c == 0 ? settingItem(*row.setting) : new QTableWidgetItem(cells[c]);
            // Only the values of a differing row turn red, not its name. In a preview, the equal
            // rows of a line that is sent keep the normal colour.
            if (!row.same && c > 0)
                item->setForeground(Qt::red);
            table->setItem(at, c, item);
        }
    }
    fitTable();
}

// The order matters: the column widths feed the size hint, the hint sets the window's size, and
// the layout must be applied before fillWidth() measures the viewport.
void ConfigDialog::fitTable()
{
    table->resizeColumnsToContents();
    // The window grows to show the whole table where the screen has room for it.
    QSize wanted = sizeHint().expandedTo(size());
    if (const QScreen *s = screen())
        wanted = wanted.boundedTo(s->availableGeometry().size() * 9 / 10);
    resize(wanted);
    if (layout())
        layout()->activate();
    fillWidth();
}

// The last column shown takes the width the others leave, so that the rows reach across the
// window. Done here, not by the header's stretch, which waits for a later pass of the event loop.
void ConfigDialog::fillWidth()
{
    // A column's width is added to others only when a further visible one turns up, so the last is
    // left out of the sum. With widths 100, 80, a hidden one and 60 in a viewport of 400, others
    // is 180 and the last column grows from 60 to 220.
    int last = -1;
    int others = 0;
    for (int c = 0; c < table->columnCount(); ++c) {
        if (table->isColumnHidden(c))
            continue;
        if (last >= 0)
            others += table->columnWidth(last);
        last = c;
    }
    if (last < 0)
        return;
    // Back to the width of its text first, or a column stretched in a wide window would stay that
    // wide after the window shrinks. It is only ever widened from there.
    table->resizeColumnToContents(last);
    const int room = table->viewport()->width() - others;
    if (table->columnWidth(last) < room)
        table->setColumnWidth(last, room);
}

bool ConfigDialog::eventFilter(QObject *watched, QEvent *event)
{
    // The event is not consumed: it goes on to the base class, so the viewport still handles its
    // own resize.
    if (watched == table->viewport() && event->type() == QEvent::Resize)
        fillWidth();
    return QDialog::eventFilter(watched, event);
}

void ConfigDialog::setColumns(const QStringList &headers)
{
    table->setColumnCount(static_cast<int>(headers.size()));
    table->setHorizontalHeaderLabels(headers);
    // Hidden flags outlast a step, so the columns that a save or a preview hid must be shown again
    // before the next result.
    for (int c = 0; c < table->columnCount(); ++c)
        table->setColumnHidden(c, false);
}

void ConfigDialog::showWriteRows(const std::vector<Config::WriteRow> &rows)
{
    setColumns(writeColumns());
    table->setRowCount(0);
    for (const Config::WriteRow &row : rows) {
        const auto shown = [&row](const QString &text) {
            return text.isEmpty() ? QStringLiteral("-") : shownValue(*row.setting, text);
        };
        // An unchanged or never reached setting had nothing sent, so its written value is shown as
        // a dash even though the file has one.
        const bool sent = row.sent != Config::WriteRow::Sent::Unchanged &&
                          row.sent != Config::WriteRow::Sent::NotReached;
        // An unchanged row counts as good without a read-back; any other must have been touched
        // and have read back the same.
        const bool good =
            row.sent == Config::WriteRow::Sent::Unchanged || (row.touched() && row.same);
        const int at = table->rowCount();
        table->insertRow(at);
        const QString cells[] = {QString(), shown(row.before),
                                 sent ? shown(row.file) : QStringLiteral("-"), shown(row.after),
                                 writeResultText(row)};
        for (int c = 0; c < 5; ++c) {
            auto *item = c == 0 ? settingItem(*row.setting) : new QTableWidgetItem(cells[c]);
            // Unlike in showRows(), the whole row turns red here, the name included.
            if (!good)
                item->setForeground(Qt::red);
            table->setItem(at, c, item);
        }
    }
    fitTable();
}

// Takes the window's title for the message, so each step sets its title before anything that can
// fail.
void ConfigDialog::warn(const QString &text)
{
    messages.show(text, windowTitle(), MessageBox::Icon::Warning);
}
