/*
 * Turns the command line into a SimOptions value or one error message. Small parsers check a piece
 * of text and give an empty optional, or false, when it does not fit; parseOptions() looks each
 * argument up in a table of flags or of value handlers, which call those parsers and store into
 * one shared options object. Checks that span several options wait until the loop has read them
 * all, so they do not depend on argument order. Spares are gathered apart and join the list of
 * stations only after the checks on --address.
 */
#include "SimOptions.h"

#include <cctype>
#include <charconv>
#include <functional>
#include <map>
#include <sstream>

namespace
{

// The text has to be the number and nothing else: std::from_chars skips no blanks and takes no
// plus sign, and comparing ptr with end refuses a tail, so "12x" fails. A number too large for T
// is reported in ec, not wrapped: 70000 read as std::uint16_t gives nothing. Both low and high are
// allowed values.
template <typename T> std::optional<T> wholeNumber(const std::string &text, T low, T high)
{
    T value{};
    const char *end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, 10);
    if (text.empty() || ec != std::errc() || ptr != end || value < low || value > high)
        return std::nullopt;
    return value;
}

// Stores a parsed value; false when there is none.
template <typename T> bool assign(T &into, std::optional<T> value)
{
    // A failed parse leaves the old value in place. This serves plain fields, which have no empty
    // state; optional fields take the parser's result directly.
    if (value)
        into = *value;
    return value.has_value();
}

// "1,3" -> {1, 3}; names are extra words and the numbers they stand for.
std::optional<std::set<int>> numberList(const std::string &text, int low, int high,
                                        const std::map<std::string, int> &names = {})
{
    std::set<int> result;
    std::stringstream stream(text);
    std::string piece;
    while (std::getline(stream, piece, ',')) {
        // Names are looked up before numbers and skip the range test, so a name can stand for a
        // number outside low to high, as temp stands for 0 where 1 to 8 are allowed.
        if (const auto named = names.find(piece); named != names.end()) {
            result.insert(named->second);
            continue;
        }
        const auto value = wholeNumber<int>(piece, low, high);
        if (!value)
            return std::nullopt;
        result.insert(*value);
    }
    // std::getline gives no last empty piece after a trailing comma, so "1," would pass as {1};
    // the look at the last character catches it. An empty piece inside, as in "1,,3", has already
    // failed in wholeNumber(). Testing result first keeps back() from being called on an empty
    // text.
    if (result.empty() || text.back() == ',')
        return std::nullopt;
    return result;
}

std::optional<double> decimal(const std::string &text, double low, double high)
{
    double value{};
    const char *end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // std::from_chars also reads "nan" and "inf". A comparison with NaN is false, so the negated
    // range test refuses it, where value < low || value > high would let it pass.
    if (text.empty() || ec != std::errc() || ptr != end || !(value >= low && value <= high))
        return std::nullopt;
    return value;
}

// "1:0.8,3:-0.5": per channel 1-4 a percentage.
bool channelPercentages(const std::string &text, double limit, std::array<double, 4> &into)
{
    // Work goes on in a copy that starts from the present values: channels not named keep what an
    // earlier option gave them, and a text that fails halfway changes nothing in into.
    std::array<double, 4> result = into;
    std::stringstream stream(text);
    std::string piece;
    bool any = false;
    while (std::getline(stream, piece, ',')) {
        const auto colon = piece.find(':');
        const auto channel = wholeNumber<int>(piece.substr(0, colon), 1, 4);
        // Without a colon the channel is read from the whole piece, since substr(0, npos) takes
        // everything, and the percentage is empty, so a bare "3" is refused below. The limit holds
        // on both sides of zero.
        const auto pct = colon == std::string::npos
                             ? std::nullopt
                             : decimal(piece.substr(colon + 1), -limit, limit);
        if (!channel || !pct)
            return false;
        // Channels count from 1 and the array from 0: "1:0.8,3:-0.5" sets elements 0 and 2. A
        // channel named twice keeps its last percentage.
        result[static_cast<std::size_t>(*channel - 1)] = *pct;
        any = true;
    }
    // An empty text runs the loop zero times and leaves any false, which also guards back(); a
    // trailing comma is caught here because std::getline drops the empty piece after it.
    if (!any || text.back() == ',')
        return false;
    into = result;
    return true;
}

// "5020" or "HOST:5020" or "[::1]:5020": host (empty when not given) and port.
std::optional<std::pair<std::string, int>> listenAddress(const std::string &text)
{
    std::string host;
    std::string port = text;
    // The last colon splits host from port, because an IPv6 host has colons of its own:
    // "[::1]:5020" gives "[::1]" and "5020", and the brackets are then taken off to leave "::1".
    if (const auto colon = text.rfind(':'); colon != std::string::npos) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
            host = host.substr(1, host.size() - 2);
        // A colon promises a host, so ":5020" and "[]:5020" are refused. An empty host in the
        // result therefore has one meaning: the text was a port alone.
        if (host.empty())
            return std::nullopt;
    }
    // Port 0 is allowed and asks the system for a free port. A text without a colon arrives here
    // whole, so a lone host name fails as a number.
    const auto number = wholeNumber<int>(port, 0, 65535);
    if (!number)
        return std::nullopt;
    return std::pair{host, *number};
}

std::optional<int> baudPosition(const std::string &text)
{
    const auto rate = wholeNumber<unsigned>(text, 1, 1000000);
    // Text that is no number and a rate that LineSettings does not list both end as -1, so one
    // test covers them. The result is a position in the rate table, the form the line settings are
    // kept in, not the rate itself.
    const int position = rate ? LineSettings::positionOfRate(*rate) : -1;
    return position < 0 ? std::nullopt : std::optional<int>(position);
}
// Wording for the --baud error only. Which rates are accepted is decided by
// LineSettings::positionOfRate(), so this list and the one in usageText() have to follow any
// change there.
constexpr const char *BaudList =
    "one of 300 600 1200 2400 4800 9600 19200 38400 43000 56000 57600 115200";

std::optional<int> stopPosition(const std::string &text)
{
    // Spellings are matched as text, not as numbers: "1" and "1.0" both give position 0, while
    // "1.50" is refused. Position 1 means 1.5 stop bits and position 2 means 2, so a position must
    // not be read as a count.
    static const std::map<std::string, int> positions = {
        {"1", 0}, {"1.0", 0}, {"1.5", 1}, {"2", 2}, {"2.0", 2}};
    const auto it = positions.find(text);
    return it == positions.end() ? std::nullopt : std::optional<int>(it->second);
}

std::optional<int> parityPosition(const std::string &text)
{
    // The match is exact and in lower case, so "Even" is refused, unlike the input types below,
    // which ignore case.
    static const std::map<std::string, int> positions = {
        {"none", 0}, {"odd", 1}, {"even", 2}, {"mark", 3}, {"space", 4}};
    const auto it = positions.find(text);
    return it == positions.end() ? std::nullopt : std::optional<int>(it->second);
}

// "4~20mA/0~10V/2~10V/0~20mA" (or positions 0-3): the input type of each channel.
std::optional<std::array<int, 4>> inputTypes(const std::string &text)
{
    // Keys are in lower case because each piece is lowered before the lookup. The example above
    // becomes {3, 0, 1, 2}; names and positions may be mixed in one text.
    static const std::map<std::string, int> names = {{"0~10v", 0},  {"2~10v", 1}, {"0~20ma", 2},
                                                     {"4~20ma", 3}, {"0", 0},     {"1", 1},
                                                     {"2", 2},      {"3", 3}};
    std::array<int, 4> types{};
    std::stringstream stream(text);
    std::string piece;
    std::size_t n = 0;
    while (std::getline(stream, piece, '/')) {
        // The cast to unsigned char is needed: std::tolower has undefined behaviour for a negative
        // char other than EOF, and bytes beyond ASCII can be negative where char is signed.
        for (char &c : piece)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const auto it = names.find(piece);
        // The count is tested before the write below, so a fifth type ends the parse instead of
        // writing past the array. An empty piece is no key of the map and fails here too.
        if (it == names.end() || n >= types.size())
            return std::nullopt;
        types[n++] = it->second;
    }
    // All four channels have to be given; none is filled in. After four types a trailing slash
    // leaves n at 4, since std::getline drops the empty last piece, so it needs its own test. With
    // an empty text n is 0 and back() is not reached.
    if (n != types.size() || text.back() == '/')
        return std::nullopt;
    return types;
}

// Used in the error message of stationKeys() only; a key added to the chain there has to be added
// here and in usageText() as well.
constexpr const char *StationKeys =
    "baud, stop, parity, seed, id, types, turnaround, crc, reflections, echo, leading-zeros, "
    "leading-ff, split or no-restart";

// "key=value,...,flag": what a module of --module or --spare sets of its own; a spare also its
// factory address. False with error set when a key is wrong.
bool stationKeys(const std::string &text, bool spare, SimOptions::Station &s, std::string &error)
{
    // Commas separate the pairs, which is why the four input types inside one value are separated
    // by slashes. Keys are applied to s as they are read, so a repeated key keeps its last value
    // and a failure leaves s partly filled; both callers then drop it.
    std::stringstream stream(text);
    std::string pair;
    while (std::getline(stream, pair, ',')) {
        const auto eq = pair.find('=');
        const std::string key = pair.substr(0, eq);
        const bool given = eq != std::string::npos;
        // The first equals sign splits the pair. given tells "echo" from "echo=": the first is a
        // flag, the second a key with an empty value, and the value itself is empty in both.
        const std::string value = given ? pair.substr(eq + 1) : std::string();
        SimOptions::WireFaults &f = s.faults;
        // Starts true only for a pair with an equals sign, so a bare "baud" passes over the
        // branches that need a value and ends in the last else. Each branch then replaces ok with
        // the outcome of its own parse.
        bool ok = given;
        if (ok && key == "baud")
            ok = (s.baudPosition = baudPosition(value)).has_value();
        else if (ok && key == "stop")
            ok = (s.stopPosition = stopPosition(value)).has_value();
        else if (ok && key == "parity")
            ok = (s.parityPosition = parityPosition(value)).has_value();
        else if (ok && key == "seed")
            ok = (s.seed = wholeNumber<std::uint64_t>(value, 0, UINT64_MAX)).has_value();
        else if (ok && key == "id")
            ok = (s.identifier = wholeNumber<std::uint16_t>(value, 0, 65535)).has_value();
        else if (ok && key == "types")
            ok = (s.inputTypes = inputTypes(value)).has_value();
        else if (ok && key == "turnaround")
            ok = (s.turnaroundMs = wholeNumber<int>(value, 0, 10000)).has_value();
        else if (ok && spare && key == "address")
            ok = assign(s.address, wholeNumber<int>(value, 1, 255));
        else if (ok && key == "crc")
            ok = assign(f.crcPct, wholeNumber<int>(value, 0, 100));
        else if (ok && key == "reflections")
            ok = assign(f.reflectionsPct, wholeNumber<int>(value, 0, 100));
        else if (ok && key == "split")
            ok = assign(f.splitMs, wholeNumber<int>(value, 0, 60000));
        else if (key == "leading-zeros" || key == "leading-ff") {
            // These two keys work with or without a value, so they are tested without ok:
            // "leading-ff" gives 2 bytes and "leading-ff=5" gives 5. Both write the same two
            // fields, so when both are named the later one decides count and byte value together.
            ok = assign(f.leadingBytes, given ? wholeNumber<int>(value, 1, 16) : 2);
            f.leadingValue = key == "leading-ff" ? 0xFF : 0x00;
        } else if (!given && key == "echo")
            f.echo = ok = true;
        else if (!given && key == "no-restart")
            f.noRestart = ok = true;
        else
            ok = false;
        if (!ok) {
            // One message serves an unknown key, a missing value and a value out of range; the
            // quoted pair shows which part of the text was meant. The address key is named for
            // spares only, in step with the branch above.
            error = std::string("key=value or flag with ") + (spare ? "address, " : "") +
                    StationKeys + "; not '" + pair + "'";
            return false;
        }
    }
    // Reached by the empty text after a bare colon, as in "7:", and by a trailing comma. Testing
    // for empty first is what allows the call of back().
    if (text.empty() || text.back() == ',') {
        error = "no empty key=value";
        return false;
    }
    return true;
}

// "ADDR[:key=value,...]": one module of a line of several; error says what is wrong.
std::optional<SimOptions::Station> station(const std::string &text, std::string &error)
{
    SimOptions::Station s;
    const auto colon = text.find(':');
    // The first colon ends the address, and without one substr(0, npos) is the whole text, so "7"
    // and "7:baud=19200" both give 7. What follows the colon is left to stationKeys().
    const auto address = wholeNumber<int>(text.substr(0, colon), 1, 255);
    if (!address) {
        error = "a station address from 1 to 255 first";
        return std::nullopt;
    }
    s.address = *address;
    // The spare argument is false, so the address just stored cannot be changed by a key. An error
    // text from stationKeys() is passed on as it stands.
    if (colon != std::string::npos && !stationKeys(text.substr(colon + 1), false, s, error))
        return std::nullopt;
    return s;
}

// "N[:key=value,...]": N new modules at the factory settings (address 1, 9600 8N1) unless the
// keys say otherwise, not yet connected.
std::optional<std::vector<SimOptions::Station>> spares(const std::string &text, std::string &error)
{
    // One station is built and copied at the end, so its defaults must be set before stationKeys()
    // runs: a key such as "baud=19200" then overwrites its default.
    SimOptions::Station s;
    s.spare = true;
    // Set outright, where station() leaves these three unset. A spare therefore carries line
    // settings of its own even without keys; stop position 0 is one stop bit and parity position 0
    // is none.
    s.baudPosition = LineSettings::DefaultBaudPosition;
    s.stopPosition = 0;
    s.parityPosition = 0;
    const auto colon = text.find(':');
    const auto count = wholeNumber<int>(text.substr(0, colon), 1, 255);
    if (!count) {
        error = "a number of modules from 1 to 255 first";
        return std::nullopt;
    }
    if (colon != std::string::npos && !stationKeys(text.substr(colon + 1), true, s, error))
        return std::nullopt;
    // The copies made below would all carry the same seed. The test asks whether a seed was given,
    // not for its value, so "2:seed=0" is refused as well, while "1:seed=0" passes.
    if (s.seed && *count > 1) {
        error = "seed=S on one spare only: modules of one seed share their identifier";
        return std::nullopt;
    }
    // Every copy has the same settings: "3:address=5" gives three spares that all answer at
    // address 5 once connected.
    return std::vector<SimOptions::Station>(static_cast<std::size_t>(*count), s);
}

} // namespace

// Counts in stations, where parseOptions() puts the spares in its last steps; modules given by
// --module are there too and have spare unset.
std::size_t SimOptions::spareCount() const
{
    std::size_t count = 0;
    for (const Station &s : stations)
        count += s.spare ? 1 : 0;
    return count;
}

std::string usageText()
{
    // A raw string, so line breaks and spaces show as typed and a backslash escapes nothing; a
    // closing parenthesis followed at once by a quote would end it. Ranges and defaults are
    // written out by hand, so a changed limit in parseOptions() has to be changed here too.
    return R"(Usage: kt40sim --link PATH [options]
       kt40sim --tcp [HOST:]PORT [options]
       kt40sim --modbus-tcp [HOST:]PORT [options]

A simulated KT40 four-channel analog-input module: a Modbus RTU slave on a
pseudo-terminal, reached through the link PATH (a symbolic link to /dev/pts/N),
or behind a simulated gateway on a TCP port.
It serves the module's whole register map with functions 03, 04, 06
and 10, answers its station address and the broadcast address 0, and logs
every request and reply in hexadecimal. It answers only while the peer's baud
rate and stop bits equal its own, as on a wire: a request ends after 3.5
characters of silence, the reply begins its turnaround after the request's
last byte would have crossed the wire and its bytes come at the wire's pace.
Stop it with Ctrl-C or SIGTERM; it removes the link.

Where:
  --link PATH        where to create the link to the pseudo-terminal; a stale
                     link there is replaced
  --tcp [HOST:]PORT  serve RTU over TCP instead: the line's bytes unchanged,
                     as a serial device server's raw port
  --modbus-tcp [HOST:]PORT
                     serve Modbus TCP instead, as a Modbus gateway
                     HOST is 127.0.0.1 unless given ([::1] for IPv6); PORT 0
                     takes a free port. One client at a time, the next once
                     the first has left. The gateway's line runs at the
                     module's own settings, so the peer's are not compared.

Module:
  --address N        station address, 1-255 (default 1)
  --module ADDR[:KEY=VALUE,...]
                     instead of --address, once for each module of a line of
                     several on the one pseudo-terminal (or gateway). Its keys
                     (else the options below): baud=R, stop=S, parity=P,
                     seed=S (default: the seed plus the module's place),
                     id=N (identifier 0-65535, default from the seed),
                     turnaround=MS (its own time before it answers),
                     types=T/T/T/T (input types of CH1-CH4: 0~10V 2~10V
                     0~20mA 4~20mA). Each module answers its own address and
                     the broadcast address while the peer's baud rate and stop
                     bits equal its own; a gateway's line runs at the first
                     module's. Modules that answer the same request answer at
                     once, and the line shows one garbled frame: their bytes
                     ANDed (a 0 bit wins), the longer reply's length; a Modbus
                     TCP gateway drops it. Example: --module 1 --module
                     7:baud=19200,types=0~10V/0~10V/4~20mA/4~20mA
                     Its line's faults, drawn from its seed, on every reply
                     (--fault-count does not limit them):
                       crc=PCT        PCT % of its replies with a wrong CRC
                       reflections=PCT
                                      PCT % of its replies damaged (a byte
                                      changed) at 115200 baud, fewer at lower
                                      rates (in proportion to the rate above
                                      9600), none at 9600 and below, as on an
                                      unterminated line
                       echo           the request's own bytes come back before
                                      each reply, as from an adapter with echo
                       leading-zeros[=N], leading-ff[=N]
                                      N bytes 00 (or FF) before each reply
                                      (1-16, default 2), as on a line without
                                      bias
                       split=MS       each reply in two halves, MS ms apart
                       no-restart     after a restart it never answers again
                     crc, reflections, echo and leading-* act on line bytes:
                     not with --modbus-tcp, whose gateway never passes them on
  --spare N[:KEY=VALUE,...]
                     N new modules, not yet connected: each joins the line
                     when its turn comes (--connect), in the order given, at
                     the factory settings, address 1 and 9600 8N1, unless its
                     keys say otherwise: address=A and the keys of --module
                     (seed=S for one spare only); its identifier comes from
                     its seed (the seed plus its place) or id=N. A written
                     station address holds at once, written line settings
                     from its restart, as on any module. Not with --address:
                     the modules connected from the start are --module ones.
  --connect control|auto
                     how spares join. control (default): by the control line
                     "connect [N]" through --control PATH, the next N at once
                     (two at the factory address garble their replies). auto:
                     the next spare joins as soon as a request for its
                     address at its line settings comes that no connected
                     module answers, and answers that request (so a bring-up
                     that connects one module after another, asking at the
                     factory address each time, finds one new module each
                     time, until none is left). Each joining is logged.
  --baud R           300 600 1200 2400 4800 9600 19200 38400 43000 56000 57600
                     115200 (default 9600)
  --stop S           stop bits, 1, 1.5 or 2 (default 1)
  --parity P         none, odd, even, mark or space (default none); kept in its
                     register, but a pseudo-terminal cannot show the peer's
  --seed S           seed of the identifier, the input signals and the noise
                     bytes (default: taken from the clock and logged)
  --still            inputs keep their start values instead of drifting
  --raw16            function 03 on 0000-0007 gives the 16-bit value of
                     protocol 1 instead of the 12-bit value
  --open LIST        channels (1-4, comma-separated) whose input is open
  --over LIST        channels whose input is over range
  --error LIST       physical values that read F800 hex (error): channels 1-8,
                     and "temp" for the module temperature
  --error-blink S    the --error values read F800 only every other S seconds
                     (first S s their value, next S s F800, and so on)
  --control PATH     make a FIFO at PATH that takes control lines
                     "[STATION] chN VALUE mA|V" (e.g. "ch1 12.000mA"; the
                     station first on a line of several modules): the signal
                     a calibrator applies to that input from then on; and
                     "connect [N]": the next N (default 1) --spare modules
                     join the line
  --settle MS        an applied signal comes within 0.01 % of its step in MS
                     milliseconds, first order (default 0: at once)
  --signal-noise PCT converter noise, uniform within +-PCT % of the span
                     (0-10, default 0), a new draw every 10 ms, from the seed
  --error-at CH:PCT[,CH:PCT...]
                     channel CH (1-4) reads PCT % of its span high at full
                     scale (negative: low), growing from none at the bottom
                     (-20 to 20), so a calibration can cancel it
  --turnaround MS    the module's own time from the request's last byte on
                     the wire to its reply's first byte (default 3; at least
                     the silence that ends the frame, below); the reply's
                     bytes then take their wire time
  --frame-end E      silence (default on a pseudo-terminal): a request frame
                     ends after 3.5 characters of silence at the peer's rate
                     (1.75 ms above 19200 baud), as a module's; length
                     (default on a network line): also as soon as its bytes
                     make a whole request with a good CRC (a network line's
                     other bytes end at a 20 ms pause, as they come in
                     segments); gap: only at a 20 ms pause (the former
                     timing)
  --log FILE         write the log to FILE instead of standard output
  --power-up-after MS
                     the module is off for MS milliseconds after the start
                     (answers nothing), then powers up: the reset window opens

Faults, for robustness tests:
  --silent           never answer
  --bad-crc          answer with a wrong CRC
  --exception CODE   answer every request with exception CODE (1-11), doing
                     nothing
  --noise N          send N random bytes (1-4096) before each reply
  --split MS         send each reply in two halves, MS milliseconds apart
  --flood N          answer each request with N random bytes (1-10000000)
                     instead of the reply, as fast as the peer takes them
  --forget-writes    answer every write as done but keep nothing (a module
                     whose memory fails); not limited by --fault-count
  --hang-up          (network) close the connection instead of answering
  --drop-reply N     carry out the N-th request the module answers and lose its
                     reply, as a gateway that drops it; not limited by
                     --fault-count
  --wrong-transaction
                     (Modbus TCP) answer with another transaction id
  --fault-count K    apply the faults to the first K requests only, then
                     behave (default: to every request)

  --help             show this text
  --version          print the version and exit

Standard output gets one line "kt40sim ready: PATH -> /dev/pts/N ..." once the
link is in place, or "kt40sim ready: tcp://HOST:PORT, ..." once it listens.
Exit status: 0 after a stop signal, 1 when the pseudo-terminal, the link or
the listening port cannot be made, 2 for a bad command line.
)";
}

ParsedOptions parseOptions(int argc, const char *const *argv)
{
    SimOptions options;
    std::string error;

    // Gives false so that a handler can store the message and leave in one statement. The loop
    // below relies on this: whenever a handler returns false, error has been filled here.
    const auto bad = [&](const std::string &name, const std::string &value,
                         const std::string &expected) {
        error = "invalid value '" + value + "' for " + name + ": expected " + expected;
        return false;
    };

    int places = 0; // of --link, --tcp and --modbus-tcp
    // Held apart until the end, so spares follow the connected modules even when --spare comes
    // before --module on the command line.
    std::vector<SimOptions::Station> spareList;
    // Needed because options.address alone cannot tell an address that was typed from a default of
    // the same value.
    bool addressGiven = false;
    const auto listenAt = [&](const std::string &n, const std::string &v, SimOptions::Serve serve) {
        const auto address = listenAddress(v);
        if (!address)
            return bad(n, v, "[HOST:]PORT, PORT from 0 to 65535");
        options.serve = serve;
        // Counted, not just noted, so giving --tcp twice is refused like --tcp together with
        // --link.
        ++places;
        // A port alone keeps the host that options already holds, so "5020" changes the port only.
        options.listenHost = address->first.empty() ? options.listenHost : address->first;
        options.listenPort = address->second;
        return true;
    };

    using Handler = std::function<bool(const std::string &, const std::string &)>;
    // The handlers capture options, error and the other locals by reference, so the table must not
    // outlive this call. Each handler writes to options only after its value has passed, and gets
    // the name so that the message can quote it.
    const std::map<std::string, Handler> withValue = {
        {"--link",
         [&](const std::string &n, const std::string &v) {
             if (v.empty())
                 return bad(n, v, "a path");
             options.link = v;
             ++places;
             return true;
         }},
        {"--tcp",
         [&](const std::string &n, const std::string &v) {
             return listenAt(n, v, SimOptions::Serve::RtuOverTcp);
         }},
        {"--modbus-tcp",
         [&](const std::string &n, const std::string &v) {
             return listenAt(n, v, SimOptions::Serve::ModbusTcp);
         }},
        {"--address",
         [&](const std::string &n, const std::string &v) {
             const auto a = wholeNumber<int>(v, 1, 255);
             if (!a)
                 return bad(n, v, "a station address from 1 to 255");
             options.address = *a;
             addressGiven = true;
             return true;
         }},
        {"--module",
         [&](const std::string &n, const std::string &v) {
             std::string why;
             // why carries the reason from station() out to bad(), which sets it after "expected";
             // the texts in station() and stationKeys() are therefore worded as what was expected,
             // not as what went wrong.
             const auto s = station(v, why);
             if (!s)
                 return bad(n, v, why);
             options.stations.push_back(*s);
             return true;
         }},
        {"--spare",
         [&](const std::string &n, const std::string &v) {
             std::string why;
             const auto added = spares(v, why);
             if (!added)
                 return bad(n, v, why);
             // Appended, so "--spare 1:address=5 --spare 2" gives three spares in that order, the
             // order in which they are to join.
             spareList.insert(spareList.end(), added->begin(), added->end());
             return true;
         }},
        {"--connect",
         [&](const std::string &n, const std::string &v) {
             if (v != "control" && v != "auto")
                 return bad(n, v, "control or auto");
             options.connect =
                 v == "auto" ? SimOptions::Connect::Auto : SimOptions::Connect::Control;
             return true;
         }},
        {"--frame-end",
         [&](const std::string &n, const std::string &v) {
             static const std::map<std::string, SimOptions::FrameEnd> ends = {
                 {"silence", SimOptions::FrameEnd::Silence},
                 {"length", SimOptions::FrameEnd::Length},
                 {"gap", SimOptions::FrameEnd::Gap}};
             const auto end = ends.find(v);
             if (end == ends.end())
                 return bad(n, v, "silence, length or gap");
             options.frameEnd = end->second;
             return true;
         }},
        {"--baud",
         [&](const std::string &n, const std::string &v) {
             const auto position = baudPosition(v);
             if (!position)
                 return bad(n, v, BaudList);
             // Goes into the line settings common to the run, while the baud key of a module is
             // stored in that module's station.
             options.line.baudPosition = *position;
             return true;
         }},
        {"--stop",
         [&](const std::string &n, const std::string &v) {
             const auto position = stopPosition(v);
             if (!position)
                 return bad(n, v, "1, 1.5 or 2");
             options.line.stopPosition = *position;
             return true;
         }},
        {"--parity",
         [&](const std::string &n, const std::string &v) {
             const auto position = parityPosition(v);
             if (!position)
                 return bad(n, v, "none, odd, even, mark or space");
             options.line.parityPosition = *position;
             return true;
         }},
        {"--seed",
         [&](const std::string &n, const std::string &v) {
             const auto s = wholeNumber<std::uint64_t>(v, 0, UINT64_MAX);
             if (!s)
                 return bad(n, v, "a whole number");
             options.seed = *s;
             return true;
         }},
        {"--open",
         [&](const std::string &n, const std::string &v) {
             const auto list = numberList(v, 1, 4);
             if (!list)
                 return bad(n, v, "channels 1-4, comma-separated");
             // Inserted, not assigned, so "--open 1 --open 3" has the same effect as "--open 1,3".
             // The options --over and --error gather their lists in the same way.
             options.openChannels.insert(list->begin(), list->end());
             return true;
         }},
        {"--over",
         [&](const std::string &n, const std::string &v) {
             const auto list = numberList(v, 1, 4);
             if (!list)
                 return bad(n, v, "channels 1-4, comma-separated");
             options.overChannels.insert(list->begin(), list->end());
             return true;
         }},
        {"--error",
         [&](const std::string &n, const std::string &v) {
             // The module temperature is kept as 0 among the channel numbers: "temp,3" gives {0,
             // 3}. A typed 0 is still refused, because the range starts at 1.
             const auto list = numberList(v, 1, 8, {{"temp", 0}});
             if (!list)
                 return bad(n, v, "channels 1-8 or temp, comma-separated");
             options.errorChannels.insert(list->begin(), list->end());
             return true;
         }},
        {"--error-blink",
         [&](const std::string &n, const std::string &v) {
             const auto seconds = wholeNumber<int>(v, 1, 86400);
             if (!seconds)
                 return bad(n, v, "seconds from 1 to 86400");
             options.errorBlinkS = *seconds;
             return true;
         }},
        {"--control",
         [&](const std::string &n, const std::string &v) {
             if (v.empty())
                 return bad(n, v, "a path");
             options.controlPath = v;
             return true;
         }},
        {"--settle",
         [&](const std::string &n, const std::string &v) {
             const auto ms = wholeNumber<int>(v, 0, 600000);
             if (!ms)
                 return bad(n, v, "milliseconds from 0 to 600000");
             options.settleMs = *ms;
             return true;
         }},
        {"--signal-noise",
         [&](const std::string &n, const std::string &v) {
             const auto pct = decimal(v, 0, 10);
             if (!pct)
                 return bad(n, v, "percent of span from 0 to 10");
             options.signalNoisePct = *pct;
             return true;
         }},
        {"--error-at",
         [&](const std::string &n, const std::string &v) {
             // Writes straight into options.errorAtPct, which is sound because
             // channelPercentages() changes it only on success. Repeated options add up by
             // channel: "1:0.8" followed by "3:-0.5" sets both.
             if (!channelPercentages(v, 20, options.errorAtPct))
                 return bad(n, v, "CH:PCT, channel 1-4 and percent of span from -20 to 20");
             return true;
         }},
        {"--turnaround",
         [&](const std::string &n, const std::string &v) {
             const auto ms = wholeNumber<int>(v, 0, 10000);
             if (!ms)
                 return bad(n, v, "milliseconds from 0 to 10000");
             options.turnaroundMs = *ms;
             return true;
         }},
        {"--power-up-after",
         [&](const std::string &n, const std::string &v) {
             const auto ms = wholeNumber<int>(v, 0, 600000);
             if (!ms)
                 return bad(n, v, "milliseconds from 0 to 600000");
             options.powerUpAfterMs = *ms;
             return true;
         }},
        {"--log",
         [&](const std::string &n, const std::string &v) {
             if (v.empty())
                 return bad(n, v, "a file name");
             options.logFile = v;
             return true;
         }},
        {"--exception",
         [&](const std::string &n, const std::string &v) {
             const auto code = wholeNumber<int>(v, 1, 11);
             if (!code)
                 return bad(n, v, "an exception code from 1 to 11");
             options.exceptionCode = *code;
             return true;
         }},
        {"--noise",
         [&](const std::string &n, const std::string &v) {
             const auto count = wholeNumber<int>(v, 1, 4096);
             if (!count)
                 return bad(n, v, "a byte count from 1 to 4096");
             options.noiseBytes = *count;
             return true;
         }},
        {"--split",
         [&](const std::string &n, const std::string &v) {
             const auto ms = wholeNumber<int>(v, 0, 60000);
             if (!ms)
                 return bad(n, v, "milliseconds from 0 to 60000");
             options.splitGapMs = *ms;
             return true;
         }},
        {"--flood",
         [&](const std::string &n, const std::string &v) {
             const auto count = wholeNumber<long>(v, 1, 10000000);
             if (!count)
                 return bad(n, v, "a byte count from 1 to 10000000");
             options.floodBytes = *count;
             return true;
         }},
        {"--drop-reply",
         [&](const std::string &n, const std::string &v) {
             // The upper limit of 1000000000 fits a long of 32 bits, so the range is the same on
             // platforms where long is that short.
             const auto count = wholeNumber<long>(v, 1, 1000000000);
             if (!count)
                 return bad(n, v, "a request number of at least 1");
             options.dropReply = *count;
             return true;
         }},
        {"--fault-count",
         [&](const std::string &n, const std::string &v) {
             const auto count = wholeNumber<long>(v, 1, 1000000000);
             if (!count)
                 return bad(n, v, "a request count of at least 1");
             options.faultCount = *count;
             return true;
         }},
    };
    // Each flag points at its bool inside options, so options must stay where it is while the loop
    // runs. A flag can only be set to true, which makes repeats harmless, and two spellings may
    // share one bool, as -h and --help do.
    const std::map<std::string, bool *> flags = {{"--still", &options.still},
                                                 {"--raw16", &options.raw16},
                                                 {"--silent", &options.silent},
                                                 {"--bad-crc", &options.badCrc},
                                                 {"--forget-writes", &options.forgetWrites},
                                                 {"--hang-up", &options.hangUp},
                                                 {"--wrong-transaction", &options.wrongTransaction},
                                                 {"--help", &options.help},
                                                 {"-h", &options.help},
                                                 {"--version", &options.version}};

    // Starts at 1, since argv[0] is the program's name. The loop stops at the first argument that
    // fails, so one message is reported at a time.
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i] ? argv[i] : "";
        std::optional<std::string> value;
        // Splits "--name=value" at its first equals sign, so "--module=7:baud=19200" gives the
        // name "--module" and the value "7:baud=19200". rfind with position 0 is a test for the
        // prefix; without it "-h=1" keeps its equals sign and is reported as unknown.
        if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            // Copied before the resize below cuts it off. The optional keeps "--link=", with an
            // empty value, apart from "--link", whose value is the next argument.
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        if (const auto flag = flags.find(name); flag != flags.end()) {
            // A flag refuses any attached value, even an empty one, so "--still=0" is an error and
            // does not quietly switch the flag on.
            if (value)
                return {std::nullopt, "option " + name + " takes no value"};
            *flag->second = true;
            continue;
        }
        const auto handler = withValue.find(name);
        if (handler == withValue.end())
            return {std::nullopt, "unknown option '" + name + "'"};
        if (!value) {
            if (i + 1 >= argc)
                return {std::nullopt, "option " + name + " needs a value"};
            // The next argument is taken as it is, even if it begins with dashes, and the
            // increment keeps the loop from reading it again as an option.
            value = argv[++i];
        }
        if (!handler->second(name, *value))
            return {std::nullopt, error};
    }
    // Placed ahead of the checks below so that --help works without --link. It comes after the
    // loop, so a malformed argument anywhere on the line is still reported first.
    if (options.help || options.version)
        return {options, {}};
    // The handler of --link does not touch serve; only listenAt() assigns it, for --tcp and
    // --modbus-tcp.
    const bool network = options.serve != SimOptions::Serve::PseudoTerminal;
    if (places == 0)
        return {std::nullopt, "--link PATH is required, or --tcp or --modbus-tcp in its place"};
    if (places > 1)
        return {std::nullopt, "only one of --link, --tcp and --modbus-tcp"};

    // Has to run while stations holds nothing but --module entries. Once the spares are added, a
    // line with --address and --spare would be caught here and get the wrong message.
    if (addressGiven && !options.stations.empty())
        return {std::nullopt, "--address belongs to a single module; give each --module its own"};
    if (addressGiven && !spareList.empty())
        return {std::nullopt, "--address belongs to a single module; with --spare, give the "
                              "modules already connected with --module"};
    // With Connect::Control the FIFO is the one way for a spare to join, so without its path the
    // spares could not be used. Connect::Auto needs no path.
    if (!spareList.empty() && options.connect == SimOptions::Connect::Control &&
        options.controlPath.empty())
        return {std::nullopt, "--spare modules join by the control line connect: give --control "
                              "PATH, or --connect auto"};
    // From here on stations holds the modules first and the spares after them, both in the order
    // given: "--spare 1 --module 3" puts module 3 first. Default seeds count on this place, so the
    // order also decides identifiers.
    options.stations.insert(options.stations.end(), spareList.begin(), spareList.end());
    if (options.hangUp && !network)
        return {std::nullopt, "--hang-up needs --tcp or --modbus-tcp"};
    if (options.serve == SimOptions::Serve::ModbusTcp) {
        // Modbus TCP carries no CRC and has a header with a length, so these faults would have
        // nothing to act on. They are refused instead of being ignored, which would let a test
        // seem to cover them.
        if (options.badCrc || options.noiseBytes > 0 || options.floodBytes > 0)
            return {std::nullopt, "--bad-crc, --noise and --flood act on line bytes that a Modbus "
                                  "TCP gateway never passes on"};
        // Runs after the spares were added, so their keys are checked as well. The keys split and
        // no-restart are left out of the test, since they change when or whether a reply comes and
        // not its bytes.
        for (const SimOptions::Station &s : options.stations) {
            const SimOptions::WireFaults &f = s.faults;
            if (f.crcPct > 0 || f.reflectionsPct > 0 || f.echo || f.leadingBytes > 0)
                return {std::nullopt, "the keys crc, reflections, echo, leading-zeros and "
                                      "leading-ff act on line bytes that a Modbus TCP gateway "
                                      "never passes on"};
        }
    } else if (options.wrongTransaction) {
        // Covers the pseudo-terminal and RTU over TCP alike: an RTU frame has no transaction id
        // that could be changed.
        return {std::nullopt, "--wrong-transaction needs --modbus-tcp"};
    }
    // Success is options together with an empty error; each failure above returns std::nullopt
    // with a message, so a caller can decide by the optional alone.
    return {options, {}};
}
