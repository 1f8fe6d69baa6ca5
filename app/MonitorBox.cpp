#include "app/MonitorBox.h"

#include "platform/RecordFile.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <optional>
#include <tuple>

namespace {

// The box's scroll bar, repainted only when what it shows changes: the log's range grows with
// every entry, but past a few hundred lines the slider stays at the bottom at its least size,
// and repainting the bar (a gradient filled by Qt's paint threads) would cost more than the
// entry. What it shows: the slider's place and whether it stands at either end.
class SteadyScrollBar : public QScrollBar
{
public:
    using QScrollBar::QScrollBar;

protected:
    // A change of range comes before the value that keeps the slider at the bottom, so what
    // the bar shows is looked at once both are set, after the change's event.
    void sliderChange(SliderChange) override
    {
        if (checking)
            return;
        checking = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                checking = false;
                if (look() != painted)
                    update();
            },
            Qt::QueuedConnection);
    }
    void paintEvent(QPaintEvent *event) override
    {
        painted = look();
        QScrollBar::paintEvent(event);
    }

private:
    struct Look {
        QRect slider;
        bool atStart = false;
        bool atEnd = false;
        bool operator==(const Look &) const = default;
    };
    Look look() const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
                value() == minimum(), value() == maximum()};
    }
    std::optional<Look> painted;
    bool checking = false;
};

constexpr QChar LineBreak = QChar::LineSeparator;
constexpr QChar BlockBreak = QChar::ParagraphSeparator;

qsizetype breaksIn(const QString &text)
{
    return text.count(LineBreak) + text.count(BlockBreak);
}
} // namespace

MonitorBox::MonitorBox(QWidget *parent) : QPlainTextEdit(parent)
{
    setVerticalScrollBar(new SteadyScrollBar(Qt::Vertical, this));
    // The undo history would keep every entry a second time.
    setUndoRedoEnabled(false);
    connect(document(), &QTextDocument::contentsChange, this, [this] {
        if (!editing) {
            lines = -1;
            tailBlocks = 0;
            tailLines = 0;
        }
    });
    setEntryLimit(DefaultEntryLimit);
}

void MonitorBox::keepClearOf(const QWidget *sibling)
{
    if (!sibling || sibling->parentWidget() != parentWidget())
        return;
    const QRect over = sibling->geometry() & geometry();
    // Only a sibling over the top edge, a little way down.
    if (over.isEmpty() || over.top() != geometry().top() || over.height() >= height() / 4)
        return;
    const int margin = over.bottom() + 1 - (geometry().top() + frameWidth());
    if (margin <= 0)
        return;
    // The strip above the text in the text's own colour.
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    setViewportMargins(0, margin, 0, 0);
}

QString MonitorBox::text() const
{
    // Raw text keeps every character as typed; block and line separators are the CR LFs.
    QString raw = document()->toRawText();
    raw.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    raw.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
    return raw;
}

void MonitorBox::append(const QString &text)
{
    // The entry's own line breaks, in any of their forms, become line separators in one block.
    QString entry = text;
    entry.replace(QStringLiteral("\r\n"), LineBreak);
    entry.replace(u'\r', LineBreak);
    entry.replace(u'\n', LineBreak);
    countLines();

    // Placed at the end directly: moving there from the start would lay out the first block.
    QTextCursor cursor(document());
    cursor.setPosition(endPosition());
    const qsizetype added = breaksIn(entry) + 1;
    // The entry's CR LF ends its block: a new entry lays out its own short block only.
    entry += BlockBreak;
    editing = true;
    cursor.insertText(entry);
    lines += added;
    ++tailBlocks;
    tailLines += added;
    if (tailLines >= LinesPerBlock)
        joinTail();
    dropOldestLines();
    editing = false;
    cursor.setPosition(endPosition());
    setTextCursor(cursor);
    // The caret's line is in view now; the last scroll step also shows the bottom margin.
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

// Joins the blocks of the newest entries into one: their block breaks become line breaks, the
// last one stays, in a single edit, so the joined block is laid out once.
void MonitorBox::joinTail()
{
    QTextBlock first = document()->lastBlock();
    for (int i = 0; i < tailBlocks && first.previous().isValid(); ++i)
        first = first.previous();
    tailBlocks = 0;
    tailLines = 0;
    QTextCursor tail(document());
    tail.beginEditBlock();
    tail.setPosition(first.position());
    tail.setPosition(endPosition(), QTextCursor::KeepAnchor);
    QString joined = tail.selectedText();
    if (joined.count(BlockBreak) >= 2) {
        joined.chop(1);
        joined.replace(BlockBreak, LineBreak);
        joined += BlockBreak;
        tail.insertText(joined);
    }
    tail.endEditBlock();
}

int MonitorBox::endPosition() const
{
    return document()->characterCount() - 1;
}

void MonitorBox::countLines()
{
    if (lines < 0)
        lines = breaksIn(document()->toRawText()) + 1;
}

// Removes lines from the start, down to lineLimit(), at the start of the document.
void MonitorBox::dropOldestLines()
{
    qsizetype excess = lines - lineLimit();
    if (excess <= 0)
        return;
    const qsizetype dropped = excess;
    int end = 0;
    for (QTextBlock block = document()->firstBlock(); excess > 0 && block.isValid();
         block = block.next()) {
        const QString blockText = block.text();
        int from = 0;
        for (int at; excess > 0 && (at = static_cast<int>(blockText.indexOf(LineBreak, from))) >= 0;
             --excess)
            from = at + 1;
        end = block.position() + from;
        if (excess > 0 && block.next().isValid()) {
            // The block's last line goes, and the block break after it.
            --excess;
            end = block.position() + block.length();
        }
    }
    // Each step is an edit of its own (a cursor outside an edit lays its block out to find its
    // place on screen, which in the first block costs a whole block's layout).
    QTextCursor cut(document());
    if (end > 0 && document()->characterAt(end - 1) == LineBreak) {
        // The cut ends within a block: a block break there first makes it a cut of whole
        // blocks, and the block left is laid out when it is next shown instead of now.
        cut.beginEditBlock();
        cut.setPosition(end - 1);
        cut.setPosition(end, QTextCursor::KeepAnchor);
        cut.insertText(QString(BlockBreak));
        cut.endEditBlock();
    }
    cut.beginEditBlock();
    cut.setPosition(0);
    cut.setPosition(end, QTextCursor::KeepAnchor);
    cut.removeSelectedText();
    cut.endEditBlock();
    lines -= dropped - excess;
}

void MonitorBox::clearToBlank()
{
    setPlainText(QStringLiteral(" "));
}

void MonitorBox::setEntryLimit(int entries)
{
    limit = std::max(entries, 0);
    countLines();
    editing = true;
    dropOldestLines();
    editing = false;
}

QMenu *MonitorBox::createContextMenu()
{
    QMenu *menu = createStandardContextMenu();
    menu->addSeparator();
    QAction *save = menu->addAction(tr("保存日志..."));
    save->setObjectName(QStringLiteral("saveLog"));
    connect(save, &QAction::triggered, this, &MonitorBox::askAndSaveLog);
    QAction *stamp = menu->addAction(tr("时间戳"));
    stamp->setObjectName(QStringLiteral("timestamps"));
    stamp->setCheckable(true);
    stamp->setChecked(stamps);
    connect(stamp, &QAction::toggled, this, [this](bool on) {
        stamps = on;
        emit timestampsChosen(on);
    });
    QAction *live = menu->addAction(tr("实时监测..."));
    live->setObjectName(QStringLiteral("liveView"));
    live->setShortcut(LiveViewShortcut);
    connect(live, &QAction::triggered, this, &MonitorBox::liveViewRequested);
    QAction *scan = menu->addAction(tr("总线扫描..."));
    scan->setObjectName(QStringLiteral("busScan"));
    scan->setShortcut(BusScanShortcut);
    connect(scan, &QAction::triggered, this, &MonitorBox::busScanRequested);
    QAction *lineTest = menu->addAction(tr("通信测试..."));
    lineTest->setObjectName(QStringLiteral("lineTest"));
    connect(lineTest, &QAction::triggered, this, &MonitorBox::lineTestRequested);
    QAction *report = menu->addAction(tr("调试报告..."));
    report->setObjectName(QStringLiteral("report"));
    connect(report, &QAction::triggered, this, &MonitorBox::reportRequested);
    QAction *loopCheck = menu->addAction(tr("回路校验..."));
    loopCheck->setObjectName(QStringLiteral("loopCheck"));
    connect(loopCheck, &QAction::triggered, this, &MonitorBox::loopCheckRequested);
    QAction *commission = menu->addAction(tr("批量调试..."));
    commission->setObjectName(QStringLiteral("commission"));
    connect(commission, &QAction::triggered, this, &MonitorBox::commissionRequested);
    menu->addSeparator();
    const std::pair<const char *, void (MonitorBox::*)()> config[] = {
        {"saveConfig", &MonitorBox::saveConfigRequested},
        {"writeConfig", &MonitorBox::writeConfigRequested},
        {"compareConfig", &MonitorBox::compareConfigRequested}};
    const QString captions[] = {tr("保存模块配置..."), tr("写入模块配置..."),
                                tr("比较模块配置...")};
    for (std::size_t i = 0; i < std::size(config); ++i) {
        QAction *action = menu->addAction(captions[i]);
        action->setObjectName(QLatin1String(config[i].first));
        connect(action, &QAction::triggered, this, config[i].second);
    }
    menu->addSeparator();
    // In both languages, so that whoever reads either finds it.
    QMenu *languages = menu->addMenu(QStringLiteral("语言 / Language"));
    languages->menuAction()->setObjectName(QStringLiteral("language"));
    const std::tuple<Language, const char *, QString> entries[] = {
        {Language::Chinese, "languageChinese", QStringLiteral("中文")},
        {Language::English, "languageEnglish", QStringLiteral("English")}};
    for (const auto &[language, name, caption] : entries) {
        QAction *action = languages->addAction(caption);
        action->setObjectName(QLatin1String(name));
        action->setCheckable(true);
        action->setChecked(language == AppLanguage::installed());
        connect(action, &QAction::triggered, this,
                [this, language = language] { emit languageChosen(language); });
    }
    return menu;
}

void MonitorBox::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

QString MonitorBox::stamped(const QString &frameEntry) const
{
    if (!stamps)
        return frameEntry;
    return wallClock().toString(QStringLiteral("hh:mm:ss.zzz ")) + frameEntry;
}

QString MonitorBox::saveLog(const QString &path) const
{
    const QDateTime now = wallClock();
    QString header = lineSettings ? lineSettings() + u' ' : QString();
    header += now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate);
    QStringList lines = text().split(QStringLiteral("\r\n"));
    // The text ends with a line break: its last piece is no line.
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    QString log = header + QStringLiteral("\r\n");
    // Entries end in blanks ("发送: ", the blank left by clearing); the file has none.
    static const QRegularExpression trailingBlanks(QStringLiteral("\\s+$"));
    for (QString &line : lines)
        log += line.remove(trailingBlanks) + QStringLiteral("\r\n");
    // The file dialog has asked before an existing file is replaced.
    return RecordFile::write({{path, log.toUtf8()}}, RecordFile::Existing::Replace);
}

void MonitorBox::askAndSaveLog()
{
    const QString path = QFileDialog::getSaveFileName(
        this, tr("保存日志"), QDir::home().filePath(QStringLiteral("kt40-log.txt")),
        tr("文本文件 (*.txt);;所有文件 (*)"));
    if (path.isEmpty())
        return;
    if (const QString error = saveLog(path); !error.isEmpty())
        QMessageBox::warning(this, tr("保存日志"), tr("日志未保存:\n") + error);
}
