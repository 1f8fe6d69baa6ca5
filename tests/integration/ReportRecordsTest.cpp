// A line test and a bring-up done earlier, in the commissioning report: the PDF read back with
// pdftotext shows their sections and the plan's tags beside the channels, the JSON holds each
// result as its file has it, and a file of another kind, port or station is refused.

#include "PdfText.h"
#include "config/SettingTable.h"
#include "linetest/HistogramBars.h"
#include "report/ReportDocument.h"

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace
{

// The zone is a fixed offset of 8 hours given in seconds, so the instant, 13:30 UTC, doesn't
// depend on the time zone of the machine running the tests. The report, the line test and the
// bring-up all carry it.
const QDateTime At(QDate(2027, 1, 2), QTime(21, 30), QTimeZone(8 * 3600));

// A station that answered its one sample, its four channels 4~20mA.
Report::StationReport station(int number)
{
    Report::StationReport s;
    s.station = number;
    s.startedAt = At;
    // Station 1 gets id "31" and station 3 gets "33", the same ids bringUp() gives them, so the
    // two fixtures describe the same modules. Keep both in step when changing either.
    s.saved.id = QString::number(30 + number);
    for (int ch = 1; ch <= 4; ++ch)
        s.saved.values.push_back(
            {Config::findSetting(QStringLiteral("type.ch%1").arg(ch)), QStringLiteral("4~20mA")});
    s.samplesSent = 1;
    s.samplesAnswered = 1;
    // One sample means one time here, one trend point in each channel below and one add() to the
    // statistics. A further sample would have to be added in all three places and in the two
    // counters above.
    s.sampleTimes = {0};
    for (auto &channel : s.channels) {
        channel.last = QStringLiteral("12.0");
        channel.trend = {12.0};
    }
    s.stats.add({12.0, 12.0, 12.0, 12.0});
    return s;
}

Report::Document document(const std::vector<int> &stations)
{
    Report::Document d;
    // The fields are filled by position, so their order must follow the header's declaration. COM9
    // is also the port of lineTest() and bringUp(), and 9600 is the rate at which the line test's
    // verdict is expected to be counted.
    d.header = {At, "kt40ctl 1.0.0", "COM9", "9600 8N1", {}, {}, {}, 1000, 1, false, 9600};
    for (const int s : stations)
        d.stations.push_back(station(s));
    return d;
}

LineTest::RateResult rate(int baud, int answered, int noReply, int crcErrors,
                          LineTest::Turnaround turnaround)
{
    LineTest::RateResult r;
    r.rate = baud;
    r.answered = answered;
    r.noReply = noReply;
    r.crcErrors = crcErrors;
    // The total is derived so that the counts always add up: 88 answered, 5 without a reply and 7
    // with a CRC error make 100 sent.
    r.sent = answered + noReply + crcErrors;
    r.turnaround = turnaround;
    // One zeroed bin for each edge. All answers then go into the median's bin, which is enough for
    // a chart to have bars. An empty turnaround has no median, so the bins stay at zero, as for a
    // station that never replied.
    r.histogram.assign(LineTest::histogramEdgesMs().size(), 0);
    if (turnaround.median)
        r.histogram[LineTest::histogramBin(*turnaround.median)] = answered;
    return r;
}

// Stations 1 and 3 at 9600 and 115200 on COM9, stopped before station 3's 115200: station 1
// has errors at 115200.
LineTest::Result lineTest()
{
    LineTest::Result r;
    r.started = At;
    r.tool = "kt40ctl 1.0.0";
    r.port = "COM9";
    r.line = "8N1";
    // Both rates are listed although station 3 below has a result for 9600 only. That gap is what
    // the report has to show as not tested at 115200.
    r.rates = {9600, 115200};
    r.asked = {1, 3};
    r.waitMs = 200;
    // The last value of each station is its fastest rate without an error. Station 1 loses 5 + 7 =
    // 12 of 100 at 115200, the same numbers as in the hint's evidence below, so the two must be
    // changed together.
    r.stations = {
        {1, {rate(9600, 100, 0, 0, {2, 3, 4, 6}), rate(115200, 88, 5, 7, {1, 2, 3, 5})}, 9600},
        {3, {rate(9600, 100, 0, 0, {3, 3, 5, 9})}, 9600}};
    r.hints = {
        {LineTest::Hint::Kind::RateErrors, 1, "errors 0 of 100 at 9600, 12 of 100 at 115200"}};
    r.stopped = true;
    r.problem = "stopped";
    return r;
}

// Stations 1, 3 and 5 of plan line7.ini: 1 written (two settings sent, one it held already),
// 3 already done, 5 failed; station 7 answers unplanned. Station 1 has tags and a note.
Commission::Result bringUp()
{
    Commission::Result c;
    c.at = At;
    c.tool = "kt40ctl 1.0.0";
    c.port = "COM9";
    c.planFile = "line7.ini";
    Commission::StationRow one;
    one.station = 1;
    one.outcome = Commission::Outcome::Done;
    one.id = "31";
    // A place is an address and a baud rate. Station 1 was found where it still answers, so both
    // places are equal; station 3 below has only the place it answers at, and station 5 has
    // neither.
    one.foundAt = Commission::Place{1, 9600};
    one.answersAt = one.foundAt;
    one.foundAtEnd = true;
    one.backup = "/b/31.ini";
    using Sent = Config::WriteRow::Sent;
    // One row for each way a setting can end: written and read back as 200.0, sent but without a
    // value read back, and left alone because it already held the wanted value. The first two make
    // the count of 2 expected in the station's row of the report.
    one.written = {
        {1, Config::findSetting("upper.ch1"), 3, "100.0", "200.0", Sent::Written, "200.0", true},
        {1, Config::findSetting("lower.ch1"), 4, "0.0", "4.0", Sent::Unconfirmed, "", false},
        {1, Config::findSetting("type.ch1"), 5, "4~20mA", "4~20mA", Sent::Unchanged, "", true}};
    // Channels 2 and 4 are left without a tag on purpose, so that the report has to show a tag
    // column with gaps in it.
    one.tags = {{1, "PT-301"}, {3, "TT-101"}};
    one.note = "泵 P-301 出口";
    Commission::StationRow three;
    three.station = 3;
    three.outcome = Commission::Outcome::AlreadyDone;
    three.id = "33";
    three.answersAt = Commission::Place{3, 9600};
    three.foundAtEnd = true;
    Commission::StationRow five;
    five.station = 5;
    five.outcome = Commission::Outcome::Failed;
    five.reason = "two modules answer at the factory address";
    five.foundAtEnd = false;
    c.stations = {one, three, five};
    c.scanned = true;
    c.scanRates = {9600};
    // Station 7 is in neither the plan nor any report built here. It is the answer nobody planned,
    // unlike station 9 in the tests below, which is reported but missing from the plan.
    c.unplanned = {{{7, 9600}, "found", 7}};
    return c;
}

QString pdfOf(const Report::Document &d)
{
    // The PDF is written to memory, so no file has to be cleaned up. The buffer must be open for
    // writing before writePdf() gets it.
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    Report::writePdf(d, pdf);
    return pdfText(pdf.data());
}

// A line of text, its words apart by blanks.
bool shows(const QString &text, const QString &line)
{
    // Empty parts are skipped, so several blanks in a row count as one. A cell holding several
    // words, such as "already done", is looked for as separate words.
    return hasRow(text, line.split(QLatin1Char(' '), Qt::SkipEmptyParts));
}

// The result's JSON as the report holds it, without what the report adds.
QJsonObject withoutReportsKeys(QJsonObject json, QStringList keys)
{
    // The object is a copy, so the caller's JSON keeps its keys. Comparing what is left with the
    // result's own toJson() shows that the section changes nothing in the result and adds no key
    // beyond those named.
    for (const QString &key : keys)
        json.remove(key);
    return json;
}

TEST(ReportRecords, TheLineSectionShowsEachStationAndRateAndWhatWasNotTested)
{
    // Station 5 is reported but is not in lineTest(), which asked stations 1 and 3 only. This
    // yields the "Not tested" line and the JSON's not_tested array.
    Report::Document d = document({1, 3, 5});
    d.lineTest = Report::LineTestFile{"/records/lt.json", lineTest()};
    const QString text = pdfOf(d);
    // simplified() turns line breaks and runs of blanks into single blanks, so a sentence that
    // wraps on the page can be found as one string.
    const QString flowing = text.simplified();
    EXPECT_TRUE(shows(text, "线路 Line test lt.json: 不合格 FAIL")) << text.toStdString();
    EXPECT_TRUE(shows(text, "结论 Verdict: 不合格 FAIL, counted at 9600 baud, the rate of this "
                            "report; the other rates are shown, not counted"));
    EXPECT_TRUE(shows(text, "未完成 Incomplete: stopped; not every request was sent"));
    // A row per station and rate: the counts, the turnaround and the error rate with its bound.
    for (const QString row : {"9600 100 100 0 0 0 0 0 2/3/4/6", "115200 100 88 5 7 0 0 0 1/2/3/5",
                              "9600 100 100 0 0 0 0 0 3/3/5/9"}) {
        // Cell 1 is the number sent and cell 2 the number answered. For station 1 at 115200 that
        // gives 100 - 88 = 12 failed. The last cell comes from errorRateText(), so the test
        // doesn't repeat how the bound is worked out or worded.
        const QStringList cells = row.split(' ');
        const int sent = cells[1].toInt();
        const int failed = sent - cells[2].toInt();
        EXPECT_TRUE(hasRow(text, cells + QStringList{LineTest::errorRateText(failed, sent)}))
            << row.toStdString() << text.toStdString();
    }
    for (const int s : {1, 3})
        EXPECT_TRUE(shows(
            text,
            QStringLiteral("站 %1 Station %1 最快无错速率 Fastest rate without an error: 9600")
                .arg(s)));
    // Exactly once: station 3 is the only one without a result at 115200.
    EXPECT_EQ(text.count(QStringLiteral("Not tested at 115200: the test ended before")), 1);
    EXPECT_TRUE(shows(text, "未测试 Not tested: station 5 of this report (not in the line test)"));
    EXPECT_TRUE(shows(text, "站 1 Station 1 · 错误随速率增加 Errors grow with the rate"));
    EXPECT_TRUE(flowing.contains(d.lineTest->result.hints[0].text()));
    EXPECT_TRUE(shows(text, "依据 Evidence: errors 0 of 100 at 9600, 12 of 100 at 115200"));

    const QJsonObject json = Report::documentJson(d);
    const QJsonObject section = json["line_test"].toObject();
    EXPECT_EQ(section["file"].toString(), "lt.json");
    EXPECT_EQ(section["verdict"].toString(), "FAIL");
    EXPECT_EQ(section["counted_rates"].toArray(), QJsonArray{9600});
    EXPECT_EQ(section["not_tested"].toArray(), QJsonArray{5});
    EXPECT_EQ(withoutReportsKeys(section,
                                 {"file", "verdict", "verdict_zh", "counted_rates", "not_tested"}),
              lineTest().toJson());
    EXPECT_EQ(json["verdict"].toString(), "FAIL");
    // The key has to be there with a null value. For a key that is absent Qt gives an undefined
    // value, for which isNull() is false.
    EXPECT_TRUE(json["bring_up"].isNull());
}

// A rate given up (the station gave no byte to its first requests there) says that the rest
// were not sent and why, and is no rate the test did not reach.
TEST(ReportRecords, TheLineSectionSaysWhichRequestsWereNotSentAndWhy)
{
    Report::Document d = document({1, 3});
    LineTest::Result given = lineTest();
    // The stop is taken out, so that the only reason left for requests not being sent is the rate
    // given up.
    given.stopped = false;
    given.problem.clear();
    // Five requests without a reply make 5 sent. The 95 expected in the text is what remains of
    // the 100 sent in the other rows.
    LineTest::RateResult quiet = rate(115200, 0, 5, 0, {});
    quiet.givenUp = true;
    // Index 1 is station 3, the one without a result at 115200. With this entry it has one for
    // both rates, which is why "Not tested at" must no longer appear.
    given.stations[1].rates.push_back(quiet);
    d.lineTest = Report::LineTestFile{"/records/lt.json", given};
    const QString text = pdfOf(d);
    EXPECT_TRUE(text.simplified().contains(
        "其余未发 Given up at 115200: not a byte came for the first 5 requests, the station does "
        "not answer at this rate; its other 95 were not sent"))
        << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("Given up at")), 1);
    EXPECT_FALSE(text.contains(QStringLiteral("Not tested at"))) << text.toStdString();
}

// A line too long for the page goes on below, whole: the report never cuts short why a job
// ended or what its verdict counted.
TEST(ReportRecords, ALongLineOfTheRecordIsPrintedWhole)
{
    Report::Document d = document({1, 3});
    LineTest::Result r = lineTest();
    r.problem = "the connection to the gateway at 192.168.10.20:4001 was lost after 188 of 400 "
                "requests and could not be made again within the reply wait";
    d.lineTest = Report::LineTestFile{"/records/lt.json", r};
    Commission::Result c = bringUp();
    c.stopped = true;
    // The same long reason stands in both records, so it must be found twice in the whole text:
    // once in the line section and once in the bring-up's.
    c.problem = r.problem;
    d.bringUp = Report::CommissionFile{"/records/bu.json", c};
    const QString flowing = pdfOf(d).simplified();
    EXPECT_TRUE(
        flowing.contains("未完成 Incomplete: " + r.problem + "; not every request was sent"))
        << flowing.toStdString();
    EXPECT_EQ(flowing.count(r.problem), 2) << flowing.toStdString();
    // An ellipsis would mean that some text was shortened to fit, even if both reasons were found
    // whole.
    EXPECT_FALSE(flowing.contains(QStringLiteral("…"))) << flowing.toStdString();
}

// A line of many stations: each station's turnaround histogram stands whole on one page, its
// bins labelled by their edges; a station or rate without a reply has a line instead of bars.
TEST(ReportRecords, EachStationsTurnaroundHistogramStandsWholeOnOnePage)
{
    std::vector<int> numbers;
    LineTest::Result r = lineTest();
    r.stopped = false;
    r.problem.clear();
    r.hints.clear();
    r.stations.clear();
    // Station 3 silent at 115200, station 5 silent at both; the others spread further apart.
    for (int s = 1; s <= 14; ++s) {
        numbers.push_back(s);
        LineTest::RateResult slow = rate(9600, 100, 0, 0, {s, s, s, s});
        LineTest::RateResult fast = rate(115200, 99, 1, 0, {2, 2, 3 * s, 3 * s});
        // These two bins replace the single one filled by rate(): 90 replies at 2 ms and 9 at
        // three times the station's number, 99 together. Station 1 ends at 3 ms and station 14 at
        // 42 ms, so the charts cover different ranges of bins.
        fast.histogram[LineTest::histogramBin(2)] = 90;
        fast.histogram[LineTest::histogramBin(3 * s)] = 9;
        // The silent results must come after the bins are set, since they replace the whole entry
        // and leave its histogram at zero.
        if (s == 3 || s == 5)
            fast = rate(115200, 0, 100, 0, {});
        if (s == 5)
            slow = rate(9600, 0, 100, 0, {});
        r.stations.push_back({s, {slow, fast}, 9600});
    }
    Report::Document d = document(numbers);
    d.lineTest = Report::LineTestFile{"/records/lt.json", r};
    const QString text = pdfOf(d);
    // pdftotext ends each page with a form feed. Skipping empty parts drops the empty piece after
    // the last one, so an index here is the page number less one.
    const QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    // With fewer pages there would be too few page breaks for a chart to be split by one, and the
    // checks below would prove little.
    ASSERT_GT(pages.size(), 2);

    const QString caption = QStringLiteral("应答时间 Turnaround (ms)");
    // arg() fills both places marked %1. The number near the front is followed by a blank, so the
    // title of station 1 is not found inside that of station 10.
    const auto title = [](int s) {
        return QStringLiteral("站 %1 应答时间分布 Turnaround histogram, station %1").arg(s);
    };
    int charts = 0;
    for (int page = 0; page < pages.size(); ++page) {
        SCOPED_TRACE(testing::Message() << "page " << page + 1 << "\n"
                                        << pages[page].toStdString());
        const QStringList lines = pages[page].split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Nothing drawn below the page's number.
        EXPECT_TRUE(lines.last().contains(QStringLiteral("Page %1 of").arg(page + 1)));
        // Where the titles found on this page start, in the order of the stations. The loop over
        // the captions below relies on the charts standing in that order too.
        std::vector<qsizetype> titles;
        for (const LineTest::Station &station : r.stations)
            if (const qsizetype at = pages[page].indexOf(title(station.station)); at >= 0) {
                titles.push_back(at);
                // Below its station's heading and counts.
                EXPECT_TRUE(
                    shows(pages[page].left(at),
                          QStringLiteral("站 %1 Station %1 最快无错速率").arg(station.station)))
                    << station.station;
            }
        // A chart's title and its axis caption on one page: the caption after each title.
        ASSERT_EQ(pages[page].count(caption), static_cast<qsizetype>(titles.size()));
        // Each title must have a caption of its own, further down than the one before. If two
        // titles stood above the first caption, both would find that same one and the second
        // comparison would fail, as it would with -1 for no caption.
        qsizetype from = 0;
        for (const qsizetype at : titles) {
            const qsizetype below = pages[page].indexOf(caption, at);
            EXPECT_GT(below, from);
            from = below;
        }
        charts += static_cast<int>(titles.size());
    }
    // 14 stations less station 5, which answered at neither rate. Station 3 still has a chart,
    // from its replies at 9600.
    EXPECT_EQ(charts, 13) << "a chart for each station with replies";
    EXPECT_FALSE(text.contains(title(5))) << "a chart of a station without a reply";
    EXPECT_EQ(text.count(QStringLiteral("无应答时间图 No turnaround histogram: station 5 answered "
                                        "no request")),
              1);
    EXPECT_EQ(text.count(QStringLiteral("无应答 No bars at 115200 baud: no request was answered "
                                        "there")),
              1);
    // The legend names each rate drawn: 115200 in every chart but station 3's.
    EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("(?<!at )9600 baud"))), 13);
    // The lookbehind leaves out sentences such as "No bars at 115200 baud", so only the legends
    // are counted: 13 charts less station 3's make 12.
    EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("(?<!at )115200 baud"))), 12);
    // Each chart's bins along its axis, labelled by their edges, in order.
    for (const LineTest::Station &station : r.stations) {
        // Station 5 has no replies and so no bars, and is passed over. For the others the labels
        // are computed, since each chart's range depends on that station's own replies.
        const auto bars = LineTest::histogramBars(station);
        if (!bars)
            continue;
        QStringList labels;
        for (const std::size_t edge : LineTest::labelledEdges(bars->first, bars->last, 16))
            labels << LineTest::edgeText(edge);
        EXPECT_TRUE(hasRow(text, labels))
            << station.station << ": " << labels.join(' ').toStdString();
    }
}

TEST(ReportRecords, TheBringUpHasARowPerPlannedStationAndThePlansTagsStandBesideTheChannels)
{
    // Station 9 is reported but not planned, while 7 answered the scan but is neither planned nor
    // reported. The two must end up in different lines of the section.
    Report::Document d = document({1, 3, 5, 9});
    d.bringUp = Report::CommissionFile{"/records/bu.json", bringUp()};
    const QString text = pdfOf(d);
    EXPECT_TRUE(shows(text, "批量调试 Bring-up bu.json: 不合格 FAIL")) << text.toStdString();
    EXPECT_TRUE(shows(text, "结论 Verdict: 不合格 FAIL, the line is not as planned"));
    // A dash stands for what a row lacks: station 3 has no place it was found at and no settings
    // written, and station 5 has no id either.
    for (const QString row : {"1 9600 31 1 @ 9600 完成 done 2 找到 found",
                              "3 9600 33 — 已完成 already done — 找到 found",
                              "5 9600 — — 失败 failed — 未找到 not found"})
        EXPECT_TRUE(shows(text, row)) << row.toStdString() << text.toStdString();
    EXPECT_TRUE(
        shows(text, "站 5 Station 5: 失败 failed: two modules answer at the factory address"));
    EXPECT_TRUE(shows(text, "站 1 Station 1: 写入 written; backup /b/31.ini"));
    // The three ways a setting can end, in the order of bringUp(): read back as wanted, sent
    // without being confirmed, and not sent. The dash in the last two stands for the empty value
    // read back.
    EXPECT_TRUE(shows(text, "物理量上限 Range max CH1 100.0 200.0 200.0 ok"));
    EXPECT_TRUE(shows(text, "物理量下限 Range min CH1 0.0 4.0 — unknown: may have changed"));
    EXPECT_TRUE(shows(text, "模拟量输入类型 Analog input type CH1 4~20mA 4~20mA — unchanged"));
    EXPECT_TRUE(shows(text, "最终扫描 Final scan of 1-247 at 9600 baud: unplanned answers below"));
    EXPECT_TRUE(shows(text, "7 9600 found 7"));
    EXPECT_TRUE(shows(text, "未计划 Not planned: station 9 of this report (not in the plan)"));

    // Station 1's page: its tags beside its channels, its note; the others have no tag column.
    EXPECT_TRUE(shows(text, "位号 Tags: CH1 PT-301, CH3 TT-101"));
    EXPECT_TRUE(shows(text, "备注 Note: 泵 P-301 出口"));
    EXPECT_TRUE(shows(text, "CH1 PT-301 4~20mA 12.0"));
    EXPECT_TRUE(shows(text, "CH2 — 4~20mA 12.0"));
    EXPECT_TRUE(shows(text, "CH3 TT-101 4~20mA 12.0"));
    // The four reported stations split into one table with a tag column, station 1's, and three
    // without. The patterns allow any white space because the gaps between columns depend on the
    // layout.
    EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("通道 CH\\s+位号 Tag\\s"))), 1);
    EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("通道 CH\\s+输入 Input\\s"))), 3);

    const QJsonObject json = Report::documentJson(d);
    const QJsonArray stations = json["stations"].toArray();
    const QJsonArray channels = stations[0].toObject()["channels"].toArray();
    EXPECT_EQ(channels[0].toObject()["tag"], QJsonValue("PT-301"));
    EXPECT_TRUE(channels[1].toObject()["tag"].isNull());
    EXPECT_EQ(channels[2].toObject()["tag"], QJsonValue("TT-101"));
    EXPECT_EQ(stations[0].toObject()["note"], QJsonValue("泵 P-301 出口"));
    EXPECT_TRUE(stations[1].toObject()["note"].isNull());
    EXPECT_TRUE(stations[1].toObject()["channels"].toArray()[0].toObject()["tag"].isNull());
    const QJsonObject section = json["bring_up"].toObject();
    EXPECT_EQ(section["file"].toString(), "bu.json");
    EXPECT_EQ(section["verdict"].toString(), "FAIL");
    EXPECT_EQ(section["not_planned"].toArray(), QJsonArray{9});
    EXPECT_EQ(withoutReportsKeys(section, {"file", "verdict", "verdict_zh", "not_planned"}),
              bringUp().toJson());
    EXPECT_TRUE(json["line_test"].isNull());
}

// Behind a gateway, which sets the line's rate itself, the bring-up names no rate it was found
// or scanned at, in the PDF, in the JSON and when its file is read back.
// Behind a gateway the chart's legend names the gateway's line, never a rate of "0".
// Behind a gateway the chart names no rate of 0, and the section says its turnarounds are the
// round trips the PC saw, not the wire's times.
TEST(ReportRecords, TheTurnaroundBehindAGatewayIsTheRoundTripAndItsChartNamesNoRate)
{
    const QString wire = "from the request's last byte to the reply's first, in ms, as the port "
                         "shows them";
    const QString roundTrip = "the round trip through the gateway, from the request's write to "
                              "the reply's first bytes read, in ms";
    // Both runs use the same counts and turnarounds and differ only in what the gateway changes,
    // so each wording is checked to be present in its own case and absent in the other.
    for (const bool gateway : {false, true}) {
        SCOPED_TRACE(gateway ? "gateway" : "serial port");
        LineTest::Result r = lineTest();
        // Behind a gateway the rate is 0, which stands for a rate that is not known here, and
        // there is no fastest rate either. The flag is set on the result and on the report's
        // header, as both describe the same line.
        LineTest::RateResult measured = rate(gateway ? 0 : 9600, 100, 0, 0, {2, 3, 4, 6});
        measured.roundTrip = gateway;
        r.rates = {measured.rate};
        r.stations = {{1, {measured}, std::nullopt}};
        r.hints = {};
        r.stopped = false;
        r.problem = {};
        r.lineByGateway = gateway;
        Report::Document d = document({1});
        d.header.lineByGateway = gateway;
        d.lineTest = Report::LineTestFile{"/records/lt.json", r};
        const QString text = pdfOf(d).simplified();
        EXPECT_TRUE(text.contains("Turnaround histogram, station 1")) << text.toStdString();
        // The blank in front matters: "9600 baud" also contains "0 baud", but not " 0 baud".
        EXPECT_FALSE(text.contains(" 0 baud")) << text.toStdString();
        EXPECT_EQ(text.contains(wire), !gateway) << text.toStdString();
        EXPECT_EQ(text.contains(roundTrip), gateway) << text.toStdString();
        EXPECT_EQ(text.contains("往返时间 Round trip (ms)"), gateway) << text.toStdString();
        EXPECT_EQ(text.contains("应答时间 Turnaround (ms)"), !gateway) << text.toStdString();
    }
}

TEST(ReportRecords, TheBringUpBehindAGatewayNamesNoRateOfThePcs)
{
    Commission::Result c = bringUp();
    c.lineByGateway = true;
    c.scanRates = {};
    // Each place that bringUp() filled in gets the rate 0, including the unplanned answer's. A
    // place left at 9600 would bring back the "@ 9600" that the PDF must not show.
    c.stations[0].foundAt = Commission::Place{1, 0};
    c.stations[0].answersAt = Commission::Place{1, 0};
    c.stations[1].answersAt = Commission::Place{3, 0};
    c.unplanned = {{{7, 0}, "found", 7}};
    Report::Document d = document({1, 3, 5, 9});
    d.header.lineByGateway = true;
    d.bringUp = Report::CommissionFile{"/records/bu.json", c};
    const QString text = pdfOf(d);
    EXPECT_TRUE(shows(text, "1 9600 31 1 完成 done 2 找到 found")) << text.toStdString();
    EXPECT_TRUE(shows(text, "最终扫描 Final scan of 1-247 at the gateway's rate: unplanned answers "
                            "below"));
    EXPECT_TRUE(shows(text, "7 — found 7"));
    EXPECT_FALSE(text.contains("@")) << text.toStdString();

    const QJsonObject json = c.toJson();
    EXPECT_EQ(json["line_by_gateway"], true);
    // A default QJsonValue is null, which differs from undefined, so the key must be written with
    // null and not left out. The same holds for the two baud values below.
    EXPECT_EQ(json["scan"]["rates"], QJsonValue());
    EXPECT_EQ(json["stations"][0]["found_at"],
              QJsonObject({{"address", 1}, {"baud", QJsonValue()}}));
    EXPECT_EQ(json["unplanned"][0]["baud"], QJsonValue());
    QString error;
    const std::optional<Commission::Result> read = Commission::Result::fromJson(json, error);
    ASSERT_TRUE(read) << error.toStdString();
    EXPECT_TRUE(read->lineByGateway);
    // The 0 was written as null and must come back as 0, or the places would differ. Comparing the
    // whole JSON below then covers the remaining fields.
    EXPECT_EQ(read->stations[0].foundAt, c.stations[0].foundAt);
    EXPECT_EQ(read->unplanned[0].place, c.unplanned[0].place);
    EXPECT_EQ(read->toJson(), json);
}

// Everything is refused before anything is sent: the reason names the file and what is wrong.
TEST(ReportRecords, AFileOfAnotherKindPortOrStationIsRefused)
{
    QTemporaryDir dir;
    // The QFile closes when the lambda returns, so the content is on disk before a reader opens
    // it. EXPECT is used because ASSERT can't stand in a function that returns a value. The files
    // go when dir is destroyed at the end of the test.
    const auto file = [&](const char *name, const QByteArray &content) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return f.fileName();
    };
    const auto json = [](const QJsonObject &object) { return QJsonDocument(object).toJson(); };
    LineTest::Result onCom3 = lineTest();
    onCom3.port = "COM3";
    Commission::Result bringUpOnCom3 = bringUp();
    bringUpOnCom3.port = "COM3";
    const QString lt = file("lt.json", json(lineTest().toJson()));
    const QString bu = file("bu.json", json(bringUp().toJson()));
    const QString broken = file("broken.json", "{ nothing");
    enum Reader { LineTestReader, BringUpReader };
    // Each reader is given text that doesn't parse, a valid file of the other kind, one from COM3
    // and one with a station outside the report: {1} lacks the tested station 3, {1, 3} the
    // planned station 5. The line test's reader also gets a path with no file. The open bracket
    // ends the fixed part of a message, so the parser's own words are not compared.
    const struct {
        Reader reader;
        QString path;
        std::vector<int> reported;
        QString why;
    } cases[] = {
        {LineTestReader, dir.filePath("missing.json"), {1, 3}, "missing.json: "},
        {LineTestReader, broken, {1, 3}, "broken.json: not a line test's JSON ("},
        {LineTestReader, bu, {1, 3}, "bu.json: not a line test's result: "},
        {LineTestReader,
         file("lt3.json", json(onCom3.toJson())),
         {1, 3},
         "lt3.json is a line test on COM3, this report is on COM9"},
        {LineTestReader, lt, {1}, "lt.json tested station 3, which is not reported"},
        {BringUpReader, broken, {1, 3, 5}, "broken.json: not a bring-up's JSON ("},
        {BringUpReader, lt, {1, 3, 5}, "lt.json: not a bring-up's result: "},
        {BringUpReader,
         file("bu3.json", json(bringUpOnCom3.toJson())),
         {1, 3, 5},
         "bu3.json is a bring-up on COM3, this report is on COM9"},
        {BringUpReader, bu, {1, 3}, "bu.json planned station 5, which is not reported"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why.toStdString());
        // A fresh string for each case, so that a reason left by an earlier one can't satisfy the
        // check.
        QString whyNot;
        const bool read =
            c.reader == LineTestReader
                ? Report::readLineTest(c.path, "COM9", c.reported, whyNot).has_value()
                : Report::readCommission(c.path, "COM9", c.reported, whyNot).has_value();
        EXPECT_FALSE(read);
        EXPECT_TRUE(whyNot.contains(c.why)) << whyNot.toStdString();
    }
    QString whyNot;
    // The check on stations goes one way: those in the file must be reported, but station 5 may be
    // reported without having been tested. Likewise the bring-up below is accepted although its
    // unplanned station 7 is not in the list.
    const auto taken = Report::readLineTest(lt, "COM9", {1, 3, 5}, whyNot);
    ASSERT_TRUE(taken) << whyNot.toStdString();
    EXPECT_EQ(taken->result.toJson(), lineTest().toJson());
    EXPECT_TRUE(Report::readCommission(bu, "COM9", {1, 3, 5}, whyNot)) << whyNot.toStdString();
}

} // namespace
