#include "scan/BusScan.h"

#include "config/SettingTable.h"
#include "frames/SearchProbe.h"

#include <algorithm>

namespace Scan
{

namespace
{

const Config::Setting &idSetting()
{
    static const Config::Setting &setting = *Config::findSetting(QStringLiteral("id"));
    return setting;
}

const Config::Setting &settingAt(std::size_t n)
{
    return *Config::findSetting(settingNames()[static_cast<qsizetype>(n)]);
}

// A request of 8 bytes: a probe, or one setting's read.
constexpr std::size_t RequestBytes = 8;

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

const char *kindText(Station::Kind kind)
{
    switch (kind) {
    case Station::Kind::Found:
        return "found";
    case Station::Kind::Exception:
        return "exception";
    case Station::Kind::Garbled:
        return "garbled";
    }
    return "";
}

BusScan::BusScan(Options options) : options(std::move(options)), address(this->options.from) {}

std::optional<Frames::JobRequest> BusScan::next()
{
    if (!probing) {
        // A module that answered its probe answers its reads: they get the search's wait.
        const Station &station = found.back();
        sent = Config::readRequest(settingAt(setting), station.address).frame;
        return Frames::JobRequest{
            sent, std::max(waitMs(station.rate), Search::replyWaitMs(station.rate, sent.size())),
            station.rate};
    }
    if (addressCount() == 0 || rateIndex >= options.rates.size())
        return std::nullopt;
    sent = Config::readRequest(idSetting(), address).frame;
    return Frames::JobRequest{sent, waitMs(rate()), rate()};
}

void BusScan::take(const Frames::JobReply &reply)
{
    if (!probing) {
        Station &station = found.back();
        if (reply.fit == Frames::Fit::Fits)
            station.settings[setting] = Config::shownValue(settingAt(setting), reply.bytes);
        if (++setting == static_cast<std::size_t>(settingNames().size()))
            finishStation();
        return;
    }
    ++probes;
    takeProbe(reply);
    if (++address > options.to) {
        address = options.from;
        ++rateIndex;
    }
}

void BusScan::takeProbe(const Frames::JobReply &reply)
{
    Station station;
    station.address = address;
    station.rate = rate();
    switch (reply.fit) {
    case Frames::Fit::Fits:
        if (const auto id = Config::shownValue(idSetting(), reply.bytes))
            station.id = id->toInt();
        station.settings.resize(static_cast<std::size_t>(settingNames().size()));
        found.push_back(station);
        probing = false;
        setting = 0;
        return;
    case Frames::Fit::Exception:
        station.kind = Station::Kind::Exception;
        station.problem = Config::exceptionText(Config::exceptionCode(reply.bytes).value_or(0));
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

void BusScan::finishStation()
{
    probing = true;
    if (stationDone)
        stationDone(found.back());
}

} // namespace Scan
