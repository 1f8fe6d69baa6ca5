// What each record (the report, the loop check, the line test) says of the line it ran on: the
// PC's settings on a serial port; on a gateway's port, which sets its line itself, neither its
// settings nor a rate, in its JSON, in its PDF (read back with pdftotext) and when read back.

#include "PdfText.h"
#include "report/LoopCheckDocument.h"
#include "report/ReportDocument.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <functional>
#include <gtest/gtest.h>

namespace
{

const QDateTime At(QDate(2027, 1, 2), QTime(21, 30), QTimeZone(8 * 3600));
const QString GatewayText = QStringLiteral("由网关设定 set by the gateway");

Report::Document reportOn(bool byGateway)
{
    Report::Document d;
    d.header = {At,  "kt40ctl 1.0.0", "tcp://gw:4001", "9600 8N1", {}, {}, {}, 1000, 1, byGateway,
                9600};
    Report::StationReport s;
    s.station = 1;
    s.startedAt = At;
    d.stations.push_back(s);
    return d;
}

// A record of the gateway's port; its line as the PC set it, whatever that says of the line.
template <typename Record> Record recordOn(bool byGateway)
{
    Record r;
    r.tool = "kt40ctl 1.0.0";
    r.port = "tcp://gw:4001";
    r.line = QStringLiteral("9600 8N1");
    r.lineByGateway = byGateway;
    return r;
}

LoopCheck::Result loopCheckOn(bool byGateway)
{
    LoopCheck::Result r = recordOn<LoopCheck::Result>(byGateway);
    r.at = At;
    r.station = 1;
    return r;
}

LineTest::Result lineTestOn(bool byGateway)
{
    LineTest::Result r = recordOn<LineTest::Result>(byGateway);
    r.started = At;
    r.asked = {1};
    // Behind a gateway the job records the rate it tested at as 0: the gateway's.
    LineTest::RateResult rate;
    rate.rate = byGateway ? 0 : 9600;
    r.rates = {rate.rate};
    rate.sent = rate.answered = 5;
    rate.histogram.assign(LineTest::histogramEdgesMs().size(), 0);
    r.stations = {{1, {rate}, rate.rate}};
    return r;
}

QString pdfTextOf(const std::function<void(QIODevice &)> &write)
{
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    write(pdf);
    return pdfText(pdf.data());
}

// A record kind: its JSON, its PDF's text, and whether its file read back says the gateway
// set the line (nullopt for a record never read back), its settings in line.
struct Kind {
    const char *name;
    std::function<QJsonObject(bool byGateway)> json;
    std::function<QString(bool byGateway)> pdf;
    std::function<std::optional<bool>(const QJsonObject &, QString &line)> read;
};

// Whether the record read back from json says the gateway set the line, its settings in line.
template <typename Record> std::optional<bool> readBack(const QJsonObject &json, QString &line)
{
    QString error;
    const std::optional<Record> r = Record::fromJson(json, error);
    EXPECT_TRUE(r) << error.toStdString();
    line = r ? r->line : QString();
    return r ? std::optional<bool>(r->lineByGateway) : std::nullopt;
}

const Kind Kinds[] = {
    {"report", [](bool g) { return Report::documentJson(reportOn(g))["report"].toObject(); },
     [](bool g) { return pdfTextOf([&](QIODevice &out) { Report::writePdf(reportOn(g), out); }); },
     [](const QJsonObject &, QString &) { return std::optional<bool>(); }},
    {"loop check", [](bool g) { return loopCheckOn(g).toJson(); },
     [](bool g) {
         return pdfTextOf([&](QIODevice &out) { Report::writeLoopCheckPdf(loopCheckOn(g), out); });
     },
     readBack<LoopCheck::Result>},
    // Its PDF is its section in a report of the same port.
    {"line test", [](bool g) { return lineTestOn(g).toJson(); },
     [](bool g) {
         Report::Document d = reportOn(g);
         d.lineTest = Report::LineTestFile{"/records/lt.json", lineTestOn(g)};
         return pdfTextOf([&](QIODevice &out) { Report::writePdf(d, out); });
     },
     readBack<LineTest::Result>},
};

TEST(RecordedLine, EachRecordStatesThePcsLineOnlyWhereThePcSetsIt)
{
    for (const Kind &kind : Kinds) {
        SCOPED_TRACE(kind.name);
        for (const bool byGateway : {false, true}) {
            SCOPED_TRACE(byGateway ? "gateway" : "serial port");
            const QJsonObject json = kind.json(byGateway);
            EXPECT_EQ(json["line"], byGateway ? QJsonValue() : QJsonValue("9600 8N1"));
            EXPECT_EQ(json["line_by_gateway"], byGateway);
            const QString text = kind.pdf(byGateway);
            EXPECT_EQ(text.contains(GatewayText), byGateway) << text.toStdString();
            EXPECT_EQ(text.contains("8N1"), !byGateway) << text.toStdString();
            // Nor a rate of the PC's, anywhere.
            EXPECT_EQ(text.contains("9600"), !byGateway) << text.toStdString();
            const QByteArray compact = QJsonDocument(json).toJson(QJsonDocument::Compact);
            EXPECT_EQ(compact.contains("9600"), !byGateway) << compact.toStdString();
            QString line;
            if (const std::optional<bool> read = kind.read(json, line)) {
                EXPECT_EQ(*read, byGateway);
                EXPECT_EQ(line, byGateway ? QString() : QStringLiteral("9600 8N1"));
            }
        }
    }
}

// A file written before line_by_gateway was recorded states the line it was made on.
TEST(RecordedLine, AnOlderFileStatesItsLine)
{
    for (const Kind &kind : Kinds) {
        SCOPED_TRACE(kind.name);
        QJsonObject json = kind.json(false);
        json.remove("line_by_gateway");
        QString line;
        if (const std::optional<bool> read = kind.read(json, line)) {
            EXPECT_FALSE(*read);
            EXPECT_EQ(line, "9600 8N1");
        }
    }
}

} // namespace
