#pragma once

#include "Crc16.h"

#include <cstddef>
#include <cstdint>

// The bytes of one request and when they would have crossed the wire. The frame ends at a silence
// of the line after its last bytes came (3.5 characters at the peer's rate), or as soon as they
// came when they make a whole request and the frame end allows it. A pseudo-terminal hands bytes
// over at once, so each byte is taken to cross a character's time after the one before it: the
// module answers after that. Times are milliseconds on one clock, so that a test can give its own.
class RequestFrame
{
public:
    // A frame's end rule, for the rate bytes come at.
    struct Timing {
        double charMs = 0;          // one character on the wire
        double silenceMs = 0;       // the silence after the last bytes that ends a frame
        bool endsWhenWhole = false; // a whole request ends as soon as its last byte came
    };
    // 3.5 characters of bitsPerChar bits at rate; 1.75 ms above 19200 baud.
    static double silenceMs(unsigned rate, double bitsPerChar);
    static double charMs(unsigned rate, double bitsPerChar) { return bitsPerChar * 1000.0 / rate; }

    // Bytes that came at atMs. With the previous ones whole and timing.endsWhenWhole, the caller
    // takes the frame first: these begin the next.
    void add(const std::uint8_t *bytes, std::size_t n, double atMs, const Timing &timing);
    bool empty() const { return received == 0; }
    // A whole request (length and CRC) of nothing more.
    bool isWhole() const;
    // When the frame ends unless more bytes come first.
    double endsAt() const;
    // When its last byte has crossed the wire.
    double crossedAt() const { return wireEnd; }
    // When a module of that turnaround begins its reply: the turnaround after the last byte has
    // crossed, and not before it has seen the silence that ends the frame.
    double answerFrom(double turnaroundMs) const;
    const Bytes &bytes() const { return kept; }
    // Every byte of the frame, also those past the longest frame that were not kept.
    std::size_t size() const { return received; }
    void clear();

private:
    Bytes kept;
    std::size_t received = 0;
    Timing timing;
    double lastArrival = 0;
    double wireEnd = 0;
};
