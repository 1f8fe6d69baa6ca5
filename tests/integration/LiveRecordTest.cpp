// The live view's record in virtual time: where the line was not sampled the chart shows a gap,
// sample times are the wall clock's, the rate is the last minute's, and the CSV keeps one time
// base and notices a removed folder.

#include "ScriptedWindow.h"
#include "app/Language.h"
#include "app/TrendChart.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace
{

using ScriptedModule::ReadAll;
using ScriptedModule::readAllReply;
using ScriptedModule::withCrc;

class LiveRecordTest : public ScriptedWindow
{
protected:
    static QStringList rows(const QString &csv)
    {
        QFile file(csv);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    static bool drawnAcross(const Live::TrendStore::View &view, std::size_t channel, double t)
    {
        for (const auto &segment : view.segments[channel])
            for (std::size_t i = 1; i < segment.size(); ++i)
                if (segment[i - 1].x() < t && segment[i].x() > t)
                    return true;
        return false;
    }

    void clickStartStop() { live().findChild<QPushButton *>("startStop")->click(); }

    // Opens COM1, records into the CSV and samples at 1 s.
    void recordAndSample()
    {
        open();
        ASSERT_TRUE(live().startRecording(path));
        startSampling(1);
    }

    QTemporaryDir dir;
    const QString path = dir.filePath("live.csv");
};

TEST_F(LiveRecordTest, APauseAndASuspendAreGapsAtEverySpanAndTheCsvKeepsTheWallClock)
{
    recordAndSample();
    fp.clock.advance(30'000);
    ui().cmdClosePort->click(); // a pause of 20 s
    fp.clock.advance(20'000);
    open();
    fp.clock.advance(30'000);
    const std::int64_t jumpAt = fp.clock.now();
    wallJumpMs = 10 * 60'000; // the machine sleeps ten minutes
    fp.clock.advance(30'500);

    // The samples' own times: where they lie more than two intervals apart, the line was not
    // sampled (the pause and the suspend, nowhere else).
    std::vector<std::pair<std::int64_t, std::int64_t>> holes;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const std::int64_t a = samples[i - 1].time.toMSecsSinceEpoch();
        const std::int64_t b = samples[i].time.toMSecsSinceEpoch();
        if (b - a > 2000)
            holes.emplace_back(a, b);
    }
    ASSERT_EQ(holes.size(), 2u);
    EXPECT_GE(holes[1].second - holes[1].first, 600'000);
    for (const std::int64_t span : LiveWindow::SpansMs) {
        const Live::TrendStore::View view = live().trend().view(span, 449);
        for (const auto &[a, b] : holes)
            for (std::size_t c = 0; c < 4; ++c)
                EXPECT_FALSE(drawnAcross(view, c, static_cast<double>(a + b) / 2))
                    << span << " CH" << c + 1;
    }

    // The CSV's time is the wall clock at the request, and elapsed_s counts from the file's
    // first row on the same clock.
    const QStringList lines = rows(path);
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(samples.size()) + 1);
    const std::vector<std::int64_t> sent = sendTimes(ReadAll);
    const QDateTime firstTime =
        QDateTime::fromString(lines[1].section(',', 0, 0), Qt::ISODateWithMs);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QDateTime time =
            QDateTime::fromString(lines[i].section(',', 0, 0), Qt::ISODateWithMs);
        const auto at = sent[static_cast<std::size_t>(i - 1)];
        const std::int64_t expected =
            WallStart.toMSecsSinceEpoch() + at + (at > jumpAt ? wallJumpMs : 0);
        EXPECT_EQ(time.toMSecsSinceEpoch(), expected) << lines[i].toStdString();
        EXPECT_EQ(lines[i].section(',', 1, 1),
                  QString::number(static_cast<double>(firstTime.msecsTo(time)) / 1000.0, 'f', 3))
            << lines[i].toStdString();
    }
}

TEST_F(LiveRecordTest, TheRateIsTheLastMinutesAndASampleOnTheLineIsNotLost)
{
    open();
    startSampling(1);
    fp.clock.advance(60'000);
    ui().cmdClosePort->click();
    fp.clock.advance(10 * 60'000);
    open();
    fp.clock.advance(120'000);
    EXPECT_NEAR(live().sampler().effectiveRate(), 1.0, 0.02);
    EXPECT_TRUE(live().findChild<QLabel *>("counts")->text().contains("有效速率 1.00"))
        << live().findChild<QLabel *>("counts")->text().toStdString();

    // A sample whose reply is still on its way is neither answered nor missing, and stopping
    // does not lose it.
    script[ReadAll] = {{readAllReply(7), 300}};
    const int sent = live().sampler().sent();
    for (int i = 0; i < 200 && live().sampler().sent() == sent; ++i)
        fp.clock.advance(10);
    fp.clock.advance(100);
    ASSERT_EQ(live().sampler().sent(), sent + 1);
    const int answered = live().sampler().answered();
    const int missing = live().sampler().missing(); // the sample the closing of the port cut off
    EXPECT_EQ(answered + missing, sent);
    // The counts stay as the last sample left them until this one ends...
    const QLabel *counts = live().findChild<QLabel *>("counts");
    EXPECT_TRUE(counts->text().startsWith(QString("已发送 %1 ").arg(sent))) << counts->text().toStdString();
    EXPECT_FALSE(counts->text().contains("等待应答")) << counts->text().toStdString();
    // ... and stopping while it waits says that it waits.
    clickStartStop();
    EXPECT_TRUE(counts->text().contains(QString("已发送 %1 ").arg(sent + 1))) << counts->text().toStdString();
    EXPECT_TRUE(counts->text().contains("等待应答 1")) << counts->text().toStdString();
    fp.clock.advance(2000);
    EXPECT_EQ(live().sampler().answered(), answered + 1);
    EXPECT_EQ(live().sampler().missing(), missing);
    EXPECT_EQ(live().sampler().sent(), sent + 1);
    EXPECT_FALSE(live().findChild<QLabel *>("counts")->text().contains("等待应答"));
}

// What the file holds does not depend on the window's language: readers of the file take
// "error value" and an empty cell, never the window's "错误" or "Error".
TEST_F(LiveRecordTest, TheCsvIsTheSameFileInTheEnglishAndTheChineseWindow)
{
    ByteArray badCrc = readAllReply(11);
    badCrc.back() ^= 0xFF;
    const std::vector<Reply> replies{
        {readAllReply(123, 0xFFFB, 0, 4000)},  {readAllReply(0xF800, 20, 0xF800, 40)},
        {std::nullopt},                        {badCrc},
        {withCrc({0x01, 0x83, 0x02})},         {withCrc({0x01, 0x03, 0x08, 0x00, 0x01})},
        {readAllReply(7)},
    };
    open();
    // Without the time of day: the two recordings are made one after the other.
    const auto recorded = [this, &replies](Language language, const char *name) {
        AppLanguage::install(language);
        script[ReadAll] = replies;
        const QString file = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(live().startRecording(file));
        const std::size_t before = samples.size();
        startSampling(1);
        for (int t = 0; t < 60'000 && samples.size() < before + replies.size(); t += 100)
            fp.clock.advance(100);
        clickStartStop();
        live().stopRecording();
        QStringList lines;
        for (const QString &line : rows(file))
            lines << line.section(',', 1);
        return lines;
    };
    const QStringList chinese = recorded(Language::Chinese, "zh.csv");
    const QStringList english = recorded(Language::English, "en.csv");
    AppLanguage::install(Language::Chinese);
    EXPECT_EQ(english, chinese);
    QStringList fields; // past elapsed_s, which depends on how long each wait took
    for (const QString &line : chinese)
        fields << line.section(',', 1);
    EXPECT_EQ(fields, (QStringList{"station,CH1,CH2,CH3,CH4,status", "1,12.3,-0.5,0,400,ok",
                                   "1,,2,,4,error value", "1,,,,,no reply", "1,,,,,crc",
                                   "1,,,,,exception 02", "1,,,,,too short", "1,0.7,2,3,4,ok"}));
}

TEST_F(LiveRecordTest, StopAndStartKeepOneTimeBaseInTheFileAndTheStatusSaysRecordingGoesOn)
{
    recordAndSample();
    fp.clock.advance(5500);
    clickStartStop();
    EXPECT_TRUE(status().contains("采样已停止")) << status().toStdString();
    EXPECT_TRUE(status().contains("记录仍在进行")) << status().toStdString();
    fp.clock.advance(10'000);
    clickStartStop();
    fp.clock.advance(5500);

    const QStringList lines = rows(path);
    ASSERT_GE(lines.size(), 12);
    double before = -1;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const double elapsed = lines[i].section(',', 1, 1).toDouble();
        EXPECT_GT(elapsed, before) << lines[i].toStdString();
        before = elapsed;
    }
    EXPECT_DOUBLE_EQ(before, 20.5); // started again at 15.5 s, the last sample at 20.5 s
}

TEST_F(LiveRecordTest, ARemovedFolderStopsRecordingWithTheMessage)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("run"));
    const QString folder = dir.filePath("run");
    open();
    ASSERT_TRUE(live().startRecording(folder + "/live.csv"));
    startSampling(1);
    fp.clock.advance(2500);
    ASSERT_TRUE(live().recorder().isOpen());
    ASSERT_TRUE(QDir(folder).removeRecursively());
    fp.clock.advance(1000);
    EXPECT_FALSE(live().recorder().isOpen());
    ASSERT_EQ(fp.messages.shown.size(), 1u);
    EXPECT_TRUE(fp.messages.shown[0].text.startsWith("无法写入CSV文件"))
        << fp.messages.shown[0].text.toStdString();
    const int sent = live().sampler().sent();
    fp.clock.advance(3000);
    EXPECT_EQ(live().sampler().sent(), sent + 3); // sampling goes on
}

TEST_F(LiveRecordTest, TheMonitorBoxLogsSamplesOnlyWhileItsBoxIsTickedAndButtonsAlways)
{
    open();
    auto *logSamples = live().findChild<QCheckBox *>("logSamples");
    ASSERT_NE(logSamples, nullptr);
    EXPECT_TRUE(logSamples->isChecked());
    logSamples->setChecked(false);
    startSampling(1);
    fp.clock.advance(3200);
    ASSERT_EQ(samples.size(), 3u); // sampled all the same
    EXPECT_EQ(monitorLines().count("01 03 00 28 00 04 C4 01"), 0);
    EXPECT_FALSE(window->monitorText().contains("01 03 08 00"));

    script[ScriptedModule::ReadStation] = {{withCrc({0x01, 0x03, 0x02, 0x00, 0x05}), 20}};
    ui().Command20->click();
    fp.clock.advance(1000);
    EXPECT_EQ(monitorLines().count("01 03 00 1E 00 01 E4 0C"), 1);
    EXPECT_EQ(monitorLines().count("01 03 02 00 05 78 47"), 1);

    logSamples->setChecked(true);
    fp.clock.advance(1500);
    EXPECT_EQ(monitorLines().count("01 03 00 28 00 04 C4 01"), 1);
}

TEST_F(LiveRecordTest, SavesTheChartAsAPngWithEveryLineInIt)
{
    open();
    for (int i = 0; i < 30; ++i) // CH1 within 25-28, CH4 within 900-1200
        script[ReadAll].push_back({readAllReply(static_cast<std::uint16_t>(250 + i), 3, 4,
                                                static_cast<std::uint16_t>(9000 + 100 * (i % 4)))});
    startSampling(1);
    fp.clock.advance(20'500);
    live().resize(920, 640);
    live().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&live()));
    const QString picture = dir.filePath("chart.png");
    ASSERT_TRUE(live().savePicture(picture));
    const QImage image(picture, "PNG");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), live().findChild<QWidget *>("chart")->size());
    // CH1 (blue) and CH4 (orange) are both drawn inside the plot, each on its own scale.
    const QRect plot =
        live().findChild<TrendChart *>("chart")->axisRect(0)->rect().adjusted(2, 2, -2, -2);
    const QRgb colors[] = {qRgb(0x1f, 0x77, 0xb4), qRgb(0xff, 0x7f, 0x0e)};
    for (const QRgb color : colors) {
        int pixels = 0;
        for (int y = plot.top(); y <= plot.bottom(); ++y)
            for (int x = plot.left(); x <= plot.right(); ++x)
                pixels += image.pixel(x, y) == color ? 1 : 0;
        EXPECT_GT(pixels, 100) << std::hex << color;
    }
    EXPECT_FALSE(live().savePicture(dir.filePath("no/such/folder/chart.png")));
}

} // namespace
