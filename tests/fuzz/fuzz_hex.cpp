// Arbitrary text through the command-text parser: it either fails as a whole or gives bytes
// that print back to a text it parses again to the same bytes.
#include "frames/FrameCodec.h"

#include <QString>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data),
                                           static_cast<qsizetype>(size));
    const std::optional<ByteArray> bytes = GetByteArrForHexString(text, QStringLiteral(" "));
    if (!bytes)
        return 0;
    if (bytes->empty())
        std::abort(); // success always carries at least one byte
    const QString printed = GetHEXString(*bytes);
    if (printed.size() != static_cast<qsizetype>(bytes->size() * 3 - 1))
        std::abort();
    const std::optional<ByteArray> again = GetByteArrForHexString(printed, QStringLiteral(" "));
    if (!again || *again != *bytes)
        std::abort();
    return 0;
}
