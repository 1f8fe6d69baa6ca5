// kt40ctl's setting names: the frames they send and the texts they show are the window's.

#include "config/ApplyFile.h"
#include "config/SettingTable.h"
#include "frames/FrameCodec.h"

#include <QSet>
#include <gtest/gtest.h>

namespace
{

using Config::findSetting;

// The frame must hold at least its two CRC bytes, as the end is moved back by two. The result has
// the spaced form of the case tables, such as 01 03 00 2A 00 01.
QString hex(const ByteArray &frame)
{
    // Without the CRC, which the frame codec's own tests cover.
    return GetHEXString(ByteArray(frame.begin(), frame.end() - 2));
}

// Makes a whole reply frame from bytes given without their CRC. {1, 3, 2, 0x00, 0x01} is station
// 1, function 03, two data bytes and the register value 1.
ByteArray reply(std::initializer_list<std::uint8_t> bytes)
{
    ByteArray frame(bytes);
    // The room for the CRC has to be there before GetCRC runs, because its last two arguments are
    // elements of the frame itself. Five bytes grow to seven, the CRC is taken over the first
    // five, and it lands at indexes 5 and 6.
    frame.resize(frame.size() + 2);
    GetCRC(frame, static_cast<std::int16_t>(frame.size() - 2), frame[frame.size() - 2],
           frame[frame.size() - 1]);
    return frame;
}

TEST(CtlSettingTable, NamesAreUniqueAndCoverEveryChannelAndModuleSetting)
{
    // A set drops repeats, so its size equals that of the settings list just when no name occurs
    // twice.
    QSet<QString> names;
    for (const Config::Setting &setting : Config::settings())
        names.insert(setting.name);
    EXPECT_EQ(static_cast<std::size_t>(names.size()), Config::settings().size());
    for (const char *name :
         {"ch1", "ch4", "type.ch1", "upper.ch2", "lower.ch3", "cal.ch4", "enable.ch1", "address",
          "baud", "stop", "parity", "sensor", "id", "temp"})
        EXPECT_TRUE(findSetting(QString::fromLatin1(name))) << name;
    EXPECT_FALSE(findSetting("ch5"));
    // These are pointers, so a name typed in another case must find the very same entry, not an
    // equal copy.
    EXPECT_EQ(findSetting("Upper.CH2"), findSetting("upper.ch2"));
}

TEST(CtlSettingTable, ReadsSendTheWindowsRequestAtTheStation)
{
    struct Case {
        const char *name;
        int station;
        const char *frame;
        int code;
    };
    // A frame is the station, function 03, the register in two bytes and a count of one. The
    // channels of a setting lie one after another: type.ch2 is at 00 C9, one above type.ch1's 00
    // C8 in the writes below, and upper.ch4 at 00 3F, three above upper.ch1's 00 3C. Station 247
    // goes out as F7.
    const Case cases[] = {
        {"ch3", 1, "01 03 00 2A 00 01", 4},        {"type.ch2", 1, "01 03 00 C9 00 01", 21},
        {"upper.ch4", 2, "02 03 00 3F 00 01", 54}, {"lower.ch1", 1, "01 03 00 50 00 01", 55},
        {"cal.ch2", 1, "01 03 00 B5 00 01", 31},   {"enable.ch3", 1, "01 03 02 5A 00 01", 56},
        {"address", 247, "F7 03 00 1E 00 01", 9},  {"baud", 1, "01 03 00 1F 00 01", 10},
        {"stop", 1, "01 03 00 22 00 01", 50},      {"parity", 1, "01 03 00 23 00 01", 51},
        {"sensor", 1, "01 03 00 DC 00 01", 20},    {"id", 1, "01 03 00 21 00 01", 15},
        {"temp", 1, "01 03 00 20 00 01", 8},
    };
    for (const Case &c : cases) {
        const Config::Request request = Config::readRequest(*findSetting(c.name), c.station);
        EXPECT_EQ(hex(request.frame), c.frame) << c.name;
        EXPECT_EQ(request.code, c.code) << c.name;
        // hex() cuts the CRC off, so the comparison above says nothing about it; this checks it
        // over the whole frame.
        EXPECT_TRUE(CheckCRC(request.frame, static_cast<std::int16_t>(request.frame.size())));
    }
}

TEST(CtlSettingTable, WritesSendTheWindowsFrameAndShowWhatTheModuleWillHold)
{
    struct Case {
        const char *name;
        const char *value;
        const char *frame;
        const char *shown; // what a read shows once the module holds it
    };
    // Limits go out in tenths as a signed 16-bit number: 100.4 is 1004, or 03 EC, and -20 is -200,
    // or FF 38. Cal and address values are sent unscaled. Stop bits are sent as a position counted
    // from 0, so 1.5 in the list 1.0, 1.5, 2.0 is 1. The .all names use function 10: type.all
    // fills 4 registers with 8 bytes, and enable.all fills 8 registers with 16 bytes.
    const Case cases[] = {
        {"type.ch2", "4~20mA", "01 06 00 C9 00 03", "4~20mA"},
        {"type.ch1", "0~10v", "01 06 00 C8 00 00", "0~10V"},
        {"upper.ch1", "100.4", "01 06 00 3C 03 EC", "100.4"},
        {"upper.ch1", "12.3", "01 06 00 3C 00 7B", "12.3"}, // never rounded to 12
        {"upper.ch1", "12.5", "01 06 00 3C 00 7D", "12.5"},
        {"upper.ch1", " +12. ", "01 06 00 3C 00 78", "12"},
        {"upper.ch1", ".5", "01 06 00 3C 00 05", "0.5"},
        {"lower.ch4", "-20", "01 06 00 53 FF 38", "-20"},
        {"lower.ch4", "-0.1", "01 06 00 53 FF FF", "-0.1"},
        {"upper.ch2", "3276.7", "01 06 00 3D 7F FF", "3276.7"},
        {"lower.ch2", "-3276.8", "01 06 00 51 80 00", "-3276.8"},
        {"cal.ch1", "127", "01 06 00 B4 00 7F", "127"},
        {"address", "255", "01 06 00 1E 00 FF", "255"},
        {"type.all", "0~20MA", "01 10 00 C8 00 04 08 00 02 00 02 00 02 00 02", "0~20mA"},
        {"enable.all", "on",
         "01 10 02 58 00 08 10 00 01 00 01 00 01 00 01 00 01 00 01 00 01 00 01", "开启"},
        {"cal.ch3", "-5", "01 06 00 B6 FF FB", "-5"},
        {"enable.ch3", "on", "01 06 02 5A 00 01", "开启"},
        {"enable.ch3", "关闭", "01 06 02 5A 00 00", "关闭"},
        {"address", "2", "01 06 00 1E 00 02", "2"},
        {"baud", "19200", "01 06 00 1F 00 06", "19200"},
        {"stop", "2", "01 06 00 22 00 02", "2.0"},
        {"stop", "1.5", "01 06 00 22 00 01", "1.5"},
        {"parity", "even", "01 06 00 23 00 02", "EVEN"},
        {"sensor", "k", "01 06 00 DC 00 10", "K"},
    };
    for (const Case &c : cases) {
        const Config::Setting &setting = *findSetting(c.name);
        const Config::WriteRequest write = Config::writeRequest(setting, QString::fromUtf8(c.value), 1);
        // A refused value leaves request empty and gives the reason in error, so the test must
        // stop here before request is dereferenced below.
        ASSERT_TRUE(write.request) << c.name << " " << write.error.toStdString();
        EXPECT_EQ(hex(write.request->frame), c.frame) << c.name << " " << c.value;
        // The text is worked out from the request, not from what was typed, which is why 0~10v
        // comes back as 0~10V, " +12. " as 12 and on as 开启.
        EXPECT_EQ(Config::shownAfterWrite(setting, *write.request), QString::fromUtf8(c.shown))
            << c.name << " " << c.value;
    }
}

TEST(CtlSettingTable, NumbersThatTheRegisterCannotHoldExactlyAreRefusedNeverRounded)
{
    struct Case {
        const char *name;
        const char *value;
        const char *why;
    };
    // Limits take one decimal, so 12.34 fails for its form. 3276.8 has the right form but would be
    // 32768 tenths, one above the signed 16-bit maximum, and -3276.9 would be -32769, one below
    // the minimum. The 30-digit number must be out of range too, not wrap into a value that fits.
    // Whole-number settings refuse a decimal point even in 2.0. An address may be 255, as in the
    // writes above, but not 0 or 256.
    const Case cases[] = {
        {"upper.ch1", "12.34", "is not a number with at most one decimal"},
        {"upper.ch1", "12,3", "is not a number with at most one decimal"},
        {"upper.ch1", "1e2", "is not a number with at most one decimal"},
        {"upper.ch1", "", "is not a number with at most one decimal"},
        {"upper.ch1", "-", "is not a number with at most one decimal"},
        {"upper.ch1", ".", "is not a number with at most one decimal"},
        {"upper.ch1", "3276.8", "is out of range"},
        {"lower.ch1", "-3276.9", "is out of range"},
        {"lower.ch1", "123456789012345678901234567890", "is out of range"},
        {"address", "1.5", "is not a whole number"},
        {"address", "2.0", "is not a whole number"},
        {"address", "0", "is out of range"},
        {"address", "256", "is out of range"},
        {"cal.ch1", "0.5", "is not a whole number"},
        {"cal.ch1", "-129", "is out of range"},
    };
    for (const Case &c : cases) {
        const Config::WriteRequest write =
            Config::writeRequest(*findSetting(c.name), QString::fromUtf8(c.value), 1);
        EXPECT_FALSE(write.request) << c.name << " " << c.value;
        // The message starts with the name, the text as typed and the reason, as in address: "256"
        // is out of range. What follows the reason is left open here.
        EXPECT_TRUE(write.error.startsWith(QStringLiteral("%1: \"%2\" %3")
                                               .arg(c.name, QString::fromUtf8(c.value), c.why)))
            << write.error.toStdString();
    }
    // What help and messages say a limit accepts.
    EXPECT_EQ(findSetting("upper.ch1")->acceptsText(),
              "a number from -3276.8 to 3276.7 with at most one decimal");
}

TEST(CtlSettingTable, AllChannelSettingsReadAsTheirChannelsAndAreNotSaved)
{
    // readsOf turns type.all into its four channel settings, in channel order. A setting of one
    // channel gives itself, as the same pointer.
    std::vector<QString> names;
    for (const Config::Setting *read : Config::readsOf(*findSetting("type.all")))
        names.push_back(read->name);
    EXPECT_EQ(names, (std::vector<QString>{"type.ch1", "type.ch2", "type.ch3", "type.ch4"}));
    EXPECT_EQ(Config::readsOf(*findSetting("upper.ch2")).front(), findSetting("upper.ch2"));
    // An .all name cannot be saved, while its channels can under their own names. The read-only id
    // cannot be saved either.
    EXPECT_FALSE(Config::savable(*findSetting("enable.all")));
    EXPECT_FALSE(Config::savable(*findSetting("id")));
    EXPECT_TRUE(Config::savable(*findSetting("enable.ch4")));
    EXPECT_EQ(Config::shownValue(*findSetting("enable.all"), reply({1, 3, 2, 0x00, 0x01})), "开启");
}

TEST(CtlSettingTable, RepliesShowTheDecodersTextsAndExceptionsTheirCode)
{
    // The same register F8 00 is read in two ways: for ch1 it is the error text, while for a limit
    // it is the signed number -2048 in tenths, so -204.8. The id is unsigned, so FF FF is 65535,
    // and baud takes 0B as position 11 in the list of rates.
    EXPECT_EQ(Config::shownValue(*findSetting("ch1"), reply({1, 3, 2, 0xF8, 0x00})), "错误");
    EXPECT_EQ(Config::shownValue(*findSetting("temp"), reply({1, 3, 2, 0x00, 0xFD})), "25.3");
    EXPECT_EQ(Config::shownValue(*findSetting("upper.ch1"), reply({1, 3, 2, 0xF8, 0x00})), "-204.8");
    EXPECT_EQ(Config::shownValue(*findSetting("id"), reply({1, 3, 2, 0xFF, 0xFF})), "65535");
    EXPECT_EQ(Config::shownValue(*findSetting("baud"), reply({1, 3, 2, 0x00, 0x0B})), "115200");
    // A position the list does not have, or an exception reply: the decoder takes nothing.
    EXPECT_FALSE(Config::shownValue(*findSetting("type.ch1"), reply({1, 3, 2, 0x00, 0x04})));
    // An exception reply carries the request's function with the top bit set, so 03 becomes 83,
    // followed by one byte for the code. shownValue gives nothing for it and exceptionCode gives
    // 2; for a normal reply exceptionCode gives nothing, so a caller can tell the two apart.
    const ByteArray exception = reply({1, 0x83, 0x02});
    EXPECT_FALSE(Config::shownValue(*findSetting("type.ch1"), exception));
    EXPECT_EQ(Config::exceptionCode(exception), 2);
    EXPECT_FALSE(Config::exceptionCode(reply({1, 3, 2, 0x00, 0x04})));
    EXPECT_EQ(Config::exceptionText(2), "exception 02 (illegal data address)");
    // A code without a text of its own is shown as its two hex digits alone.
    EXPECT_EQ(Config::exceptionText(0x0B), "exception 0B");
}

TEST(CtlApplyFile, SectionsCommentsAndTheDefaultStation)
{
    const Config::ApplyPlan plan = Config::parseApplyText("; batch of two\n"
                                                    "baud = 19200\n"
                                                    "\n"
                                                    "[3]\n"
                                                    "  type.ch1=4~20mA   \n"
                                                    "# calibrated\n"
                                                    "[Station 4]\n"
                                                    "upper.ch1 = 50\n"
                                                    "[3]\n"
                                                    "lower.ch1 = 0\n",
                                                    "f.ini", 7);
    ASSERT_TRUE(plan.errors.isEmpty()) << plan.errors.join('\n').toStdString();
    // This must stop the test on a mismatch, since the lines below index into the four entries.
    ASSERT_EQ(plan.stations.size(), 4u);
    EXPECT_EQ(plan.stations[0].station, 7);
    EXPECT_EQ(plan.stations[0].entries[0].setting->name, "baud");
    EXPECT_EQ(plan.stations[0].entries[0].line, 2);
    EXPECT_EQ(plan.stations[1].station, 3);
    EXPECT_EQ(plan.stations[1].entries[0].value, "4~20mA");
    EXPECT_EQ(hex(plan.stations[1].entries[0].request.frame), "03 06 00 C8 00 03");
    EXPECT_EQ(plan.stations[2].station, 4);
    EXPECT_EQ(plan.stations[3].entries[0].line, 10);
}

TEST(CtlApplyFile, EveryBadLineIsReportedWithItsNumberAndNothingIsLeftToWrite)
{
    const Config::ApplyPlan plan = Config::parseApplyText("upper.ch1 = 10\n"
                                                    "upper.ch1 10\n"
                                                    "upperch1 = 10\n"
                                                    "[station]\n"
                                                    "[300]\n"
                                                    "[2]\n"
                                                    "stop = 3\n"
                                                    "id = 5\n"
                                                    "upper.ch1 = 10\n"
                                                    "UPPER.CH1 = 11\n",
                                                    "f.ini", 1);
    EXPECT_TRUE(plan.stations.empty());
    EXPECT_EQ(plan.errors,
              (QStringList{
                  "f.ini:2: \"upper.ch1 10\" is not name = value",
                  "f.ini:3: unknown setting \"upperch1\"; see kt40ctl --help for the names",
                  "f.ini:4: \"[station]\" is not a section; accepts [N] or [station N] with a "
                  "station address from 0 to 255",
                  "f.ini:5: \"[300]\" is not a section; accepts [N] or [station N] with a station "
                  "address from 0 to 255",
                  "f.ini:7: stop: \"3\" is not accepted; accepts one of 1.0 1.5 2.0",
                  "f.ini:8: id is read only",
                  "f.ini:10: upper.ch1 is set twice for station 2 (line 9)",
              }));
}

// Settings that cannot both be meant are refused with the whole file, before anything is sent.
TEST(CtlApplyFile, ConflictingSettingsOfOneStationAreBadLines)
{
    // type.all covers type.ch2, so the first two lines clash although their names differ. A lower
    // limit of 50 above an upper of 20 is reported at the later of the two lines, while 5 and 20
    // pass. The type.ch1 under [2] passes too, because each station is checked by itself.
    const Config::ApplyPlan plan = Config::parseApplyText("type.all = 4~20mA\n"
                                                          "type.ch2 = 0~10V\n"
                                                          "lower.ch1 = 50\n"
                                                          "upper.ch1 = 20\n"
                                                          "lower.ch2 = 5\n"
                                                          "upper.ch2 = 20\n"
                                                          "[2]\n"
                                                          "type.ch1 = 0~10V\n",
                                                          "f.ini", 1);
    EXPECT_TRUE(plan.stations.empty());
    EXPECT_EQ(plan.errors,
              (QStringList{
                  "f.ini:2: type.ch2 and type.all both set type.ch2 for station 1 (lines 1 and 2)",
                  "f.ini:4: lower.ch1 = 50 is above upper.ch1 = 20 for station 1",
              }));
}

// A default beyond the station addresses (expectations for every station) is named for where
// its lines are, never as a station that cannot be.
TEST(CtlApplyFile, LinesBeforeAnySectionForEveryStationAreNamedSo)
{
    // 256 is one past the highest address that a section accepts. The conflicts are found as for a
    // real station, and just the end of each message differs.
    const Config::ApplyPlan plan = Config::parseApplyText("upper.ch1 = 1\n"
                                                          "upper.ch1 = 2\n"
                                                          "type.all = 4~20mA\n"
                                                          "type.ch2 = 0~10V\n"
                                                          "lower.ch3 = 50\n"
                                                          "upper.ch3 = 20\n",
                                                          "f.ini", 256);
    EXPECT_EQ(plan.errors,
              (QStringList{
                  "f.ini:2: upper.ch1 is set twice for the lines before any section (line 1)",
                  "f.ini:4: type.ch2 and type.all both set type.ch2 for the lines before any "
                  "section (lines 3 and 4)",
                  "f.ini:6: lower.ch3 = 50 is above upper.ch3 = 20 for the lines before any "
                  "section",
              }))
        << plan.errors.join('\n').toStdString();
}

} // namespace
