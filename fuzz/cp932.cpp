// The code page 932 codec and the byte-string functions over arbitrary bytes
// and arbitrary text (lone surrogates and characters outside the code page included).
#include "FuzzSupport.h"
#include "core/Cp932.h"
#include "platform/QeltRes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input input(data, size);
    const std::uint8_t sel = input.take<std::uint8_t>();
    const std::int32_t start = input.take<std::int32_t>();
    const std::int32_t length = input.take<std::int32_t>();

    // Bytes to text: whatever they hold decodes to text the code page can hold.
    const QByteArray bytes = input.rest();
    const QString decoded = Cp932::decode(bytes);
    FD_FUZZ_CHECK(decoded.size() <= bytes.size());
    FD_FUZZ_CHECK(Cp932::canEncode(decoded));
    const QByteArray reencoded = Cp932::encode(decoded);
    FD_FUZZ_CHECK(Cp932::decode(reencoded) == decoded);

    // Text to bytes.
    const QString text = input.restAsText((sel & 1) != 0);
    const QByteArray encoded = Cp932::encode(text);
    const bool encodable = Cp932::canEncode(text);
    FD_FUZZ_CHECK(encodable == !encoded.contains('?') || text.contains(u'?'));
    // A few characters share a code with another one (U+301C and U+FF5E, U+00A5 and "\\"), so
    // text may come back changed; the bytes it is stored as do not.
    if (encodable)
        FD_FUZZ_CHECK(Cp932::encode(Cp932::decode(encoded)) == encoded);

    const std::int32_t lenB = LenB_ASCII(text);
    FD_FUZZ_CHECK(lenB == encoded.size());
    const QString mid = MidB_ASCII(text, start, length);
    if (start < 1 || length <= 0 || start > lenB)
        FD_FUZZ_CHECK(mid.isEmpty());
    else
        FD_FUZZ_CHECK(mid == Cp932::decode(encoded.mid(start - 1, length)));
    // Small positions too, where the interesting cuts are.
    const std::int32_t smallStart = 1 + (sel >> 1) % 16;
    const std::int32_t smallLength = 1 + (sel >> 5);
    (void)MidB_ASCII(text, smallStart, smallLength);
    return 0;
}
