#include "scan/BusScan.h"

#include "config/SettingTable.h"
#include "device/RegisterMap.h"
#include "frames/FrameCodec.h"
#include "frames/SearchProbe.h"
#include "serial/Global.h"

#include <algorithm>

namespace Scan
{

namespace
{

const Config::Setting &settingNamed(const QString &name)
{
    return *Config::findSetting(name);
}

// A request of 8 bytes: a probe, or the read of the input types.
constexpr std::size_t RequestBytes = 8;
// The probe reads the line settings and the identifier in one: baud rate 001F, temperature,
// identifier, stop bits, parity 0023. The second read takes the four input types.
constexpr int ProbeFirst = Device::Register::BaudRate;
constexpr int ProbeCount = Device::Register::Parity - Device::Register::BaudRate + 1;
constexpr int TypesFirst = Device::Register::AnalogType;
constexpr int TypesCount = Device::ChannelCount;

ByteArray readFrame(int station, int first, int count)
{
    ByteArray frame{static_cast<std::uint8_t>(station),
                    Device::Function::ReadHolding,
                    static_cast<std::uint8_t>(first >> 8),
                    static_cast<std::uint8_t>(first & 0xFF),
                    0x00,
                    static_cast<std::uint8_t>(count),
                    0,
                    0};
    GetCRC(frame, 6, frame[6], frame[7]);
    return frame;
}

// The shown entry of setting from a fitting reply to a read of several registers from first:
// the setting's own register as its own read would have brought it, decoded by the setting
// table. nullopt when the register is not in the reply.
std::optional<QString> shownFrom(const Config::Setting &setting, int first, const ByteArray &reply)
{
    const ByteArray own = Config::readRequest(setting, reply[0]).frame;
    const int reg = own[2] * 256 + own[3];
    const auto at = static_cast<std::size_t>(3 + 2 * (reg - first));
    if (reg < first || at + 2 + 2 > reply.size())
        return std::nullopt;
    ByteArray single{reply[0], reply[1], 0x02, reply[at], reply[at + 1], 0, 0};
    GetCRC(single, 5, single[5], single[6]);
    return Config::shownValue(setting, single);
}

} // namespace

const QStringList &settingNames()
{
    static const QStringList names{QStringLiteral("baud"),     QStringLiteral("stop"),
                                   QStringLiteral("parity"),   QStringLiteral("type.ch1"),
                                   QStringLiteral("type.ch2"), QStringLiteral("type.ch3"),
                                   QStringLiteral("type.ch4")};
    return names;
}

int defaultWaitMs(int rate)
{
    if (rate <= 0)
        return MinWaitMs;
    // 4.5 x the wire time of its bytes at 10 bits each, rounded up.
    constexpr int Numerator = static_cast<int>(RequestBytes) * 10 * 1000 * 9 / 2;
    return std::max(MinWaitMs, (Numerator + rate - 1) / rate);
}

std::vector<int> allRates()
{
    std::vector<int> rates;
    for (const QString &entry : Config::findSetting(QStringLiteral("baud"))->acceptedEntries())
        if (Global::GetBaudCode(entry.toInt()) >= 0)
            rates.push_back(entry.toInt());
    return rates;
}

const char *kindText(Station::Kind kind)
{
    switch (kind) {
    case Station::Kind::Found:
        return "found";
    case Station::Kind::Exception:
        return "exception";
    case Station::Kind::Garbled:
        return "garbled";
    case Station::Kind::Late:
        return "late";
    }
    return "";
}

BusScan::BusScan(Options options) : options(std::move(options)), address(this->options.from)
{
    if (this->options.lineByGateway && this->options.rates.size() > 1)
        this->options.rates.resize(1);
}

std::optional<Frames::JobRequest> BusScan::next()
{
    if (!probing) {
        // A module that answered its probe answers the next read: it gets the search's wait.
        const Station &station = found.back();
        const int at = options.lineByGateway ? options.rates.front() : station.rate;
        sent = readFrame(station.address, TypesFirst, TypesCount);
        return Frames::JobRequest{sent, std::max(waitMs(at), Search::replyWaitMs(at, sent.size())),
                                  at};
    }
    if (addressCount() == 0 || rateIndex >= options.rates.size())
        return std::nullopt;
    if (listening) {
        // Late answers are read as the last probe's answer would be: they have its shape.
        Frames::JobRequest request{readFrame(options.to, ProbeFirst, ProbeCount),
                                   lastWaitMs(rate()), rate()};
        request.listenOnly = true;
        request.settlesAfterSilence = false;
        return request;
    }
    sent = readFrame(address, ProbeFirst, ProbeCount);
    // Most addresses are silent: settling after each would double the scan's time, so a probe
    // that meets silence does not settle. A late answer that then comes is told apart by its
    // station byte (takeLateAnswer); bytes that fit no reply still settle the line.
    Frames::JobRequest request{sent, waitMs(rate()), rate()};
    request.settlesAfterSilence = false;
    return request;
}

void BusScan::take(const Frames::JobReply &reply)
{
    if (!probing) {
        Station &station = found.back();
        const auto names = settingNames();
        for (qsizetype n = 0; n < names.size(); ++n)
            if (reply.fit == Frames::Fit::Fits && names[n].startsWith(QLatin1String("type.")))
                station.settings[std::size_t(n)] =
                    shownFrom(settingNamed(names[n]), TypesFirst, reply.bytes);
        finishStation();
        return;
    }
    if (listening) {
        // The last wait begins anew after each answer it brings of an address not heard yet;
        // anything else ends it.
        const std::size_t before = found.size();
        takeLateAnswer(reply, options.to + 1);
        if (found.size() == before)
            nextRate();
        return;
    }
    const bool late = takeLateAnswer(reply, address);
    if (late && !probeAgain) {
        probeAgain = true; // the wait of this address went to another's answer
        return;
    }
    // Probed again and again another's answer: that one is recorded, this address is done.
    probeAgain = false;
    ++probes;
    if (!late)
        takeProbe(reply);
    nextAddress();
}

void BusScan::nextAddress()
{
    if (++address <= options.to)
        return;
    if (lastWaitMs(rate()) > 0)
        listening = true;
    else
        nextRate();
}

void BusScan::nextRate()
{
    listening = false;
    address = options.from;
    ++rateIndex;
}

void BusScan::takeProbe(const Frames::JobReply &reply)
{
    Station station;
    station.address = address;
    station.rate = recordedRate();
    switch (reply.fit) {
    case Frames::Fit::Fits: {
        if (const auto id = shownFrom(settingNamed(QStringLiteral("id")), ProbeFirst, reply.bytes))
            station.id = id->toInt();
        const auto names = settingNames();
        station.settings.resize(static_cast<std::size_t>(names.size()));
        for (qsizetype n = 0; n < names.size(); ++n)
            station.settings[std::size_t(n)] =
                shownFrom(settingNamed(names[n]), ProbeFirst, reply.bytes);
        found.push_back(station);
        probing = false;
        return;
    }
    case Frames::Fit::Exception:
        station.kind = Station::Kind::Exception;
        station.exceptionCode = Config::exceptionCode(reply.bytes).value_or(0);
        station.problem = Config::exceptionTextInEnglish(station.exceptionCode);
        break;
    default:
        if (reply.bytes.empty())
            return;
        station.kind = Station::Kind::Garbled;
        station.problem = QLatin1String(Frames::fitText(reply.fit));
        station.bytes = reply.bytes;
        break;
    }
    found.push_back(station);
    finishStation();
}

// A reply with a good CRC whose station byte names an address probed before at this rate (below
// `below`), in the shape of a probe's reply: that address's answer, come after its wait. It is
// that address's row, never this one's.
bool BusScan::takeLateAnswer(const Frames::JobReply &reply, int below)
{
    if (reply.bytes.empty())
        return false;
    const int from = reply.bytes[0];
    if (from < options.from || from >= below)
        return false;
    const ByteArray probeOfThat = readFrame(from, ProbeFirst, ProbeCount);
    const Frames::Fit fit = Frames::replyFit(probeOfThat, reply.bytes);
    if (!Frames::isAnswer(fit))
        return false;
    const bool known = std::any_of(found.begin(), found.end(), [&](const Station &station) {
        return station.address == from && station.rate == recordedRate();
    });
    if (!known) {
        Station station;
        station.address = from;
        station.rate = recordedRate();
        station.kind = Station::Kind::Late;
        station.problem = QStringLiteral("answered after the wait");
        station.bytes = reply.bytes;
        found.push_back(station);
        finishStation();
    }
    return true;
}

void BusScan::finishStation()
{
    probing = true;
    if (stationDone)
        stationDone(found.back());
}

} // namespace Scan
