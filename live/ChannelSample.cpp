/*
 * Builds the requests that read one register of each channel, judges a read-all reply and puts the
 * outcome into words and CSV rows. readAllSample checks in steps, from bytes at all through CRC
 * and fit to the decoded values, and the first step that fails sets the outcome. statusText and
 * csvRow work from the finished sample, and csvRowTime takes the time back out of a row. No state
 * is kept between calls.
 */
#include "live/ChannelSample.h"

#include "config/QuotedText.h"
#include "device/Decoders.h"
#include "device/RegisterMap.h"
#include "frames/FrameCodec.h"
#include "frames/ReplyFit.h"
#include "platform/IsoTime.h"

#include <QStringList>
#include <limits>

namespace Live {

namespace {

constexpr int ReadAllCode = 6;     // pending code of the read-all request
constexpr int ErrorValue = -2048;  // F800 hex: the module's error value
constexpr std::size_t ReadAllLength = 13; // address, function, count, 8 data bytes, CRC

// The size is tested first because CheckCRC takes it as a 16-bit signed number, which a frame over
// 32767 bytes would overflow. Under 3 bytes there is nothing but a CRC at best.
bool crcChecks(const ByteArray &frame)
{
    return frame.size() >= 3 &&
           frame.size() <= static_cast<std::size_t>(std::numeric_limits<std::int16_t>::max()) &&
           CheckCRC(frame, static_cast<std::int16_t>(frame.size()));
}

// A read of one register of each channel, CH1..CH4.
ByteArray channelsRequest(int station, std::uint16_t first)
{
    ByteArray frame{static_cast<std::uint8_t>(station & 0xFF),
                    Device::Function::ReadHolding,
                    static_cast<std::uint8_t>(first >> 8),
                    static_cast<std::uint8_t>(first & 0xFF),
                    0x00,
                    Device::ChannelCount};
    // The two CRC bytes must exist before GetCRC is handed frame[6] and frame[7]; the 6 leaves
    // them out of the sum.
    frame.resize(frame.size() + 2);
    GetCRC(frame, 6, frame[6], frame[7]);
    return frame;
}

} // namespace

ByteArray readAllRequest(int station)
{
    return channelsRequest(station, Device::Register::ChannelValue);
}

ByteArray rawValuesRequest(int station)
{
    return channelsRequest(station, Device::Register::RawValue);
}

ChannelSample readAllSample(const std::optional<ByteArray> &reply, int station,
                            const QLocale &locale)
{
    ChannelSample sample;
    if (!reply || reply->empty()) {
        sample.outcome = Outcome::NoReply;
        return sample;
    }
    const ByteArray &frame = *reply;
    // Checked before the fit, since in a damaged frame the station, function and length may be
    // wrong too. A frame of one or two bytes ends here as CrcFault, not TooShort.
    if (!crcChecks(frame)) {
        sample.outcome = Outcome::CrcFault;
        return sample;
    }
    const Frames::Fit fit = Frames::replyFit(readAllRequest(station), frame);
    if (fit == Frames::Fit::Exception) {
        sample.outcome = Outcome::Exception;
        // crcChecks has made sure of at least 3 bytes.
        sample.exceptionCode = frame[2];
        return sample;
    }
    if (fit != Frames::Fit::Fits) {
        // A wrong length counts as too short below 13 bytes and as a wrong reply above.
        const bool shorter = fit == Frames::Fit::Incomplete ||
                             (fit == Frames::Fit::WrongLength && frame.size() < ReadAllLength);
        sample.outcome = shorter ? Outcome::TooShort : Outcome::WrongReply;
        return sample;
    }
    Device::DecodeState state;
    state.locale = locale;
    const std::vector<Device::Action> actions = Device::decodeActions(ReadAllCode, frame, state);
    // The loop below takes one text per channel, so a different number would leave channels
    // unfilled or index past the end.
    if (actions.size() != sample.shown.size()) {
        sample.outcome = Outcome::TooShort;
        return sample;
    }
    sample.outcome = Outcome::Answered;
    for (std::size_t i = 0; i < sample.shown.size(); ++i) {
        sample.shown[i] = actions[i].text;
        // Data starts at byte 3, high byte first: the second channel is in bytes 5 and 6. FF 38 is
        // 65336, less 65536 is -200, so -20.0.
        const std::size_t high = 3 + 2 * i;
        int raw = frame[high] * 256 + frame[high + 1];
        if (raw >= 0x8000)
            raw -= 0x10000;
        // Compared after the sign is applied: F800 is 63488 before and -2048 after. The channel's
        // value then stays empty, though its text is kept in shown.
        if (raw != ErrorValue)
            sample.values[i] = raw / 10.0;
    }
    return sample;
}

QString statusText(const ChannelSample &sample)
{
    switch (sample.outcome) {
    case Outcome::Answered:
        // One channel without a value is enough, even if the others are good.
        for (const auto &value : sample.values)
            if (!value)
                return QStringLiteral("error value");
        return QStringLiteral("ok");
    case Outcome::NoReply:
        return QStringLiteral("no reply");
    case Outcome::CrcFault:
        return QStringLiteral("crc");
    case Outcome::Exception:
        return QStringLiteral("exception ") +
               QString::number(sample.exceptionCode, 16).toUpper().rightJustified(2, QLatin1Char('0'));
    case Outcome::TooShort:
        return QStringLiteral("too short");
    case Outcome::WrongReply:
        return QStringLiteral("wrong reply");
    }
    return {};
}

QString csvHeader()
{
    return QStringLiteral("time,elapsed_s,station,CH1,CH2,CH3,CH4,status");
}

// The fields follow csvHeader's order, so both must change together.
QString csvRow(const QDateTime &time, double elapsedSeconds, int station,
               const ChannelSample &sample)
{
    QStringList fields;
    fields << isoTime(time, Qt::ISODateWithMs);
    fields << QString::number(elapsedSeconds, 'f', 3);
    fields << QString::number(station);
    // A channel without a value leaves an empty field, which keeps the later columns in place.
    for (std::size_t i = 0; i < sample.shown.size(); ++i)
        fields << (sample.values[i] ? Config::csvField(sample.shown[i]) : QString());
    fields << Config::csvField(statusText(sample));
    return fields.join(QLatin1Char(','));
}

// A header or other text without a time in front gives an invalid QDateTime.
QDateTime csvRowTime(const QString &row)
{
    return QDateTime::fromString(row.section(QLatin1Char(','), 0, 0), Qt::ISODateWithMs);
}

} // namespace Live
