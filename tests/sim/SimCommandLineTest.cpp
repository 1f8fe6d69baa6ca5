// kt40sim's command line, its link and its stop signals.

#include "SimTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>

namespace
{

// Outcome of one finished run. exitCode is the program's own code, or -1 when it crashed or had to
// be killed, a value that matches none of the codes the tests expect.
struct SimRun {
    int exitCode;
    QString out;
    QString err;
};

// Runs the simulator to its end and collects both output streams. It suits command lines that make
// the program exit by itself, such as a refused option or --help; one that starts serving would
// use up the 5 s and come back as a failure.
SimRun runSim(const QStringList &arguments)
{
    QProcess process;
    process.start(SimProcess::executable(), arguments);
    if (!process.waitForFinished(5000)) {
        process.kill();
        // Waits again after the kill so that the child is gone before the QProcess is destroyed;
        // destroying it with a running child makes Qt warn and kill the child itself.
        process.waitForFinished();
        // The text goes into err because the tests print err when an expectation fails, so a
        // timeout shows up there as its own reason.
        return {-1, {}, QStringLiteral("did not end")};
    }
    // QProcess gives a meaningful exit code only after a normal exit, so a crash is mapped to -1
    // and cannot pass for an expected 0, 1 or 2.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

// Each row is one command line that must be refused while the options are checked: exit code 2, a
// message on standard error that starts with the program's name and points to --help, and nothing
// at the link path.
TEST(SimCommandLineTest, BadOptionsExitWithTwoAndSayWhy)
{
    QTemporaryDir dir;
    // A path inside the fresh temporary directory where nothing exists yet. The rows share it,
    // which works because no run may leave anything there.
    const QString link = dir.filePath(QStringLiteral("tty"));
    const struct {
        QStringList arguments;
        // A part of the expected message, searched for anywhere in standard error. For a bad value
        // it is mostly just the option's name: "9600x" after --baud must be refused as a whole
        // with "for --baud", not read as 9600 with the rest ignored.
        const char *says;
    } cases[] = {
        {{}, "--link PATH is required"},
        {{"--link"}, "option --link needs a value"},
        {{"--link", link, "--baud", "1234"}, "invalid value '1234' for --baud"},
        {{"--link", link, "--baud", "9600x"}, "for --baud"},
        {{"--link", link, "--address", "0"}, "for --address"},
        {{"--link", link, "--address", "256"}, "for --address"},
        {{"--link", link, "--address", "-1"}, "for --address"},
        {{"--link", link, "--stop", "3"}, "for --stop"},
        {{"--link", link, "--parity", "weird"}, "for --parity"},
        {{"--link", link, "--seed", "abc"}, "for --seed"},
        {{"--link", link, "--open", "5"}, "for --open"},
        {{"--link", link, "--error", "1,,2"}, "for --error"},
        {{"--link", link, "--error-blink", "0"}, "for --error-blink"},
        {{"--link", link, "--exception", "0"}, "for --exception"},
        {{"--link", link, "--split", "-5"}, "for --split"},
        {{"--link", link, "--flood", "0"}, "for --flood"},
        {{"--link", link, "--noise", "99999"}, "for --noise"},
        {{"--link", link, "--fault-count", "0"}, "for --fault-count"},
        {{"--link", link, "--power-up-after", "-1"}, "for --power-up-after"},
        {{"--link", link, "--still=yes"}, "option --still takes no value"},
        {{"--link", link, "--frobnicate"}, "unknown option '--frobnicate'"},
        {{"--link", link, "stray"}, "unknown option 'stray'"},
        {{"--tcp", "65536"}, "for --tcp"},
        {{"--modbus-tcp", ":502"}, "for --modbus-tcp"},
        {{"--link", link, "--tcp", "5020"}, "only one of --link, --tcp and --modbus-tcp"},
        {{"--tcp", "0", "--modbus-tcp", "0"}, "only one of"},
        {{"--link", link, "--hang-up"}, "--hang-up needs --tcp or --modbus-tcp"},
        {{"--tcp", "0", "--wrong-transaction"}, "--wrong-transaction needs --modbus-tcp"},
        {{"--modbus-tcp", "0", "--bad-crc"}, "never passes on"},
        {{"--modbus-tcp", "0", "--noise", "3"}, "never passes on"},
        {{"--link", link, "--module", "0"}, "for --module"},
        {{"--link", link, "--module", "1:baud=1234"}, "for --module"},
        {{"--link", link, "--module", "1:types=0~10V/0~10V/0~10V"}, "for --module"},
        {{"--link", link, "--module", "1:types=0~10V/0~10V/0~10V/5~10V"}, "for --module"},
        {{"--link", link, "--module", "1:colour=red"}, "for --module"},
        {{"--link", link, "--module", "1:id=65536"}, "for --module"},
        {{"--link", link, "--module", "1:stop=2,"}, "for --module"},
        {{"--link", link, "--address", "2", "--module", "3"}, "--address belongs to a single"},
        {{"--link", link, "--frame-end", "soon"}, "for --frame-end"},
        {{"--link", link, "--module", "1:crc=101"}, "for --module"},
        {{"--link", link, "--module", "1:reflections=-1"}, "for --module"},
        {{"--link", link, "--module", "1:leading-zeros=0"}, "for --module"},
        {{"--link", link, "--module", "1:leading-ff=17"}, "for --module"},
        {{"--link", link, "--module", "1:echo=yes"}, "for --module"},
        {{"--link", link, "--module", "1:no-restart=1"}, "for --module"},
        {{"--link", link, "--module", "1:split=-1"}, "for --module"},
        {{"--link", link, "--module", "1:address=3"}, "for --module"},
        {{"--link", link, "--connect", "auto", "--spare", "0"}, "for --spare"},
        {{"--link", link, "--connect", "auto", "--spare", "2:seed=3"}, "seed=S on one spare"},
        {{"--link", link, "--connect", "auto", "--spare", "1:address=0"}, "for --spare"},
        {{"--link", link, "--connect", "auto", "--spare", "1:colour=red"}, "for --spare"},
        {{"--link", link, "--connect", "sometimes"}, "for --connect"},
        {{"--link", link, "--spare", "2"}, "give --control PATH, or --connect auto"},
        {{"--link", link, "--connect", "auto", "--address", "2", "--spare", "1"},
         "--address belongs to a single module"},
        {{"--modbus-tcp", "0", "--module", "1:split=5", "--module", "2:crc=5"}, "never passes on"},
        {{"--modbus-tcp", "0", "--connect", "auto", "--spare", "1:leading-ff"},
         "never passes on"},
        {{"--link", link, "--control", ""}, "for --control"},
        {{"--link", link, "--settle", "-1"}, "for --settle"},
        {{"--link", link, "--settle", "600001"}, "for --settle"},
        {{"--link", link, "--signal-noise", "10.5"}, "for --signal-noise"},
        {{"--link", link, "--signal-noise", "-0.1"}, "for --signal-noise"},
        {{"--link", link, "--signal-noise", "0.1%"}, "for --signal-noise"},
        {{"--link", link, "--error-at", "0.8"}, "for --error-at"},
        {{"--link", link, "--error-at", "5:0.8"}, "for --error-at"},
        {{"--link", link, "--error-at", "1:20.5"}, "for --error-at"},
        {{"--link", link, "--error-at", "1:"}, "for --error-at"},
        {{"--link", link, "--error-at", "1:0.8,"}, "for --error-at"},
        {{"--link", link, "--error-at", "1:0.8,2"}, "for --error-at"},
    };
    for (const auto &c : cases) {
        // The rows share the same expectations, so the trace is what tells which command line
        // failed.
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const SimRun run = runSim(c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.startsWith("kt40sim: ")) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("--help")) << run.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(link));
    }
}

// Help is a success, unlike a bad option: exit code 0, with the text on standard output. An option
// or key added to the simulator has to be added to these lists by hand to be covered.
TEST(SimCommandLineTest, HelpNamesEveryOptionAndKey)
{
    const SimRun run = runSim({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    for (const char *option : {"--link",        "--address",
                               "--baud",        "--stop",
                               "--parity",      "--seed",
                               "--still",       "--raw16",
                               "--open",        "--over",
                               "--error",       "--error-blink",
                               "--turnaround",  "--log",
                               "--silent",      "--bad-crc",
                               "--exception",   "--noise",
                               "--split",       "--flood",
                               "--fault-count", "--help",
                               "--tcp",         "--modbus-tcp",
                               "--hang-up",     "--wrong-transaction",
                               "--power-up-after", "--module", "--frame-end",
                               "--drop-reply", "--control", "--settle", "--signal-noise",
                               "--error-at"})
        EXPECT_TRUE(run.out.contains(option)) << option;
    // These are matched literally as the help prints them, brackets and placeholders included, so
    // rewording the help means changing them too.
    const char *lineKeys[] = {
        "--spare",           "--connect",      "crc=PCT",  "reflections=PCT", "echo",
        "leading-zeros[=N]", "leading-ff[=N]", "split=MS", "no-restart",      "connect [N]"};
    for (const char *key : lineKeys)
        EXPECT_TRUE(run.out.contains(key)) << key;
}

// Neither the link nor the control FIFO replaces a file of another kind.
TEST(SimCommandLineTest, RefusesToReplaceAFileOfAnotherKind)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("taken"));
    const QString link = dir.filePath(QStringLiteral("tty"));
    // The first row offers the ordinary file as the link itself; the second leaves the link path
    // free and offers the file as the control FIFO.
    const struct {
        QStringList arguments;
        const char *says;
    } cases[] = {
        {{"--link", path}, "is not a symbolic link"},
        {{"--link", link, "--control", path}, "is not a FIFO"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        // WriteOnly truncates, so each row starts from the same content whatever the run before it
        // did.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
        // Closing flushes the buffered text to disk before the simulator looks at the file, and
        // lets the same QFile be opened again for reading below.
        file.close();
        const SimRun run = runSim(c.arguments);
        // A refusal at start-up exits with 1, distinct from the 2 of a command line that is wrong
        // in itself.
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString();
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "keep me");
        file.close();
        // Matters for the --control row: a start that fails over the FIFO must not leave its link
        // behind. isSymLink looks at the link itself, so one whose terminal is already gone would
        // still be noticed.
        EXPECT_FALSE(QFileInfo(link).isSymLink());
    }
}

// Adds nothing to the fixture; it gives the tests of a running simulator's link a suite name of
// their own.
class SimLinkTest : public SimTest
{
};

TEST_F(SimLinkTest, ReplacesAStaleLinkAndRemovesItsOwnOnStop)
{
    // A dangling link, as a simulator that died would leave: its target does not exist.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/pts/nonexistent"), link()));
    start();
    // canonicalFilePath is empty for a dangling link, so this passes only once the link leads to a
    // terminal that exists.
    EXPECT_TRUE(QFileInfo(link()).canonicalFilePath().startsWith("/dev/pts/"));
    {
        // The inner block closes the master's end of the line before the simulator is stopped.
        ModbusMaster master(link(), 9600);
        EXPECT_EQ(master.read1(Reg::Address), 1);
    }
    sim.stop();
    EXPECT_EQ(sim.exitCode(), 0);
    EXPECT_FALSE(QFileInfo(link()).isSymLink());
}

TEST_F(SimLinkTest, InterruptRemovesTheLink)
{
    // Pauses of 5000 ms between the pieces of a reply, far longer than the 1000 ms allowed for the
    // exit below, so a simulator that slept through its pause would fail the test.
    start({"--split", "5000"});
    RawLine line(link());
    ASSERT_TRUE(line.send(withCrc(hex("01 03 00 1E 00 01")))); // the simulator is in a long gap
    // The bytes are not looked at. The call gives the simulator up to 300 ms to take the request
    // and begin its reply, so that the signal arrives during the pause.
    line.receive(100, 300);
    ::kill(static_cast<pid_t>(sim.processId()), SIGINT);
    ASSERT_TRUE(sim.waitForExit(1000)); // promptly, though in a 5 s gap
    EXPECT_EQ(sim.exitCode(), 0);
    EXPECT_FALSE(QFileInfo(link()).isSymLink());
}

TEST_F(SimLinkTest, KilledLeavesALinkThatTheNextStartTakesOver)
{
    start();
    sim.kill();
    // The terminal went away with the process, so the link dangles now; isSymLink still reports
    // it, where a check that follows the link would not.
    EXPECT_TRUE(QFileInfo(link()).isSymLink());
    start();
    ModbusMaster master(link(), 9600);
    // An answer through the same path shows that the link leads to the new process and not to the
    // dead one's terminal.
    EXPECT_EQ(master.read1(Reg::Address), 1);
}

} // namespace
