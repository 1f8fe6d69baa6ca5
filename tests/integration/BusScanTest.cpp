// The bus scan as kt40ctl runs it, in virtual time: a line of fake modules at their own rates,
// the scan's requests, what it makes of every kind of answer, and what a dead address costs.

#include "scan/BusScan.h"

#include "FakeSerialLibrary.h"
#include "ReplyFrames.h"
#include "VirtualClock.h"
#include "VirtualLine.h"
#include "cli/JobDriver.h"
#include "serial/Global.h"

#include <gtest/gtest.h>
#include <map>

namespace
{

using ReplyFrames::withCrc;
using Scan::Station;

constexpr int Port = 3;

// A module on the fake line: its rate and the registers the scan reads. More rates than one:
// modules alike at one address, one at each rate.
struct FakeModule {
    std::vector<int> rates{9600};
    int delayMs = 10; // after the request
    std::map<int, std::uint16_t> registers;
    // Instead of the reply: what the line shows (a collision, an exception), by register.
    std::map<int, ByteArray> instead;
};

FakeModule module(int rate, std::uint16_t id, std::uint16_t baudPosition,
                  std::array<std::uint16_t, 4> types)
{
    FakeModule m;
    m.rates = {rate};
    m.registers = {{0x1F, baudPosition}, {0x20, 215}, {0x21, id}, {0x22, 0}, {0x23, 2}};
    for (int ch = 0; ch < 4; ++ch)
        m.registers[0xC8 + ch] = types[static_cast<std::size_t>(ch)];
    return m;
}

class BusScanTest : public ::testing::Test
{
protected:
    VirtualClock clock{1000};
    FakeSerialLibrary serial;
    VirtualLine line{clock, serial};
    Ctl::MasterLink link{serial, line, clock};
    std::map<int, FakeModule> modules;       // by station address
    std::vector<std::pair<int, int>> probes; // station and baud code of every read from 001F

    void SetUp() override
    {
        serial.setOpenable({Port});
        ASSERT_TRUE(link.open(Port, Ctl::LineSettings{}));
        // Modules answer 10 ms after the request, when the line runs at their rate.
        line.answerWith([this](const ByteArray &request) {
            std::vector<VirtualLine::Piece> pieces;
            const int reg = request[2] * 256 + request[3];
            if (reg == 0x1F)
                probes.emplace_back(request[0], serial.port(Port).baudCode);
            const auto it = modules.find(request[0]);
            if (it == modules.end() ||
                std::none_of(it->second.rates.begin(), it->second.rates.end(), [this](int rate) {
                    return Global::GetBaudCode(rate) == serial.port(Port).baudCode;
                }))
                return pieces;
            const FakeModule &m = it->second;
            const int count = request[4] * 256 + request[5];
            if (const auto instead = m.instead.find(reg); instead != m.instead.end()) {
                pieces.push_back({m.delayMs, instead->second});
                return pieces;
            }
            ByteArray reply{request[0], 0x03, static_cast<std::uint8_t>(2 * count)};
            for (int r = reg; r < reg + count; ++r) {
                const auto value = m.registers.find(r);
                if (value == m.registers.end())
                    return pieces;
                reply.push_back(static_cast<std::uint8_t>(value->second >> 8));
                reply.push_back(static_cast<std::uint8_t>(value->second & 0xFF));
            }
            pieces.push_back({m.delayMs, withCrc(reply)});
            return pieces;
        });
    }

    // As kt40ctl scans: on the port opened afresh at 9600.
    std::vector<Station> scan(Scan::Options options)
    {
        EXPECT_TRUE(link.open(Port, Ctl::LineSettings{}));
        Scan::BusScan job(std::move(options));
        EXPECT_EQ(Ctl::runJob(job, link, Port, Ctl::LineSettings{}), Ctl::JobEnd::Finished);
        EXPECT_EQ(job.probesDone(), job.probeCount());
        return job.stations();
    }
};

TEST_F(BusScanTest, FindsEveryModuleInTheRangeAtItsRateWithItsSettings)
{
    modules[3] = module(9600, 4660, 5, {3, 0, 1, 2});
    modules[5] = module(19200, 22136, 6, {0, 0, 0, 3});
    modules[9] = module(9600, 1, 5, {0, 0, 0, 0}); // beyond the range
    const std::vector<Station> found = scan({2, 6, {9600, 19200}, std::nullopt});

    ASSERT_EQ(found.size(), 2u);
    const struct {
        int address;
        int rate;
        int id;
        QStringList settings;
    } expected[] = {
        {3, 9600, 4660, {"9600", "1.0", "EVEN", "4~20mA", "0~10V", "2~10V", "0~20mA"}},
        {5, 19200, 22136, {"19200", "1.0", "EVEN", "0~10V", "0~10V", "0~10V", "4~20mA"}},
    };
    for (std::size_t n = 0; n < found.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(found[n].kind, Station::Kind::Found);
        EXPECT_EQ(found[n].address, expected[n].address);
        EXPECT_EQ(found[n].rate, expected[n].rate);
        EXPECT_EQ(found[n].id, expected[n].id);
        ASSERT_EQ(found[n].settings.size(), 7u);
        for (std::size_t s = 0; s < 7; ++s)
            EXPECT_EQ(found[n].settings[s].value_or("-"), expected[n].settings[qsizetype(s)])
                << Scan::settingNames()[qsizetype(s)].toStdString();
    }
    // One probe per address and rate, address by address, the slower rate first.
    std::vector<std::pair<int, int>> expectedProbes;
    for (const int rate : {9600, 19200})
        for (int address = 2; address <= 6; ++address)
            expectedProbes.emplace_back(address, Global::GetBaudCode(rate));
    EXPECT_EQ(probes, expectedProbes);
}

// Behind a gateway every rate reaches the same line: each address is asked once, at the first
// rate (its waits), and what answered is recorded at no rate, whatever answered late.
TEST_F(BusScanTest, BehindAGatewayEachAddressIsAskedOnceAtNoRate)
{
    modules[3] = module(9600, 4660, 5, {3, 0, 1, 2});
    modules[3].rates = {9600, 19200};
    modules[5] = modules[3];
    modules[5].delayMs = 150; // after the 100 ms wait: late
    Scan::Options options{2, 5, {9600, 19200}, 100, true};
    const std::vector<Station> found = scan(options);

    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].kind, Station::Kind::Found);
    EXPECT_EQ(found[0].address, 3);
    EXPECT_EQ(found[0].settings.back().value_or("-"), "0~20mA"); // the types read came
    EXPECT_EQ(found[1].kind, Station::Kind::Late);
    EXPECT_EQ(found[1].address, 5);
    for (const Station &station : found)
        EXPECT_EQ(station.rate, 0) << station.address;
    std::vector<std::pair<int, int>> expectedProbes;
    for (int address = 2; address <= 5; ++address)
        expectedProbes.emplace_back(address, Global::GetBaudCode(9600));
    EXPECT_EQ(probes, expectedProbes);
}

TEST_F(BusScanTest, EveryAnswerThatIsNoModuleIsReportedAsWhatItIs)
{
    modules[1] = module(9600, 1, 5, {0, 0, 0, 0});
    modules[1].instead[0x1F] = withCrc({0x01, 0x83, 0x02});
    modules[2] = module(9600, 2, 5, {0, 0, 0, 0});
    // A second module's answer on the line at once: its identifier and temperature differ.
    ByteArray collided = withCrc({0x02, 0x03, 0x0A, 0, 5, 0, 215, 0x10, 0x01, 0, 0, 0, 2});
    collided[6] &= 0xD3;
    collided[7] &= 0x20;
    collided[8] &= 0x02;
    modules[2].instead[0x1F] = collided;
    modules[3] = module(9600, 3, 5, {0, 0, 0, 0});
    modules[3].instead[0x1F] = withCrc({0x03, 0x03, 0x0A, 0, 5, 0, 215, 0, 3, 0, 0}); // short
    modules[4] = module(9600, 4, 5, {0, 0, 0, 0});
    modules[4].instead[0xC8] = withCrc({0x04, 0x83, 0x02}); // its input types refuse
    modules[5] = module(9600, 5, 6, {0, 0, 0, 0});
    modules[5].instead[0xC8] = {0x05, 0x03, 0x08, 0x00}; // its input types stop short
    modules[6] = module(9600, 6, 5, {0, 0, 0, 0});
    modules[6].instead[0x1F] = {0x06, 0x03, 0x0A}; // fewer bytes than any reply
    modules[7] = module(9600, 7, 5, {0, 0, 0, 0});
    ByteArray badTypes = withCrc({0x07, 0x03, 0x08, 0, 1, 0, 1, 0, 1, 0, 1}); // full length
    badTypes.back() ^= 0xFF;
    modules[7].instead[0xC8] = badTypes;
    const std::vector<Station> found = scan({1, 7, {9600}, 40});

    ASSERT_EQ(found.size(), 7u);
    // Too short to be any reply is still something on the line: garbled, with its bytes.
    EXPECT_EQ(found[5].kind, Station::Kind::Garbled);
    EXPECT_EQ(found[5].bytes, (ByteArray{0x06, 0x03, 0x0A}));
    EXPECT_EQ(found[5].problem.toStdString(), "incomplete");
    // Input types in a reply of the right length with a broken CRC are not shown.
    EXPECT_EQ(found[6].kind, Station::Kind::Found);
    for (std::size_t type = 3; type < 7; ++type)
        EXPECT_FALSE(found[6].settings[type]) << type;
    EXPECT_EQ(found[0].kind, Station::Kind::Exception);
    EXPECT_EQ(found[0].problem.toStdString(), "exception 02 (illegal data address)");
    EXPECT_EQ(found[1].kind, Station::Kind::Garbled);
    EXPECT_EQ(found[1].problem.toStdString(), "wrong CRC");
    EXPECT_EQ(found[1].bytes, collided);
    EXPECT_EQ(found[2].kind, Station::Kind::Garbled);
    EXPECT_EQ(found[2].problem.toStdString(), "wrong length");
    EXPECT_FALSE(found[0].id || found[1].id || found[2].id);
    // A module whose second read fails shows nothing there, never a value of another.
    for (std::size_t n : {3, 4}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(found[n].kind, Station::Kind::Found);
        EXPECT_EQ(found[n].id, int(n) + 1);
        EXPECT_EQ(found[n].settings[0], n == 3 ? "9600" : "19200");
        EXPECT_EQ(found[n].settings[1], "1.0");
        EXPECT_EQ(found[n].settings[2], "EVEN");
        for (std::size_t type = 3; type < 7; ++type)
            EXPECT_FALSE(found[n].settings[type]) << type;
    }
}

// A dead address costs the request's time on the wire (8 ms at 9600 8N1, to the nearest ms)
// plus the wait, to the tick: no time-out, no settling. After the last address the scan listens
// until 500 ms after its probe for late answers (nothing when the wait is as long).
TEST_F(BusScanTest, ADeadAddressCostsTheRequestsWireTimePlusTheWait)
{
    const struct {
        std::optional<int> wait;
        int rate;
        std::int64_t perAddress;
        std::int64_t lastWait;
    } cases[] = {
        {40, 9600, 8 + 40, 460},
        {std::nullopt, 9600, 8 + 100, 400}, // at least the search's 100 ms
        {std::nullopt, 115200, 1 + 100, 400},
        {std::nullopt, 1200, 67 + 300, 200}, // 4.5 x 67 ms
        {600, 9600, 8 + 600, 0},
    };
    for (const auto &c : cases) {
        const std::int64_t start = clock.now();
        EXPECT_TRUE(scan({10, 19, {c.rate}, c.wait}).empty());
        EXPECT_EQ(clock.now() - start, 10 * c.perAddress + c.lastWait) << c.rate;
    }
}

// A probe that meets silence does not settle, so a module slower than the wait answers while
// a later address is probed: its reply is that module's late row, and the later address is
// probed again, never reported with another's answer.
TEST_F(BusScanTest, AReplyAfterTheWaitIsItsOwnAddresssLateRowNeverAnothers)
{
    modules[3] = module(9600, 3, 5, {0, 0, 0, 0});
    modules[3].delayMs = 150;
    modules[6] = module(9600, 6, 5, {0, 0, 0, 0});
    const std::vector<Station> found = scan({1, 8, {9600}, 40});

    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].kind, Station::Kind::Late);
    EXPECT_EQ(found[0].address, 3);
    EXPECT_EQ(found[0].bytes.at(0), 3);
    EXPECT_EQ(found[1].kind, Station::Kind::Found);
    EXPECT_EQ(found[1].address, 6);
    EXPECT_EQ(found[1].id, 6);
    for (const Station &station : found)
        EXPECT_NE(station.address, 4) << "station 3's late reply reported for address 4";

    // The default wait finds a module that answers within the search's 100 ms.
    modules[3].delayMs = 95;
    const std::vector<Station> again = scan({1, 8, {9600}, std::nullopt});
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0].kind, Station::Kind::Found);
    EXPECT_EQ(again[0].address, 3);
}

// "late 2 9600", "garbled 5 9600 wrong station": what a scan reports, station by station.
std::vector<std::string> rowsOf(const std::vector<Station> &stations)
{
    std::vector<std::string> rows;
    for (const Station &s : stations) {
        std::string row = std::string(Scan::kindText(s.kind)) + ' ' + std::to_string(s.address) +
                          ' ' + std::to_string(s.rate);
        if (s.kind == Station::Kind::Garbled)
            row += ' ' + s.problem.toStdString();
        rows.push_back(row);
    }
    return rows;
}

// Late answers come during later probes or after a rate's last address: each is its own
// address's late row at its rate, never another address's row, nor the next rate's or the next
// scan's; an address whose wait went to another's answer is probed again, once at the most. A
// frame naming an earlier station is its late answer only in the shape of its probe's answer.
TEST_F(BusScanTest, EveryLateAnswerIsItsOwnAddresssAtItsRateAndNothingLateLeaks)
{
    const auto slow = [](int delayMs, std::vector<int> rates = {9600}) {
        FakeModule m = module(9600, 1, 5, {0, 0, 0, 0});
        m.rates = std::move(rates);
        m.delayMs = delayMs;
        return m;
    };
    // The module at 5 answers its probe with a frame of another station.
    const auto answersAs = [](std::uint8_t station, std::uint8_t registers) {
        FakeModule m = module(9600, 5, 5, {0, 0, 0, 0});
        ByteArray frame{station, 0x03, static_cast<std::uint8_t>(2 * registers)};
        frame.resize(frame.size() + 2u * registers, 0x01);
        m.instead[0x1F] = withCrc(frame);
        return m;
    };
    struct Case {
        const char *name;
        std::map<int, FakeModule> line;
        Scan::Options options;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"two slow neighbours",
         {{2, slow(150)}, {3, slow(150)}},
         {1, 8, {9600}, 40},
         {"late 2 9600", "late 3 9600"}},
        {"three slow neighbours",
         {{2, slow(150)}, {3, slow(150)}, {4, slow(150)}},
         {1, 8, {9600}, 40},
         {"late 2 9600", "late 3 9600", "late 4 9600"}},
        {"a slow module at the end of the range",
         {{12, slow(400)}},
         {12, 12, {9600}, std::nullopt},
         {"late 12 9600"}},
        {"a slow last address, then another rate",
         {{14, slow(400)}},
         {10, 14, {9600, 19200}, std::nullopt},
         {"late 14 9600"}},
        {"slow at both rates",
         {{3, slow(150, {9600, 19200})}},
         {1, 5, {9600, 19200}, 40},
         {"late 3 9600", "late 3 19200"}},
        {"an earlier station's frame in the probe's shape",
         {{5, answersAs(2, 5)}},
         {1, 6, {9600}, 40},
         {"late 2 9600"}},
        {"an earlier station's frame in another shape",
         {{5, answersAs(2, 4)}},
         {1, 6, {9600}, 40},
         {"garbled 5 9600 wrong station"}},
        {"a later station's frame",
         {{5, answersAs(7, 5)}},
         {1, 8, {9600}, 40},
         {"garbled 5 9600 wrong station"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        modules = c.line;
        probes.clear();
        EXPECT_EQ(rowsOf(scan(c.options)), c.rows);
        std::map<std::pair<int, int>, int> probesOf;
        for (const auto &p : probes)
            EXPECT_LE(++probesOf[p], 2) << "address " << p.first << " probed a third time";
    }

    // The next scan at once hears nothing of the last one.
    modules = {{12, slow(400)}};
    EXPECT_EQ(rowsOf(scan({12, 12, {9600}, std::nullopt})),
              std::vector<std::string>{"late 12 9600"});
    EXPECT_TRUE(scan({1, 11, {9600}, 40}).empty());
}

TEST_F(BusScanTest, AStopEndsTheScanBeforeTheNextExchange)
{
    Scan::BusScan job({1, 247, {9600}, 40});
    int exchanges = 0;
    EXPECT_EQ(Ctl::runJob(job, link, Port, Ctl::LineSettings{}, [&] { return exchanges++ == 5; }),
              Ctl::JobEnd::Stopped);
    EXPECT_EQ(job.probesDone(), 5);
}

} // namespace
