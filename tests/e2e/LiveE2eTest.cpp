// The live view against kt40sim through the real windows, serial layer and timers: what it
// records is what the simulator says it answered.

#include "BenchPlatform.h"
#include "OpenPort.h"
#include "RunUntil.h"
#include "SimProcess.h"
#include "app/AppSetup.h"
#include "app/LiveWindow.h"
#include "app/frmMain.h"
#include "serial/cComm.h"
#include "ui_frmMain.h"

#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>

namespace {

// Both SimProcess and openPortAt take this number, so the window opens the port the simulator
// serves.
constexpr int Port = 1;

// CH1..CH4 of each read-all reply in the simulator's log, as the CSV writes them.
std::vector<QStringList> answeredValues(const QString &log)
{
    // Matches station 1's reply to function 03 with 8 data bytes: 3 header bytes, then 10 for the
    // data and the CRC. The end anchor keeps longer frames out.
    static const QRegularExpression reply(QStringLiteral(R"(\] tx (01 03 08(?: [0-9A-F]{2}){10})\s*$)"));
    std::vector<QStringList> rows;
    for (const QString &line : log.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = reply.match(line);
        if (!m.hasMatch())
            continue;
        const QStringList bytes = m.captured(1).split(QLatin1Char(' '));
        QStringList values;
        for (int ch = 0; ch < 4; ++ch) {
            // Each value comes high byte first, after the 3 header bytes. The cast restores the
            // sign: FF 38 is 65336, which becomes -200 and is written as -20.
            const int raw = static_cast<std::int16_t>(bytes[3 + 2 * ch].toInt(nullptr, 16) * 256 +
                                                      bytes[4 + 2 * ch].toInt(nullptr, 16));
            // F8 00, which is -2048, stands for a channel in error and becomes an empty field.
            values << (raw == -2048 ? QString() : QLocale::c().toString(raw / 10.0, 'g', 6));
        }
        rows.push_back(values);
    }
    return rows;
}

TEST(LiveE2eTest, TwentySamplesAtOneSecondRecordWhatTheModuleAnswered)
{
    QLocale::setDefault(QLocale::c());
    SimProcess sim{Port};
    ASSERT_TRUE(sim.start({"--seed", "11", "--error", "3"})) << sim.errorText().toStdString();
    BenchPlatform bench;
    Platform platform = bench.platform();
    installLookAndFeel();
    auto window = std::make_unique<frmMain>(platform);
    // The log pattern accepts station 1 only, so this is the station the window has to poll.
    window->ui().Slaveaddr->setText("1");
    ASSERT_TRUE(openPortAt(*window, Port));

    LiveWindow &live = *window->openLiveView();
    QTemporaryDir dir;
    const QString path = dir.filePath("live.csv");
    // Recording starts before sampling, so that the first reply is also the first row.
    ASSERT_TRUE(live.startRecording(path));
    live.findChild<QPushButton *>("startStop")->click();
    ASSERT_TRUE(runUntil([&] { return live.recorder().rows() >= 20; }, 40000))
        << live.recorder().rows();
    live.close();
    EXPECT_FALSE(live.sampler().isRunning());
    // The sampler is reached through the window, so its figures are copied before the window is
    // destroyed.
    const int sent = live.sampler().sent();
    const double rate = live.sampler().effectiveRate();
    window.reset();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 21);
    EXPECT_EQ(lines[0], "time,elapsed_s,station,CH1,CH2,CH3,CH4,status");
    const std::vector<QStringList> answered = answeredValues(sim.log());
    ASSERT_GE(answered.size(), 20u) << sim.log().toStdString();
    QSet<QString> ch1Seen;
    for (int i = 1; i <= 20; ++i) {
        const QStringList fields = lines[i].split(',');
        ASSERT_EQ(fields.size(), 8) << lines[i].toStdString();
        EXPECT_EQ(fields.mid(3, 4), answered[static_cast<std::size_t>(i - 1)]) << i;
        EXPECT_EQ(fields[2], "1");
        EXPECT_EQ(fields[5], "") << "CH3 reads the error value";
        EXPECT_EQ(fields[7], "error value");
        // Delays must not add up: row 20 is still due at 19 s, give or take 0.2.
        EXPECT_NEAR(fields[1].toDouble(), i - 1, 0.2) << lines[i].toStdString();
        ch1Seen.insert(fields[3]);
    }
    EXPECT_GE(ch1Seen.size(), 3) << "the values drift";
    EXPECT_EQ(sent, static_cast<int>(answered.size()));
    EXPECT_NEAR(rate, 1.0, 0.05);
}

} // namespace
