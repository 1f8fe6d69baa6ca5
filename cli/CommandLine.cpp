#include "cli/CommandLine.h"

#include "cli/ScanCommand.h"
#include "config/SettingTable.h"
#include "device/RegisterMap.h"
#include "frames/SearchProbe.h"
#include "platform/NetworkAddress.h"
#include "platform/PortMap.h"
#include "serial/Global.h"

#include <QRegularExpression>
#include <functional>

namespace Ctl
{

using namespace Config;

namespace
{

struct CommandName {
    const char *name;
    Command command;
};
constexpr CommandName commandNames[] = {
    {"read", Command::Read},   {"write", Command::Write},     {"raw", Command::Raw},
    {"reset", Command::Reset}, {"restart", Command::Restart}, {"search", Command::Search},
    {"watch", Command::Watch}, {"apply", Command::Apply},     {"help", Command::Help},
    {"scan", Command::Scan},
};

std::optional<int> wholeNumber(const QString &text, int min, int max)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok || value < min || value > max)
        return std::nullopt;
    return value;
}

using Setter = std::function<QString(Invocation &, const QString &)>; // empty text: accepted

struct Option {
    const char *name;
    bool watchOnly;
    Setter set;
};

QString refused(const QString &option, const QString &value, const QString &accepts)
{
    return option + QStringLiteral(": \"") + value +
           QStringLiteral("\" is not accepted; accepts ") + accepts;
}

const std::vector<Option> &options()
{
    const auto scanOption = [](const char *name) {
        return [name](Invocation &inv, const QString &v) {
            return setScanOption(inv.scan, QLatin1String(name), v);
        };
    };
    static const std::vector<Option> table = {
        {"--port", false,
         [](Invocation &inv, const QString &v) {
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
             if (!rate || Global::GetBaudCode(*rate) < 0) {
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
             const auto stop = wholeNumber(v, 1, 2);
             if (!stop)
                 return refused(QStringLiteral("--stop"), v, QStringLiteral("1 or 2"));
             inv.line.stopBits = *stop;
             return QString();
         }},
        {"--parity", false,
         [](Invocation &inv, const QString &v) {
             const QString p = v.toLower();
             if (p == QLatin1String("none"))
                 inv.line.parity = Parity::None;
             else if (p == QLatin1String("odd"))
                 inv.line.parity = Parity::Odd;
             else if (p == QLatin1String("even"))
                 inv.line.parity = Parity::Even;
             else
                 return refused(QStringLiteral("--parity"), v, QStringLiteral("none, odd or even"));
             return QString();
         }},
        {"--address", false,
         [](Invocation &inv, const QString &v) {
             const auto address = wholeNumber(v, 0, 255);
             if (!address)
                 return refused(QStringLiteral("--address"), v,
                                QStringLiteral("a station address from 1 to 255 (0: broadcast)"));
             inv.address = *address;
             return QString();
         }},
        {"--timeout", false,
         [](Invocation &inv, const QString &v) {
             const auto ms = wholeNumber(v, 1, 600'000);
             if (!ms)
                 return refused(QStringLiteral("--timeout"), v,
                                QStringLiteral("milliseconds from 1 to 600000"));
             inv.timeoutMs = *ms;
             return QString();
         }},
        {"--retries", false,
         [](Invocation &inv, const QString &v) {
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
             return QString();
         }},
        {"--count", true,
         [](Invocation &inv, const QString &v) {
             const auto n = wholeNumber(v, 1, 100'000'000);
             if (!n)
                 return refused(QStringLiteral("--count"), v,
                                QStringLiteral("a whole number of samples from 1"));
             inv.count = *n;
             return QString();
         }},
        {"--from", false, scanOption("--from")},
        {"--to", false, scanOption("--to")},
        {"--rates", false, scanOption("--rates")},
        {"--wait", false, scanOption("--wait")},
        {"--csv", true,
         [](Invocation &inv, const QString &v) {
             if (v.isEmpty())
                 return refused(QStringLiteral("--csv"), v, QStringLiteral("a file name"));
             inv.csvPath = v;
             return QString();
         }},
    };
    return table;
}

QString checkArguments(Invocation &inv, const QStringList &args)
{
    const auto count = [&](qsizetype min, qsizetype max, const char *usage) -> QString {
        if (args.size() < min || args.size() > max)
            return QStringLiteral("usage: kt40ctl [options] ") + QLatin1String(usage);
        return {};
    };
    switch (inv.command) {
    case Command::Read:
        for (const QString &name : args) {
            if (!findSetting(name))
                return QStringLiteral("read: unknown setting \"") + name +
                       QStringLiteral("\"; see kt40ctl --help for the names");
            inv.names << findSetting(name)->name;
        }
        return {};
    case Command::Write: {
        if (QString error = count(2, 2, "write NAME VALUE"); !error.isEmpty())
            return error;
        const Setting *setting = findSetting(args[0]);
        if (!setting)
            return QStringLiteral("write: unknown setting \"") + args[0] +
                   QStringLiteral("\"; see kt40ctl --help for the names");
        const WriteRequest request = writeRequest(*setting, args[1], inv.address);
        if (!request.request)
            return request.error;
        inv.name = setting->name;
        inv.value = args[1];
        return {};
    }
    case Command::Raw: {
        if (QString error = count(1, 1, "raw CH"); !error.isEmpty())
            return error;
        static const QRegularExpression channel(QStringLiteral("^(?:ch)?([1-4])$"),
                                                QRegularExpression::CaseInsensitiveOption);
        const auto match = channel.match(args[0]);
        if (!match.hasMatch())
            return QStringLiteral("raw: \"") + args[0] +
                   QStringLiteral("\" is not a channel; accepts 1 to %1").arg(Device::ChannelCount);
        inv.channel = match.captured(1).toInt() - 1;
        return {};
    }
    case Command::Apply:
        if (QString error = count(1, 1, "apply FILE"); !error.isEmpty())
            return error;
        inv.file = args[0];
        return {};
    case Command::Reset:
        return count(0, 0, "reset");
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
    case Command::Help:
        return {};
    }
    return {};
}

} // namespace

std::optional<int> comPortNumber(const QString &port)
{
    // Plain text, no regular expression: this runs on every start, where time counts.
    if (!port.startsWith(QLatin1String("COM"), Qt::CaseInsensitive) || port.size() > 6)
        return std::nullopt;
    const QString digits = port.mid(3);
    for (const QChar c : digits)
        if (!c.isDigit())
            return std::nullopt;
    return wholeNumber(digits, 1, PortMap::MaxPort);
}

ParsedCommandLine parseCommandLine(const QStringList &arguments)
{
    Invocation inv;
    std::optional<Command> command;
    QStringList args;
    bool watchOptionSeen = false;
    QString watchOption;
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
        inv.command = Command::Help;
        return {inv, {}};
    }
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        if (arg == QLatin1String("--json")) {
            inv.json = true;
            continue;
        }
        if (!arg.startsWith(QLatin1String("--")) || arg == QLatin1String("--")) {
            if (!command) {
                for (const CommandName &c : commandNames)
                    if (arg == QLatin1String(c.name))
                        command = c.command;
                if (!command)
                    return {std::nullopt, QStringLiteral("unknown command \"") + arg +
                                              QStringLiteral("\"; commands: read write raw reset "
                                                             "restart search watch apply scan")};
            } else {
                args << arg;
            }
            continue;
        }
        const qsizetype equals = arg.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? arg : arg.left(equals);
        const Option *option = nullptr;
        for (const Option &o : options())
            if (name == QLatin1String(o.name))
                option = &o;
        if (!option)
            return {std::nullopt, QStringLiteral("unknown option \"") + name +
                                      QStringLiteral("\"; see kt40ctl --help")};
        QString value;
        if (equals >= 0) {
            value = arg.mid(equals + 1);
        } else if (i + 1 < arguments.size()) {
            value = arguments[++i];
        } else {
            return {std::nullopt, name + QStringLiteral(" needs a value")};
        }
        if (const QString error = option->set(inv, value); !error.isEmpty())
            return {std::nullopt, error};
        if (option->watchOnly) {
            watchOptionSeen = true;
            watchOption = name;
        }
    }
    if (!command)
        return {std::nullopt, QStringLiteral("no command given; see kt40ctl --help")};
    inv.command = *command;
    if (watchOptionSeen && inv.command != Command::Watch)
        return {std::nullopt, watchOption + QStringLiteral(" belongs to watch only")};
    if (!inv.scan.optionGiven.isEmpty() && inv.command != Command::Scan)
        return {std::nullopt, inv.scan.optionGiven + QStringLiteral(" belongs to scan only")};
    if (const QString error = checkArguments(inv, args); !error.isEmpty())
        return {std::nullopt, error};
    if (inv.port.isEmpty() && inv.command != Command::Search && inv.command != Command::Help)
        return {std::nullopt, QStringLiteral("no port given; use --port COMn or --port PATH")};
    return {inv, {}};
}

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
        "                     this only within 2 s of its power-up\n"
        "  restart            restart the module (written line settings take effect)\n"
        "  search             try ports COM1-COM%1 (or --port) at 300 to 115200 baud as the\n"
        "                     window's search does; prints the port and rate found\n"
        "  watch              channel values at an interval, until Ctrl-C or --count, then a\n"
        "                     summary (samples sent, answered, missing, late):\n"
        "    --interval S     seconds between samples (default 1)\n"
        "    --count N        stop after N samples\n"
        "    --csv FILE       also record them in FILE, in the live view's CSV format\n"
        "  apply FILE         write the settings of an INI file, read them back and compare;\n"
        "                     the whole file is checked before anything is sent\n"
        "%3"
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
        "  --stop 1|2         stop bits (default 1)\n"
        "  --parity none|odd|even   (default none)\n"
        "  --address N        station address (default 1; 0 broadcasts)\n"
        "  --timeout MS       time-out for a whole reply in milliseconds (default 1000); after\n"
        "                     it, or after a reply that does not fit, nothing is sent until\n"
        "                     the line has been quiet that long\n"
        "  --retries K        send again K times when no fitting reply comes (default 0)\n"
        "  --json             print one JSON object per command (watch: one per sample)\n"
        "  --help             show this text\n"
        "\n"
        "Settings:\n");
    text = text.arg(Search::LastPort).arg(PortMap::MaxPort).arg(scanHelp());
    for (const Setting &setting : settings()) {
        text += QStringLiteral("  %1 %2\n").arg(setting.name, -12).arg(setting.meaning);
        if (setting.writable())
            text +=
                QStringLiteral("  %1 accepts %2\n").arg(QString(), -12).arg(setting.acceptsText());
    }
    text += QStringLiteral(
        "\n"
        "apply FILE: one \"name = value\" a line; lines before any section go to --address,\n"
        "a section [N] or [station N] to station N; '#' and ';' start comments. Example:\n"
        "    [1]\n"
        "    type.ch1 = 4~20mA\n"
        "    upper.ch1 = 100\n"
        "    lower.ch1 = 0\n"
        "\n"
        "Exit status: 0 done; 1 no reply; 2 bad command line or file; 3 exception reply;\n"
        "4 port cannot be opened; 5 a setting read back differs. A reply that does not fit\n"
        "its request or cannot be shown counts as no reply; watch exits 0 only when every\n"
        "sample was answered.\n");
    return text;
}

} // namespace Ctl
