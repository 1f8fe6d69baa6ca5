/*
 * Pins down the verdict on a reply to a given request and the number of bytes a reader has to wait
 * for. Both are worked out from the frames passed in, with nothing remembered between calls.
 * Nearly all frames in the table get a valid CRC from framed, so that the verdict rests on
 * station, function or length and not on a damaged frame.
 */
#include "frames/FrameCodec.h"
#include "frames/ReplyFit.h"

#include <gtest/gtest.h>

using Frames::Fit;

namespace
{

// The bytes of a hexadecimal text with their CRC appended.
ByteArray framed(const char *text)
{
    ByteArray frame = *GetByteArrForHexString(QString::fromLatin1(text), QStringLiteral(" "));
    // Taken before the frame grows, so the CRC covers the content and not the two bytes reserved
    // for it.
    const auto length = static_cast<std::int16_t>(frame.size());
    frame.resize(frame.size() + 2);
    // The outputs refer to elements of the frame itself, so the resize has to come first: growing
    // the array later could move it and leave them dangling.
    GetCRC(frame, length, frame[frame.size() - 2], frame[frame.size() - 1]);
    return frame;
}

} // namespace

TEST(ReplyFit, EveryReplyAgainstTheRequestThatWaits)
{
    const ByteArray readOne = framed("01 03 00 28 00 01");   // CH1
    const ByteArray readAll = framed("01 03 00 28 00 04");   // CH1..CH4
    const ByteArray broadcast = framed("00 03 00 28 00 01"); // to any station
    const ByteArray readInput = framed("01 04 00 00 00 01");
    const ByteArray write = framed("01 06 00 3C 03 E8");
    const ByteArray writeMany = framed("01 10 00 3C 00 02 04 03 E8 00 00");
    ByteArray badCrc = framed("01 03 02 00 FD");
    badCrc.back() ^= 0x01;
    // A reply may have several faults, and the function is judged before the length: the 7-byte
    // read reply to a write is WrongFunction although an 8-byte echo was due. An exception carries
    // the request's function plus 0x80, so 83 answers 03 while 86 does not. A write echo that
    // names another register or quantity has the right size but still counts as WrongLength.
    struct Case {
        const char *what;
        ByteArray request;
        ByteArray reply;
        Fit fit;
    } const cases[] = {
        {"one register", readOne, framed("01 03 02 00 FD"), Fit::Fits},
        {"four registers", readAll, framed("01 03 08 00 FD 00 07 00 11 03 E8"), Fit::Fits},
        {"read-all reply to a one-register read", readOne,
         framed("01 03 08 00 FD 00 07 00 11 03 E8"), Fit::WrongLength},
        {"byte count 8 in a 7-byte frame", readOne, framed("01 03 08 00 FD"), Fit::WrongLength},
        {"one register to a read-all", readAll, framed("01 03 02 00 FD"), Fit::WrongLength},
        {"function 04 to a 03 read", readOne, framed("01 04 02 00 FD"), Fit::WrongFunction},
        {"station 2 to a request to 1", readOne, framed("02 03 02 00 FD"), Fit::WrongStation},
        {"a 06 echo to a read", readOne, framed("01 06 00 28 00 01"), Fit::WrongFunction},
        {"exception of the read", readOne, framed("01 83 02"), Fit::Exception},
        {"exception of another function", readOne, framed("01 86 02"), Fit::WrongFunction},
        {"exception with a byte too many", readOne, framed("01 83 02 00"), Fit::WrongLength},
        {"station 1 to a request to 00", broadcast, framed("01 03 02 00 FD"), Fit::Fits},
        {"station 7 to a request to 00", broadcast, framed("07 83 02"), Fit::Exception},
        {"function 04", readInput, framed("01 04 02 12 34"), Fit::Fits},
        {"function 03 to a 04 read", readInput, framed("01 03 02 12 34"), Fit::WrongFunction},
        {"write echo", write, write, Fit::Fits},
        {"echo of another register", write, framed("01 06 00 3D 03 E8"), Fit::WrongLength},
        {"read reply to a write", write, framed("01 03 02 03 E8"), Fit::WrongFunction},
        {"multiple-register echo", writeMany, framed("01 10 00 3C 00 02"), Fit::Fits},
        {"echo of another quantity", writeMany, framed("01 10 00 3C 00 01"), Fit::WrongLength},
        {"wrong CRC", readOne, badCrc, Fit::BadCrc},
        {"four bytes", readOne, ByteArray{0x01, 0x03, 0x02, 0x00}, Fit::Incomplete},
        {"nothing", readOne, ByteArray{}, Fit::Incomplete},
        {"request of function 05", framed("01 05 00 00 FF 00"), framed("01 05 00 00 FF 00"),
         Fit::NoRequest},
        {"request too short", ByteArray{0x01, 0x03}, framed("01 03 02 00 FD"), Fit::NoRequest},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Frames::replyFit(c.request, c.reply), c.fit)
            << c.what << ": " << Frames::fitText(Frames::replyFit(c.request, c.reply));
}

TEST(ReplyFit, LengthAReaderWaitsFor)
{
    const ByteArray readAll = framed("01 03 00 28 00 04");
    // Station, function, byte count and CRC take 5 bytes, and each register 2: four registers make
    // 5 + 8 = 13. Below, 7D is 125 registers, while a 06 write is echoed in 8 bytes and function
    // 2B has no length known in advance.
    EXPECT_EQ(Frames::replyLength(readAll), 13u);
    EXPECT_EQ(Frames::replyLength(framed("01 04 00 00 00 7D")), 5u + 250u);
    EXPECT_EQ(Frames::replyLength(framed("01 06 00 24 5A A5")), 8u);
    EXPECT_EQ(Frames::replyLength(framed("01 2B 0E 01 00")), std::nullopt);

    // The second byte decides: before it arrives nothing can be said, 03 leads to the full 13
    // bytes, and 83 to an exception of 5, which are station, function, code and CRC.
    EXPECT_EQ(Frames::expectedLength(readAll, ByteArray{0x01}), std::nullopt);
    EXPECT_EQ(Frames::expectedLength(readAll, ByteArray{0x01, 0x03}), 13u);
    EXPECT_EQ(Frames::expectedLength(readAll, ByteArray{0x01, 0x83}), 5u);
}
