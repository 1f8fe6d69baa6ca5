/*
 * Turns the command line into a running simulated line and reports how it ended. Options are
 * parsed first, and help and version finish there; then the log, a pseudo-terminal or a network
 * line, and the optional control FIFO are set up in turn and handed to one Simulator, whose run
 * holds the program until it returns. The signal handler shares one flag with that loop. A command
 * line that does not parse exits with 2, a failed setup step with 1, and after a run its own
 * status is returned.
 */
#include "ControlPipe.h"
#include "HexLog.h"
#include "NetworkLine.h"
#include "PseudoTerminal.h"
#include "SimOptions.h"
#include "Simulator.h"
#include "buildconfig.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <random>

namespace
{
// The handler does nothing but set this flag, since little else is allowed inside a signal
// handler; Simulator::run gets it by reference.
volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int)
{
    stopRequested = 1;
}

void installSignalHandlers()
{
    struct sigaction action = {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a blocked poll returns at once
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
    // Writing to a pipe or socket whose reader has gone then fails with EPIPE instead of ending
    // the process.
    std::signal(SIGPIPE, SIG_IGN);
}
} // namespace

int main(int argc, char **argv)
{
    const ParsedOptions parsed = parseOptions(argc, argv);
    if (!parsed.options) {
        std::fprintf(stderr, "kt40sim: %s\nTry 'kt40sim --help' for the options.\n",
                     parsed.error.c_str());
        return 2;
    }
    const SimOptions &options = *parsed.options;
    if (options.help) {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("kt40sim %s\n", BuildConfig::Version);
        return 0;
    }
    // Line buffering lets a program that reads stdout through a pipe see each line as it is
    // printed; it has to be set before the first output to the stream.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    installSignalHandlers();

    std::FILE *logFile = stdout;
    if (!options.logFile.empty()) {
        logFile = std::fopen(options.logFile.c_str(), "w");
        if (!logFile) {
            std::perror(("kt40sim: " + options.logFile).c_str());
            return 1;
        }
    }
    // Without a given seed, the random device and the clock are mixed. The value is logged and
    // printed below, so that it can be given as the option in a later run.
    const std::uint64_t seed = options.seed.value_or(
        std::random_device{}() ^
        static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));

    HexLog log(logFile);
    // Constructed in both modes but opened only in the first; a null network is what later tells
    // the two apart.
    PseudoTerminal terminal;
    std::unique_ptr<NetworkLine> network;
    std::string where; // what the ready line names
    std::string error;
    if (options.serve == SimOptions::Serve::PseudoTerminal) {
        if (!terminal.open(options.link, error)) {
            std::fprintf(stderr, "kt40sim: %s\n", error.c_str());
            return 1;
        }
        where = options.link + " -> " + terminal.devicePath();
    } else {
        network = std::make_unique<NetworkLine>(options.serve == SimOptions::Serve::ModbusTcp
                                                    ? NetworkLine::Kind::ModbusTcp
                                                    : NetworkLine::Kind::RtuOverTcp,
                                                log);
        if (!network->listen(options.listenHost, options.listenPort, error)) {
            std::fprintf(stderr, "kt40sim: %s\n", error.c_str());
            return 1;
        }
        where = network->address();
    }
    ControlPipe control;
    if (!options.controlPath.empty() && !control.open(options.controlPath, error)) {
        std::fprintf(stderr, "kt40sim: %s\n", error.c_str());
        return 1;
    }
    // The cast gives both branches the type Line, which the conditional needs. The simulator keeps
    // references to options, line and log, so these are declared before it and outlive it.
    Line &line = network ? static_cast<Line &>(*network) : terminal;
    Simulator simulator(options, seed, line, log);
    if (!simulator.isReady()) {
        std::fprintf(stderr, "kt40sim: libmodbus could not be set up\n");
        return 1;
    }
    if (!options.controlPath.empty()) {
        simulator.takeControlFrom(control);
        log.note("control lines from " + options.controlPath);
    }
    // One module: "9600 8N1, address 1"; a line of several: "3 modules: 1 at 9600 8N1, ...",
    // and the spares still to join: "2 spares to connect: 1 at 9600 8N1, 1 at 9600 8N1".
    std::string modules;
    if (options.stations.empty()) {
        modules = options.line.text() + ", address " + std::to_string(options.address);
    } else {
        // Each list starts with a space to follow its colon: modules at 1 and 2 give " 1 at 9600
        // 8N1, 2 at 9600 8N1".
        std::string connected;
        std::string spares;
        std::size_t connectedCount = 0;
        for (std::size_t n = 0; n < simulator.stationCount(); ++n) {
            const Module &module = simulator.module(n);
            std::string &list = simulator.isConnected(n) ? connected : spares;
            connectedCount += simulator.isConnected(n) ? 1 : 0;
            list += (list.empty() ? " " : ", ") + std::to_string(module.address()) + " at " +
                    module.activeLine().text();
            log.note("module " + std::to_string(n + 1) + ": address " +
                     std::to_string(module.address()) + ", " + module.activeLine().text() +
                     ", id " + std::to_string(module.identifier()) +
                     (simulator.isConnected(n) ? "" : ", spare: not yet connected"));
        }
        const std::size_t spareCount = simulator.stationCount() - connectedCount;
        modules = std::to_string(connectedCount) + (connectedCount == 1 ? " module" : " modules") +
                  (connected.empty() ? "" : ":" + connected);
        if (spareCount > 0)
            modules += ", " + std::to_string(spareCount) +
                       (spareCount == 1 ? " spare" : " spares") +
                       (options.connect == SimOptions::Connect::Auto ? " to join when asked for:"
                                                                     : " to connect:") +
                       spares;
    }
    log.note("kt40sim " + std::string(BuildConfig::Version) + ": " + modules + ", seed " +
             std::to_string(seed) + ", on " + (network ? where : terminal.devicePath()));
    // Printed only once the line and any control FIFO are open, so whoever waits for this text can
    // connect at once.
    std::printf("kt40sim ready: %s, %s, seed %llu\n", where.c_str(), modules.c_str(),
                static_cast<unsigned long long>(seed));

    const int status = simulator.run(stopRequested);
    log.note("stopped");
    terminal.removeLink();
    control.remove();
    if (logFile != stdout)
        std::fclose(logFile);
    return status;
}
