/*
 * Turns the arguments of kt40ctl into an Invocation or an error text, and builds the help text.
 * parseCommandLine walks the arguments once: flags and options write straight into the Invocation,
 * the first plain word picks the command and later ones are kept as its arguments. Options may
 * therefore stand before or after the command. Once the command is known, options that do not
 * belong to it are refused, and checkArguments, checkWait, checkCount and checkCsv run in that
 * order. Values whose meaning depends on the command are held as text until then, with a null text
 * standing for an option not given.
 */
#include "cli/CommandLine.h"

#include "cli/LineTestCommand.h"
#include "cli/ScanCommand.h"
#include "config/QuotedText.h"
#include "config/SettingTable.h"
#include "device/RegisterMap.h"
#include "device/ValueText.h"
#include "frames/SearchProbe.h"
#include "platform/NetworkAddress.h"
#include "platform/PortMap.h"
#include "serial/Global.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <functional>

namespace Ctl
{

using namespace Config;

namespace
{

// One spelling of a command as typed; the comparison is exact, so case matters.
struct CommandName {
    const char *name;
    Command command;
};
// A command added here also needs a case in checkArguments and a place in the unknown-command
// message of parseCommandLine, which spells the names out by hand and leaves help out.
constexpr CommandName commandNames[] = {
    {"read", Command::Read},     {"write", Command::Write},     {"raw", Command::Raw},
    {"reset", Command::Reset},   {"restart", Command::Restart}, {"search", Command::Search},
    {"watch", Command::Watch},   {"apply", Command::Apply},     {"save", Command::Save},
    {"verify", Command::Verify}, {"help", Command::Help},       {"scan", Command::Scan},
    {"report", Command::Report}, {"loopcheck", Command::LoopCheck},
    {"commission", Command::Commission},
    {"linetest", Command::LineTest},
};

// Both limits are inclusive. An empty text, a fraction or a number too large for int gives no
// value, the same as one out of range. Base 10 is fixed, so "010" is ten and "0x10" is refused.
std::optional<int> wholeNumber(const QString &text, int min, int max)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok || value < min || value > max)
        return std::nullopt;
    return value;
}

// "7", or for save "1,7,10-12": station addresses in the order given, each once.
std::optional<std::vector<int>> addressList(const QString &text)
{
    // With "5,3-6" the list becomes 5, 3, 4, 6: the range adds what is not there yet, and 5 keeps
    // its first place. A list that is returned has at least one entry, which the --address setter
    // needs when it takes the front.
    std::vector<int> list;
    // Empty items are kept by the split and then fail as numbers, so "1,,2" and a trailing comma
    // refuse the whole list instead of being skipped.
    for (const QString &item : text.split(QLatin1Char(','))) {
        const QStringList ends = item.split(QLatin1Char('-'));
        const auto first = wholeNumber(ends.front(), 0, 255);
        const auto last = ends.size() == 2 ? wholeNumber(ends.back(), 0, 255) : first;
        // A single number serves as both ends of its range. Three ends as in "1-2-3", a missing
        // end as in "-5" and a falling range as in "12-10" are refused.
        if (ends.size() > 2 || !first || !last || *last < *first)
            return std::nullopt;
        // Each number is looked up before it is added, so overlapping items do not make a station
        // be handled twice.
        for (int a = *first; a <= *last; ++a)
            if (std::find(list.begin(), list.end(), a) == list.end())
                list.push_back(a);
    }
    return list;
}

using Setter = std::function<QString(Invocation &, const QString &)>; // empty text: accepted

// An option that takes a value. The setter checks the value and stores it in the Invocation at
// once, before the command need be known, so it can judge the value alone and not whether the
// option fits the command.
struct Option {
    const char *name;
    // Makes parseCommandLine remember the option and refuse it for other commands than watch. The
    // exceptions are made there, not here: --interval also for report and loopcheck, --count also
    // for linetest.
    bool watchOnly;
    Setter set;
};

// Gives all value errors one form: the option, the value as given and what would have been
// accepted. The result is never empty, so it can't be mistaken for a setter's "accepted".
QString refused(const QString &option, const QString &value, const QString &accepts)
{
    return option + QStringLiteral(": \"") + quotedText(value) +
           QStringLiteral("\" is not accepted; accepts ") + accepts;
}

// The table is built on the first call and not changed afterwards, so parseCommandLine can keep a
// pointer to an entry. A repeated option runs its setter again: the last value wins, except for
// --loopcheck, which collects its values.
const std::vector<Option> &options()
{
    // Makes a setter that passes its own option name on to setScanOption, where the scan's values
    // are checked. The closure outlives this call inside the static table and holds only the
    // pointer, so the name given must be a string literal.
    const auto scanOption = [](const char *name) {
        return [name](Invocation &inv, const QString &v) {
            return setScanOption(inv.scan, QLatin1String(name), v);
        };
    };
    static const std::vector<Option> table = {
        {"--port", false,
         [](Invocation &inv, const QString &v) {
             // The gateway form is tested first, and once a text looks like one it must also
             // parse. Anything else has to be a COM number or contain a slash: "/dev/ttyS0"
             // passes, a bare "ttyS0" does not. Whether the device exists is not looked at here.
             if (NetworkAddress::isNetwork(v) ? !NetworkAddress::parse(v)
                                              : !comPortNumber(v) && !v.contains(QLatin1Char('/')))
                 return refused(QStringLiteral("--port"), v,
                                QStringLiteral("COM1 to COM%1 or a device path, or a gateway as "
                                               "tcp://HOST:PORT or modbus-tcp://HOST[:PORT]")
                                    .arg(PortMap::MaxPort));
             inv.port = v;
             return QString();
         }},
        {"--baud", false,
         [](Invocation &inv, const QString &v) {
             const auto rate = wholeNumber(v, 1, 1'000'000);
             // Being in range is not enough: a negative code from GetBaudCode means that the rate
             // is not one of the known ones, so 9601 is refused although it lies within the
             // limits.
             if (!rate || Global::GetBaudCode(*rate) < 0) {
                 // Has to come before BaudNames is read, as the list of rates in the message is
                 // made from that table.
                 Global::InitPCommTables();
                 QStringList rates;
                 for (const QString &name : Global::BaudNames)
                     rates << name;
                 return refused(QStringLiteral("--baud"), v,
                                QStringLiteral("one of ") + rates.join(QLatin1Char(' ')));
             }
             inv.line.baud = *rate;
             return QString();
         }},
        {"--stop", false,
         [](Invocation &inv, const QString &v) {
             // "1.0" and "2.0" too, as `read stop` prints them; the PC's port has no 1.5.
             const std::optional<double> stop = Device::parseNumber(v, QLocale::c());
             // Comparing doubles for equality is right here, since 1.0 and 2.0 are held exactly;
             // it also makes the cast to int below lossless. The C locale keeps the decimal point
             // a point whatever the system's language.
             if (!stop || (*stop != 1.0 && *stop != 2.0))
                 return refused(QStringLiteral("--stop"), v, QStringLiteral("1 or 2 (1.0, 2.0)"));
             inv.line.stopBits = static_cast<int>(*stop);
             return QString();
         }},
        {"--parity", false,
         [](Invocation &inv, const QString &v) {
             // In any case; "mask" as the module's own table spells mark.
             struct Name {
                 // The spelling in lower case; the comparison below ignores case.
                 const char *name;
                 Parity parity;
             };
             // Two spellings lead to Parity::Mark, so the table has one row more than there are
             // parities. The refusal text below lists the spellings without "mask".
             constexpr Name names[] = {{"none", Parity::None}, {"odd", Parity::Odd},
                                       {"even", Parity::Even}, {"mark", Parity::Mark},
                                       {"mask", Parity::Mark}, {"space", Parity::Space}};
             for (const Name &name : names) {
                 if (v.compare(QLatin1String(name.name), Qt::CaseInsensitive) == 0) {
                     inv.line.parity = name.parity;
                     return QString();
                 }
             }
             return refused(QStringLiteral("--parity"), v,
                            QStringLiteral("none, odd, even, mark or space, in any case"));
         }},
        {"--address", false,
         [](Invocation &inv, const QString &v) {
             // A broadcast address of 0 passes here for any command; whether the command may use
             // it is decided later, where the command is known.
             const auto list = addressList(v);
             if (!list)
                 return refused(QStringLiteral("--address"), v,
                                QStringLiteral("a station address from 1 to 255 (0: broadcast); "
                                               "save and report: a list such as 1,7,10-12"));
             // The whole list is kept for the commands that go through several stations, and its
             // first entry for those that talk to one: "7,1" gives address 7. parseCommandLine
             // refuses a longer list for the latter.
             inv.addresses = *list;
             inv.address = list->front();
             // Tells a typed address from the default one. reset goes to station 0 only when
             // nothing was typed, and commission and report --scan refuse even an address that
             // equals the default.
             inv.addressGiven = true;
             return QString();
         }},
        {"--timeout", false,
         [](Invocation &inv, const QString &v) {
             // The upper limit is ten minutes.
             const auto ms = wholeNumber(v, 1, 600'000);
             if (!ms)
                 return refused(QStringLiteral("--timeout"), v,
                                QStringLiteral("milliseconds from 1 to 600000"));
             inv.timeoutMs = *ms;
             return QString();
         }},
        {"--retries", false,
         [](Invocation &inv, const QString &v) {
             // 0 is a valid count, meaning that a request is sent once and not repeated.
             const auto k = wholeNumber(v, 0, 100);
             if (!k)
                 return refused(QStringLiteral("--retries"), v, QStringLiteral("0 to 100"));
             inv.retries = *k;
             return QString();
         }},
        {"--interval", true,
         [](Invocation &inv, const QString &v) {
             bool ok = false;
             const double s = v.toDouble(&ok);
             if (!ok || !(s >= 0.01 && s <= 86400.0))
                 return refused(QStringLiteral("--interval"), v,
                                QStringLiteral("seconds from 0.01 to 86400"));
             inv.intervalSeconds = s;
             // loopcheck needs to know whether the interval was typed, as it samples every 200 ms
             // otherwise and not at the interval's general default.
             inv.intervalGiven = true;
             return QString();
         }},
        // Checked with the command: what is counted is the command's.
        {"--count", true,
         [](Invocation &inv, const QString &v) {
             // Kept as text until checkCount, which words its refusal in samples or in requests
             // depending on the command.
             inv.countGiven = v;
             return QString();
         }},
        {"--from", false, scanOption("--from")},
        {"--to", false, scanOption("--to")},
        {"--rates", false, scanOption("--rates")},
        {"--csv", false,
         [](Invocation &inv, const QString &v) {
             // An empty path stands for "no --csv" in checkCsv, so an empty name has to be refused
             // here or the option would be dropped without a word. "-" is let through and means
             // standard output.
             if (v.isEmpty())
                 return refused(QStringLiteral("--csv"), v, QStringLiteral("a file name"));
             inv.csvPath = v;
             return QString();
         }},
        {"--seconds", false,
         [](Invocation &inv, const QString &v) {
             bool ok = false;
             const double s = v.toDouble(&ok);
             // Negated for the same reason as in --interval: "nan" must not pass. The upper limit
             // is one day.
             if (!ok || !(s >= 0.01 && s <= 86400.0))
                 return refused(QStringLiteral("--seconds"), v,
                                QStringLiteral("seconds from 0.01 to 86400"));
             inv.reportSeconds = s;
             return QString();
         }},
        {"--expect", false,
         [](Invocation &inv, const QString &v) {
             // An empty path later means that the option was not given, so it can't be accepted as
             // a name.
             if (v.isEmpty())
                 return refused(QStringLiteral("--expect"), v, QStringLiteral("a file name"));
             inv.expectPath = v;
             return QString();
         }},
        {"--loopcheck", false,
         [](Invocation &inv, const QString &v) {
             if (v.isEmpty())
                 return refused(QStringLiteral("--loopcheck"), v, QStringLiteral("a file name"));
             // Added to a list, not assigned, so that the option can be repeated with one file per
             // station.
             inv.loopCheckPaths << v;
             return QString();
         }},
        {"--linetest", false,
         [](Invocation &inv, const QString &v) {
             if (v.isEmpty())
                 return refused(QStringLiteral("--linetest"), v, QStringLiteral("a file name"));
             inv.lineTestPath = v;
             return QString();
         }},
        {"--commission", false,
         [](Invocation &inv, const QString &v) {
             if (v.isEmpty())
                 return refused(QStringLiteral("--commission"), v, QStringLiteral("a file name"));
             inv.commissionPath = v;
             return QString();
         }},
        {"--by", false,
         [](Invocation &inv, const QString &v) {
             inv.byName = v.trimmed();
             return QString();
         }},
        {"--site", false,
         [](Invocation &inv, const QString &v) {
             inv.site = v.trimmed();
             return QString();
         }},
        {"--result", false,
         [](Invocation &inv, const QString &v) {
             // Only the ending is checked, in any case. It also guarantees that a stored path is
             // not empty, which parseCommandLine relies on to see that the option was given.
             if (!v.endsWith(QLatin1String(".json"), Qt::CaseInsensitive))
                 return refused(QStringLiteral("--result"), v,
                                QStringLiteral("a file name FILE.json"));
             inv.resultPath = v;
             return QString();
         }},
        // Checked with the command's arguments: what it means is the command's.
        {"--wait", false,
         [](Invocation &inv, const QString &v) {
             // The unit differs by command: seconds for reset, milliseconds for a scan. checkWait
             // reads the text once the command is certain.
             inv.wait = v;
             return QString();
         }},
    };
    return table;
}

// Options without a value.
struct Flag {
    const char *name;
    bool watchOnly;
    // Points to the Invocation's member to switch on, so a new flag needs only a row in the table
    // below and no code in the parser.
    bool Invocation::*member;
};
// Some members serve more commands than their names say. csvForce is also the --force of save,
// report, loopcheck, commission and linetest, and reportScan is also the --scan of linetest.
constexpr Flag flags[] = {
    {"--json", false, &Invocation::json},           {"--trace", false, &Invocation::trace},
    {"--broadcast", false, &Invocation::broadcast}, {"--all", false, &Invocation::sendAll},
    {"--append", true, &Invocation::csvAppend},     {"--force", false, &Invocation::csvForce},
    {"--scan", false, &Invocation::reportScan},
};

// The whole argument has to match, so "--json=1" is not found as a flag. The pointer returned
// leads into the constant table and stays valid; null means that the argument is something else.
const Flag *findFlag(const QString &arg)
{
    for (const Flag &flag : flags)
        if (arg == QLatin1String(flag.name))
            return &flag;
    return nullptr;
}

// Reads the --wait text by the command's meaning of it and stores the result: in the scan's
// settings for the commands that scan, in resetWaitSeconds for reset. Needs inv.command to be set.
QString checkWait(Invocation &inv)
{
    // Null is "not given", which is fine for every command and leaves the defaults alone.
    if (inv.wait.isNull())
        return {};
    if (inv.command == Command::Scan || (inv.command == Command::Report && inv.reportScan) ||
        inv.command == Command::Commission)
        return setScanOption(inv.scan, QStringLiteral("--wait"), inv.wait);
    // From here on only reset is left, so the range below is in seconds.
    if (inv.command != Command::Reset)
        return QStringLiteral("--wait belongs to reset, scan, report --scan and commission");
    bool ok = false;
    const double s = inv.wait.toDouble(&ok);
    // The negated form refuses NaN too.
    if (!ok || !(s >= 0.1 && s <= 3600.0))
        return refused(QStringLiteral("--wait"), inv.wait,
                       QStringLiteral("seconds from 0.1 to 3600"));
    inv.resetWaitSeconds = s;
    return {};
}

// Turns the --count text into a number. Whether the command takes --count at all has been settled
// by parseCommandLine before this runs.
QString checkCount(Invocation &inv)
{
    if (inv.countGiven.isNull())
        return {};
    // The upper limit keeps the number well inside an int; a larger one is refused like 0 or a
    // fraction.
    const auto n = wholeNumber(inv.countGiven, 1, 100'000'000);
    if (!n)
        return refused(QStringLiteral("--count"), inv.countGiven,
                       inv.command == Command::LineTest
                           ? QStringLiteral("a whole number of requests from 1")
                           : QStringLiteral("a whole number of samples from 1"));
    inv.count = *n;
    return {};
}

// Checks how --csv, --append, --force and --json go together. The order matters: --csv is refused
// for other commands first, then the commands whose --force means something else leave, and the
// rules after that are about the CSV file alone.
QString checkCsv(const Invocation &inv)
{
    const bool csvCommand = inv.command == Command::Watch || inv.command == Command::Scan;
    if (!inv.csvPath.isEmpty() && !csvCommand)
        return QStringLiteral("--csv belongs to watch and scan");
    // save, report, loopcheck, commission, linetest: --force replaces an existing file.
    if (inv.command == Command::Save || inv.command == Command::Report ||
        inv.command == Command::LoopCheck || inv.command == Command::Commission ||
        inv.command == Command::LineTest)
        return {};
    // save, report, loopcheck, commission and linetest have returned above, so what is refused
    // here is --force with a command that writes no file of its own, such as read.
    if (inv.csvForce && !csvCommand)
        return QStringLiteral(
            "--force belongs to watch, scan, save, report, loopcheck, commission and linetest");
    if (inv.csvAppend && inv.csvForce)
        return QStringLiteral("--append and --force exclude each other");
    // Both flags say what to do with an existing file. Without --csv, or with the CSV going to
    // standard output, there is no such file, and ignoring the flag would hide a mistake.
    if ((inv.csvAppend || inv.csvForce) && (inv.csvPath.isEmpty() || csvToStandardOutput(inv)))
        return QStringLiteral("--append and --force need --csv FILE");
    // Two formats mixed on one stream could be read by neither consumer.
    if (csvToStandardOutput(inv) && inv.json)
        return QStringLiteral("--csv - and --json both write to standard output; give --csv a "
                              "file");
    return {};
}

// Checks the words after the command and moves them into the members that the command uses. It
// also reads values set by options, such as the address and the scan range, so it may run only
// after all arguments have been walked. An empty text means accepted.
QString checkArguments(Invocation &inv, const QStringList &args)
{
    // Each case that uses args[0] or args[1] calls this first and returns on an error; that is
    // what keeps those accesses inside the list. Both limits are inclusive.
    const auto count = [&](qsizetype min, qsizetype max, const char *usage) -> QString {
        if (args.size() < min || args.size() > max)
            return QStringLiteral("usage: kt40ctl [options] ") + QLatin1String(usage);
        return {};
    };
    switch (inv.command) {
    case Command::Read:
        // Without names the loop does nothing and inv.names stays empty, which stands for every
        // setting.
        for (const QString &name : args) {
            if (!findSetting(name))
                return QStringLiteral("read: unknown setting \"") + quotedText(name) +
                       QStringLiteral("\"; see kt40ctl --help for the names");
            // One name can stand for several settings to read, so what is stored is the names from
            // readsOf and not the word typed. They keep the order of the command line.
            for (const Setting *read : readsOf(*findSetting(name)))
                inv.names << read->name;
        }
        return {};
    case Command::Write: {
        if (QString error = count(2, 2, "write NAME VALUE"); !error.isEmpty())
            return error;
        const Setting *setting = findSetting(args[0]);
        if (!setting)
            return QStringLiteral("write: unknown setting \"") + quotedText(args[0]) +
                   QStringLiteral("\"; see kt40ctl --help for the names");
        // The request is made here only to find out whether the value can be written, so that a
        // bad value ends as a command line error before a port is needed. The request itself is
        // dropped; the name and the value text are what is passed on.
        const WriteRequest request = writeRequest(*setting, args[1], inv.address);
        if (!request.request)
            return request.error;
        // The name as the settings table spells it, not as typed.
        inv.name = setting->name;
        inv.value = args[1];
        return {};
    }
    case Command::Raw: {
        if (QString error = count(1, 1, "raw CH"); !error.isEmpty())
            return error;
        // Anchored at both ends, so "12" or "ch1x" does not match. The expression is static and is
        // built only when raw is first checked.
        static const QRegularExpression channel(QStringLiteral("^(?:ch)?([1-4])$"),
                                                QRegularExpression::CaseInsensitiveOption);
        const auto match = channel.match(args[0]);
        if (!match.hasMatch())
            return QStringLiteral("raw: \"") + quotedText(args[0]) +
                   QStringLiteral("\" is not a channel; accepts 1 to %1").arg(Device::ChannelCount);
        // Users count channels from 1, the Invocation from 0: "CH3" becomes 2. The expression lets
        // only 1 to 4 through, so the conversion can't fail and the result is 0 to 3.
        inv.channel = match.captured(1).toInt() - 1;
        return {};
    }
    case Command::Apply:
    case Command::Save:
    case Command::Verify: {
        // The three commands share the rule of exactly one file name and differ only in the usage
        // text.
        const char *usage = inv.command == Command::Save     ? "save FILE [--address LIST]"
                            : inv.command == Command::Verify ? "verify FILE"
                                                             : "apply FILE";
        if (QString error = count(1, 1, usage); !error.isEmpty())
            return error;
        inv.file = args[0];
        return {};
    }
    case Command::Report: {
        if (QString error = count(1, 1,
                                  "report FILE.pdf [--seconds N] [--interval S] [--expect FILE] "
                                  "[--loopcheck FILE.json]... [--linetest FILE.json] "
                                  "[--commission FILE.json] [--by NAME] [--site TEXT] [--scan] "
                                  "[--address LIST]");
            !error.isEmpty())
            return error;
        // The ending is demanded, not added, so a mistyped argument such as a settings file is
        // refused instead of becoming the report's name.
        if (!args[0].endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
            return QStringLiteral("report: \"") + quotedText(args[0]) +
                   QStringLiteral("\" is no PDF file name; give FILE.pdf");
        inv.file = args[0];
        // The rates of a scan are a list of their own, and report has just one line rate.
        if (!inv.scan.rates.empty())
            return QStringLiteral("report --scan scans at --baud only; --rates belongs to scan");
        // Both say which stations to report, one by finding them and one by naming them.
        if (inv.reportScan && inv.addressGiven)
            return QStringLiteral("report: --scan and --address exclude each other");
        // A scan's stations are known only once it has run: a file of stations is refused before.
        for (const auto &[given, name] : {std::pair{!inv.loopCheckPaths.isEmpty(), "--loopcheck"},
                                          {!inv.lineTestPath.isEmpty(), "--linetest"},
                                          {!inv.commissionPath.isEmpty(), "--commission"}})
            if (inv.reportScan && given)
                return QStringLiteral("report: %1 needs the stations of --address, not --scan")
                    .arg(QLatin1String(name));
        // Compared in milliseconds with half a millisecond to spare, so that rounding in the two
        // doubles can't refuse equal times. With 1 s for both, 1000 < 999.5 is false and it
        // passes; 0.5 s of sampling at an interval of 1 s gives 500 < 999.5 and is refused.
        if (inv.reportSeconds * 1000.0 < inv.intervalSeconds * 1000.0 - 0.5)
            return QStringLiteral("report: --seconds is shorter than --interval");
        // The range matters only when a scan is asked for; with --address there is nothing more to
        // check.
        return inv.reportScan ? checkScanRange(inv.scan) : QString();
    }
    case Command::LoopCheck: {
        if (QString error = count(1, 1, "loopcheck FILE.pdf [--channels LIST] [--points LIST] "
                                        "[--adjust] [--source PROGRAM] ...");
            !error.isEmpty())
            return error;
        if (!args[0].endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
            return QStringLiteral("loopcheck: \"") + quotedText(args[0]) +
                   QStringLiteral("\" is no PDF file name; give FILE.pdf");
        inv.file = args[0];
        // The general options are copied into loopcheck's own set here, not while they are parsed,
        // because only now is each of them final wherever it stood on the command line.
        // checkLoopCheckOptions has to come after the copying.
        inv.loopCheck.options.station = inv.address;
        inv.loopCheck.options.waitMs = inv.timeoutMs;
        inv.loopCheck.options.retries = inv.retries;
        // Rounded and not cut off, as the product can fall just below a whole number. 0.25 s gives
        // 250 ms, and the longest interval, 86400 s, gives 86,400,000, which fits an int.
        inv.loopCheck.options.sampleIntervalMs =
            inv.intervalGiven ? static_cast<int>(std::lround(inv.intervalSeconds * 1000.0)) : 200;
        return checkLoopCheckOptions(inv.loopCheck);
    }
    case Command::Commission:
        if (QString error = count(1, 1,
                                  "commission PLAN.ini [--factory-address N] [--factory-baud R] "
                                  "[--yes] [--recover] [--result FILE.json] [--from N] [--to M] "
                                  "[--wait MS]");
            !error.isEmpty())
            return error;
        inv.file = args[0];
        // Asks whether --address was typed, not what it holds, so "--address 1" is refused
        // although 1 is the default.
        if (inv.addressGiven)
            return QStringLiteral("commission: the plan gives the stations; --address belongs to "
                                  "the other commands");
        // A non-empty list can only come from --rates here, and the plan already names the rates.
        if (!inv.scan.rates.empty())
            return QStringLiteral("commission scans at the plan's rates; --rates belongs to scan");
        return checkScanRange(inv.scan);
    case Command::LineTest:
        // linetest takes no plain words: its stations, rates and result file all come as options,
        // which checkLineTest looks at together.
        if (QString error = count(0, 0,
                                  "linetest [--address LIST | --scan] [--count N] "
                                  "[--rates R,R,...|all] [--result FILE.json]");
            !error.isEmpty())
            return error;
        return checkLineTest(inv);
    case Command::Reset:
        return count(0, 0, "reset [--wait S]");
    case Command::Restart:
        return count(0, 0, "restart");
    case Command::Search:
        return count(0, 0, "search");
    case Command::Watch:
        return count(0, 0, "watch [--interval S] [--count N] [--csv FILE]");
    case Command::Scan:
        if (QString error = count(0, 0,
                                  "scan [--from N] [--to M] [--rates R,R,...|all] "
                                  "[--wait MS]");
            !error.isEmpty())
            return error;
        return checkScanRange(inv.scan);
    // Further words after help are ignored, so "help read" shows the same text as "help".
    case Command::Help:
        return {};
    }
    return {};
}

} // namespace

// The number of a port given as COMn in any case, or nothing when the text has another form, which
// for --port may still be a device path. "com7" gives 7.
std::optional<int> comPortNumber(const QString &port)
{
    // Plain text, no regular expression: this runs on every start, where time counts.
    if (!port.startsWith(QLatin1String("COM"), Qt::CaseInsensitive) || port.size() > 6)
        return std::nullopt;
    // Testing the characters one by one refuses a sign, which the number conversion would take:
    // "COM+5" is no port. For a bare "COM" the loop has nothing to test, and wholeNumber refuses
    // the empty text.
    const QString digits = port.mid(3);
    for (const QChar c : digits)
        if (!c.isDigit())
            return std::nullopt;
    return wholeNumber(digits, 1, PortMap::MaxPort);
}

// Returns either an Invocation with an empty error or no Invocation and the text to show. It stops
// at the first error, so a partly filled Invocation never gets out.
ParsedCommandLine parseCommandLine(const QStringList &arguments)
{
    Invocation inv;
    std::optional<Command> command;
    QStringList args;
    bool watchOptionSeen = false;
    QString watchOption;
    // Looked for before anything is parsed, so help is shown even when the rest of the line is
    // wrong. It also wins where it stands as another option's value, as in "--by --help".
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
        inv.command = Command::Help;
        return {inv, {}};
    }
    // The tests below run from the strictest to the loosest: arguments without a value, then plain
    // words, then options with a value. The index moves one further inside the loop when an option
    // takes the next argument.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        if (const Flag *flag = findFlag(arg)) {
            inv.*(flag->member) = true;
            if (flag->watchOnly) {
                watchOptionSeen = true;
                // Kept for the message, and for the exceptions made after the loop for --interval
                // and --count.
                watchOption = arg;
            }
            continue;
        }
        if (isLoopCheckFlag(arg)) {
            // A flag carries no value, so an empty one is passed in its place.
            setLoopCheckOption(inv.loopCheck, arg, {});
            continue;
        }
        if (isCommissionFlag(arg)) {
            setCommissionOption(inv.commission, arg, {});
            continue;
        }
        if (arg == QLatin1String("--line-settings")) {
            inv.lineSettings = true;
            continue;
        }
        // Only two dashes make an option. A text with one dash counts as a plain word, which lets
        // a negative value through, as in "write NAME -5"; a bare "--" is a plain word too.
        if (!arg.startsWith(QLatin1String("--")) || arg == QLatin1String("--")) {
            if (!command) {
                // Only the first plain word is looked up. Later ones are arguments even when they
                // spell a command, so "save read" saves to a file called "read".
                for (const CommandName &c : commandNames)
                    if (arg == QLatin1String(c.name))
                        command = c.command;
                if (!command)
                    return {std::nullopt, QStringLiteral("unknown command \"") + quotedText(arg) +
                                              QStringLiteral("\"; commands: read write raw reset "
                                                             "restart search watch apply save "
                                                             "verify scan report loopcheck "
                                                             "commission linetest")};
            } else {
                args << arg;
            }
            continue;
        }
        // The first equals sign separates name and value, and later ones belong to the value:
        // "--csv=a=b.csv" names the file "a=b.csv".
        const qsizetype equals = arg.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? arg : arg.left(equals);
        if (isLoopCheckOption(name)) {
            // Has to come before the next line, which steps to the following argument without
            // asking whether there is one.
            if (equals < 0 && i + 1 >= arguments.size())
                return {std::nullopt, name + QStringLiteral(" needs a value")};
            // The next argument is taken whatever it looks like, also when it starts with two
            // dashes. Stepping the index here keeps the loop from reading it again as an argument
            // of its own.
            const QString value = equals >= 0 ? arg.mid(equals + 1) : arguments[++i];
            if (const QString error = setLoopCheckOption(inv.loopCheck, name, value);
                !error.isEmpty())
                return {std::nullopt, error};
            continue;
        }
        // Tested ahead of the table of options, so a name that loopcheck or commission claims
        // never reaches that table. An option added there must not reuse one of those names.
        if (isCommissionOption(name)) {
            if (equals < 0 && i + 1 >= arguments.size())
                return {std::nullopt, name + QStringLiteral(" needs a value")};
            const QString value = equals >= 0 ? arg.mid(equals + 1) : arguments[++i];
            if (const QString error = setCommissionOption(inv.commission, name, value);
                !error.isEmpty())
                return {std::nullopt, error};
            continue;
        }
        const Option *option = nullptr;
        for (const Option &o : options())
            if (name == QLatin1String(o.name))
                option = &o;
        // Only the name is quoted, without a value joined by an equals sign.
        if (!option)
            return {std::nullopt, QStringLiteral("unknown option \"") + quotedText(name) +
                                      QStringLiteral("\"; see kt40ctl --help")};
        QString value;
        if (equals >= 0) {
            value = arg.mid(equals + 1);
        } else if (i + 1 < arguments.size()) {
            value = arguments[++i];
        } else {
            return {std::nullopt, name + QStringLiteral(" needs a value")};
        }
        // The setter has both checked and stored the value when it returns an empty text; with an
        // error the Invocation is given up.
        if (const QString error = option->set(inv, value); !error.isEmpty())
            return {std::nullopt, error};
        if (option->watchOnly) {
            watchOptionSeen = true;
            watchOption = name;
        }
    }
    // Reached by an empty command line, and by one that holds options alone.
    if (!command)
        return {std::nullopt, QStringLiteral("no command given; see kt40ctl --help")};
    inv.command = *command;
    // The first of two exceptions for options marked watchOnly: report and loopcheck sample at an
    // interval as well.
    const bool reportInterval =
        (inv.command == Command::Report || inv.command == Command::LoopCheck) &&
        watchOption == QLatin1String("--interval");
    const bool lineTest = inv.command == Command::LineTest;
    const bool lineTestCount = lineTest && watchOption == QLatin1String("--count");
    if (watchOptionSeen && inv.command != Command::Watch && !reportInterval && !lineTestCount) {
        // The message names the commands that do take the option, so this text has to follow the
        // exceptions above when one is added.
        const QString owners = watchOption == QLatin1String("--count")
                                   ? QStringLiteral("watch and linetest")
                               : watchOption == QLatin1String("--interval")
                                   ? QStringLiteral("watch, report and loopcheck")
                                   : QStringLiteral("watch only");
        return {std::nullopt, watchOption + QStringLiteral(" belongs to ") + owners};
    }
    const bool reportScan = inv.command == Command::Report && inv.reportScan;
    // linetest takes --rates always, the scan's range only with --scan.
    const ScanRange wholeRange;
    // A default ScanRange serves as the yardstick: an end that differs from it was changed by an
    // option. When both differ, --from is the one named.
    const QString rangeGiven = inv.scan.from != wholeRange.from ? QStringLiteral("--from")
                               : inv.scan.to != wholeRange.to   ? QStringLiteral("--to")
                                                                : QString();
    // The commands that take scan options. linetest is among them because of --rates; its --from
    // and --to are judged separately in the next step.
    const bool scanTaken = inv.command == Command::Scan || reportScan ||
                           inv.command == Command::Commission || lineTest;
    // Holds the option to refuse, or nothing. linetest without --scan may not have a range, so it
    // gets the changed end; a command that takes scan options gets an empty text; any other gets
    // what the scan settings recorded as given. For example "linetest --from 5" is refused, and
    // "linetest --scan --from 5" is not.
    const QString scanOption = lineTest && !inv.reportScan ? rangeGiven
                               : scanTaken                 ? QString()
                                                           : inv.scan.optionGiven;
    if (!scanOption.isEmpty())
        return {std::nullopt,
                scanOption + (scanOption == QLatin1String("--rates")
                                  ? QStringLiteral(" belongs to scan and linetest")
                                  : QStringLiteral(" belongs to scan, report --scan, commission "
                                                   "and linetest --scan"))};
    // The setter accepts only names ending in .json, so a path that is not empty means that the
    // option was given.
    if (!inv.resultPath.isEmpty() && !lineTest && inv.command != Command::Commission)
        return {std::nullopt, QStringLiteral("--result belongs to commission and linetest")};
    // loopcheck's options are parsed for every command, because the command may come after them;
    // here is where they are refused for the others. The same goes for commission's below.
    if (!inv.loopCheck.optionGiven.isEmpty() && inv.command != Command::LoopCheck)
        return {std::nullopt, inv.loopCheck.optionGiven + QStringLiteral(" belongs to loopcheck")};
    if (!inv.commission.optionGiven.isEmpty() && inv.command != Command::Commission)
        return {std::nullopt,
                inv.commission.optionGiven + QStringLiteral(" belongs to commission")};
    // The first row that applies gives the message. Two commands share some of the options:
    // loopcheck takes --by and --site, and linetest takes --scan.
    if (inv.command != Command::Report) {
        const bool loopCheck = inv.command == Command::LoopCheck;
        for (const auto &[given, name] : {std::pair{inv.reportSeconds != 10, "--seconds"},
                                          {!inv.expectPath.isEmpty(), "--expect"},
                                          {!inv.loopCheckPaths.isEmpty(), "--loopcheck"},
                                          {!inv.lineTestPath.isEmpty(), "--linetest"},
                                          {!inv.commissionPath.isEmpty(), "--commission"},
                                          {!loopCheck && !inv.byName.isNull(), "--by"},
                                          {!loopCheck && !inv.site.isNull(), "--site"},
                                          {inv.reportScan && !lineTest, "--scan"}})
            if (given)
                return {std::nullopt,
                        QLatin1String(name) + QStringLiteral(" belongs to report only")};
    }
    if (inv.lineSettings && inv.command != Command::Save)
        return {std::nullopt, QStringLiteral("--line-settings belongs to save only")};
    if (inv.sendAll && inv.command != Command::Apply)
        return {std::nullopt, QStringLiteral("--all belongs to apply")};
    if (inv.broadcast && inv.command != Command::Write && inv.command != Command::Apply)
        return {std::nullopt, QStringLiteral("--broadcast belongs to write and apply")};
    // Counted after repeats were dropped, so "7,7" or "7-7" is one station and passes for every
    // command that takes an address.
    if (inv.addresses.size() > 1 && inv.command != Command::Save &&
        inv.command != Command::Report && !lineTest)
        return {std::nullopt,
                QStringLiteral("--address takes a list for save, report and linetest only")};
    // The elements of a braced list are evaluated from left to right, and all four checks run
    // before the first text is looked at. A check must therefore cope with an Invocation that an
    // earlier one has refused. The count and the wait are still unread text while checkArguments
    // runs. Of several errors, the first in this order is shown.
    for (const QString &error :
         {checkArguments(inv, args), checkWait(inv), checkCount(inv), checkCsv(inv)})
        if (!error.isEmpty())
            return {std::nullopt, error};
    // The module's procedure resets through the broadcast address.
    if (inv.command == Command::Reset && !inv.addressGiven)
        inv.address = 0;
    // Comes last, so a mistake in the command or its options is reported ahead of a missing port.
    // search can do without one, as it goes through the ports itself.
    if (inv.port.isEmpty() && inv.command != Command::Search && inv.command != Command::Help)
        return {std::nullopt, QStringLiteral("no port given; use --port COMn or --port PATH")};
    return {inv, {}};
}

// Puts the text together from a fixed part with numbered places, the help of the commands that
// keep their own, a list made from the settings table, and a closing part.
QString helpText()
{
    QString text = QStringLiteral(
        "Usage: kt40ctl [options] COMMAND [ARGS]\n"
        "\n"
        "The KT40 four-channel analog input module from the command line: named settings,\n"
        "read, written and checked exactly as the commissioning tool's window does.\n"
        "\n"
        "Commands:\n"
        "  read [NAME...]     the named settings, or every setting below\n"
        "  write NAME VALUE   write one setting (list settings by their shown entry), read it\n"
        "                     back and print what the module holds\n"
        "  raw CH             the 12-bit converter value of channel CH (1-4) and its volts or\n"
        "                     milliamperes by the channel's input type\n"
        "  reset              reset the line settings to their defaults; the module accepts\n"
        "                     this only within 2 s of its power-up. Sent to station 0 (every\n"
        "                     module answers it) unless --address says otherwise\n"
        "    --wait S         send it again and again for up to S seconds, until the module\n"
        "                     accepts it: power the module up meanwhile\n"
        "  restart            restart the module (written line settings take effect)\n"
        "  search             try ports COM1-COM%1 (or --port) at 300 to 115200 baud as the\n"
        "                     window's search does; prints the port and rate found\n"
        "  watch              channel values at an interval, until Ctrl-C or --count, then a\n"
        "                     summary (samples sent, answered, missing, late):\n"
        "    --interval S     seconds between samples (default 1)\n"
        "    --count N        stop after N samples\n"
        "    --csv FILE       also record them in FILE, in the live view's CSV format; an\n"
        "                     existing FILE is refused unless --append (same header: the\n"
        "                     rows are added) or --force (replaced). --csv - writes the CSV\n"
        "                     to standard output instead of the table\n"
        "  apply FILE         write the settings of an INI file, read them back and compare;\n"
        "                     the whole file is checked before anything is sent. Each station's\n"
        "                     settings are read first and kept as a backup file (in\n"
        "                     $XDG_DATA_HOME/kt40tool/backups; apply it to undo), then only\n"
        "                     the settings that differ are written; a row per setting: before,\n"
        "                     written, read back, result. A write without its echo is read\n"
        "                     back once the line has settled; if that read gets no answer\n"
        "                     either, the row says unknown: may have changed, and the\n"
        "                     setting is listed. Exit 1 on a partial write\n"
        "    --all            write every setting of the file, also those that are equal\n"
        "  save FILE          read every writable setting of each station of --address (a\n"
        "                     list such as 1,7,10-12) into FILE, in apply's format; the\n"
        "                     station address and line settings are comments there unless\n"
        "    --line-settings  is given. An existing FILE is refused unless\n"
        "    --force          is given\n"
        "  verify FILE        read the settings of FILE from the module and compare, writing\n"
        "                     nothing: a row per setting, same or DIFFERS; exit 5 if any differs\n"
        "%3"
        "  report FILE.pdf    the commissioning report of each station of --address (a list):\n"
        "                     its identity, every setting as save writes it, and CH1-CH4\n"
        "                     sampled (last, minimum, maximum, mean, error values, missing\n"
        "                     samples, a trend chart); a PDF and the same as FILE.json beside\n"
        "                     it. Exit 0 when every check passed or none was asked, 5 when a\n"
        "                     check failed or a sample is missing, 1 when a station did not\n"
        "                     answer (its section says so), 4 when the port fails or a file\n"
        "                     cannot be written (a full disk: no file)\n"
        "    --seconds N      how long each station is sampled (default 10)\n"
        "    --interval S     seconds between samples (default 1)\n"
        "    --expect FILE    check the readings and settings of FILE: a settings file plus\n"
        "                     lines such as \"expect.ch1 = 12.0 +- 0.1\" (the channel's units);\n"
        "                     a bad FILE is refused before anything is sent (exit 2)\n"
        "    --loopcheck FILE a loop check done earlier (loopcheck's FILE.json): its\n"
        "                     station's channels are not sampled again, its result is in\n"
        "                     the report; one per station, repeatable. A file that is no\n"
        "                     loop check, of a station not reported or of one --expect\n"
        "                     expects a reading of is refused before anything is sent\n"
        "                     (exit 2)\n"
        "    --linetest FILE  a line test done earlier (linetest's result JSON): its\n"
        "                     section \"line\"; it fails the report when a request failed\n"
        "                     at the line's rate (at every rate tested when that one was\n"
        "                     not) and gives exit 1 when a station never answered there\n"
        "    --commission FILE\n"
        "                     a bring-up done earlier (commission's result JSON): its\n"
        "                     section, the plan's tags beside the channels, its notes; it\n"
        "                     fails the report unless every planned station is done and\n"
        "                     nothing unplanned answers. Either file made on another port,\n"
        "                     or of a station not reported, is refused before anything\n"
        "                     is sent (exit 2)\n"
        "    --by NAME        the operator, and\n"
        "    --site TEXT      the site, in the report's header\n"
        "    --scan           report every station a scan finds, with scan's --from, --to\n"
        "                     and --wait\n"
        "    --force          replace an existing FILE.pdf and its FILE.json; without it\n"
        "                     an existing FILE.pdf or FILE.json is refused before anything\n"
        "                     is sent and both files are left as they are\n"
        "%4"
        "%5"
        "%6"
        "\n"
        "Options:\n"
        "  --port COMn|PATH   the port (needed by every command but search): COM1-COM%2\n"
        "                     through the port map, that is the [Ports] section of\n"
        "                     $XDG_CONFIG_HOME/kt40tool/kt40tool.ini as the tool, or a device "
        "path\n"
        "                     or a gateway: tcp://HOST:PORT passes the line's bytes (RTU over\n"
        "                     TCP), modbus-tcp://HOST[:PORT] speaks Modbus TCP (port 502); the\n"
        "                     line options then mean nothing\n"
        "  --baud R           line rate of the PC's port (default 9600)\n"
        "  --stop 1|2         stop bits (default 1; 1.0 and 2.0 as read stop prints them)\n"
        "  --parity none|odd|even|mark|space   in any case (default none)\n"
        "  --address N        station address (default 1, reset 0; 0 broadcasts). apply and\n"
        "                     verify: station N's section of the file, or a file's only\n"
        "                     section, goes to N. Not for commission, whose plan gives the\n"
        "                     stations\n"
        "  --broadcast        write, apply: send to station 0, which every module on the line\n"
        "                     takes; nothing is read back, so the result is \"sent, not\n"
        "                     confirmed\". Without it, writes to station 0 are refused\n"
        "  --timeout MS       time-out for a whole reply in milliseconds (default 1000); after\n"
        "                     it, or after a reply that does not fit, nothing is sent until\n"
        "                     the line has been quiet that long\n"
        "  --retries K        send again K times when no fitting reply comes (default 0)\n"
        "  --json             print one JSON object per command (watch: one a line per sample\n"
        "                     and one for the summary); numbers as numbers, a value the module\n"
        "                     did not give as null with its status (docs/json.md, installed\n"
        "                     in /usr/share/doc/kt40tool with a schema of each command)\n"
        "  --trace            every frame sent and received in hexadecimal on standard error,\n"
        "                     after its time of day: \"12:00:01.250 sent: 01 03 ...\",\n"
        "                     \"received: ...\", \"dropped: ...\"\n"
        "  --help             show this text\n"
        "  --version          print the version and exit\n"
        "\n"
        "Settings:\n");
    // The places are filled by number, not by where they stand: %1 and %2 by the two single calls,
    // then %3 to %6 together. Filling those four in one call means that a percent sign with a
    // digit inside one of the help texts is not taken for a place. A new place needs its number
    // and its argument in the same order.
    text = text.arg(Search::LastPort)
               .arg(PortMap::MaxPort)
               .arg(scanHelp(), loopCheckHelp(), commissionHelp(), lineTestHelp());
    // Listed from the same table that read and write look names up in, so a new setting shows up
    // here by itself.
    for (const Setting &setting : settings()) {
        // The negative width pads the name on the right to 12 characters, which lines the meanings
        // up.
        text += QStringLiteral("  %1 %2\n").arg(setting.name, -12).arg(setting.meaning);
        // A setting that can be written gets a second line. The empty text padded to the same 12
        // characters puts "accepts" under the meaning.
        if (setting.writable())
            text +=
                QStringLiteral("  %1 accepts %2\n").arg(QString(), -12).arg(setting.acceptsText());
    }
    // Added after the places were filled, so this part can't hold numbered places of its own.
    text += QStringLiteral(
        "\n"
        "apply, save and verify FILE: one \"name = value\" a line; lines before any section go\n"
        "to --address, a section [N] or [station N] to station N; '#' and ';' start comments.\n"
        "A number is written exactly at its register's resolution (limits in tenths) or\n"
        "refused, never rounded. Example:\n"
        "    [1]\n"
        "    type.ch1 = 4~20mA\n"
        "    upper.ch1 = 100\n"
        "    lower.ch1 = 0\n"
        "\n"
        "Exit status: 0 done; 1 no reply; 2 bad command line or file; 3 exception reply;\n"
        "4 port cannot be opened; 5 a setting read back or verified differs; 130 stopped\n"
        "with Ctrl-C (report, loopcheck, commission). A reply that does not fit its request\n"
        "or cannot be shown counts as no reply; watch exits 0 only when every sample was\n"
        "answered.\n");
    return text;
}

} // namespace Ctl
