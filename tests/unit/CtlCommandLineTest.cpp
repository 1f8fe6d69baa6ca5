// kt40ctl's command line without a port: every error with its message, what a good line means.

#include "cli/CommandLine.h"
#include "config/SettingTable.h"

#include <gtest/gtest.h>

namespace
{

using Ctl::Command;
using Ctl::parseCommandLine;

QStringList words(const char *line)
{
    return QString::fromUtf8(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

TEST(CtlCommandLine, EveryErrorNamesWhatIsWrongAndWhatIsAccepted)
{
    struct Case {
        const char *line;
        const char *message;
    };
    const Case cases[] = {
        {"", "no command given"},
        {"--port COM1", "no command given"},
        {"--port COM1 frobnicate", "unknown command \"frobnicate\""},
        {"--port COM1 --speed 9600 read", "unknown option \"--speed\""},
        {"--port COM1 read --baud", "--baud needs a value"},
        {"read", "no port given; use --port COMn or --port PATH"},
        {"--port COM0 read",
         "--port: \"COM0\" is not accepted; accepts COM1 to COM100 or a device path"},
        {"--port COM101 read", "--port: \"COM101\" is not accepted; accepts COM1 to COM100"},
        {"--port ttyUSB0 read", "--port: \"ttyUSB0\" is not accepted"},
        {"--port tcp://10.0.0.5 read",
         "--port: \"tcp://10.0.0.5\" is not accepted; accepts COM1 to COM100 or a device path, "
         "or a gateway as tcp://HOST:PORT or modbus-tcp://HOST[:PORT]"},
        {"--port modbus-tcp://10.0.0.5:99999 read", "--port: \"modbus-tcp://10.0.0.5:99999\""},
        {"--port COM1 --baud 9601 read", "--baud: \"9601\" is not accepted; accepts one of 50 75"},
        {"--port COM1 --baud fast read", "--baud: \"fast\" is not accepted"},
        {"--port COM1 --stop 1.5 read", "--stop: \"1.5\" is not accepted; accepts 1 or 2"},
        {"--port COM1 --parity mark read",
         "--parity: \"mark\" is not accepted; accepts none, odd or even"},
        {"--port COM1 --address 256 read",
         "--address: \"256\" is not accepted; accepts a station address from 1 to 255"},
        {"--port COM1 --address -1 read", "--address: \"-1\""},
        {"--port COM1 --timeout 0 read", "--timeout: \"0\" is not accepted; accepts milliseconds"},
        {"--port COM1 --retries 101 read", "--retries: \"101\""},
        {"--port COM1 read ch5", "read: unknown setting \"ch5\"; see kt40ctl --help"},
        {"--port COM1 write", "usage: kt40ctl [options] write NAME VALUE"},
        {"--port COM1 write upper.ch1", "usage: kt40ctl [options] write NAME VALUE"},
        {"--port COM1 write upper.ch1 1 2", "usage: kt40ctl [options] write NAME VALUE"},
        {"--port COM1 write speed 9600", "write: unknown setting \"speed\""},
        {"--port COM1 write id 5", "id is read only"},
        {"--port COM1 write ch1 5", "ch1 is read only"},
        {"--port COM1 write upper.ch1 abc",
         "upper.ch1: \"abc\" is refused (请输入数值); accepts a number from -3276 to 3276"},
        {"--port COM1 write upper.ch1 3277",
         "upper.ch1: \"3277\" is refused (数值超出范围); accepts a number from -3276 to 3276"},
        {"--port COM1 write cal.ch2 128",
         "cal.ch2: \"128\" is out of range; accepts a whole number from -128 to 127"},
        {"--port COM1 write address 0",
         "address: \"0\" is out of range; accepts a whole number from 1 to 255"},
        {"--port COM1 write baud 43000",
         "baud: \"43000\" is not accepted; accepts one of 300 600 1200 2400 4800 9600 19200 38400 "
         "56000 57600 115200"},
        {"--port COM1 write type.ch3 4-20mA",
         "type.ch3: \"4-20mA\" is not accepted; accepts one of 0~10V 2~10V 0~20mA 4~20mA"},
        {"--port COM1 write enable.ch1 yes",
         "enable.ch1: \"yes\" is not accepted; accepts one of 关闭 开启 (or off on)"},
        {"--port COM1 write parity 7",
         "parity: \"7\" is not accepted; accepts one of NONE ODD EVEN MASK SPACE"},
        {"--port COM1 raw", "usage: kt40ctl [options] raw CH"},
        {"--port COM1 raw 5", "raw: \"5\" is not a channel; accepts 1 to 4"},
        {"--port COM1 reset now", "usage: kt40ctl [options] reset"},
        {"--port COM1 restart 1", "usage: kt40ctl [options] restart"},
        {"search COM1", "usage: kt40ctl [options] search"},
        {"--port COM1 watch 5", "usage: kt40ctl [options] watch"},
        {"--port COM1 read --count 3", "--count belongs to watch only"},
        {"--port COM1 watch --interval 0",
         "--interval: \"0\" is not accepted; accepts seconds from 0.01"},
        {"--port COM1 watch --count 0", "--count: \"0\" is not accepted"},
        {"--port COM1 watch --csv=", "--csv: \"\" is not accepted; accepts a file name"},
        {"--port COM1 apply", "usage: kt40ctl [options] apply FILE"},
        {"--port COM1 scan --from 0", "--from: \"0\" is not accepted; accepts a station address "
                                      "from 1 to 255"},
        {"--port COM1 scan --to 256", "--to: \"256\" is not accepted"},
        {"--port COM1 scan --from 9 --to 8", "scan: --from 9 is above --to 8"},
        {"--port COM1 scan --wait 0", "--wait: \"0\" is not accepted; accepts milliseconds"},
        {"--port COM1 scan --rates 9600,1234",
         "--rates: \"9600,1234\" is not accepted; accepts rates from 300,600,1200,2400,4800,"
         "9600,19200,38400,57600,115200, comma-separated, or all"},
        {"--port COM1 scan --rates 9600,", "--rates: \"9600,\" is not accepted"},
        {"--port COM1 scan 7", "usage: kt40ctl [options] scan [--from N]"},
        {"--port COM1 read --wait 40", "--wait belongs to scan only"},
        {"--port COM1 watch --from 3", "--from belongs to scan only"},
        {"scan", "no port given"},
    };
    for (const Case &c : cases) {
        const auto parsed = parseCommandLine(words(c.line));
        EXPECT_FALSE(parsed.invocation) << c.line;
        EXPECT_TRUE(parsed.error.startsWith(QString::fromUtf8(c.message)))
            << c.line << "\n  got: " << parsed.error.toStdString();
    }
}

TEST(CtlCommandLine, GoodLinesAndTheirDefaults)
{
    auto parsed = parseCommandLine(words("--port COM3 read"));
    ASSERT_TRUE(parsed.invocation);
    const Ctl::Invocation defaults = *parsed.invocation;
    EXPECT_EQ(defaults.command, Command::Read);
    EXPECT_EQ(defaults.port, "COM3");
    EXPECT_EQ(defaults.line.baud, 9600);
    EXPECT_EQ(defaults.line.stopBits, 1);
    EXPECT_EQ(defaults.line.parity, Ctl::Parity::None);
    EXPECT_EQ(defaults.address, 1);
    EXPECT_EQ(defaults.timeoutMs, 1000);
    EXPECT_EQ(defaults.retries, 0);
    EXPECT_FALSE(defaults.json);
    EXPECT_TRUE(defaults.names.isEmpty());

    // Options anywhere, --name=value or --name value; names in any case, kept as the table spells
    // them.
    parsed =
        parseCommandLine(words("read TYPE.CH2 --baud=19200 --port /dev/ttyUSB1 --stop 2 "
                               "--parity EVEN --address 7 --timeout 250 --retries 3 --json ch1"));
    ASSERT_TRUE(parsed.invocation) << parsed.error.toStdString();
    const Ctl::Invocation &all = *parsed.invocation;
    EXPECT_EQ(all.port, "/dev/ttyUSB1");
    EXPECT_EQ(all.names, (QStringList{"type.ch2", "ch1"}));
    EXPECT_EQ(all.line.baud, 19200);
    EXPECT_EQ(all.line.stopBits, 2);
    EXPECT_EQ(all.line.parity, Ctl::Parity::Even);
    EXPECT_EQ(all.address, 7);
    EXPECT_EQ(all.timeoutMs, 250);
    EXPECT_EQ(all.retries, 3);
    EXPECT_TRUE(all.json);

    parsed = parseCommandLine(words("--port com12 watch --interval 0.25 --count 10 --csv out.csv"));
    ASSERT_TRUE(parsed.invocation);
    EXPECT_EQ(parsed.invocation->intervalSeconds, 0.25);
    EXPECT_EQ(parsed.invocation->count, 10);
    EXPECT_EQ(parsed.invocation->csvPath, "out.csv");
    EXPECT_EQ(Ctl::comPortNumber(parsed.invocation->port), 12);

    parsed = parseCommandLine(words("--port COM1 write stop 2"));
    ASSERT_TRUE(parsed.invocation);
    EXPECT_EQ(parsed.invocation->name, "stop");
    EXPECT_EQ(parsed.invocation->value, "2");

    parsed = parseCommandLine(words("--port COM1 raw ch4"));
    ASSERT_TRUE(parsed.invocation);
    EXPECT_EQ(parsed.invocation->channel, 3);

    // A search needs no port; help needs nothing and wins over everything else.
    EXPECT_TRUE(parseCommandLine(words("search")).invocation);
    for (const char *line : {"--help", "read --help", "--bogus -h"}) {
        parsed = parseCommandLine(words(line));
        ASSERT_TRUE(parsed.invocation) << line;
        EXPECT_EQ(parsed.invocation->command, Command::Help);
    }
}

TEST(CtlCommandLine, HelpListsEverySettingWithWhatItAcceptsAndEveryExitStatus)
{
    const QString help = Ctl::helpText();
    for (const Config::Setting &setting : Config::settings()) {
        EXPECT_TRUE(help.contains(QStringLiteral("  ") + setting.name + QLatin1Char(' ')))
            << setting.name.toStdString();
        if (setting.writable()) {
            EXPECT_TRUE(help.contains(QStringLiteral("accepts ") + setting.acceptsText()))
                << setting.name.toStdString();
        }
    }
    for (const char *text : {"read [NAME...]",
                             "write NAME VALUE",
                             "raw CH",
                             "reset",
                             "restart",
                             "search",
                             "watch",
                             "--interval S",
                             "--count N",
                             "--csv FILE",
                             "apply FILE",
                             "--port COMn|PATH",
                             "--baud R",
                             "--stop 1|2",
                             "--parity none|odd|even",
                             "--address N",
                             "--timeout MS",
                             "--retries K",
                             "--json",
                             "within 2 s of its power-up",
                             "0 done; 1 no reply; 2 bad command line or file; 3 exception reply;\n"
                             "4 port cannot be opened; 5 a setting read back differs"})
        EXPECT_TRUE(help.contains(QString::fromUtf8(text))) << text;
}

} // namespace
