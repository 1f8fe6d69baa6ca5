// kt40ctl's command line without a port: every error with its message, what a good line means.

#include "cli/CommandLine.h"
#include "config/SettingTable.h"

#include <gtest/gtest.h>

namespace
{

using Ctl::Command;
using Ctl::parseCommandLine;

// Turns a literal command line into the argument list the parser takes, without the program name.
// Only spaces separate and quotes mean nothing, so an argument written this way can hold no space.
// An empty value has to be written as in "--csv=", where the option name keeps the argument from
// being empty.
QStringList words(const char *line)
{
    // Skipping empty parts makes "" an empty list rather than a list with one empty argument,
    // which the first "no command given" row relies on. It also lets callers leave a trailing
    // space in a piece they join to another.
    return QString::fromUtf8(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// One table drives the refusals: each row is a line that must give no invocation and an error
// starting with the given text. The rows also pin what the parser must know before it can word an
// error. "--wait 0" is answered in seconds for reset and in milliseconds for scan, and "--count x"
// placed before linetest still speaks of requests, not samples, so the command matters even when
// it comes after the option.
TEST(CtlCommandLine, EveryErrorNamesWhatIsWrongAndWhatIsAccepted)
{
    // The rows are plain UTF-8 literals, decoded at the point of use. Some expected messages carry
    // Chinese setting values, so the source file has to stay UTF-8.
    struct Case {
        // The arguments as typed after the program name, split by words().
        const char *line;
        // The start of the expected error, not all of it. A row may stop where the rest is of no
        // interest, as the COM101 row does after "COM1 to COM100". It must not be empty, since an
        // empty text is a prefix of any error and would check nothing.
        const char *message;
    };
    // Many rows sit one step outside a limit: COM0 and COM101 around 1 to 100, address 256 above
    // 255, cal 128 above 127, and 3276.8 and -3276.9 one tenth beyond the range of upper and
    // lower. The twenty-digit value exceeds 64 bits yet must be called out of range, not "not a
    // number". Values such as -1 and -3276.9 begin with a dash and must still be read as values,
    // not as options. When adding an option, add a row for a command that refuses it.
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
        {"--port COM1 --parity marks read",
         "--parity: \"marks\" is not accepted; accepts none, odd, even, mark or space, in any "
         "case"},
        {"--port COM1 --stop 2.5 read",
         "--stop: \"2.5\" is not accepted; accepts 1 or 2 (1.0, 2.0)"},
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
         "upper.ch1: \"abc\" is not a number with at most one decimal; accepts a number from "
         "-3276.8 to 3276.7 with at most one decimal"},
        {"--port COM1 write upper.ch1 12.34",
         "upper.ch1: \"12.34\" is not a number with at most one decimal"},
        {"--port COM1 write lower.ch1 1e2", "lower.ch1: \"1e2\" is not a number"},
        {"--port COM1 write upper.ch1 3276.8", "upper.ch1: \"3276.8\" is out of range"},
        {"--port COM1 write lower.ch4 -3276.9", "lower.ch4: \"-3276.9\" is out of range"},
        {"--port COM1 write upper.ch1 99999999999999999999",
         "upper.ch1: \"99999999999999999999\" is out of range"},
        {"--port COM1 write address 1.5",
         "address: \"1.5\" is not a whole number; accepts a whole number from 1 to 255"},
        {"--port COM1 write cal.ch1 -0.5", "cal.ch1: \"-0.5\" is not a whole number"},
        {"--port COM1 write address x1", "address: \"x1\" is not a whole number"},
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
         "parity: \"7\" is not accepted; accepts one of NONE ODD EVEN MASK SPACE (or mark)"},
        {"--port COM1 raw", "usage: kt40ctl [options] raw CH"},
        {"--port COM1 raw 5", "raw: \"5\" is not a channel; accepts 1 to 4"},
        {"--port COM1 reset now", "usage: kt40ctl [options] reset"},
        {"--port COM1 restart 1", "usage: kt40ctl [options] restart"},
        {"search COM1", "usage: kt40ctl [options] search"},
        {"--port COM1 watch 5", "usage: kt40ctl [options] watch"},
        {"--port COM1 read --count 3", "--count belongs to watch and linetest"},
        {"--port COM1 watch --interval 0",
         "--interval: \"0\" is not accepted; accepts seconds from 0.01"},
        {"--port COM1 watch --count 0",
         "--count: \"0\" is not accepted; accepts a whole number of samples from 1"},
        {"--port COM1 watch --csv=", "--csv: \"\" is not accepted; accepts a file name"},
        {"--port COM1 apply", "usage: kt40ctl [options] apply FILE"},
        {"--port COM1 reset --wait 0",
         "--wait: \"0\" is not accepted; accepts seconds from 0.1 to 3600"},
        {"--port COM1 reset --wait soon", "--wait: \"soon\" is not accepted"},
        {"--port COM1 read --wait 3",
         "--wait belongs to reset, scan, report --scan and commission"},
        {"--port COM1 reset --append", "--append belongs to watch only"},
        {"--port COM1 scan --interval 2", "--interval belongs to watch, report and loopcheck"},
        {"--port COM1 read --csv a.csv", "--csv belongs to watch and scan"},
        {"--port COM1 save s.ini --csv a.csv", "--csv belongs to watch and scan"},
        {"--port COM1 report r.pdf --scan --csv a.csv", "--csv belongs to watch and scan"},
        {"--port COM1 loopcheck l.pdf --csv a.csv", "--csv belongs to watch and scan"},
        {"--port COM1 commission p.ini --csv a.csv", "--csv belongs to watch and scan"},
        {"--port COM1 linetest --csv a.csv", "--csv belongs to watch and scan"},
        {"--port COM1 linetest --wait 50",
         "--wait belongs to reset, scan, report --scan and commission"},
        {"--port COM1 watch --rates all", "--rates belongs to scan and linetest"},
        {"--port COM1 read --to 9",
         "--to belongs to scan, report --scan, commission and linetest --scan"},
        {"--port COM1 linetest --to 9 --rates all",
         "--to belongs to scan, report --scan, commission and linetest --scan"},
        {"--port COM1 linetest --from 3",
         "--from belongs to scan, report --scan, commission and linetest --scan"},
        {"--port COM1 read --force",
         "--force belongs to watch, scan, save, report, loopcheck, commission and linetest"},
        {"--port COM1 scan --append --csv a.csv", "--append belongs to watch only"},
        {"--port COM1 --json scan --csv -",
         "--csv - and --json both write to standard output; give --csv a file"},
        {"--port COM1 watch --force", "--append and --force need --csv FILE"},
        {"--port COM1 watch --csv - --append", "--append and --force need --csv FILE"},
        {"--port COM1 watch --csv a.csv --append --force",
         "--append and --force exclude each other"},
        {"--port COM1 --json watch --csv -",
         "--csv - and --json both write to standard output; give --csv a file"},
        {"--port COM1 save", "usage: kt40ctl [options] save FILE [--address LIST]"},
        {"--port COM1 verify a.ini b.ini", "usage: kt40ctl [options] verify FILE"},
        {"--port COM1 --line-settings verify a.ini", "--line-settings belongs to save only"},
        {"--port COM1 --address 1,2 read",
         "--address takes a list for save, report and linetest only"},
        {"--port COM1 --address 5-3 save a.ini", "--address: \"5-3\" is not accepted"},
        {"--port COM1 --address 1,,2 save a.ini", "--address: \"1,,2\" is not accepted"},
        {"--port COM1 --address 1-2-3 save a.ini", "--address: \"1-2-3\" is not accepted"},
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
        {"--port COM1 read --wait 40",
         "--wait belongs to reset, scan, report --scan and commission"},
        {"--port COM1 watch --from 3",
         "--from belongs to scan, report --scan, commission and linetest --scan"},
        {"scan", "no port given"},
        {"--port COM1 report r.txt", "report: \"r.txt\" is no PDF file name"},
        {"--port COM1 report", "usage: kt40ctl [options] report FILE.pdf"},
        {"--port COM1 report r.pdf --seconds 0", "--seconds: \"0\" is not accepted"},
        {"--port COM1 report r.pdf --seconds 1 --interval 2", "report: --seconds is shorter"},
        {"--port COM1 report r.pdf --scan --address 3", "report: --scan and --address exclude"},
        {"--port COM1 --address 1,,3 report r.pdf",
         "--address: \"1,,3\" is not accepted; accepts a station address from 1 to 255 (0: "
         "broadcast); save and report: a list such as 1,7,10-12"},
        {"--port COM1 report r.pdf --scan --rates 9600", "report --scan scans at --baud only"},
        {"--port COM1 report r.pdf --from 3",
         "--from belongs to scan, report --scan, commission and linetest --scan"},
        {"--port COM1 report r.pdf --count 3", "--count belongs to watch and linetest"},
        {"--port COM1 read --expect e.ini", "--expect belongs to report only"},
        {"--port COM1 save s.ini --scan", "--scan belongs to report only"},
        {"--port COM1 watch --loopcheck c.json", "--loopcheck belongs to report only"},
        {"--port COM1 read --linetest l.json", "--linetest belongs to report only"},
        {"--port COM1 scan --commission b.json", "--commission belongs to report only"},
        {"--port COM1 report r.pdf --scan --linetest l.json",
         "report: --linetest needs the stations of --address, not --scan"},
        {"--port COM1 report r.pdf --scan --commission b.json",
         "report: --commission needs the stations of --address, not --scan"},
        {"--port COM1 report r.pdf --linetest=", "--linetest: \"\" is not accepted"},
        {"--port COM1 commission", "usage: kt40ctl [options] commission PLAN.ini"},
        {"--port COM1 commission a.ini b.ini", "usage: kt40ctl [options] commission PLAN.ini"},
        {"--port COM1 commission p.ini --factory-address 0",
         "--factory-address: \"0\" is not accepted; accepts a station address from 1 to 255"},
        {"--port COM1 commission p.ini --factory-baud 1234",
         "--factory-baud: \"1234\" is not accepted; accepts a rate of --baud"},
        {"--port COM1 commission p.ini --result r.txt",
         "--result: \"r.txt\" is not accepted; accepts a file name FILE.json"},
        {"--port COM1 commission p.ini --rates 9600", "commission scans at the plan's rates"},
        {"--port COM1 --address 3 commission p.ini", "commission: the plan gives the stations"},
        {"--port COM1 commission p.ini --count 3", "--count belongs to watch and linetest"},
        {"--port COM1 read --yes", "--yes belongs to commission"},
        {"--port COM1 scan --result r.json", "--result belongs to commission and linetest"},
        {"--port COM1 linetest --scan --address 2",
         "linetest: --scan and --address exclude each other"},
        {"--port COM1 --address 0 linetest", "linetest: station 0 is the broadcast address"},
        {"--port COM1 linetest --result r.txt",
         "--result: \"r.txt\" is not accepted; accepts a file name FILE.json"},
        {"--port COM1 linetest now", "usage: kt40ctl [options] linetest [--address LIST | --scan]"},
        {"--port COM1 linetest --count 0",
         "--count: \"0\" is not accepted; accepts a whole number of requests from 1"},
        {"--count x --port COM1 linetest",
         "--count: \"x\" is not accepted; accepts a whole number of requests from 1"},
    };
    // The checks in this loop are EXPECT, not ASSERT, so one wrong row does not hide the results
    // of those after it. That is possible because nothing here dereferences the invocation.
    for (const Case &c : cases) {
        const auto parsed = parseCommandLine(words(c.line));
        // A refused line must leave the invocation empty, since that is how a caller tells refusal
        // from success. The error text is checked separately below.
        EXPECT_FALSE(parsed.invocation) << c.line;
        // A prefix match pins which error comes first and how it begins, while the tail, such as a
        // long list of accepted values, can change without touching rows that do not quote it.
        EXPECT_TRUE(parsed.error.startsWith(QString::fromUtf8(c.message)))
            << c.line << "\n  got: " << parsed.error.toStdString();
    }
}

// Parses commission twice, first bare and then with its options, so that both the defaults and the
// field each option lands in are pinned.
TEST(CtlCommandLine, CommissionTakesItsOwnOptionsAndTheFinalScansRange)
{
    // Only the port and the plan file are given, so the values checked below come from the
    // parser's own defaults.
    const auto defaults = parseCommandLine(words("--port COM3 commission line7.ini"));
    // ASSERT is needed here: the following lines dereference the invocation, which is empty when
    // the line is refused. The error is printed because it tells why.
    ASSERT_TRUE(defaults.invocation) << defaults.error.toStdString();
    EXPECT_EQ(defaults.invocation->command, Command::Commission);
    EXPECT_EQ(defaults.invocation->file, "line7.ini");
    EXPECT_EQ(defaults.invocation->commission.factoryAddress, 1);
    EXPECT_EQ(defaults.invocation->commission.factoryBaud, 9600);
    // Both switches have to be asked for; a bare commission line must leave them off.
    EXPECT_FALSE(defaults.invocation->commission.yes);
    EXPECT_FALSE(defaults.invocation->commission.recover);

    // The numbers differ from the defaults 1 and 9600, so an option that was accepted but ignored
    // would fail the checks. One option uses the "=" form and the others a separate argument,
    // which mixes both spellings in one line.
    const auto given = parseCommandLine(
        words("--port COM3 commission line7.ini --factory-address 7 --factory-baud=19200 --yes "
              "--recover --result r.json --force --from 2 --to 30 --wait 150"));
    ASSERT_TRUE(given.invocation) << given.error.toStdString();
    // A reference into "given", which stays unchanged until the test ends, so it remains valid for
    // the checks below.
    const Ctl::Invocation &inv = *given.invocation;
    EXPECT_EQ(inv.commission.factoryAddress, 7);
    EXPECT_EQ(inv.commission.factoryBaud, 19200);
    EXPECT_TRUE(inv.commission.yes);
    EXPECT_TRUE(inv.commission.recover);
    EXPECT_EQ(inv.resultPath, "r.json");
    // --force has a single field for the commands that take it. The name speaks of CSV, but here
    // it is set by a commission line that has no --csv.
    EXPECT_TRUE(inv.csvForce);
    // The range and the wait go into the same scan fields that the scan command uses, not into the
    // commission ones.
    EXPECT_EQ(inv.scan.from, 2);
    EXPECT_EQ(inv.scan.to, 30);
    // For commission --wait counts milliseconds, so 150 arrives unscaled. With reset the same
    // option counts seconds and fills resetWaitSeconds instead.
    EXPECT_EQ(inv.scan.waitMs, 150);
}

// The accepting counterpart of the error table: one variable is parsed into again and again, and
// each block checks the fields its line should fill. ASSERT guards each block because the checks
// after it dereference the invocation.
TEST(CtlCommandLine, GoodLinesAndTheirDefaults)
{
    auto parsed = parseCommandLine(words("--port COM3 read"));
    ASSERT_TRUE(parsed.invocation);
    // This is a copy, not a reference, because "parsed" is assigned again further down and a
    // reference would then show the new line's values or none.
    const Ctl::Invocation defaults = *parsed.invocation;
    EXPECT_EQ(defaults.command, Command::Read);
    EXPECT_EQ(defaults.port, "COM3");
    EXPECT_EQ(defaults.line.baud, 9600);
    EXPECT_EQ(defaults.line.stopBits, 1);
    EXPECT_EQ(defaults.line.parity, Ctl::Parity::None);
    // Station 1 is the default for read. A bare reset differs and goes to address 0, which has its
    // own test below.
    EXPECT_EQ(defaults.address, 1);
    EXPECT_EQ(defaults.timeoutMs, 1000);
    EXPECT_EQ(defaults.retries, 0);
    EXPECT_FALSE(defaults.json);
    // An empty list is how a read without names is told from one that asks for particular
    // settings.
    EXPECT_TRUE(defaults.names.isEmpty());

    // Options anywhere, --name=value or --name value; names in any case, kept as the table spells
    // them.
    parsed =
        parseCommandLine(words("read TYPE.CH2 --baud=19200 --port /dev/ttyUSB1 --stop 2 "
                               "--parity EVEN --address 7 --timeout 250 --retries 3 --json ch1"));
    ASSERT_TRUE(parsed.invocation) << parsed.error.toStdString();
    // A reference into "parsed", good only until the next assignment to it. Keep checks that use
    // it above that assignment.
    const Ctl::Invocation &all = *parsed.invocation;
    EXPECT_EQ(all.port, "/dev/ttyUSB1");
    // The two names stand at opposite ends of the line with options between them, and TYPE.CH2 is
    // in capitals. They must come out in the order typed and in the table's lower-case spelling.
    EXPECT_EQ(all.names, (QStringList{"type.ch2", "ch1"}));
    EXPECT_EQ(all.line.baud, 19200);
    EXPECT_EQ(all.line.stopBits, 2);
    EXPECT_EQ(all.line.parity, Ctl::Parity::Even);
    EXPECT_EQ(all.address, 7);
    EXPECT_EQ(all.timeoutMs, 250);
    EXPECT_EQ(all.retries, 3);
    EXPECT_TRUE(all.json);

    // save: a list of stations, each once, in the order given; read: type.all is its channels.
    parsed = parseCommandLine(words("--port COM1 save a.ini --address 7,1-3,2,200 --line-settings"));
    ASSERT_TRUE(parsed.invocation) << parsed.error.toStdString();
    // Traced: 7 is taken, 1-3 adds 1, 2 and 3, the single 2 is already there and is dropped, then
    // 200 follows. The list is not sorted, so 7 stays first.
    EXPECT_EQ(parsed.invocation->addresses, (std::vector<int>{7, 1, 2, 3, 200}));
    EXPECT_TRUE(parsed.invocation->lineSettings);
    EXPECT_EQ(parsed.invocation->file, "a.ini");
    parsed = parseCommandLine(words("--port COM1 read enable.all"));
    ASSERT_TRUE(parsed.invocation);
    // The one name enable.all becomes four names in channel order, so code that uses the list sees
    // plain settings and needs no case for "all".
    EXPECT_EQ(parsed.invocation->names,
              (QStringList{"enable.ch1", "enable.ch2", "enable.ch3", "enable.ch4"}));

    parsed = parseCommandLine(words("--port com12 watch --interval 0.25 --count 10 --csv out.csv"));
    ASSERT_TRUE(parsed.invocation);
    // 0.25 is exact in binary floating point, so comparing with EXPECT_EQ is sound. A value such
    // as 0.1 would need more care if it were computed rather than parsed.
    EXPECT_EQ(parsed.invocation->intervalSeconds, 0.25);
    EXPECT_EQ(parsed.invocation->count, 10);
    EXPECT_EQ(parsed.invocation->csvPath, "out.csv");
    // The port was typed as "com12", so this also shows that the number is found whatever the case
    // of the prefix.
    EXPECT_EQ(Ctl::comPortNumber(parsed.invocation->port), 12);

    parsed = parseCommandLine(words("--port COM1 write stop 2"));
    ASSERT_TRUE(parsed.invocation);
    EXPECT_EQ(parsed.invocation->name, "stop");
    // The value is kept as text even for a numeric setting. It has still been checked during
    // parsing, as the refused write lines in the error table show.
    EXPECT_EQ(parsed.invocation->value, "2");

    parsed = parseCommandLine(words("--port COM1 raw ch4"));
    ASSERT_TRUE(parsed.invocation);
    // Users count channels from 1, the invocation from 0, so ch4 becomes 3. The table of errors
    // accepts 1 to 4 for a plain number; here the "ch" prefix is accepted too.
    EXPECT_EQ(parsed.invocation->channel, 3);

    // A search needs no port; help needs nothing and wins over everything else.
    EXPECT_TRUE(parseCommandLine(words("search")).invocation);
    // The second line lacks a port and the third holds an unknown option and no command. Each
    // would be an error by itself, so help has to be looked for before those checks report
    // anything.
    for (const char *line : {"--help", "read --help", "--bogus -h"}) {
        parsed = parseCommandLine(words(line));
        ASSERT_TRUE(parsed.invocation) << line;
        EXPECT_EQ(parsed.invocation->command, Command::Help);
    }
}

// Checks the different spellings of the stop bits and parity options, and that writing the
// module's parity setting accepts "mark" besides "mask".
TEST(CtlCommandLine, LineSettingsAreTakenAsTheModuleShowsThemInAnyCase)
{
    struct Case {
        // Only the line options; the loop puts a port and the read command in front.
        const char *line;
        int stopBits;
        Ctl::Parity parity;
    };
    // Rows without --stop expect 1, the default. "Mask" and "mark" must give the same parity
    // value, so code behind the parser has one case for both.
    const Case cases[] = {
        {"--stop 1.0 --parity mark", 1, Ctl::Parity::Mark},
        {"--stop 2.0 --parity MARK", 2, Ctl::Parity::Mark},
        {"--stop 2 --parity Mask", 2, Ctl::Parity::Mark}, // as the module's table spells it
        {"--stop=1 --parity=SPACE", 1, Ctl::Parity::Space},
        {"--parity Odd", 1, Ctl::Parity::Odd},
        {"--parity EVEN", 1, Ctl::Parity::Even},
        {"--parity NONE", 1, Ctl::Parity::None},
    };
    for (const Case &c : cases) {
        // The two word lists are joined as lists, so the options follow the command. They need not
        // come first, since options are accepted anywhere on the line.
        const auto parsed =
            parseCommandLine(words("--port COM1 read ") + words(c.line));
        ASSERT_TRUE(parsed.invocation) << c.line << ": " << parsed.error.toStdString();
        EXPECT_EQ(parsed.invocation->line.stopBits, c.stopBits) << c.line;
        EXPECT_EQ(parsed.invocation->line.parity, c.parity) << c.line;
    }
    // The module's own parity setting takes the name its table lacks.
    for (const char *value : {"mark", "MARK", "mask"}) {
        // The value is appended to the split list as one more argument, which makes it the VALUE
        // of "write parity".
        const auto parsed = parseCommandLine(words("--port COM1 write parity") << value);
        // Only acceptance is checked here, not the spelling in which the value is kept.
        ASSERT_TRUE(parsed.invocation) << value << ": " << parsed.error.toStdString();
    }
}

// The default address depends on the command: 0 for a reset and 1 for restart and read. The table
// crosses that default with an address given explicitly and with --wait.
TEST(CtlCommandLine, ResetGoesToTheBroadcastAddressUnlessOneIsGiven)
{
    struct Case {
        const char *line;
        int address;
        // 0 means that no --wait was given. It cannot be mistaken for a real wait, because "--wait
        // 0" is refused and the smallest accepted value is 0.1.
        double waitSeconds;
    };
    // "--address 1 reset" is the telling row: 1 equals the usual default, yet it must not turn
    // into 0. The parser therefore has to know whether the option was given; comparing the address
    // with 1 would send this reset to the broadcast address.
    const Case cases[] = {
        {"reset", 0, 0},
        {"reset --wait 10", 0, 10},
        {"--address 5 reset --wait 0.5", 5, 0.5},
        {"--address 1 reset", 1, 0},
        {"restart", 1, 0},
        {"read id", 1, 0},
    };
    for (const Case &c : cases) {
        // The port comes first in each line, so the rows hold only what affects the address and
        // the wait.
        const auto parsed = parseCommandLine(words("--port COM1") + words(c.line));
        ASSERT_TRUE(parsed.invocation) << c.line << ": " << parsed.error.toStdString();
        EXPECT_EQ(parsed.invocation->address, c.address) << c.line;
        EXPECT_EQ(parsed.invocation->resetWaitSeconds, c.waitSeconds) << c.line;
    }
}

// Three watch lines cover the places the samples can go: standard output, the end of a file, or a
// file that may be replaced. --append and --force are tried one at a time, since the error table
// refuses them together.
TEST(CtlCommandLine, WatchCsvToStandardOutputAppendOrReplaceAndTrace)
{
    // A lone "-" after --csv is a value that stands for standard output, not an option. --trace is
    // put before the command and must be kept all the same.
    auto parsed = parseCommandLine(words("--port COM1 --trace watch --csv - --count 2"));
    ASSERT_TRUE(parsed.invocation) << parsed.error.toStdString();
    EXPECT_TRUE(Ctl::csvToStandardOutput(*parsed.invocation));
    EXPECT_TRUE(parsed.invocation->trace);
    parsed = parseCommandLine(words("--port COM1 watch --csv a.csv --append"));
    ASSERT_TRUE(parsed.invocation) << parsed.error.toStdString();
    // A real file name must not count as standard output, otherwise the rule against combining
    // --csv - with --json would also hit files.
    EXPECT_FALSE(Ctl::csvToStandardOutput(*parsed.invocation));
    EXPECT_TRUE(parsed.invocation->csvAppend);
    // --trace was in the previous line only, which shows that nothing carries over from one parse
    // to the next.
    EXPECT_FALSE(parsed.invocation->trace);
    parsed = parseCommandLine(words("--port COM1 watch --csv a.csv --force"));
    ASSERT_TRUE(parsed.invocation) << parsed.error.toStdString();
    EXPECT_TRUE(parsed.invocation->csvForce);
}

// Whatever the user typed is quoted short and printable: a pasted binary or a runaway script
// cannot fill the terminal.
TEST(CtlCommandLine, MessagesQuoteInputCutShortWithNonPrintableCharactersEscaped)
{
    // All digits on purpose: the text has the form of a number, so write gets as far as the range
    // check and answers "out of range" instead of "not a number".
    const QString longValue(30000, QLatin1Char('7'));
    // Holds the byte 0x01 and the escape sequence that clears a terminal screen. Printed raw it
    // would act on the terminal, so the message must show it as visible text. The "[" also ends
    // the hex escape in this literal.
    const QString control = QStringLiteral("a\x01\x1b[2Jb");
    struct Case {
        // A ready list instead of a line for words(), because the arguments are built from the
        // variables above.
        QStringList arguments;
        // Looked for anywhere in the error, unlike the prefixes of the first test, because in some
        // cases only the end of the shortened quote is given.
        QString fragment;
    };
    const Case cases[] = {
        {{"--port", "COM1", "write", "upper.ch1", longValue},
         QStringLiteral("upper.ch1: \"") + QString(60, QLatin1Char('7')) +
             QStringLiteral("... (30000 characters)\" is out of range; accepts")},
        {{"--port", "COM1", "write", "type.ch1", control},
         QStringLiteral("type.ch1: \"a\\x01\\x1b[2Jb\" is not accepted")},
        {{"--port", "COM1", "read", control}, QStringLiteral("unknown setting \"a\\x01\\x1b[2Jb\"")},
        {{"--port", "COM1", control}, QStringLiteral("unknown command \"a\\x01\\x1b[2Jb\"")},
        {{"--port", "COM1", "--" + longValue, "read"},
         QStringLiteral("unknown option \"--") + QString(58, QLatin1Char('7')) +
             QStringLiteral("... (30002 characters)\"")},
        {{"--port", "COM1", "--baud", longValue, "read"}, QStringLiteral("... (30000 characters)")},
        {{"--port", "COM1", "raw", QStringLiteral("\u00ff\ufffd")},
         QStringLiteral("raw: \"\u00ff\\u{fffd}\" is not a channel")},
    };
    for (const Case &c : cases) {
        const auto parsed = parseCommandLine(c.arguments);
        EXPECT_FALSE(parsed.invocation);
        EXPECT_TRUE(parsed.error.contains(c.fragment))
            << "got: " << parsed.error.toStdString() << "\nwanted: " << c.fragment.toStdString();
        // Bounds the whole message, not just the quote: 60 characters of input plus the fixed text
        // must stay under 300, against the 30000 typed. The failure output is cut to the same
        // length so that a failing case does not flood the log itself.
        EXPECT_LT(parsed.error.size(), 300) << parsed.error.left(300).toStdString();
    }
}

// Ties the help text to the settings table and to a fixed list of commands, options and exit
// statuses, so that a change in one without the other is noticed.
TEST(CtlCommandLine, HelpListsEverySettingWithWhatItAcceptsAndEveryExitStatus)
{
    const QString help = Ctl::helpText();
    // Runs over the real table, so a setting added there is required in the help without any
    // change to this test.
    for (const Config::Setting &setting : Config::settings()) {
        // The two spaces before and the one after the name make it match as an entry of its own.
        // Without them "ch1" would already be found inside "upper.ch1".
        EXPECT_TRUE(help.contains(QStringLiteral("  ") + setting.name + QLatin1Char(' ')))
            << setting.name.toStdString();
        // Settings that cannot be written, such as id and ch1, accept nothing, so only their names
        // are required.
        if (setting.writable()) {
            EXPECT_TRUE(help.contains(QStringLiteral("accepts ") + setting.acceptsText()))
                << setting.name.toStdString();
        }
    }
    // The texts are matched exactly, including brackets, case and spacing. The last two literals
    // have no comma between them and form one entry, so the line break after "exception reply;"
    // and the order of the statuses are checked as well.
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
                             "save FILE",
                             "--line-settings",
                             "verify FILE",
                             "--port COMn|PATH",
                             "--baud R",
                             "--stop 1|2",
                             "--parity none|odd|even|mark|space",
                             "--wait S",
                             "--trace",
                             "--append",
                             "--force",
                             "--address N",
                             "--timeout MS",
                             "--retries K",
                             "--json",
                             "within 2 s of its power-up",
                             "0 done; 1 no reply; 2 bad command line or file; 3 exception reply;\n"
                             "4 port cannot be opened; 5 a setting read back or verified differs"})
        EXPECT_TRUE(help.contains(QString::fromUtf8(text))) << text;
}

// Report finds its stations either from --address or from --scan. The two exclude each other in
// the error table, so each form is parsed on its own here.
TEST(CtlCommandLine, ReportTakesAListOrAScanAndWatchsInterval)
{
    // The names are single letters because words() would split a longer one at its spaces. Five
    // seconds at an interval of 0.5 also meets the rule that --seconds must not be shorter than
    // --interval.
    const auto list = parseCommandLine(words("--port COM1 --address 1,3-4 report r.pdf --seconds "
                                             "5 --interval 0.5 --by X --site Y --expect e.ini"));
    ASSERT_TRUE(list.invocation) << list.error.toStdString();
    EXPECT_EQ(list.invocation->command, Command::Report);
    // The range 3-4 is expanded during parsing, so later code gets single stations and never the
    // range text.
    EXPECT_EQ(list.invocation->addresses, (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(list.invocation->reportSeconds, 5.0);
    EXPECT_EQ(list.invocation->intervalSeconds, 0.5);
    EXPECT_EQ(list.invocation->byName, "X");
    EXPECT_EQ(list.invocation->site, "Y");
    EXPECT_EQ(list.invocation->expectPath, "e.ini");
    EXPECT_EQ(list.invocation->file, "r.pdf");
    // --loopcheck may be repeated, once in each spelling here.
    const auto checks = parseCommandLine(
        words("--port COM1 --address 1,3 report r.pdf --loopcheck a.json --loopcheck=b.json"));
    ASSERT_TRUE(checks.invocation) << checks.error.toStdString();
    // Both files are kept, in the order given; the second does not replace the first.
    EXPECT_EQ(checks.invocation->loopCheckPaths, (QStringList{"a.json", "b.json"}));
    // These two records need the stations of --address. The same options together with --scan are
    // refused in the error table.
    const auto records = parseCommandLine(
        words("--port COM1 --address 1-3 report r.pdf --linetest l.json --commission=b.json"));
    ASSERT_TRUE(records.invocation) << records.error.toStdString();
    EXPECT_EQ(records.invocation->lineTestPath, "l.json");
    EXPECT_EQ(records.invocation->commissionPath, "b.json");
    // --to and --wait are accepted for report only because --scan is present; "report r.pdf --from
    // 3" without it is an error.
    const auto scan = parseCommandLine(words("--port COM1 report r.pdf --scan --to 20 --wait 150"));
    ASSERT_TRUE(scan.invocation) << scan.error.toStdString();
    EXPECT_TRUE(scan.invocation->reportScan);
    EXPECT_EQ(scan.invocation->scan.to, 20);
    // With report --scan the wait is in milliseconds, as for the scan command.
    EXPECT_EQ(scan.invocation->scan.waitMs, 150);
}

// Linetest borrows its options from other commands, and the test shows which fields they share
// with them. As with report, the list and the scan are parsed as separate lines.
TEST(CtlCommandLine, LineTestTakesAListOrAScanAndWatchsCountAndScansRates)
{
    const auto list = parseCommandLine(words(
        "--port COM1 --address 1,3 linetest --count 50 --rates 9600,19200 --result r.json --force"));
    ASSERT_TRUE(list.invocation) << list.error.toStdString();
    EXPECT_EQ(list.invocation->command, Command::LineTest);
    EXPECT_EQ(list.invocation->addresses, (std::vector<int>{1, 3}));
    // The same field holds the number of samples for watch; for linetest it is a number of
    // requests.
    EXPECT_EQ(list.invocation->count, 50);
    // The rates land in the scan settings even though this line does no scan, and they keep the
    // order given.
    EXPECT_EQ(list.invocation->scan.rates, (std::vector<int>{9600, 19200}));
    EXPECT_EQ(list.invocation->resultPath, "r.json");
    // With linetest --force goes with the --result file, yet it sets the same field as for a CSV
    // file.
    EXPECT_TRUE(list.invocation->csvForce);
    const auto scan = parseCommandLine(words("--port COM1 linetest --scan --to 20 --rates all"));
    ASSERT_TRUE(scan.invocation) << scan.error.toStdString();
    // The field is named after report but is set by linetest --scan too, so code that reads it
    // must look at the command as well.
    EXPECT_TRUE(scan.invocation->reportScan);
    EXPECT_EQ(scan.invocation->scan.to, 20);
    // "all" must already be expanded into actual rates. Only "more than one" is required, which
    // lets the list of rates grow without a change here.
    EXPECT_GT(scan.invocation->scan.rates.size(), 1u);
}

} // namespace
