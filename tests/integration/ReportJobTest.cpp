// The commissioning report's job as kt40ctl runs it, in virtual time: modules of registers on a
// fake line, their identity, settings and samples, and what becomes of a station that does not
// answer, stops answering, reads the error value or misses samples.

#include "report/ReportJob.h"

#include "FakeSerialLibrary.h"
#include "ReplyFrames.h"
#include "VirtualClock.h"
#include "VirtualLine.h"
#include "app/Language.h"
#include "cli/JobDriver.h"
#include "device/RegisterMap.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <tuple>

namespace
{

using ReplyFrames::withCrc;
using Report::Verdict;

constexpr int Port = 3;
constexpr int DelayMs = 10;
constexpr std::uint16_t ErrorValue = 0xF800;

// A module of holding registers answering 03 reads after DelayMs. Its channel values are read
// sample by sample from `samples` (the last one repeats); it stops answering once it has
// answered `answers` requests.
struct FakeModule {
    std::map<int, std::uint16_t> registers;
    std::vector<std::array<std::uint16_t, 4>> samples{{120, 40, 0, 0}};
    std::set<int> silentSamples; // sample numbers left unanswered
    int answers = 1 << 30;
    int samplesAsked = 0;
};

class ReportJobTest : public ::testing::Test
{
protected:
    VirtualClock clock{1000};
    FakeSerialLibrary serial;
    VirtualLine line{clock, serial};
    Ctl::MasterLink link{serial, line, clock};
    std::map<int, FakeModule> modules;
    std::vector<std::pair<std::int64_t, int>> sampleSent; // time, station

    void SetUp() override
    {
        serial.setOpenable({Port});
        ASSERT_TRUE(link.open(Port, Ctl::LineSettings{}));
        line.answerWith([this](const ByteArray &request) -> std::vector<VirtualLine::Piece> {
            const auto it = modules.find(request[0]);
            const int reg = request[2] * 256 + request[3];
            const int count = request[4] * 256 + request[5];
            const bool sample = reg == Device::Register::ChannelValue && count == 4;
            if (sample)
                sampleSent.emplace_back(clock.now(), request[0]);
            if (it == modules.end() || request[1] != 3)
                return {};
            FakeModule &m = it->second;
            if (m.answers-- <= 0)
                return {};
            ByteArray reply{request[0], 0x03, static_cast<std::uint8_t>(2 * count)};
            std::vector<std::uint16_t> values;
            if (sample) {
                const int n = m.samplesAsked++;
                if (m.silentSamples.count(n))
                    return {};
                const auto &s = m.samples[std::min<std::size_t>(n, m.samples.size() - 1)];
                values.assign(s.begin(), s.end());
            } else {
                for (int r = reg; r < reg + count; ++r)
                    values.push_back(m.registers[r]);
            }
            for (const std::uint16_t v : values) {
                reply.push_back(static_cast<std::uint8_t>(v >> 8));
                reply.push_back(static_cast<std::uint8_t>(v & 0xFF));
            }
            return {{DelayMs, withCrc(reply)}};
        });
    }

    static FakeModule module(std::uint16_t id)
    {
        FakeModule m;
        // Identifier, upper.ch1 12.3, lower.ch2 -0.5, type.ch2 position 3, baud position 5.
        m.registers = {{0x21, id}, {0x3C, 123}, {0x51, 0xFFFB}, {0xC9, 3}, {0x1F, 5}};
        return m;
    }

    std::vector<Report::StationReport> report(Report::ReportOptions options)
    {
        Report::ReportJob job(std::move(options), clock);
        EXPECT_EQ(Ctl::runJob(job, link, Port, Ctl::LineSettings{}), Ctl::JobEnd::Finished);
        return job.stations();
    }

    static Report::Expectations expect(const char *text)
    {
        const Report::Expectations e = Report::parseExpectations(QString::fromUtf8(text), "e");
        EXPECT_TRUE(e.errors.isEmpty()) << e.errors.join('\n').toStdString();
        return e;
    }
};

TEST_F(ReportJobTest, OneModuleItsIdentitySettingsAndSamplesOnTime)
{
    modules[1] = module(4711);
    modules[1].samples = {{120, 40, 0, 0}, {121, 40, 0, 0}, {119, 41, 0, 0}, {122, 40, 0, 0}};
    modules[1].registers[Device::Register::Temperature] = static_cast<std::uint16_t>(-35);
    const std::int64_t start = clock.now();
    const auto reports = report({});
    ASSERT_EQ(reports.size(), 1u);
    const Report::StationReport &r = reports[0];
    EXPECT_EQ(r.problem, "");
    EXPECT_EQ(r.saved.id, "4711");
    EXPECT_EQ(r.value("upper.ch1"), "12.3");
    EXPECT_EQ(r.value("lower.ch2"), "-0.5");
    EXPECT_EQ(r.value("baud"), "9600");
    EXPECT_EQ(r.temperature, "-3.5"); // read once, with the settings
    EXPECT_EQ(r.saved.values.size(), 25u);
    EXPECT_EQ(r.samplesSent, 10);
    EXPECT_EQ(r.missing(), 0);
    EXPECT_EQ(r.channels[0].last, "12.2");
    EXPECT_EQ(r.stats.minimum(0), 11.9);
    EXPECT_EQ(r.stats.maximum(0), 12.2);
    EXPECT_NEAR(*r.stats.mean(0), (12.0 + 12.1 + 11.9 + 12.2 * 7) / 10, 1e-9);
    EXPECT_EQ(r.stats.maximum(1), 4.1);
    ASSERT_EQ(r.channels[0].trend.size(), 10u);
    EXPECT_EQ(r.channels[0].trend[2], 11.9);
    EXPECT_EQ(r.verdict(), Verdict::NotChecked);

    // The samples a second apart from the first, which follows the settings at once.
    ASSERT_EQ(sampleSent.size(), 10u);
    for (std::size_t k = 0; k < sampleSent.size(); ++k) {
        EXPECT_EQ(sampleSent[k].first - sampleSent[0].first, std::int64_t(k) * 1000) << k;
        EXPECT_DOUBLE_EQ(r.sampleTimes[k], double(k));
    }
    EXPECT_LT(sampleSent[0].first - start, 27 * (DelayMs + 30));
    // The job ends with the last sample's reply: 10 s of samples take less than 10 s on the line.
    EXPECT_LT(clock.now() - sampleSent[0].first, 9000 + 100);
}

// A sample's time is when its request went out. After a missing sample the line settles (the
// wait again) before the next one goes; after a stall the samples resume one interval apart
// from that real send, never catching up in a burst.
TEST_F(ReportJobTest, SampleTimesAreWhenRequestsWentOutAndResumeAtTheIntervalAfterAStall)
{
    const int wire = 8; // a request's 8 bytes at 9600 8N1, to the nearest ms
    const int wait = 1000;
    const struct {
        const char *what;
        int intervalMs;
        std::set<int> silent;
        std::vector<std::int64_t> sentMs; // from the first sample
    } cases[] = {
        {"a missing sample", 1000, {1}, {0, 1000, 1000 + wire + 2 * wait, 2000 + wire + 2 * wait}},
        {"a missing first sample", 1000, {0}, {0, wire + 2 * wait, 1000 + wire + 2 * wait}},
        {"a stall of many intervals",
         100,
         {1},
         {0, 100, 100 + wire + 2 * wait, 200 + wire + 2 * wait, 300 + wire + 2 * wait}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        modules.clear();
        sampleSent.clear();
        modules[1] = module(1);
        modules[1].silentSamples = c.silent;
        Report::ReportOptions options;
        options.intervalMs = c.intervalMs;
        options.waitMs = wait;
        options.samples = static_cast<int>(c.sentMs.size());
        const auto reports = report(options);
        ASSERT_EQ(reports.size(), 1u);
        ASSERT_EQ(sampleSent.size(), c.sentMs.size());
        ASSERT_EQ(reports[0].sampleTimes.size(), c.sentMs.size());
        for (std::size_t k = 0; k < c.sentMs.size(); ++k) {
            EXPECT_EQ(sampleSent[k].first - sampleSent[0].first, c.sentMs[k]) << k;
            EXPECT_EQ(std::llround(reports[0].sampleTimes[k] * 1000), c.sentMs[k]) << k;
        }
    }
}

// The report's files are the same from the Chinese window, the English one and kt40ctl: the
// problem they keep is English; the window shows it in its own language.
TEST_F(ReportJobTest, TheProblemKeptForTheFilesIsEnglishWhateverTheWindowsLanguage)
{
    modules[1] = module(11);
    Report::ReportOptions options;
    options.stations = {1, 2};
    options.samples = 1;
    const auto problemsIn = [&](Language language) {
        AppLanguage::install(language);
        Report::ReportJob job(options, clock);
        EXPECT_EQ(Ctl::runJob(job, link, Port, Ctl::LineSettings{}), Ctl::JobEnd::Finished);
        EXPECT_EQ(job.stations().size(), 2u);
        return job.stations().size() == 2u
                   ? std::pair{job.stations()[1].problem, job.stations()[1].problemShown}
                   : std::pair<QString, QString>{};
    };
    const auto [chinese, chineseShown] = problemsIn(Language::Chinese);
    const auto [english, englishShown] = problemsIn(Language::English);
    AppLanguage::install(Language::Chinese);
    EXPECT_EQ(chinese, "no reply from station 2 to id");
    EXPECT_EQ(english, chinese);
    EXPECT_EQ(englishShown, english);
    EXPECT_EQ(chineseShown, "站 2 (id) 没有回复");
}

TEST_F(ReportJobTest, ALineOfThreeWithOneSilentReportsTheOthersAndSaysSo)
{
    modules[1] = module(11);
    modules[3] = module(33);
    Report::ReportOptions options;
    options.stations = {1, 2, 3};
    options.samples = 3;
    std::vector<int> started;
    Report::ReportJob job(options, clock);
    job.stationStarted = [&](const Report::StationReport &s) { started.push_back(s.station); };
    EXPECT_EQ(Ctl::runJob(job, link, Port, Ctl::LineSettings{}), Ctl::JobEnd::Finished);
    EXPECT_EQ(started, (std::vector<int>{1, 2, 3}));
    const auto &reports = job.stations();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].saved.id, "11");
    EXPECT_EQ(reports[2].saved.id, "33");
    EXPECT_EQ(reports[0].verdict(), Verdict::NotChecked);
    EXPECT_EQ(reports[2].verdict(), Verdict::NotChecked);
    EXPECT_EQ(reports[1].verdict(), Verdict::NoAnswer);
    EXPECT_EQ(reports[1].problem, "no reply from station 2 to id");
    EXPECT_EQ(reports[1].samplesSent, 0);
    // The silent station costs one request, no sample.
    EXPECT_EQ(std::count_if(sampleSent.begin(), sampleSent.end(),
                            [](const auto &s) { return s.second == 2; }),
              0);
    EXPECT_EQ(reports[2].samplesSent, 3);
}

TEST_F(ReportJobTest, ErrorValuesAndMissingSamplesAreCountedAndNeverTakenAsReadings)
{
    modules[1] = module(1);
    modules[1].samples = {
        {120, ErrorValue, 0, 0}, {125, 40, 0, 0}, {300, 40, 0, 0}, {130, ErrorValue, 0, 0}};
    modules[1].silentSamples = {2};
    Report::ReportOptions options;
    options.samples = 4;
    const auto reports = report(options);
    ASSERT_EQ(reports.size(), 1u);
    const Report::StationReport &r = reports[0];
    EXPECT_EQ(r.samplesSent, 4);
    EXPECT_EQ(r.missing(), 1);
    EXPECT_EQ(r.channels[1].errors, 2);
    EXPECT_EQ(r.channels[0].errors, 0);
    // The unanswered sample's 30.0 is nobody's reading.
    EXPECT_EQ(r.stats.maximum(0), 13.0);
    EXPECT_EQ(r.stats.count(1), 1);
    EXPECT_EQ(r.channels[1].last, "错误 ERROR");
    EXPECT_EQ(r.channels[0].trend,
              (std::vector<std::optional<double>>{12.0, 12.5, std::nullopt, 13.0}));
    EXPECT_EQ(r.channels[1].trend,
              (std::vector<std::optional<double>>{std::nullopt, 4.0, std::nullopt, std::nullopt}));
    // Missing samples fail the module even with nothing expected of it.
    EXPECT_EQ(r.verdict(), Verdict::Fail);
    // The sample after the missing one goes out as soon as the line has settled.
    ASSERT_EQ(sampleSent.size(), 4u);
    EXPECT_EQ(sampleSent[2].first - sampleSent[0].first, 2000);
    EXPECT_GE(sampleSent[3].first - sampleSent[2].first, 2000);
    EXPECT_LE(sampleSent[3].first - sampleSent[2].first, 2100);
}

TEST_F(ReportJobTest, ExpectationsPassAndFailEachWithExpectedAndMeasured)
{
    struct Case {
        const char *file;
        Verdict verdict;
        std::vector<std::tuple<const char *, const char *, const char *, bool>> checks;
    };
    const Case cases[] = {
        {"expect.ch1 = 12.0 +- 0.2\nupper.ch1 = 12.3\n",
         Verdict::Pass,
         {{"ch1", "12 ± 0.2", "11.9 … 12.2", true}, {"upper.ch1", "12.3", "12.3", true}}},
        {"expect.ch1 = 12.0 +- 0.1\n", Verdict::Fail, {{"ch1", "12 ± 0.1", "11.9 … 12.2", false}}},
        {"[1]\nexpect.ch2 = 4 +- 0.1\ntype.all = 0~10V\n",
         Verdict::Fail,
         {{"ch2", "4 ± 0.1", "4.0 … 4.1", true},
          {"type.ch1", "0~10V", "0~10V", true},
          {"type.ch2", "0~10V", "4~20mA", false},
          {"type.ch3", "0~10V", "0~10V", true},
          {"type.ch4", "0~10V", "0~10V", true}}},
        // A station reported alone takes a file's only section, whatever its number.
        {"[7]\nexpect.ch1 = 0 +- 1\n", Verdict::Fail, {{"ch1", "0 ± 1", "11.9 … 12.2", false}}},
        {"[7]\nexpect.ch1 = 0 +- 1\n[8]\nexpect.ch1 = 0 +- 1\n", Verdict::NotChecked, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        modules[1] = module(1);
        modules[1].samples = {{120, 40, 0, 0}, {119, 41, 0, 0}, {122, 40, 0, 0}};
        Report::ReportOptions options;
        options.samples = 3;
        options.intervalMs = 100;
        options.expectations = expect(c.file);
        const auto reports = report(options);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].verdict(), c.verdict);
        ASSERT_EQ(reports[0].checks.size(), c.checks.size());
        for (std::size_t i = 0; i < c.checks.size(); ++i) {
            const auto &[name, expected, measured, pass] = c.checks[i];
            EXPECT_EQ(reports[0].checks[i].name, name);
            EXPECT_EQ(reports[0].checks[i].expected, QString::fromUtf8(expected));
            EXPECT_EQ(reports[0].checks[i].measured, QString::fromUtf8(measured));
            EXPECT_EQ(reports[0].checks[i].pass, pass) << name;
        }
    }
}

// Beside each failed check, why: its readings within the band do not pass a channel that read
// the error value or missed samples.
TEST_F(ReportJobTest, AFailedCheckSaysWhy)
{
    struct Case {
        const char *file;
        std::vector<std::array<std::uint16_t, 4>> samples;
        std::set<int> silent;
        const char *measured;
        const char *why;
        std::map<int, std::uint16_t> raw{}; // the converters' raw values, by register
    };
    const Case cases[] = {
        {"expect.ch2 = 4 +- 0.5",
         {{120, 40, 0, 0}, {120, ErrorValue, 0, 0}, {120, 41, 0, 0}},
         {},
         "4.0 … 4.1",
         "1 error value"},
        {"expect.ch2 = 4 +- 0.5", {{120, ErrorValue, 0, 0}}, {}, "", "3 error values"},
        // CH2 is 4~20mA: its raw value after the samples names the fault.
        {"expect.ch2 = 4 +- 0.5",
         {{120, ErrorValue, 0, 0}},
         {},
         "",
         "3 error values; open circuit (raw 4094)",
         {{0x01, 4094}}},
        {"expect.ch2 = 4 +- 0.5",
         {{120, 40, 0, 0}, {120, ErrorValue, 0, 0}},
         {},
         "4.0",
         "2 error values; over range (raw 4095)",
         {{0x01, 4095}}},
        // CH1 is 0~10V: 4094 is a reading there, no fault.
        {"expect.ch1 = 12 +- 0.5",
         {{ErrorValue, 40, 0, 0}},
         {},
         "",
         "3 error values",
         {{0x00, 4094}}},
        {"expect.ch1 = 12 +- 0.5", {{120, 40, 0, 0}}, {1}, "12.0", "1 of 3 samples missing"},
        {"expect.ch1 = 12 +- 0.1",
         {{120, 40, 0, 0}, {125, 40, 0, 0}, {119, 40, 0, 0}},
         {},
         "11.9 … 12.5",
         "1 of 3 readings outside the band"},
        {"upper.ch1 = 20", {{120, 40, 0, 0}}, {}, "12.3", "differs"},
        {"expect.ch1 = 12 +- 0.5", {{120, 40, 0, 0}}, {}, "12.0", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        modules[1] = module(1);
        modules[1].samples = c.samples;
        modules[1].silentSamples = c.silent;
        modules[1].registers.insert(c.raw.begin(), c.raw.end());
        Report::ReportOptions options;
        options.samples = 3;
        options.intervalMs = 100;
        options.expectations = expect(c.file);
        const auto reports = report(options);
        ASSERT_EQ(reports.size(), 1u);
        ASSERT_EQ(reports[0].checks.size(), 1u);
        const Report::Check &check = reports[0].checks[0];
        EXPECT_EQ(check.measured, QString::fromUtf8(c.measured));
        EXPECT_EQ(check.why, c.why);
        EXPECT_EQ(check.pass, check.why.isEmpty());
    }
}

// Its identity and settings read, but not one sample answered: nothing of its readings is
// known, so it did not answer; it did not fail.
TEST_F(ReportJobTest, AStationWhoseSamplesAllWentUnansweredIsNoAnswer)
{
    modules[1] = module(1);
    modules[1].answers = 27;
    Report::ReportOptions options;
    options.samples = 3;
    options.expectations = expect("expect.ch1 = 12 +- 1");
    const auto reports = report(options);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].problem, "");
    EXPECT_EQ(reports[0].saved.id, "1");
    EXPECT_EQ(reports[0].samplesSent, 3);
    EXPECT_EQ(reports[0].samplesAnswered, 0);
    EXPECT_EQ(reports[0].verdict(), Verdict::NoAnswer);
}

TEST_F(ReportJobTest, AStationThatStopsAnsweringMidWayIsReportedAsFarAsItWent)
{
    // During its settings: the problem names the setting, what was read stays.
    modules[1] = module(1);
    modules[1].answers = 5;
    // During its samples: they are missing, the module fails, the next station follows.
    modules[2] = module(2);
    modules[2].answers = 27 + 2;
    modules[3] = module(3);
    Report::ReportOptions options;
    options.stations = {1, 2, 3};
    options.samples = 4;
    const auto reports = report(options);
    ASSERT_EQ(reports.size(), 3u);

    EXPECT_EQ(reports[0].verdict(), Verdict::NoAnswer);
    EXPECT_TRUE(reports[0].problem.startsWith("no reply from station 1 to "))
        << reports[0].problem.toStdString();
    EXPECT_EQ(reports[0].saved.id, "1");
    EXPECT_FALSE(reports[0].saved.values[3].value.isEmpty());
    EXPECT_TRUE(reports[0].saved.values[4].value.isEmpty());
    EXPECT_EQ(reports[0].samplesSent, 0);

    EXPECT_EQ(reports[1].problem, "");
    EXPECT_EQ(reports[1].samplesSent, 4);
    EXPECT_EQ(reports[1].samplesAnswered, 2);
    EXPECT_EQ(reports[1].verdict(), Verdict::Fail);

    EXPECT_EQ(reports[2].verdict(), Verdict::NotChecked);
    EXPECT_EQ(reports[2].samplesAnswered, 4);
}

TEST_F(ReportJobTest, AStopDuringThePauseBeforeASampleEndsTheJobAtOnce)
{
    modules[1] = module(1);
    Report::ReportJob job({}, clock);
    const auto stop = [&] {
        return !sampleSent.empty() && clock.now() >= sampleSent[0].first + 500;
    };
    EXPECT_EQ(Ctl::runJob(job, link, Port, Ctl::LineSettings{}, stop), Ctl::JobEnd::Stopped);
    ASSERT_EQ(sampleSent.size(), 1u);
    EXPECT_GE(clock.now() - sampleSent[0].first, 500);
    EXPECT_LE(clock.now() - sampleSent[0].first, 500 + Ctl::MasterLink::StopCheckMs);
}

} // namespace
