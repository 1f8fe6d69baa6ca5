/*
 * Turns the simulator's log text into received frames, each with the reply pieces and notes that
 * followed it, and then pairs a master's requests with those frames. Parsing attaches every reply
 * line and note to the latest frame, so it depends on the order of the lines. The questions a
 * frame answers, such as whether it is settled or was carried out, are worked out from those
 * fields on each call. Matching walks requests and frames forward together and never goes back.
 */
#include "SimLog.h"

#include <QRegularExpression>

namespace SimLog
{

namespace
{

// "01 03 02 00 EC B9 C9", or the first 64 bytes of a longer run and "... (77 bytes)".
Bytes hexRun(const QString &text)
{
    Bytes run;
    QString digits = text;
    const qsizetype cut = text.indexOf(QStringLiteral(" ... ("));
    if (cut >= 0) {
        digits = text.left(cut);
        // The marker is six characters long, so the text after it starts with the number: "77
        // bytes)" gives 77. The run then holds 64 bytes with length 77 and is not complete.
        run.length = text.mid(cut + 6).section(QLatin1Char(' '), 0, 0).toULongLong();
    }
    for (const QString &piece : digits.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        run.bytes.push_back(static_cast<std::uint8_t>(piece.toUInt(nullptr, 16)));
    if (cut < 0)
        run.length = run.bytes.size();
    return run;
}

bool finalPiece(const Piece &piece)
{
    static const QRegularExpression part(QStringLiteral("part (\\d+) of (\\d+)"));
    const QRegularExpressionMatch m = part.match(piece.note);
    // "part 1 of 2" is not final and "part 2 of 2" is; a note without parts belongs to a reply
    // sent in one go.
    return !m.hasMatch() || m.captured(1) == m.captured(2);
}

// Whether the run's bytes at offset begin with the request; bytes past what the log shows of a
// long run count as alike.
bool holdsAt(const Bytes &run, std::size_t offset, const ByteArray &request)
{
    // Checks against the logged length, not the bytes at hand, so a request lying beyond the first
    // 64 bytes can still be found.
    if (offset + request.size() > run.length)
        return false;
    for (std::size_t i = 0; i < request.size() && offset + i < run.bytes.size(); ++i) {
        if (run.bytes[offset + i] != request[i])
            return false;
    }
    return true;
}

} // namespace

bool Received::settled() const
{
    if (superseded || !verdict.isEmpty() || !silence().isEmpty())
        return true;
    // With only the first part of a split reply logged, the frame stays unsettled until the last
    // part arrives.
    return !pieces.empty() && finalPiece(pieces.back());
}

std::optional<Bytes> Received::reply() const
{
    if (pieces.empty())
        return std::nullopt;
    Bytes all;
    bool whole = true;
    for (const Piece &piece : pieces) {
        if (whole)
            all.bytes.insert(all.bytes.end(), piece.bytes.bytes.begin(), piece.bytes.bytes.end());
        // After a shortened piece no more bytes are added, because they would land at the wrong
        // offset; the length still grows. A piece showing 64 of 77 bytes followed by one of 8
        // gives 64 bytes and length 85.
        whole = whole && piece.bytes.complete();
        all.length += piece.bytes.length;
    }
    return all;
}

std::optional<double> Received::repliedAt() const
{
    if (pieces.empty())
        return std::nullopt;
    return pieces.back().at;
}

QString Received::silence() const
{
    if (!verdict.isEmpty())
        return verdict;
    for (const QString &note : notes) {
        if (note.startsWith(QStringLiteral("no answer")) ||
            note.contains(QStringLiteral("composed no reply")))
            return note;
    }
    // Without a later frame the reply may still come, so the result is empty then as well: empty
    // means answered or still pending.
    if (pieces.empty() && superseded)
        return QStringLiteral("no reply logged");
    return {};
}

bool Received::carriedOut() const
{
    // Has to come before the look at the pieces, since a lost reply leaves none.
    if (notes.join(QLatin1Char(' ')).contains(QStringLiteral("carried out, its reply lost")))
        return true;
    return !pieces.empty() && verdict.isEmpty() &&
           !pieces.front().note.contains(QStringLiteral("exception"));
}

std::vector<Received> parse(const QString &text)
{
    std::vector<Received> frames;
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype close = line.indexOf(QLatin1Char(']'));
        if (!line.startsWith(QLatin1Char('[')) || close < 0)
            continue;
        bool ok = false;
        const double at = line.mid(1, close - 1).trimmed().toDouble(&ok);
        if (!ok)
            continue;
        // Skips the bracket and the space after it.
        const QString body = line.mid(close + 2).trimmed();
        if (body.startsWith(QStringLiteral("-- "))) {
            const QString note = body.mid(3);
            // The end of the run closes the last frame and is not kept as a note. Notes that come
            // before the first frame are dropped.
            if (note == QStringLiteral("stopped") && !frames.empty())
                frames.back().superseded = true;
            else if (!frames.empty())
                frames.back().notes += note;
            continue;
        }
        const bool rx = body.startsWith(QStringLiteral("rx"));
        if (!rx && !body.startsWith(QStringLiteral("tx")))
            continue;
        QString hex = body.mid(2);
        QString note;
        // Two spaces introduce a note. The length of a shortened run, "... (77 bytes)", has one
        // space before its bracket and so stays with the hex digits.
        const qsizetype noteAt = hex.indexOf(QStringLiteral("  ("));
        if (noteAt >= 0) {
            note = hex.mid(noteAt + 3);
            note.chop(note.endsWith(QLatin1Char(')')) ? 1 : 0);
            hex = hex.left(noteAt);
        }
        if (rx) {
            // A new frame closes the one before it, which is how a frame without any reply becomes
            // settled.
            if (!frames.empty())
                frames.back().superseded = true;
            Received frame;
            frame.at = at;
            frame.bytes = hexRun(hex.trimmed());
            frame.verdict = note;
            frames.push_back(std::move(frame));
        } else if (!frames.empty()) {
            frames.back().pieces.push_back(Piece{at, hexRun(hex.trimmed()), note});
        }
    }
    return frames;
}

std::vector<Match> match(const std::vector<ByteArray> &requests,
                         const std::vector<Received> &frames, std::vector<std::size_t> *unexplained,
                         const std::vector<bool> *mayBeMissing)
{
    std::vector<Match> matches(requests.size());
    // Without a list, or past its end, a request counts as surely sent.
    const auto doubtful = [&](std::size_t r) {
        return mayBeMissing && r < mayBeMissing->size() && (*mayBeMissing)[r];
    };
    std::size_t frame = 0;
    std::size_t request = 0;
    while (request < requests.size() && frame < frames.size()) {
        const Bytes &run = frames[frame].bytes;
        if (doubtful(request)) {
            const bool held = holdsAt(run, 0, requests[request]);
            // Takes two equal requests of which the first is doubtful. With one such frame in the
            // log, the first is skipped and the second gets it; with two in a row, each gets its
            // own.
            const bool nextNeedsIt =
                held && request + 1 < requests.size() && holdsAt(run, 0, requests[request + 1]) &&
                !(frame + 1 < frames.size() &&
                  holdsAt(frames[frame + 1].bytes, 0, requests[request + 1]));
            if (!held || nextNeedsIt) {
                ++request; // it did not go out
                continue;
            }
        }
        // The request waits while the frame is passed over, so foreign bytes on the line do not
        // shift the pairing.
        if (!holdsAt(run, 0, requests[request])) {
            if (unexplained)
                unexplained->push_back(frame);
            ++frame;
            continue;
        }
        // The requests that went out close enough together for the simulator to see one frame.
        std::size_t offset = 0;
        const std::size_t first = request;
        // Two 8-byte requests in a 16-byte frame move the offset to 8 and then 16, and both point
        // to this frame.
        while (request < requests.size() && holdsAt(run, offset, requests[request])) {
            offset += requests[request].size();
            ++request;
        }
        // Bytes left over also rule out Alone: one 8-byte request in a 9-byte frame counts as
        // Merged.
        const bool alone = request - first == 1 && offset == run.length;
        for (std::size_t i = first; i < request; ++i)
            matches[i] = Match{alone ? Match::Kind::Alone : Match::Kind::Merged, frame};
        ++frame;
    }
    // Skipped requests and those left when the frames run out remain NotYet. Frames after the last
    // request is placed are not listed as unexplained.
    return matches;
}

} // namespace SimLog
