// The monitor box keeps the newest lines of its log, within a bound that holds its memory down,
// and shows, saves and copies them with CR LF line breaks as they were appended.

#include "app/MonitorBox.h"

#include <QApplication>
#include <QClipboard>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <deque>
#include <gtest/gtest.h>

namespace
{

// What the box must show: lines in order, the last one open for the next entry or for typing.
class LogModel
{
public:
    explicit LogModel(const QString &text) { add(text); }

    void append(const QString &entry) { add(entry + QStringLiteral("\r\n")); }
    void type(const QString &keys) { lines.back() += keys; }
    void keepLast(qsizetype count)
    {
        while (static_cast<qsizetype>(lines.size()) > count)
            lines.pop_front();
    }
    QString text() const
    {
        QStringList all(lines.begin(), lines.end());
        return all.join(QStringLiteral("\r\n"));
    }

private:
    void add(const QString &text)
    {
        const QStringList parts = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
        lines.back() += parts.front();
        lines.insert(lines.end(), parts.begin() + 1, parts.end());
    }

    std::deque<QString> lines{QString()};
};

// Counts paint events of the widgets it watches.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(int &count) : count(count) {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }

private:
    int &count;
};

struct TrimCase {
    const char *name;
    QStringList entries; // appended in turn, round and round
};

TEST(MonitorBox, KeepsTheNewestLinesWithTheirLineBreaksWhateverTheEntriesShape)
{
    const std::vector<TrimCase> cases{
        {"logged frames", {QStringLiteral("发送: \r\n01 03 00 28 00 04 C4 01"),
                           QStringLiteral("接收: \r\n01 03 08 00 7B 00 C8 FF 38 01 F4 8C 1D")}},
        {"one line each", {QStringLiteral("串口已打开")}},
        {"LF, CR and empty lines",
         {QStringLiteral("a\nb\rc"), QString(), QStringLiteral("\r\n\r\nend")}},
    };
    for (const TrimCase &c : cases) {
        SCOPED_TRACE(c.name);
        MonitorBox box;
        box.setPlainText(QStringLiteral("本软件不支持43000波特率\n电流电压购买时确定\n"));
        LogModel model(box.text());
        box.setEntryLimit(20); // 41 lines
        // Enough to fill several blocks and drop them again.
        for (int i = 0; i < 20 * MonitorBox::LinesPerBlock; ++i) {
            const QString entry = c.entries[i % c.entries.size()] + QString::number(i);
            box.append(entry);
            model.append(entry);
            model.keepLast(box.lineLimit());
            ASSERT_EQ(box.text(), model.text()) << "after entry " << i;
        }
        EXPECT_TRUE(box.textCursor().atEnd());
    }
}

TEST(MonitorBox, CountsTypedAndReplacedTextTowardsItsLimit)
{
    MonitorBox box;
    box.show();
    box.setEntryLimit(5); // 11 lines
    LogModel model(box.text());
    auto append = [&](const QString &entry) {
        box.append(entry);
        model.append(entry);
        model.keepLast(box.lineLimit());
    };
    for (int i = 0; i < 8; ++i)
        append(QStringLiteral("发送: \r\n%1").arg(i));
    box.setFocus();
    QTest::keyClicks(&box, QStringLiteral("typed"));
    QTest::keyClick(&box, Qt::Key_Return);
    QTest::keyClicks(&box, QStringLiteral("more"));
    model.type(QStringLiteral("typed"));
    model.append(QString());
    model.type(QStringLiteral("more"));
    ASSERT_EQ(box.text(), model.text());
    for (int i = 8; i < 12; ++i)
        append(QStringLiteral("接收: \r\n%1").arg(i));
    EXPECT_EQ(box.text(), model.text());

    box.clearToBlank();
    model = LogModel(QStringLiteral(" "));
    for (int i = 0; i < 9; ++i)
        append(QStringLiteral("a\r\nb%1").arg(i));
    EXPECT_EQ(box.text(), model.text());

    // A lower limit drops the oldest lines at once.
    box.setEntryLimit(1);
    model.keepLast(box.lineLimit());
    EXPECT_EQ(box.text(), model.text());
}

// Every text block keeps a layout of its own once shown: a block per line made 100,000
// entries cost 150 MiB. The lines of many entries share a block, all but the newest.
TEST(MonitorBox, ManyEntriesShareATextBlock)
{
    MonitorBox box;
    box.resize(640, 110);
    box.show();
    box.setEntryLimit(1000);
    for (int i = 0; i < 3000; ++i)
        box.append(QStringLiteral("发送: \r\n01 03 00 28 00 04 C4 01 #%1").arg(i));
    QApplication::processEvents();
    const QString text = box.text();
    EXPECT_EQ(text.count(QStringLiteral("\r\n")), 2000);
    EXPECT_TRUE(text.startsWith(QStringLiteral("发送: \r\n01 03 00 28 00 04 C4 01 #2000\r\n")));
    // The newest entries have a block each until they hold LinesPerBlock lines together.
    EXPECT_LE(box.document()->blockCount(),
              box.lineLimit() / MonitorBox::LinesPerBlock + MonitorBox::LinesPerBlock + 2);
}

TEST(MonitorBox, CopiesLinesAsPlainTextLines)
{
    MonitorBox box;
    box.clearToBlank();
    for (int i = 0; i < 3 * MonitorBox::LinesPerBlock; ++i)
        box.append(QStringLiteral("发送: \r\n%1").arg(i));
    box.selectAll();
    box.copy();
    QString expected = box.text();
    expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
}

// While the log grows the box stays at its end, and its scroll bar, whose slider no longer moves
// once the log is long, is not repainted for every entry; a slider that moves is.
TEST(MonitorBox, StaysAtItsEndAndRepaintsItsScrollBarOnlyWhenTheSliderMoves)
{
    MonitorBox box;
    box.resize(640, 110);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    QScrollBar *bar = box.verticalScrollBar();
    int paints = 0;
    PaintCounter counter(paints);
    bar->installEventFilter(&counter);
    auto logFrames = [&](int from, int count) {
        for (int i = from; i < from + count; ++i) {
            box.append(QStringLiteral("发送: \r\n01 03 00 28 00 04 C4 01 #%1").arg(i));
            QApplication::processEvents();
            ASSERT_EQ(bar->value(), bar->maximum()) << "entry " << i;
        }
    };
    logFrames(0, 10);
    EXPECT_GT(paints, 0) << "a short log moves the slider";
    logFrames(10, 300);
    paints = 0;
    logFrames(310, 100);
    EXPECT_EQ(paints, 0);
    // The end, where the next entry goes, is in view, just below the last entry.
    EXPECT_TRUE(box.document()->lastBlock().previous().text().endsWith(QStringLiteral("#409")));
    EXPECT_TRUE(box.viewport()->rect().contains(box.cursorRect()));
    bar->setValue(0);
    QApplication::processEvents();
    EXPECT_GT(paints, 0) << "the slider moved to the top";
}

} // namespace
