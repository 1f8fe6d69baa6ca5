#pragma once

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>
#include <vector>

// What a loop check did: per channel the points applied and what the module read at each, as
// found and, after an adjustment, as left; the reference instrument and the decision rule. Built
// from the module's answers only: a point without them says why ("unstable", "no reply").
namespace LoopCheck
{

enum class PointResult { Pass, Fail, Indeterminate, Unstable, Skipped, NoReply };

// "pass", "fail", "indeterminate", "unstable", "skipped", "no reply"
QString resultText(PointResult result);
std::optional<PointResult> resultFromText(const QString &text);

enum class DecisionRule {
    Simple,    // pass when |error| <= tolerance
    GuardBand, // pass when |error| + uncertainty <= tolerance; indeterminate up to the tolerance
};

// "simple acceptance", "guard band"
QString ruleText(DecisionRule rule);

// The pass, fail or indeterminate of an error under a rule, all in percent of span.
PointResult decide(double errorPctSpan, double tolerancePctSpan, DecisionRule rule,
                   double uncertaintyPctSpan);

struct Point {
    double percent = 0;  // of the channel's input range
    double applied = 0;  // in unit, as prompted (3 decimals)
    QString unit;        // "mA" or "V"
    double expected = 0; // in the channel's units: lower + (upper - lower) * percent / 100
    // The mean of the stable window; nullopt when there was none.
    std::optional<double> reading;
    // The converter's raw value read with the window, and that value in unit.
    std::optional<int> raw;
    std::optional<double> rawSignal;
    std::optional<double> error;        // reading - expected
    std::optional<double> errorPctSpan; // error in percent of upper - lower
    PointResult result = PointResult::Skipped;
    std::optional<QDateTime> at; // when the window's first sample went out
};

// One write of the full-scale calibration during an adjustment, as the module confirmed it.
struct CalibrationWrite {
    enum class Confirmed {
        Echo,     // the module echoed the write
        ReadBack, // no echo; a read-back showed the value held
        Unknown,  // neither came: the module may or may not hold it
    };
    int written = 0;
    Confirmed confirmed = Confirmed::Unknown;
    std::optional<int> held;       // what the module holds after it, when known
    std::optional<double> reading; // the stable full-scale reading after it; nullopt: none
};

// "echo", "read back", "unknown: may have changed"
QString confirmedText(CalibrationWrite::Confirmed confirmed);

struct Calibration {
    std::optional<int> before; // as read before the check; nullopt: not read
    std::optional<int> after;  // as the module holds it at the end; nullopt: not known
};

struct Channel {
    int channel = 1;  // 1..4
    QString type;     // the module's input type, "4~20mA"
    double lower = 0; // limits in the channel's units
    double upper = 0;
    std::vector<Point> asFound;
    bool adjusted = false; // an adjustment was made: asLeft holds the points after it
    std::vector<Point> asLeft;
    std::vector<CalibrationWrite> adjustment; // in the order written
    Calibration calibration;
    QString problem; // why the channel's check ended early, in English; empty when it did not

    double span() const { return upper - lower; }
    // The points that decide the channel: as left when adjusted, else as found.
    const std::vector<Point> & final() const { return adjusted ? asLeft : asFound; }
};

struct Reference {
    QString id;
    QString certificate;
    std::optional<QDate> due;
    std::optional<double> uncertaintyPctSpan;

    // Tolerance / uncertainty; nullopt without an uncertainty above 0.
    std::optional<double> ratio(double tolerancePctSpan) const;
    // Warnings the certificate shows: a ratio below 4:1, a due date before on.
    QStringList warnings(double tolerancePctSpan, const QDate &on) const;
};

// The verdict of a channel or the station: Pass only when every deciding point passed.
enum class Verdict { Pass, Fail, NoReply, Incomplete };
// "PASS", "FAIL", "NO ANSWER", "INCOMPLETE"
QString verdictText(Verdict verdict);

struct Result {
    // The document's header, as the report's.
    QDateTime at;               // when the check began
    QString tool;               // "kt40ctl 1.0.0"
    QString port;               // "COM1", a device path or a gateway
    QString line;               // "9600 8N1", as the PC set it; not stated when lineByGateway
    bool lineByGateway = false; // the port is a gateway's, which sets the line itself
    QString by;                 // the operator; empty when not given
    QString site;               // empty when not given

    int station = 1;
    QString identifier; // the module's ID as read; empty when not read
    double tolerancePctSpan = 0.5;
    DecisionRule rule = DecisionRule::Simple;
    Reference reference;
    int samples = 5;           // the stability window
    double bandPctSpan = 0.05; // the window's allowed spread
    int settleTimeoutMs = 30000;
    int sampleIntervalMs = 200;
    QString backup; // the settings' backup written before adjusting; empty when none
    std::vector<Channel> channels;
    // Why the check ended before its last point ("no reply from station 3", "connection lost",
    // "stopped"), in English; empty when it ran to its end.
    QString problem;
    bool connectionLost = false;
    bool stopped = false;
    int exit = 0; // kt40ctl's exit status for it (see exitCode)

    Verdict verdict(const Channel &channel) const;
    Verdict verdict() const;
    // 0 when every deciding point passed, 5 when one failed, is indeterminate, unstable or
    // skipped, 1 when the station stopped answering, 4 when the connection was lost.
    int exitCode() const;

    QJsonObject toJson() const;
    // The result a toJson wrote; nullopt with the reason in error for anything else.
    static std::optional<Result> fromJson(const QJsonObject &json, QString &error);
};

} // namespace LoopCheck
