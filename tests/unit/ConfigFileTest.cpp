// The configuration file: what save writes, apply reads back to the same registers, and the
// comparison is at the register's resolution.

#include "config/ConfigFile.h"

#include "CsvReading.h"
#include "ReplyFrames.h"
#include "config/ApplyJob.h"
#include "config/SaveJob.h"
#include "config/VerifyJob.h"

#include <QTimeZone>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <utility>

namespace
{

using Config::findSetting;
using ReplyFrames::withCrc;

// Values as a module shows them, chosen where an inexact copy would show: tenths, negative
// tenths, list entries in Chinese and with a decimal point, the top of a range.
Config::SavedStation station(int number)
{
    Config::SavedStation saved{number, QStringLiteral("4711"), {}};
    const std::map<QString, QString> odd{
        {"upper.ch1", "12.3"},
        {"lower.ch1", "-0.5"},
        {"cal.ch2", "-128"},
        {"upper.ch4", "3276.7"},
        {"enable.ch3", "开启"},
        {"type.ch2", "0~20mA"},
        {"baud", "115200"},
        {"stop", "1.5"},
        {"parity", "EVEN"},
        {"sensor", "K"},
        {"address", QString::number(number)},
    };
    // Each savable setting gets a value, so the round trip also covers those not named above: 0
    // for a number, the first accepted entry for a list.
    for (const Config::Setting &setting : Config::settings()) {
        if (!Config::savable(setting))
            continue;
        const auto it = odd.find(setting.name);
        QString value = it != odd.end() ? it->second : QStringLiteral("0");
        if (it == odd.end() && setting.isList())
            value = setting.acceptedEntries().front();
        saved.values.push_back({&setting, value});
    }
    return saved;
}

// A fixed time in UTC, so the expected date line can be written out in full.
const Config::SaveHeader header{QDateTime(QDate(2026, 12, 14), QTime(8, 30), QTimeZone::utc()),
                                QStringLiteral("COM3"), 19200};

TEST(ConfigFile, WhatIsSavedReadsBackAsTheSameValuesAtTheSameRegisters)
{
    const std::vector<Config::SavedStation> stations{station(1), station(7)};
    // Both forms of the file must read back: with the line settings as live entries, and with them
    // written as comments.
    for (const bool lineSettings : {true, false}) {
        const QString text = Config::configText(stations, header, lineSettings);
        const Config::ApplyPlan plan = Config::parseApplyText(text, "saved.ini", 1);
        ASSERT_TRUE(plan.errors.isEmpty()) << plan.errors.join('\n').toStdString();
        ASSERT_EQ(plan.stations.size(), 2u);
        for (std::size_t s = 0; s < 2; ++s) {
            EXPECT_EQ(plan.stations[s].station, stations[s].station);
            std::map<QString, QString> read;
            for (const Config::ApplyEntry &entry : plan.stations[s].entries)
                read[entry.setting->name] = Config::fileValue(entry);
            for (const Config::SettingValue &value : stations[s].values) {
                // Commented out, a line setting must not reach the plan, yet its value must still
                // be there in the text for a reader.
                if (!lineSettings && Config::isLineSetting(*value.setting)) {
                    EXPECT_FALSE(read.count(value.setting->name))
                        << value.setting->name.toStdString();
                    EXPECT_TRUE(text.contains("# " + value.setting->name + " = " + value.value));
                    continue;
                }
                EXPECT_EQ(read[value.setting->name], value.value)
                    << value.setting->name.toStdString();
            }
        }
    }
    // The limit goes out as 123 tenths.
    const Config::ApplyPlan plan =
        Config::parseApplyText(Config::configText(stations, header, false), "saved.ini", 1);
    for (const Config::ApplyEntry &entry : plan.stations[0].entries) {
        if (entry.setting->name == "upper.ch1") {
            // Station 1, function 06, register 0x003C, and the value 0x007B, which is 7 * 16 + 11
            // = 123.
            EXPECT_EQ(entry.request.frame, withCrc({1, 6, 0x00, 0x3C, 0x00, 0x7B}));
        }
    }
}

TEST(ConfigFile, HeaderNamesDatePortRateAndEveryStationsIdAndOnlyTheDateLineChanges)
{
    const std::vector<Config::SavedStation> stations{station(1), station(7)};
    // POSIX zone strings count hours west of UTC as positive, so CST-8 lies eight hours east:
    // 08:30 UTC is written as 16:30+08:00.
    const LocalZone zone("CST-8"); // the date is local, with its offset
    const QStringList lines = Config::configText(stations, header, false).split('\n');
    EXPECT_EQ(
        lines.mid(0, 5),
        (QStringList{"# KT40 module configuration", "# saved 2026-12-14T16:30:00+08:00",
                     "# port COM3 at 19200 baud", "# station 1: id 4711", "# station 7: id 4711"}));
    Config::SaveHeader later = header;
    later.at = header.at.addSecs(3600);
    const QStringList again = Config::configText(stations, later, false).split('\n');
    ASSERT_EQ(again.size(), lines.size());
    // The two sides must agree for each line, so the test fails when another line changes and also
    // when the date line stays the same.
    for (qsizetype i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i] == again[i], !lines[i].startsWith(Config::SavedAtPrefix)) << i;
}

TEST(ConfigFile, ComparisonIsOfTheValuesTheRegistersHold)
{
    struct Case {
        const char *line;
        const char *module;
        bool same;
    };
    // Limits are held in tenths: 12.0 and 12 are both 120, while 12.3 is 123 and differs from 12.
    // List entries match whatever their case, and "on" matches the Chinese entry the module shows.
    const Case cases[] = {
        {"upper.ch1 = 12.3", "12.3", true},
        {"upper.ch1 = 12.3", "12", false}, // a whole-number copy is no copy
        {"upper.ch1 = 12.0", "12", true},
        {"lower.ch1 = -0", "0", true},
        {"enable.ch1 = on", "开启", true},
        {"enable.ch1 = off", "开启", false},
        {"parity = even", "EVEN", true},
        {"stop = 2", "2.0", true},
        {"type.ch1 = 4~20ma", "4~20mA", true},
    };
    for (const Case &c : cases) {
        // The line has no section head, so the entry belongs to the station given as the last
        // argument, 3.
        const Config::ApplyPlan plan = Config::parseApplyText(QString::fromUtf8(c.line), "f", 3);
        ASSERT_EQ(plan.stations.size(), 1u) << c.line;
        const Config::ApplyEntry &entry = plan.stations[0].entries[0];
        const Config::CompareRow row =
            Config::compareRow(3, entry, *entry.setting, QString::fromUtf8(c.module));
        EXPECT_EQ(row.same, c.same) << c.line << " vs " << c.module;
        EXPECT_EQ(row.station, 3);
        EXPECT_EQ(row.line, 1);
    }
}

// A module of registers at station 1 answering 03, 06 and 10; a job's requests and its replies.
struct Module {
    // A register that no test has set reads as 0, because looking it up adds it with that value.
    std::map<int, std::uint16_t> registers;
    int station = 1;
    std::vector<ByteArray> sent;

    // Logs the request before anything else, so sent also counts the requests that get no answer.
    // A request for another station gets an empty reply, which stands for silence.
    Frames::JobReply answer(const ByteArray &request)
    {
        sent.push_back(request);
        if (request[0] != station)
            return {};
        const int reg = request[2] * 256 + request[3];
        ByteArray reply;
        // The reply carries one register, high byte first; the count in the request is not looked
        // at.
        if (request[1] == 3) {
            const std::uint16_t v = registers[reg];
            reply = withCrc({request[0], 3, 2, static_cast<std::uint8_t>(v >> 8),
                             static_cast<std::uint8_t>(v & 0xFF)});
        } else if (request[1] == 6) {
            registers[reg] = static_cast<std::uint16_t>(request[4] * 256 + request[5]);
            // Register 0x1E holds the address. The change takes effect at once, so the next
            // request must go to the new station, while the echo of this one still carries the
            // old.
            if (reg == 0x1E)
                station = request[5];
            reply = request;
        } else {
            // Any other function is taken as a block write. Byte 5 is the low byte of the register
            // count and the values start at byte 7, after the byte count: register i comes from
            // bytes 7 + 2i and 8 + 2i, so the second one from 9 and 10.
            for (int i = 0; i < request[5]; ++i)
                registers[reg + i] =
                    static_cast<std::uint16_t>(request[7 + 2 * i] * 256 + request[8 + 2 * i]);
            // A block write is acknowledged with the first six bytes of the request, without the
            // values, and a CRC of their own.
            reply = withCrc(ByteArray(request.begin(), request.begin() + 6));
        }
        return {reply, Frames::replyFit(request, reply)};
    }

    void run(Frames::LineJob &job)
    {
        // next() shows the current request and take() moves the job on, so each request must be
        // answered before the next is asked for.
        while (const auto request = job.next())
            job.take(answer(request->frame));
    }
};

TEST(ConfigJobs, SaveVerifyAndApplyCopyOneModuleToAnotherExactly)
{
    Module a;
    // 0x21 is the id and 0x1F the baud setting. The other four differ from the 0 of an unset
    // register: 123 is 12.3, and 0xFFFB read as a signed number is -5, so -0.5.
    a.registers = {{0x21, 4711}, {0x3C, 123}, {0x51, 0xFFFB}, {0xC9, 3}, {0x259, 1}, {0x1F, 6}};
    Config::SaveJob save({1});
    a.run(save);
    ASSERT_FALSE(save.failure());
    EXPECT_EQ(save.stations()[0].id, "4711");
    const QString text = Config::configText(save.stations(), header, false);

    const Config::ApplyPlan plan = Config::parseApplyText(text, "a.ini", 1);
    Module b;
    // Another baud value than module a has, so that a rate copied by mistake would show at the
    // end.
    b.registers = {{0x1F, 5}};
    Config::VerifyJob before(plan);
    b.run(before);
    EXPECT_EQ(before.differences(), 4) << text.toStdString(); // 12.3, -0.5, type.ch2, enable.ch2
    // The 25 settings saved, less the four line settings that stand in the text as comments.
    EXPECT_EQ(before.rows().size(), 21u);

    Config::ApplyJob apply(plan);
    // Drops the reads of the verify job, so that the count below is of the apply job alone.
    b.sent.clear();
    b.run(apply);
    ASSERT_FALSE(apply.failure());
    EXPECT_EQ(apply.differences(), 0);
    // The backup (the id and 25 settings), then the four settings that differ and their reads.
    EXPECT_EQ(b.sent.size(), 26u + 4u + 4u);
    EXPECT_EQ(apply.changed(),
              (QStringList{"upper.ch1", "type.ch2", "lower.ch2", "enable.ch2"}));
    ASSERT_EQ(apply.backups().size(), 1u);
    EXPECT_EQ(apply.backups()[0].values.size(), 25u);
    EXPECT_EQ(apply.rows().size(), 21u);
    for (const auto &[reg, value] : a.registers) {
        if (reg != 0x21 && reg != 0x1F) { // the id is the module's own; baud is commented out
            EXPECT_EQ(b.registers[reg], value) << std::hex << reg;
        }
    }
    // Module b keeps its own rate, since the file names that of a only in a comment.
    EXPECT_EQ(b.registers[0x1F], 5);

    // A new job reads the registers again, so the result does not rest on what the apply job
    // reports of itself.
    Config::VerifyJob after(plan);
    b.run(after);
    EXPECT_EQ(after.differences(), 0);
}

TEST(ConfigJobs, OnlyAReplyThatFitsItsRequestIsTakenAndRetriesAreBounded)
{
    const Config::ApplyPlan plan = Config::parseApplyText("upper.ch1 = 12.3\n", "f", 1);
    const ByteArray other = withCrc({2, 3, 2, 0x00, 0x7B}); // station 2 with the right value
    Config::VerifyJob job(plan);
    // One retry makes two attempts: the first misfit leaves the same request pending, the second
    // ends the job with a failure.
    job.retries = 1;
    ASSERT_TRUE(job.next());
    // Asking next() again before take() gives the same request, so the reply is judged against the
    // one pending.
    job.take({other, Frames::replyFit(job.next()->frame, other)});
    EXPECT_TRUE(job.rows().empty());
    ASSERT_TRUE(job.next()); // the same request again
    job.take({other, Frames::replyFit(job.next()->frame, other)});
    EXPECT_FALSE(job.next());
    ASSERT_TRUE(job.failure());
    EXPECT_TRUE(job.rows().empty());
    EXPECT_EQ(job.failure()->fit, Frames::Fit::WrongStation);
    EXPECT_EQ(job.failure()->text(),
              "no fitting reply from station 1 to upper.ch1 (wrong station)");

    // Retries are each step's own: one misfit for each of two settings is no failure.
    Module module;
    module.registers = {{0x3C, 123}, {0x3D, 45}};
    Config::VerifyJob two(Config::parseApplyText("upper.ch1 = 12.3\nupper.ch2 = 4.5\n", "f", 1));
    two.retries = 1;
    // Even turns get the misfit and odd turns the true answer: misfit, 12.3, misfit, 4.5. If the
    // steps shared one count of retries, the second misfit would fail the job.
    for (int n = 0; const auto request = two.next(); ++n)
        two.take(n % 2 == 0 ? Frames::JobReply{other, Frames::replyFit(request->frame, other)}
                            : module.answer(request->frame));
    EXPECT_FALSE(two.failure()) << two.failure()->text().toStdString();
    EXPECT_EQ(two.rows().size(), 2u);
    EXPECT_EQ(two.differences(), 0);
}

TEST(ConfigJobs, ANewAddressIsReadBackThereOrAtTheOldOne)
{
    const Config::ApplyPlan plan = Config::parseApplyText("[1]\naddress = 9\n", "f", 1);
    // In the first round the module answers at 9 straight after the write. In the second it stays
    // at 1, so the read at 9 meets silence and the job has to ask at 1.
    for (const bool movesAtOnce : {true, false}) {
        Module module;
        Config::ApplyJob job(plan);
        while (const auto request = job.next()) {
            Frames::JobReply reply = module.answer(request->frame);
            // Undoes the move that answer() makes when the address register is written.
            if (!movesAtOnce)
                module.station = 1;
            job.take(reply);
        }
        ASSERT_FALSE(job.failure()) << job.failure()->text().toStdString();
        ASSERT_EQ(job.rows().size(), 1u);
        EXPECT_TRUE(job.rows()[0].same);
        EXPECT_EQ(job.rows()[0].result(), "ok");
        // The backup's 26 reads, the write, the read-back at 9 (and at 1 when 9 is silent).
        EXPECT_EQ(module.sent.size(), movesAtOnce ? 28u : 29u);
        EXPECT_EQ(module.sent.back()[0], movesAtOnce ? 9 : 1);
    }
}

// A .all line is one block write: it goes out when any one channel differs, whichever.
TEST(ConfigJobs, AnAllChannelLineIsWrittenWhenAnyOneChannelDiffers)
{
    const Config::ApplyPlan plan = Config::parseApplyText("[1]\ntype.all = 0~20mA\n", "f", 1);
    for (int differing = 0; differing < 4; ++differing) {
        Module module;
        // The four type registers start at 0xC8 and 2 is the value for 0~20mA. One channel a round
        // holds 3 instead: with differing = 2 that is 0xCA, and type.ch3 must be reported.
        for (int ch = 0; ch < 4; ++ch)
            module.registers[0xC8 + ch] = ch == differing ? 3 : 2;
        Config::ApplyJob job(plan);
        module.run(job);
        ASSERT_FALSE(job.failure()) << differing;
        EXPECT_EQ(module.registers[0xC8 + differing], 2) << differing;
        // Names only the channel that differed, although the write covers all four.
        EXPECT_EQ(job.changed(), QStringList{QStringLiteral("type.ch%1").arg(differing + 1)});
        EXPECT_EQ(job.differences(), 0) << differing;
    }
}

// What comes after a write that was echoed: no read-back leaves the job partial; bytes that do
// not fit the read at a new address fail it, never taken for the silence of a module still at
// the old one.
TEST(ConfigJobs, AfterAnEchoedWriteOnlyAFittingReadBackCompletesTheJob)
{
    // Station 9, function 03 and the value 9, just what a module moved to 9 would send, but with
    // zeros in place of the CRC, so only that check can turn it down.
    const ByteArray garbled{0x09, 0x03, 0x02, 0x00, 0x09, 0x00, 0x00};
    const struct {
        const char *file;
        std::optional<ByteArray> readBack; // what comes for the first read after the write
        Frames::Fit fit;
    } cases[] = {
        {"upper.ch1 = 50\n", ByteArray{}, Frames::Fit::Incomplete},
        {"address = 9\n", garbled, Frames::Fit::BadCrc},
    };
    for (const auto &c : cases) {
        Module module; // stays at station 1
        Config::ApplyJob job(Config::parseApplyText(c.file, "f", 1));
        bool written = false;
        bool readBack = false;
        while (const auto request = job.next()) {
            // Function 06 marks the write; the backup's reads before it must get their true
            // answers.
            const bool write = request->frame[1] == 6;
            Frames::JobReply reply = module.answer(request->frame);
            module.station = 1; // a new address takes effect at the restart
            // Replaces the reply to the first read after the write and no other: exchange sets the
            // flag, and is reached only once written is true and the request is a read.
            if (written && !write && !std::exchange(readBack, true))
                reply = {*c.readBack, Frames::replyFit(request->frame, *c.readBack)};
            // Updated after the test above, which needs to know whether a write came before this
            // request.
            written = written || write;
            job.take(reply);
        }
        ASSERT_TRUE(job.failure()) << c.file;
        EXPECT_EQ(job.failure()->fit, c.fit) << c.file;
        // The module echoed the write and may hold the new value, so the failure must not look as
        // if nothing had been changed.
        EXPECT_TRUE(job.partial()) << c.file;
        ASSERT_EQ(job.rows().size(), 1u);
        EXPECT_EQ(job.rows()[0].result(), "not read back") << c.file;
        // The backup's 26 reads, the write, the read-back that failed the job.
        EXPECT_EQ(module.sent.size(), 28u) << c.file;
    }
}

} // namespace
