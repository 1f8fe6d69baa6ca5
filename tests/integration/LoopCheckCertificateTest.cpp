// The loop check's certificate read back with pdftotext: for each kind of result, what the
// check measured and decided is on the page, in both languages, and an incomplete check says so.

#include "PdfText.h"
#include "report/LoopCheckDocument.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace
{

using LoopCheck::PointResult;

// A point of a 4~20mA channel of 0 to 100, and the cells its row must show.
struct Row {
    // Set by hand, result included, so these tests cover what the page shows of a point and not
    // how the check came to its decision.
    LoopCheck::Point point;
    // In the order they stand on the page. A leading "×" marks the rows of failed, indeterminate,
    // unstable and unanswered points; passed and skipped rows have none.
    QStringList cells;
};

// A point that got a reading. The caller gives raw and rawMa freely: nothing here ties them to
// percent, so they have to match the cells by hand.
Row measured(double percent, double reading, int raw, double rawMa, PointResult result,
             QStringList cells)
{
    LoopCheck::Point p;
    p.percent = percent;
    // The 16 mA between 4 and 20 spread over 100 %, so 0.16 mA for each percent: 25 gives 8 mA, 50
    // gives 12 and 100 gives 20.
    p.applied = 4 + 0.16 * percent;
    p.unit = QStringLiteral("mA");
    p.expected = percent;
    p.reading = reading;
    p.raw = raw;
    p.rawSignal = rawMa;
    p.error = reading - percent;
    p.errorPctSpan = reading - percent; // a span of 100
    p.result = result;
    return {p, cells};
}

// A point that ended with no reading. Reading, raw value and both errors stay unset, and the row
// must show each of the four as "—" rather than as a zero.
Row without(double percent, PointResult result, QStringList cells)
{
    LoopCheck::Point p;
    p.percent = percent;
    p.applied = 4 + 0.16 * percent;
    p.unit = QStringLiteral("mA");
    p.expected = percent;
    p.result = result;
    return {p, cells};
}

struct Case {
    const char *name;
    LoopCheck::DecisionRule rule;
    double uncertainty;
    // Set against the day of the check in resultOf, 2027-01-02: 2026-12-31 is past due and brings
    // a warning, 2027-06-30 is not.
    QDate due;
    std::vector<Row> asFound;
    std::vector<Row> asLeft; // empty: not adjusted
    // What cut the check short. A text here is what turns the page into an incomplete one; the
    // finished cases leave it unset.
    QString problem;
    QStringList shown;    // lines the page must hold
    QStringList notShown; // and must not
    int warnings;         // of the reference
};

// Builds by hand the result a check of one channel would have given, so no job or module is
// needed. The tolerance is left at its default, which the expected lines show as 0.50 % of span;
// changing that default changes the ratios and rules looked for below.
LoopCheck::Result resultOf(const Case &c)
{
    LoopCheck::Result r;
    // An offset of 8 × 3600 s instead of the local zone, so that the page reads 21:30:00+08:00 on
    // whatever machine the test runs.
    r.at = QDateTime(QDate(2027, 1, 2), QTime(21, 30), QTimeZone(8 * 3600));
    r.tool = QStringLiteral("kt40ctl 1.0.0");
    r.port = QStringLiteral("COM9");
    r.line = QStringLiteral("9600 8N1");
    // Chinese names, so the test also covers characters that have to survive the way into the PDF
    // and back out as text.
    r.by = QStringLiteral("张工");
    r.site = QStringLiteral("三号泵站");
    r.station = 3;
    r.identifier = QStringLiteral("33");
    r.rule = c.rule;
    // The uncertainty sets the ratio on the page: 0.50 over 0.1 gives 5.0:1, and 0.50 over 0.2
    // gives 2.5:1.
    r.reference = {QStringLiteral("FLUKE-7421"), QStringLiteral("CAL-2026-118"), c.due,
                   c.uncertainty};
    r.problem = c.problem;
    LoopCheck::Channel ch;
    ch.channel = 2;
    ch.type = QStringLiteral("4~20mA");
    ch.lower = 0;
    ch.upper = 100;
    for (const Row &row : c.asFound)
        ch.asFound.push_back(row.point);
    // Equal before and after stands for a channel that was not written to; the adjusted case
    // overwrites the second value below.
    ch.calibration.before = 0;
    ch.calibration.after = 0;
    if (!c.asLeft.empty()) {
        ch.adjusted = true;
        for (const Row &row : c.asLeft)
            ch.asLeft.push_back(row.point);
        // Each write goes to one line of the page: its number, the value sent, how it was
        // confirmed, the value held and the reading after it, as in "1 10 echo 10 100.350".
        ch.adjustment = {{10, LoopCheck::CalibrationWrite::Confirmed::Echo, 10, 100.35},
                         {-6, LoopCheck::CalibrationWrite::Confirmed::ReadBack, -6, 100.02}};
        // The value held after the last write above; the two must be changed together.
        ch.calibration.after = -6;
    }
    r.channels.push_back(ch);
    return r;
}

TEST(LoopCheckCertificateTest, EachKindOfResultReadsBackFromThePage)
{
    // The cases differ in what decides the verdict. The adjusted channel passes on its points as
    // left although one failed as found. In the guard band case 0.4 is within 0.50, but 0.4 + 0.2
    // = 0.6 is not, so the point is indeterminate and the whole check fails. The last case must
    // not show a pass anywhere.
    const Case cases[] = {
        {"every point passes",
         LoopCheck::DecisionRule::Simple,
         0.1,
         QDate(2027, 6, 30),
         {measured(
              0, 0.04, 0, 4.006, PointResult::Pass,
              {"0", "4.000", "mA", "0.000", "0.040", "0 (4.006)", "0.040", "0.040", "合格 PASS"}),
          measured(50, 50.12, 2048, 12.019, PointResult::Pass,
                   {"50", "12.000", "mA", "50.000", "50.120", "2048 (12.019)", "0.120", "0.120",
                    "合格 PASS"})},
         {},
         {},
         {"站 3 Station 3 ID 33 结论 Verdict: 合格 PASS",
          "FLUKE-7421 CAL-2026-118 2027-06-30 0.100 % of span 5.0:1",
          "Decision rule: 简单接受 Simple acceptance",
          "pass when |error| <= 0.50 % of span, else fail", "CH2 4~20mA 0.0 … 100.0 合格 PASS",
          "before 0, 调整后 after 0", "操作员 Operator 张工"},
         {"Warning", "INCOMPLETE", "As left", "×"},
         0},
        {"a failure at full scale, adjusted",
         LoopCheck::DecisionRule::Simple,
         0.1,
         QDate(2027, 6, 30),
         {measured(50, 50.2, 2050, 12.03, PointResult::Pass,
                   {"50", "12.000", "mA", "50.000", "50.200", "2050 (12.030)", "0.200", "0.200",
                    "合格 PASS"}),
          measured(100, 100.8, 4095, 20.13, PointResult::Fail,
                   {"×", "100", "20.000", "mA", "100.000", "100.800", "4095 (20.130)", "0.800",
                    "0.800", "不合格 FAIL"})},
         {measured(100, 100.02, 4090, 20.003, PointResult::Pass,
                   {"100", "20.000", "mA", "100.000", "100.020", "4090 (20.003)", "0.020", "0.020",
                    "合格 PASS"})},
         {},
         {"调整后 As left", "1 10 echo 10 100.350", "2 -6 read back -6 100.020",
          "before 0, 调整后 after -6", "CH2 4~20mA 0.0 … 100.0 合格 PASS"},
         {"Warning", "INCOMPLETE"},
         0},
        {"guard band: indeterminate, a poor ratio, a reference past due",
         LoopCheck::DecisionRule::GuardBand,
         0.2,
         QDate(2026, 12, 31),
         {measured(25, 25.4, 1024, 8.06, PointResult::Indeterminate,
                   {"×", "25", "8.000", "mA", "25.000", "25.400", "1024 (8.060)", "0.400", "0.400",
                    "待定 INDETERMINATE"})},
         {},
         {},
         {"Decision rule: 保护带 Guard band",
          "pass when |error| + 0.20 <= 0.50 % of span; indeterminate when |error| <= 0.50 % of "
          "span otherwise; else fail",
          "0.200 % of span 2.5:1", "结论 Verdict: 不合格 FAIL"},
         {"INCOMPLETE", "As left"},
         2},
        {"the station stopped answering mid-check",
         LoopCheck::DecisionRule::Simple,
         0.1,
         QDate(2027, 6, 30),
         {without(0, PointResult::Unstable,
                  {"×", "0", "4.000", "mA", "0.000", "—", "—", "—", "—", "不稳定 UNSTABLE"}),
          without(25, PointResult::NoReply,
                  {"×", "25", "8.000", "mA", "25.000", "—", "—", "—", "—", "无应答 NO REPLY"}),
          without(50, PointResult::Skipped,
                  {"50", "12.000", "mA", "50.000", "—", "—", "—", "—", "跳过 SKIPPED"})},
         {},
         QStringLiteral("no reply from station 3"),
         {"未完成 INCOMPLETE: no reply from station 3; the points below are all that was measured"},
         {"合格 PASS"},
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const LoopCheck::Result result = resultOf(c);
        // The PDF is written to memory and read back from there, so the test leaves no certificate
        // on the disk.
        QBuffer pdf;
        pdf.open(QIODevice::WriteOnly);
        Report::writeLoopCheckPdf(result, pdf);
        const QString text = pdfText(pdf.data());
        // With no text at all the checks for what must be absent would pass, so the test ends
        // here.
        ASSERT_FALSE(text.isEmpty());
        // The report's header on every page, in both languages.
        const qsizetype pages = text.count(QLatin1Char('\f'));
        // pdftotext ends each page with a form feed, which is what was counted. Without this check
        // zero pages and zero headers would agree below.
        EXPECT_GE(pages, 1);
        EXPECT_EQ(text.count(QStringLiteral("KT40 回路校验证书 Loop check certificate")), pages)
            << text.toStdString();
        // Once on each page and once more in the body, hence one above the number of pages.
        EXPECT_EQ(text.count(QStringLiteral("2027-01-02T21:30:00+08:00")), pages + 1);
        EXPECT_TRUE(text.contains(QStringLiteral("Page 1 of %1").arg(pages)));
        for (const Row &row : c.asFound)
            EXPECT_TRUE(hasRow(text, row.cells)) << row.cells.join(' ').toStdString() << "\n"
                                                 << text.toStdString();
        for (const Row &row : c.asLeft)
            EXPECT_TRUE(hasRow(text, row.cells)) << row.cells.join(' ').toStdString();
        // Split at the spaces, with empty parts dropped, so the line is looked for word by word
        // and the spacing of the layout does not matter.
        for (const QString &line : c.shown)
            EXPECT_TRUE(hasRow(text, line.split(' ', Qt::SkipEmptyParts))) << line.toStdString();
        // Looked for as one piece of text, so keep these entries short: a phrase broken up by the
        // layout would not be found even if it were there.
        for (const QString &line : c.notShown)
            EXPECT_FALSE(text.contains(line)) << line.toStdString();
        // Every point of its JSON, with the JSON's numbers.
        for (const QJsonValue &channel : result.toJson()["channels"].toArray())
            for (const char *list : {"as_found", "as_left"})
                for (const QJsonValue &value : channel.toObject()[list].toArray()) {
                    const QJsonObject point = value.toObject();
                    // Formats a JSON number as the page does, with three decimals, and null as
                    // "—". The JSON must write the key even without a value: a key left out is
                    // undefined, not null, and would be looked for as "0.000".
                    const auto cell = [&](const char *key) {
                        return point[key].isNull() ? QStringLiteral("—")
                                                   : QString::number(point[key].toDouble(), 'f', 3);
                    };
                    EXPECT_TRUE(hasRow(text, {cell("applied"), point["unit"].toString(),
                                              cell("expected"), cell("reading")}))
                        << list << " " << point["percent"].toDouble();
                    // Checked apart from the cells above because the raw value stands between the
                    // reading and the errors.
                    EXPECT_TRUE(hasRow(text, {cell("error"), cell("error_pct_span")}));
                }
        // Each warning the reference has is on the page.
        EXPECT_EQ(text.count(QStringLiteral("Warning:")), c.warnings);
        // The expected texts come from the reference itself, given the tolerance and the day of
        // the check, so that rewording a warning does not break this test. The count above catches
        // one too many.
        for (const QString &warning :
             result.reference.warnings(result.tolerancePctSpan, result.at.date()))
            EXPECT_TRUE(text.contains(warning)) << warning.toStdString();
    }
}

} // namespace
