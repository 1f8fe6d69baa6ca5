// kt40ctl scan's command line: what a good line means (its refusals are in CtlCommandLineTest).

#include "cli/CommandLine.h"
#include "cli/ScanCommand.h"

#include <gtest/gtest.h>

namespace
{

using Ctl::parseCommandLine;

QStringList words(const char *line)
{
    return QString::fromUtf8(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

TEST(CtlScanOptions, GoodLinesAndTheirDefaults)
{
    auto parsed = parseCommandLine(words("--port COM3 scan"));
    ASSERT_TRUE(parsed.invocation) << parsed.error.toStdString();
    EXPECT_EQ(parsed.invocation->command, Ctl::Command::Scan);
    EXPECT_EQ(parsed.invocation->scan.from, 1);
    EXPECT_EQ(parsed.invocation->scan.to, 247);
    EXPECT_TRUE(parsed.invocation->scan.rates.empty()); // the port's own
    EXPECT_FALSE(parsed.invocation->scan.waitMs);

    parsed = parseCommandLine(
        words("--port COM3 scan --from 7 --to=7 --rates 19200,9600,19200 --wait 40"));
    ASSERT_TRUE(parsed.invocation) << parsed.error.toStdString();
    EXPECT_EQ(parsed.invocation->scan.from, 7);
    EXPECT_EQ(parsed.invocation->scan.to, 7);
    EXPECT_EQ(parsed.invocation->scan.rates, (std::vector<int>{19200, 9600})); // as listed, once
    EXPECT_EQ(parsed.invocation->scan.waitMs, 40);

    // all: the module's rates that a PC's port takes (43000 and 56000 are not among them).
    parsed = parseCommandLine(words("--port COM3 scan --rates ALL"));
    ASSERT_TRUE(parsed.invocation);
    EXPECT_EQ(parsed.invocation->scan.rates,
              (std::vector<int>{300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200}));

    EXPECT_TRUE(Ctl::helpText().contains("  scan "));
    for (const char *option : {"--from N", "--to M", "--rates R,R,...", "--wait MS"})
        EXPECT_TRUE(Ctl::helpText().contains(option)) << option;
}

} // namespace
