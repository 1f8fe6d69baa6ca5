/*
 * Runs a bus scan from its own window and keeps the result for copying and export. start() checks
 * the controls, builds a Scan::BusScan and hands it to the line job runner shared with other jobs.
 * While it runs, the scan's stationDone callback adds table rows and log lines, and the runner's
 * exchanged signal moves the progress bar. The runner's finished signal ends it: onFinished()
 * moves job to last and writes the summary. A non-null job therefore means a scan is under way,
 * last is the one that ended before, and head describes the newer of the two.
 */
#include "app/ScanWindow.h"

#include "app/ClosesWith.h"
#include "app/CountBar.h"
#include "app/FileQuestion.h"
#include "app/JobInputs.h"
#include "app/JobStart.h"
#include "app/QuietRunner.h"
#include "app/StartStop.h"
#include "config/SettingTable.h"
#include "frames/FrameCodec.h"
#include "frames/LineJobRunner.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace
{

// "a", "a 和 b", "a, b 和 c": a list as a sentence names it.
QString listText(const QStringList &items)
{
    // An empty list gives an empty string and a single item comes back alone; this also keeps
    // items.back() below from running on an empty list.
    if (items.size() <= 1)
        return items.join(QString());
    // "9600", "19200" and "38400" become "9600, 19200 和 38400": all but the last are joined by
    // commas.
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + ScanWindow::tr(" 和 ") +
           items.back();
}

// A rate; 0: a gateway's line, whose rate is not ours to name.
QString rateShown(int rate)
{
    return rate > 0 ? QString::number(rate) : ScanWindow::tr("由网关设定");
}

// The rates as a sentence names them. On a gateway's line the entry in options.rates is not shown,
// since the gateway sets the real rate.
QString rateListText(const Scan::Options &options)
{
    if (options.lineByGateway)
        return rateShown(0);
    QStringList texts;
    for (const int rate : options.rates)
        texts << QString::number(rate);
    return listText(texts);
}

// "站 9 (9600): ..." as the monitor box and the table say what answered.
QString stationText(const Scan::Station &station)
{
    // addRow() cuts this text at its first "): ", so the prefix, translated or not, has to end
    // that way and hold no earlier one.
    QString text = ScanWindow::tr("站 %1 (%2): ").arg(station.address).arg(rateShown(station.rate));
    switch (station.kind) {
    case Scan::Station::Kind::Found: {
        QStringList shown;
        // A setting without a value shows as "-", so the others keep their places: the first three
        // are baud rate, stop bits and parity, the rest the channel types.
        for (const std::optional<QString> &value : station.settings)
            shown << value.value_or(QStringLiteral("-"));
        return text +
               QStringLiteral("ID %1, ").arg(station.id ? QString::number(*station.id)
                                                        : QStringLiteral("-")) +
               shown.mid(0, 3).join(QLatin1Char(' ')) + QStringLiteral(", ") +
               shown.mid(3).join(QLatin1Char(' '));
    }
    case Scan::Station::Kind::Exception:
        // The row keeps the problem as kt40ctl writes it; the window says it in its language.
        return text + ScanWindow::tr("异常应答 (") + Config::exceptionText(station.exceptionCode) +
               QLatin1Char(')');
    case Scan::Station::Kind::Garbled:
        // The problem text serves as the lookup key in the "Frames" translation context; without a
        // translation it appears as it is. The raw bytes follow in hex.
        return text + ScanWindow::tr("回复错乱 (") +
               QCoreApplication::translate("Frames", station.problem.toLatin1().constData()) +
               QStringLiteral("): ") + GetHEXString(station.bytes).trimmed();
    case Scan::Station::Kind::Late:
        return text + ScanWindow::tr("应答迟到, 请加长\"等待\": ") +
               GetHEXString(station.bytes).trimmed();
    }
    return text;
}

} // namespace

// The owner is not made the Qt parent, so the window stands on its own; closeWith() ties its
// closing to the owner instead. The layout has to exist before showState(), which uses its
// widgets.
ScanWindow::ScanWindow(Line lent, QWidget *owner)
    : QWidget(nullptr, Qt::Window), line(std::move(lent))
{
    setWindowTitle(tr("总线扫描"));
    buildLayout();
    closeWith(this, owner);
    // The runner emits these signals for other jobs too, so both slots check job before they do
    // anything.
    connect(line.runner, &LineJobRunner::exchanged, this, &ScanWindow::onExchanged);
    connect(line.runner, &LineJobRunner::finished, this, &ScanWindow::onFinished);
    showState();
}

ScanWindow::~ScanWindow() = default;

void ScanWindow::buildLayout()
{
    from = new QSpinBox(this);
    from->setObjectName(QStringLiteral("from"));
    from->setRange(1, 255);
    from->setValue(1);
    to = new QSpinBox(this);
    to->setObjectName(QStringLiteral("to"));
    to->setRange(1, 255);
    to->setValue(247);
    rateList = new QLineEdit(this);
    rateList->setObjectName(QStringLiteral("rates"));
    rateList->setToolTip(tr("逗号分隔的波特率，如 9600,19200；\"全部\" 扫描所有速率；"
                            "空白为串口当前速率"));
    rateList->setPlaceholderText(tr("串口当前速率"));
    wait = new QSpinBox(this);
    wait->setObjectName(QStringLiteral("wait"));
    // 0 is the lowest value, and Qt shows the special text at the minimum, so 0 reads "自动".
    // start() turns it into an absent wait, which leaves the time to the scan.
    wait->setRange(0, 60000);
    wait->setSuffix(QStringLiteral(" ms"));
    wait->setSpecialValueText(tr("自动"));
    wait->setToolTip(tr("请求发完后等待回复开始的时间；自动：请求传输时间的 4.5 倍，"
                        "至少 %1 ms")
                         .arg(Scan::MinWaitMs));
    std::tie(startButton, stopButton) = startStopButtons(
        this, [this] { start(); }, [this] { stop(); }, tr("开始扫描"));
    exportButton = new QPushButton(tr("导出CSV..."), this);
    exportButton->setObjectName(QStringLiteral("exportCsv"));
    exportButton->setToolTip(tr("把上次扫描的结果保存为CSV文件 (与 kt40ctl scan --csv 相同)"));
    connect(exportButton, &QPushButton::clicked, this, [this] {
        // The chooser is looked up at each click, so one set later takes effect. An empty path, as
        // from a cancelled dialog, exports nothing.
        const QString path = chooseCsvFile ? chooseCsvFile(this) : QString();
        if (!path.isEmpty())
            exportCsv(path);
    });
    // exportCsv() puts the overwrite question through line.messages; without DontConfirmOverwrite
    // the user would be asked twice.
    chooseCsvFile = [](QWidget *parent) {
        // The window asks before it replaces a file.
        return QFileDialog::getSaveFileName(
            parent, tr("导出CSV"), QDir::home().filePath(QStringLiteral("scan.csv")),
            QStringLiteral("CSV (*.csv)"), nullptr, QFileDialog::DontConfirmOverwrite);
    };

    auto *controls = new QGridLayout;
    controls->addWidget(new QLabel(tr("起始地址"), this), 0, 0);
    controls->addWidget(from, 0, 1);
    controls->addWidget(new QLabel(tr("结束地址"), this), 0, 2);
    controls->addWidget(to, 0, 3);
    controls->addWidget(startButton, 0, 4);
    controls->addWidget(new QLabel(tr("波特率"), this), 1, 0);
    controls->addWidget(rateList, 1, 1);
    controls->addWidget(new QLabel(tr("等待"), this), 1, 2);
    controls->addWidget(wait, 1, 3);
    controls->addWidget(stopButton, 1, 4);
    controls->addWidget(exportButton, 0, 5);
    controls->setColumnStretch(1, 1);
    controls->setColumnStretch(3, 1);

    // Empty until a scan gives it something to count.
    progress = new CountBar(this);

    table = new QTableWidget(0, ColumnCount, this);
    table->setObjectName(QStringLiteral("stations"));
    // The headings follow the order of the Column enum, which addRow() uses to place its cells.
    table->setHorizontalHeaderLabels(
        {tr("地址"), tr("速率"), QStringLiteral("ID"), tr("波特率", "the module's own setting"),
         tr("停止位"), tr("校验"), tr("CH1类型"), tr("CH2类型"), tr("CH3类型"), tr("CH4类型")});
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto *copy = new QShortcut(QKeySequence::Copy, table);
    // The shortcut works only while the table or a child of it has the focus, so Ctrl+C in the
    // rate field still copies that field's text.
    copy->setContext(Qt::WidgetWithChildrenShortcut);
    connect(copy, &QShortcut::activated, this,
            [this] { QApplication::clipboard()->setText(tableText()); });
    // The columns share the width, none narrower than the widest heading or value ("115200"),
    // so that the empty table does not squeeze one and give the rest to the last; a window too
    // narrow for them scrolls.
    QHeaderView *header = table->horizontalHeader();
    int narrowest = table->fontMetrics().horizontalAdvance(QStringLiteral("115200")) +
                    2 * table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) +
                    2;
    for (int c = 0; c < ColumnCount; ++c)
        narrowest = std::max(narrowest, header->sectionSizeHint(c));
    header->setMinimumSectionSize(narrowest);
    header->setSectionResizeMode(QHeaderView::Stretch);
    table->setToolTip(tr("双击一行，把它的地址填入主窗口的“站地址”"));
    connect(table, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        QTableWidgetItem *address = table->item(row, Address);
        QTableWidgetItem *rate = table->item(row, Rate);
        // On a gateway's line the rate cell holds words, which toInt() turns into 0, the value
        // useAddress expects for a gateway.
        if (address && rate && line.useAddress)
            line.useAddress(address->text().toInt(), rate->text().toInt());
    });

    status = new QLabel(this);
    status->setObjectName(QStringLiteral("status"));
    status->setWordWrap(true);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(progress);
    layout->addWidget(table, 1);
    layout->addWidget(status);
    resize(720, 420);
}

// Nothing of the previous scan is touched until the runner has taken the new one, so a refused
// start leaves the table, head and last as they were.
bool ScanWindow::start()
{
    if (job)
        return false;
    // Without a portRate callback the rate is 0, which counts as a closed port.
    const int portRate = line.portRate ? line.portRate() : 0;
    std::optional<std::vector<int>> list;
    // The checks run in order and the first reason found stands. A later check is skipped once
    // whyNot is set, so list stays empty after any refusal. Equal start and end addresses are
    // accepted and scan one address.
    QString whyNot = lineRefusal(portRate > 0, *line.runner);
    if (whyNot.isEmpty() && from->value() > to->value())
        whyNot = tr("起始地址大于结束地址");
    if (whyNot.isEmpty())
        list = chosenRates(rateList->text(), portRate, !line.ratesMatter || line.ratesMatter(),
                           whyNot);
    if (!list) {
        status->setText(whyNot);
        return false;
    }
    // A missing ratesMatter callback counts as an ordinary port, both here and in chosenRates()
    // above.
    Scan::Options options{from->value(), to->value(), *list,
                          wait->value() > 0 ? std::optional<int>(wait->value()) : std::nullopt,
                          line.ratesMatter && !line.ratesMatter()};
    auto scan = std::make_unique<Scan::BusScan>(options);
    // The callback is set before the scan is moved away to the runner. Each station goes to the
    // table and, if there is a log, to the monitor box.
    scan->stationDone = [this](const Scan::Station &station) {
        addRow(station);
        if (line.log)
            line.log(tr("总线扫描: ") + stationText(station));
    };
    // The probes are not logged: hundreds of them would push the rest of the log out.
    quiet.emplace(*line.runner);
    // The runner is silenced before the start, so the first probe is already covered. If the start
    // fails the silence has to be lifted here, because onFinished() will not do it without a job.
    if (!startOnLine(*line.runner, job, std::move(scan), status)) {
        quiet.reset();
        return false;
    }
    table->setRowCount(0);
    progress->setTextVisible(true);
    // The complete flag starts false and is set only by onFinished(), so the head of a scan still
    // running does not claim a full result.
    head = Scan::CsvHead{line.portName ? line.portName() : QString(),
                         QDateTime::currentDateTime(),
                         options.from,
                         options.to,
                         options.rates,
                         false,
                         options.lineByGateway};
    progress->setRange(0, job->probeCount());
    progress->setValue(0);
    QStringList waits;
    for (const int rate : options.rates)
        waits << QString::number(job->waitMs(rate));
    // Rates with the same wait name it once: two rates that both wait 50 ms give "50", not "50 和
    // 50".
    waits.removeDuplicates();
    // The count picks the translation's singular or plural ("baud rate" / "baud rates").
    const int rates = static_cast<int>(options.rates.size());
    const QString what = tr("地址 %1-%2, 波特率 %3, 等待 %4 ms", nullptr, rates)
                             .arg(options.from)
                             .arg(options.to)
                             .arg(rateListText(options), listText(waits));
    if (line.log)
        line.log(tr("总线扫描开始: ") + what);
    status->setText(tr("正在扫描: ") + what);
    showState();
    return true;
}

// Only asks the runner to stop, and only for this window's own scan, as the runner may be busy
// with another job. job stays set until onFinished() files it.
void ScanWindow::stop()
{
    if (job)
        line.runner->stop();
}

// During a scan these are the stations so far, otherwise those of the last scan; before any scan
// the list is empty.
std::vector<Scan::Station> ScanWindow::stations() const
{
    const Scan::BusScan *scan = job ? job.get() : last.get();
    return scan ? scan->stations() : std::vector<Scan::Station>{};
}

// Rows are appended in the order stations are reported. tableText() finds a station by its row
// number, so sorting the table or inserting rows elsewhere would pair rows with the wrong
// stations.
void ScanWindow::addRow(const Scan::Station &station)
{
    const int row = table->rowCount();
    table->insertRow(row);
    const auto put = [&](int column, const QString &text) {
        table->setItem(row, column, new QTableWidgetItem(text));
    };
    put(Address, QString::number(station.address));
    put(Rate, rateShown(station.rate));
    if (station.kind != Scan::Station::Kind::Found) {
        const QString text = stationText(station);
        // Address and rate have their own cells, so the text up to and including the first "): "
        // is dropped: "站 9 (9600): 异常应答 (..." leaves "异常应答 (...". A later "): " in a garbled
        // reply's text stays.
        put(Id, text.mid(text.indexOf(QStringLiteral("): ")) + 3));
        // Such a station has no settings to show, so its message takes the eight columns from Id
        // to the end.
        table->setSpan(row, Id, 1, ColumnCount - Id);
        return;
    }
    put(Id, station.id ? QString::number(*station.id) : QStringLiteral("-"));
    // The settings come in column order from Baud on: settings[0] lands in Baud, settings[3] in
    // Type1.
    for (std::size_t n = 0; n < station.settings.size(); ++n)
        put(Baud + static_cast<int>(n), station.settings[n].value_or(QStringLiteral("-")));
}

QString ScanWindow::tableText() const
{
    // The CSV's columns, so that a pasted copy and an export read alike.
    QStringList lines{Scan::csvColumns().join(QLatin1Char('\t'))};
    const std::vector<Scan::Station> shown = stations();
    QList<int> rows;
    for (const QModelIndex &index : table->selectionModel()->selectedRows())
        rows << index.row();
    // The selection model does not promise row order, so the rows are sorted to copy from top to
    // bottom as shown.
    std::sort(rows.begin(), rows.end());
    if (rows.isEmpty()) {
        for (int r = 0; r < table->rowCount(); ++r)
            rows << r;
    }
    // A row number beyond the station list is passed over instead of read out of range. With no
    // rows at all the text is the header line alone.
    for (const int r : rows)
        if (static_cast<std::size_t>(r) < shown.size())
            lines << Scan::csvFields(head, shown[static_cast<std::size_t>(r)])
                         .join(QLatin1Char('\t'));
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

bool ScanWindow::exportCsv(const QString &path)
{
    const Scan::BusScan *scan = job ? job.get() : last.get();
    if (!scan) {
        status->setText(tr("还没有扫描结果可以导出"));
        return false;
    }
    // An empty answer means the file was written; otherwise it is the reason, which goes to the
    // status line.
    const QString whyNot = writeAsked(path, Scan::csvText(head, scan->stations()).toUtf8(),
                                      line.messages, windowTitle());
    if (!whyNot.isEmpty()) {
        status->setText(whyNot);
        return false;
    }
    // The path is inserted last, so a "%1" or "%2" in a file name is not taken for a placeholder.
    status->setText(
        tr("已导出 %1 行到 %2").arg(scan->stations().size()).arg(QDir::toNativeSeparators(path)));
    return true;
}

void ScanWindow::onExchanged()
{
    if (job)
        progress->setValue(job->probesDone());
}

void ScanWindow::onFinished(bool completed)
{
    // Another job on the shared runner has ended; this window's result stays as it is.
    if (!job)
        return;
    // The runner's own log comes back first. Moving job to last then marks the window idle, which
    // summary() and showState() below depend on: the one reads last, the other both.
    quiet.reset();
    last = std::move(job);
    head.complete = completed;
    progress->setValue(last->probesDone());
    // Where a scan ended early it says where: a lost connection is no empty line.
    const QString ended = completed                       ? tr("总线扫描结束: ")
                          : line.runner->connectionLost() ? tr("总线扫描中断, 连接已断开: ")
                                                          : tr("总线扫描已停止: ");
    const QString text = ended + summary();
    if (line.log)
        line.log(text);
    status->setText(text);
    showState();
    // Emitted last, when job is empty and the controls are set, so a listener can read the result
    // or start another scan.
    emit finished(completed);
}

// Needs last to be set, as onFinished() does just before the call. The text says how far the scan
// got, then what it found.
QString ScanWindow::summary() const
{
    int found = 0;
    int garbled = 0;
    int exceptions = 0;
    int late = 0;
    for (const Scan::Station &station : last->stations()) {
        late += station.kind == Scan::Station::Kind::Late ? 1 : 0;
        found += station.kind == Scan::Station::Kind::Found ? 1 : 0;
        garbled += station.kind == Scan::Station::Kind::Garbled ? 1 : 0;
        exceptions += station.kind == Scan::Station::Kind::Exception ? 1 : 0;
    }
    // Addresses, not probes: per rate, as far as the scan got at each.
    const Scan::Options &options = last->settings();
    // Both ends count: 1 to 247 is 247 addresses. The lower bound of 0 keeps the range given to
    // std::clamp from being reversed.
    const int addresses = std::max(0, options.to - options.from + 1);
    QStringList scanned;
    bool sameAtEach = true;
    for (std::size_t n = 0; n < options.rates.size(); ++n) {
        // The probes run through all addresses at one rate before the next. With 247 addresses,
        // two rates and 300 probes done, the first rate gets 247 and the second 300 - 247 = 53.
        const int count =
            std::clamp(last->probesDone() - static_cast<int>(n) * addresses, 0, addresses);
        // A rate with no probes was not reached, and neither were those after it.
        if (count == 0)
            break;
        sameAtEach = sameAtEach && count == addresses;
        scanned << tr("%1 个地址 (%2)").arg(count).arg(options.rates[n]);
    }
    QString text;
    // With a single rate chosen the count stands without it, which also avoids naming a rate on a
    // gateway's line. Uneven counts are listed rate by rate, and a scan stopped before its first
    // probe says "0 个地址".
    if (scanned.size() <= 1 || !sameAtEach) {
        text = tr("扫描了 ") +
               (scanned.size() == 1 && options.rates.size() == 1
                    ? tr("%1 个地址").arg(last->probesDone())
                    : listText(scanned.isEmpty() ? QStringList{tr("0 个地址")} : scanned));
    } else {
        // Several rates, the same addresses at each.
        text = tr("扫描了 %1 个地址, 波特率 %2").arg(addresses).arg(rateListText(options));
    }
    // The stations found by name: their addresses, by rate when there are several.
    QStringList named;
    // Stations on a gateway's line carry rate 0, so they are matched against 0 instead of the
    // listed rate. With several rates the result reads like "3、9 (9600); 12 (19200)"; a rate where
    // none was found is left out.
    for (const int rate : options.rates) {
        QStringList at;
        for (const Scan::Station &station : last->stations()) {
            if (station.kind == Scan::Station::Kind::Found &&
                station.rate == (options.lineByGateway ? 0 : rate))
                at << QString::number(station.address);
        }
        if (!at.isEmpty())
            named << at.join(tr("、")) +
                         (options.rates.size() > 1 ? QStringLiteral(" (%1)").arg(rate) : QString());
    }
    // The number found is given even when it is 0; the problem counts below appear only when there
    // are some.
    text += tr(", 找到 %1 个站").arg(found);
    if (!named.isEmpty())
        text += QStringLiteral(": ") + named.join(QStringLiteral("; "));
    if (garbled > 0)
        text += tr(", %1 个地址回复错乱").arg(garbled);
    if (exceptions > 0)
        text += tr(", %1 个地址异常应答").arg(exceptions);
    if (late > 0)
        text += tr(", %1 个地址应答迟到 (请加长\"等待\")").arg(late);
    return text;
}

// Derives the controls from job and last, so it has to be called whenever either changes. The
// inputs are locked during a scan, and export needs a finished one.
void ScanWindow::showState()
{
    const bool running = job != nullptr;
    startButton->setEnabled(!running);
    stopButton->setEnabled(running);
    exportButton->setEnabled(!running && last != nullptr);
    for (QWidget *w : std::initializer_list<QWidget *>{from, to, rateList, wait})
        w->setEnabled(!running);
}

// Closing ends a running scan through the runner, so onFinished() still files what was found; with
// no scan under way the stop does nothing.
void ScanWindow::closeEvent(QCloseEvent *event)
{
    stop();
    QWidget::closeEvent(event);
}
