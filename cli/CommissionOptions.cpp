/*
 * Recognises the command line options that belong to commission, checks their values and stores
 * them in a CommissionArgs. A caller first asks isCommissionOption() or isCommissionFlag() whether
 * a name belongs here, which also tells it whether a value follows, and then passes both to
 * setCommissionOption(). That returns an empty text on success and the refusal to show otherwise.
 * The help text is kept alongside, so a change to an option, its default or its range has to be
 * made in both.
 */
#include "cli/CommissionOptions.h"

#include "config/QuotedText.h"
#include "serial/Global.h"

#include <algorithm>

namespace Ctl
{

namespace
{

// The two lists decide whether a value is expected after the name. A new option needs an entry in
// one of them and a branch in setCommissionOption().
constexpr const char *flagNames[] = {"--yes", "--recover"};
constexpr const char *optionNames[] = {"--factory-address", "--factory-baud"};

} // namespace

bool isCommissionOption(const QString &name)
{
    return std::any_of(std::begin(optionNames), std::end(optionNames),
                       [&](const char *n) { return name == QLatin1String(n); });
}

bool isCommissionFlag(const QString &name)
{
    return std::any_of(std::begin(flagNames), std::end(flagNames),
                       [&](const char *n) { return name == QLatin1String(n); });
}

// A refused value leaves its field in args as it was. A name that matches no branch also returns
// an empty text, so the name has to be checked before the call.
QString setCommissionOption(CommissionArgs &args, const QString &name, const QString &value)
{
    // Set before the value is checked, so it names the option even when the value is refused; a
    // later option replaces it.
    args.optionGiven = name;
    const auto refused = [&](const QString &accepts) {
        return name + QStringLiteral(": \"") + Config::quotedText(value) +
               QStringLiteral("\" is not accepted; accepts ") + accepts;
    };
    bool ok = false;
    if (name == QLatin1String("--yes")) {
        args.yes = true;
    } else if (name == QLatin1String("--recover")) {
        args.recover = true;
    } else if (name == QLatin1String("--factory-address")) {
        // toInt() clears ok for text that is not a whole number, including an empty one. So 1 and
        // 255 pass, while 0, 256 and "abc" are refused; 0 is the broadcast address and cannot name
        // one module.
        const int address = value.toInt(&ok);
        if (!ok || address < 1 || address > 255)
            return refused(QStringLiteral("a station address from 1 to 255"));
        args.factoryAddress = address;
    } else if (name == QLatin1String("--factory-baud")) {
        // A negative code means the serial layer has no such rate, so the accepted rates follow
        // its table and are not listed again here.
        const int rate = value.toInt(&ok);
        if (!ok || Global::GetBaudCode(rate) < 0)
            return refused(QStringLiteral("a rate of --baud"));
        args.factoryBaud = rate;
    }
    return {};
}

QString commissionHelp()
{
    // The defaults 1 and 9600 quoted here repeat the initial values in CommissionArgs, and the
    // exit numbers repeat those of ExitCode.
    return QStringLiteral(
        "  commission PLAN.ini  bring up a new line from a plan: a section a station ([5]) in\n"
        "                     the order they are brought up, with the settings each is to\n"
        "                     hold (baud among them), and \"tag.chN = PT-301\" and\n"
        "                     \"note = ...\" lines for the report; a bad plan is refused\n"
        "                     before anything is sent (exit 2). For each station: if it\n"
        "                     answers where planned with the plan's settings it is already\n"
        "                     done; else it prompts to connect the next new module alone\n"
        "                     (Enter when connected, s Enter skips, q Enter stops), finds it\n"
        "                     at the factory address, refuses two modules at once or a module\n"
        "                     brought up in this run, backs up its settings, writes those\n"
        "                     that differ and then the station address, restarts it when its\n"
        "                     line settings change, and verifies it where planned. A row per\n"
        "                     station as it is done; at the end a scan (--from, --to, --wait)\n"
        "                     at the plan's rates. Exit 0 when every station is done or\n"
        "                     already done and the scan found each where planned and nothing\n"
        "                     else, 5 otherwise, 4 when the port fails, 130 when stopped\n"
        "    --factory-address N  where a new module answers (default 1)\n"
        "    --factory-baud R the rate it answers at (default 9600)\n"
        "    --yes            no prompts: each new module is taken as connected (scripts)\n"
        "    --recover        a module of unknown settings: power it when asked; the reset\n"
        "                     goes to station 0 at the factory rate and the plan's rates for\n"
        "                     up to 10 s, until it is taken\n"
        "    --result FILE.json  the result, for the commissioning report; an existing\n"
        "                     FILE.json is refused before anything is sent unless --force\n");
}

} // namespace Ctl
