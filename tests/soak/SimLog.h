#pragma once

#include "platform/ByteArray.h"

#include <QString>
#include <QStringList>
#include <cstddef>
#include <optional>
#include <vector>

// What one kt40sim run logged (its --log file), frame by frame, and which of the frames a
// master sent each of its requests in.
namespace SimLog
{

// A run of bytes as the log shows it: the first 64 bytes of a longer run, and its length.
struct Bytes {
    ByteArray bytes;
    std::size_t length = 0;
    bool complete() const { return bytes.size() == length; }
};

// A piece of a reply as it went on the line, seconds since the simulator's start.
struct Piece {
    double at = 0;
    Bytes bytes;
    QString note;
};

// A frame the simulator received (bytes up to a 20 ms pause) and what it did about it.
struct Received {
    double at = 0;
    Bytes bytes;
    QString verdict;           // why it was not answered: "dropped: ...", "not answered: ..."
    std::vector<Piece> pieces; // its reply on the line, in pieces when split
    QStringList notes;         // "no answer (--silent)", "restart: ...", ...
    bool superseded = false;   // a later frame or the end of the run follows it

    // The simulator is done with the frame: it answered in full or decided not to answer.
    bool settled() const;
    // The reply's bytes in one run; nullopt when nothing went out.
    std::optional<Bytes> reply() const;
    // Seconds since the start at which the last piece of the reply went out.
    std::optional<double> repliedAt() const;
    // Why nothing went out ("no answer (--silent)", "dropped: bad CRC"), empty when a reply did.
    QString silence() const;
    // The module carried the request out: it composed a normal reply (sent, replaced by a fault
    // on the line, or lost on the way), not an exception and not silence.
    bool carriedOut() const;
};

// Every frame of a log's text, in order. Lines of other kinds (the start banner) are skipped.
std::vector<Received> parse(const QString &text);

// Where a request went: a frame of its own, or one frame with the requests sent right before or
// after it; none yet while the simulator has not logged it.
struct Match {
    enum class Kind { Alone, Merged, NotYet };
    Kind kind = Kind::NotYet;
    std::size_t frame = 0; // index into the received frames
};

// Pairs the requests, in the order they were sent, with the received frames. Frames that begin
// with none of the requests are listed in unexplained. A request marked in mayBeMissing (sent
// while a gateway's connection was lost: the layer may have connected again to send it, or not)
// is skipped where the log does not hold it, and where the request after it needs its frame
// (no second such frame follows).
std::vector<Match> match(const std::vector<ByteArray> &requests,
                         const std::vector<Received> &frames,
                         std::vector<std::size_t> *unexplained = nullptr,
                         const std::vector<bool> *mayBeMissing = nullptr);

} // namespace SimLog
