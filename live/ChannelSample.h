#pragma once

#include "platform/ByteArray.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <array>
#include <optional>

namespace Live {

// What became of one read-all exchange (CH1..CH4 in one request).
// WrongReply: a frame with a good CRC that is not the reply to this request (another station,
// another function, another length).
enum class Outcome { Answered, NoReply, CrcFault, Exception, TooShort, WrongReply };

struct ChannelSample {
    Outcome outcome = Outcome::NoReply;
    int exceptionCode = 0; // Exception: the module's exception code
    // The channel boxes' texts as the window shows them ("25.3", "错误"); empty when missing.
    std::array<QString, 4> shown;
    // Engineering values; nullopt for the error value and for a missing sample.
    std::array<std::optional<double>, 4> values;
};

// Classifies the bytes received for a read-all request to `station` (nullopt: nothing arrived)
// and decodes them with the window's decoder, so a value means the same here as in the channel
// boxes. Only the reply that fits the request is decoded.
ChannelSample readAllSample(const std::optional<ByteArray> &reply, int station,
                            const QLocale &locale);

// The read-all request to `station` (CH1..CH4), with its CRC.
ByteArray readAllRequest(int station);
// The read of CH1..CH4's raw converter values (12-bit with function 03), with its CRC.
ByteArray rawValuesRequest(int station);

// Short status for the CSV and the live view: "ok", "error value", "no reply", "crc",
// "exception 02", "too short", "wrong reply".
QString statusText(const ChannelSample &sample);

// The CSV record of samples, shared by the live view and kt40ctl watch: UTF-8, comma separated,
// fields quoted when they hold a comma, quote or line break (a decimal comma, for example).
QString csvHeader(); // time,elapsed_s,station,CH1,CH2,CH3,CH4,status
// One row without its line break. time: local time in ISO 8601 with milliseconds and offset;
// elapsed seconds with three decimals and a point; the error value and missing values empty.
QString csvRow(const QDateTime &time, double elapsedSeconds, int station,
               const ChannelSample &sample);
// The time of a row as csvRow writes it; invalid when the row has none.
QDateTime csvRowTime(const QString &row);

} // namespace Live
