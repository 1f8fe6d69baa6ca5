/*
 * Turns the loop check's command line options into LoopCheck::Options. Two name tables tell
 * options that take a value from flags that stand alone; setLoopCheckOption converts and checks
 * one at a time, and checkLoopCheckOptions looks at what only the complete set can show. Both
 * return a refusal as text, empty when accepted. A refused value leaves the setting it was meant
 * for unchanged.
 */
#include "cli/LoopCheckOptions.h"

#include "config/QuotedText.h"
#include "device/RegisterMap.h"

#include <QDate>
#include <algorithm>
#include <cmath>

namespace Ctl
{

namespace
{

// A name added to either table also needs its branch in setLoopCheckOption. Without one it would
// be recognised, fall through to the end there and be accepted without any effect.
constexpr const char *flagNames[] = {"--updown", "--adjust", "--guard-band"};
constexpr const char *optionNames[] = {
    "--channels", "--points",   "--tolerance", "--samples",         "--band",  "--settle-timeout",
    "--ref-id",   "--ref-cert", "--ref-due",   "--ref-uncertainty", "--source"};

QString refusedValue(const QString &option, const QString &value, const QString &accepts)
{
    return option + QStringLiteral(": \"") + Config::quotedText(value) +
           QStringLiteral("\" is not accepted; accepts ") + accepts;
}

// Reads a number within min and max, both included; nullopt for anything else.
std::optional<double> number(const QString &text, double min, double max)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < min || value > max)
        return std::nullopt;
    return value;
}

} // namespace

bool isLoopCheckOption(const QString &name)
{
    return std::any_of(std::begin(optionNames), std::end(optionNames),
                       [&](const char *n) { return name == QLatin1String(n); });
}

bool isLoopCheckFlag(const QString &name)
{
    return std::any_of(std::begin(flagNames), std::end(flagNames),
                       [&](const char *n) { return name == QLatin1String(n); });
}

QString setLoopCheckOption(LoopCheckArgs &args, const QString &name, const QString &value)
{
    // Noted before the value is checked, so it names the latest option even when that one is
    // refused.
    args.optionGiven = name;
    LoopCheck::Options &o = args.options;
    if (name == QLatin1String("--updown"))
        o.updown = true;
    else if (name == QLatin1String("--adjust"))
        o.adjust = true;
    else if (name == QLatin1String("--guard-band"))
        o.guardBand = true;
    else if (name == QLatin1String("--channels")) {
        // Collected in a local list and stored only once each item has passed. Giving the option
        // again replaces the earlier list and does not add to it.
        std::vector<int> channels;
        for (const QString &item : value.split(QLatin1Char(','))) {
            bool ok = false;
            const int ch = item.trimmed().toInt(&ok);
            // An empty item, as in "1,,3", is no number and is refused like a channel out of range
            // or one named twice. The limit comes from Device::ChannelCount but the message says
            // 4, so a change of one needs the other.
            if (!ok || ch < 1 || ch > Device::ChannelCount ||
                std::find(channels.begin(), channels.end(), ch) != channels.end())
                return refusedValue(name, value,
                                    QStringLiteral("channels 1 to 4, each once, "
                                                   "such as 1,3"));
            channels.push_back(ch);
        }
        o.channels = channels;
    } else if (name == QLatin1String("--points")) {
        // Unlike channels, points may repeat and come in any order; "50,0,50" is kept as typed.
        std::vector<double> points;
        for (const QString &item : value.split(QLatin1Char(','))) {
            const std::optional<double> p = number(item.trimmed(), 0, 100);
            if (!p)
                return refusedValue(name, value,
                                    QStringLiteral("percentages of the input range "
                                                   "from 0 to 100, such as "
                                                   "0,25,50,75,100"));
            points.push_back(*p);
        }
        o.points = points;
    } else if (name == QLatin1String("--tolerance")) {
        // A tolerance of 0 is refused, whereas --band and --ref-uncertainty accept 0.
        const std::optional<double> t = number(value, 0.001, 100);
        if (!t)
            return refusedValue(name, value, QStringLiteral("percent of span from 0.001 to 100"));
        o.tolerancePctSpan = *t;
    } else if (name == QLatin1String("--samples")) {
        bool ok = false;
        // toInt takes whole numbers only, so "5.5" is refused and not cut to 5.
        const int n = value.toInt(&ok);
        if (!ok || n < 1 || n > 1000)
            return refusedValue(name, value, QStringLiteral("a whole number from 1 to 1000"));
        o.samples = n;
    } else if (name == QLatin1String("--band")) {
        const std::optional<double> b = number(value, 0, 100);
        if (!b)
            return refusedValue(name, value, QStringLiteral("percent of span from 0 to 100"));
        o.bandPctSpan = *b;
    } else if (name == QLatin1String("--settle-timeout")) {
        const std::optional<double> s = number(value, 0.1, 3600);
        if (!s)
            return refusedValue(name, value, QStringLiteral("seconds from 0.1 to 3600"));
        // Rounded, because the product can fall just below a whole number: 1.001 s gives slightly
        // less than 1001, which a bare cast would cut to 1000. The upper limit of 3600 s makes
        // 3600000 ms, well within an int.
        o.settleTimeoutMs = static_cast<int>(std::lround(*s * 1000));
    } else if (name == QLatin1String("--ref-id"))
        o.reference.id = value.trimmed();
    else if (name == QLatin1String("--ref-cert"))
        o.reference.certificate = value.trimmed();
    else if (name == QLatin1String("--ref-due")) {
        // An impossible day such as 2027-02-30 gives an invalid date and is refused. A date in the
        // past is accepted here; the loop check answers it with a warning.
        const QDate due = QDate::fromString(value.trimmed(), Qt::ISODate);
        if (!due.isValid())
            return refusedValue(name, value, QStringLiteral("a date such as 2027-06-30"));
        o.reference.due = due;
    } else if (name == QLatin1String("--ref-uncertainty")) {
        const std::optional<double> u = number(value, 0, 100);
        if (!u)
            return refusedValue(name, value, QStringLiteral("percent of span from 0 to 100"));
        o.reference.uncertaintyPctSpan = *u;
    } else if (name == QLatin1String("--source")) {
        // Only an empty name is refused at this point. Whether the program exists and can be run
        // is checked by Session::loopCheck before it opens the port.
        if (value.isEmpty())
            return refusedValue(name, value, QStringLiteral("a program"));
        args.source = value;
    }
    return {};
}

QString checkLoopCheckOptions(const LoopCheckArgs &args)
{
    // Checked apart from the single options because they may come in any order: --guard-band can
    // stand before the uncertainty it needs. With a tolerance of 0.5 and an uncertainty of 0.1, a
    // point passes only up to an error of 0.4, so without the second figure there is nothing to
    // judge by.
    if (args.options.guardBand && !args.options.reference.uncertaintyPctSpan)
        return QStringLiteral("loopcheck: --guard-band needs --ref-uncertainty");
    return {};
}

QString loopCheckHelp()
{
    // Defaults and limits are typed out here and do not follow the code, so a changed range or
    // default must be edited here too. --interval, --by, --site and --force are described for the
    // reader but are in neither name table above; setLoopCheckOption does not handle them.
    return QStringLiteral(
        "  loopcheck FILE.pdf  the loop check of the channels of the station of --address:\n"
        "                     for each point the signal to apply (by the channel's input\n"
        "                     type) and the value expected (by its limits); once applied,\n"
        "                     the mean of the first window of samples within the band, its\n"
        "                     raw value, the error in the channel's units and in % of span,\n"
        "                     pass or fail. On a terminal it prompts each point: Enter when\n"
        "                     applied, s Enter skips it, q Enter stops. A certificate PDF\n"
        "                     and FILE.json beside it. Exit 0 when every point passed (as\n"
        "                     left when adjusted), 5 when one failed, is unstable or was not\n"
        "                     done, 1 when the station does not answer, 4 when the port\n"
        "                     fails, 2 for bad arguments\n"
        "    --channels LIST  channels such as 1,3 (default 1)\n"
        "    --points LIST    percent of the input range (default 0,25,50,75,100)\n"
        "    --updown         the points rising, then falling (hysteresis)\n"
        "    --tolerance PCT  of span (default 0.5)\n"
        "    --samples N      the stability window (default 5)\n"
        "    --band PCT       the window's spread, of span (default 0.05; at least a count)\n"
        "    --interval S     seconds between samples (default 0.2)\n"
        "    --settle-timeout S  then the point is unstable (default 30)\n"
        "    --adjust         a channel failing at 100 % is trimmed with its full-scale\n"
        "                     calibration (backed up first; a trial write, the slope measured,\n"
        "                     at most three writes within -128..127), then checked as left\n"
        "    --ref-id ID  --ref-cert NUMBER  --ref-due DATE  --ref-uncertainty PCT\n"
        "                     the reference instrument; the ratio tolerance / uncertainty is\n"
        "                     shown, with a warning below 4:1 or past its due date\n"
        "    --guard-band     pass only when |error| + uncertainty <= tolerance; between,\n"
        "                     indeterminate\n"
        "    --source PROGRAM run PROGRAM STATION CHANNEL VALUE UNIT (no shell) before each\n"
        "                     point instead of the prompt, and wait for it to exit 0; another\n"
        "                     exit stops the check with its message\n"
        "    --by NAME  --site TEXT  --force  as report's\n");
}

} // namespace Ctl
