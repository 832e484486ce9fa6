#include "core/Cp932.h"

#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>
#include <cerrno>
#include <iconv.h>

namespace {

constexpr char kDefaultCharUtf8[] = "\xE3\x83\xBB";   // U+30FB, the code page's default character
// Input handed to iconv at a time: a few bytes after a start (the text may hold one character
// the code page lacks after another), twice as many at each call up to a bound.
constexpr size_t kFirstSliceBytes = 8;
constexpr size_t kMaxSliceBytes = 256;

// One converter per direction and thread, opened on first use.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter()
    {
        if (cd_ != reinterpret_cast<iconv_t>(-1))
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts in[0..len) as far as possible. Returns the number of input bytes
    // consumed; stops at the first invalid or incomplete sequence.
    // Out is a QByteArray or a QVarLengthArray<char>.
    template <typename Out>
    size_t convert(const char* in, size_t len, Out& out)
    {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in);
        size_t left = len;
        char buf[1024];
        size_t sliceBytes = kFirstSliceBytes;
        while (left > 0) {
            // glibc turns all the input it is handed into its internal form before the last step
            // looks at it, so a long text handed over whole costs its length again at every stop
            // (a character the code page lacks): quadratic. A slice at a time keeps it linear, and
            // its output always fits the buffer.
            const size_t slice = std::min(left, sliceBytes);
            sliceBytes = std::min(2 * sliceBytes, kMaxSliceBytes);
            size_t sliceLeft = slice;
            char* dst = buf;
            size_t room = sizeof buf;
            const size_t r = iconv(cd_, &src, &sliceLeft, &dst, &room);
            out.append(buf, static_cast<qsizetype>(dst - buf));
            left -= slice - sliceLeft;
            if (r != static_cast<size_t>(-1) || errno == E2BIG)
                continue;
            // A sequence cut by the end of the slice goes on in the next one.
            const size_t used = slice - sliceLeft;
            if (errno == EINVAL && slice < left + used && used > 0)
                continue;
            break;
        }
        return len - left;
    }

private:
    iconv_t cd_;
};

Converter& encoder()
{
    thread_local Converter c("CP932", "UTF-8");
    return c;
}

Converter& decoder()
{
    thread_local Converter c("UTF-8", "CP932");
    return c;
}

int utf8SequenceLength(unsigned char lead)
{
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

bool isLeadByte(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

bool isTrailByte(unsigned char b)
{
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// Both directions of the code page as tables, filled once from iconv itself, one character at a
// time (the code page is stateless, so they agree with it on any text), and constant afterwards.
// A name of 65,535 bytes converts in microseconds instead of milliseconds.
class Tables {
public:
    static constexpr char16_t kNone = 0xFFFF;       // no character (U+FFFF is none of the code page's)
    static constexpr std::uint16_t kNoCode = 0xFFFF; // no code (0xFF is no trail byte)

    // nullptr when iconv lacks the code page or answers in a way the tables cannot hold.
    static const Tables* get()
    {
        // Never destroyed: a save at exit() may still encode after the statics are gone.
        static const Tables* tables = new Tables;
        return tables->ok_ ? tables : nullptr;
    }

    char16_t single(unsigned char b) const { return single_[b]; }
    char16_t pair(unsigned char lead, unsigned char trail) const { return pair_[std::size_t(lead) << 8 | trail]; }
    std::uint16_t code(char16_t c) const { return code_[c]; }

private:
    Tables() : pair_(0x10000, kNone), code_(0x10000, kNoCode)
    {
        single_.fill(kNone);
        Converter dec("UTF-16LE", "CP932");
        Converter enc("CP932", "UTF-16LE");
        if (!dec.valid() || !enc.valid())
            return;
        // One UTF-16 unit from a decode, or kNone.
        auto decodeOne = [&dec](const char* in, size_t len) -> std::optional<char16_t> {
            QByteArray out;
            if (dec.convert(in, len, out) != len)
                return kNone;
            if (out.size() != 2)
                return std::nullopt;   // more than one unit: not for these tables
            return char16_t(static_cast<unsigned char>(out[0]) | static_cast<unsigned char>(out[1]) << 8);
        };
        for (int b = 0; b < 256; ++b) {
            const char in = char(b);
            const auto c = decodeOne(&in, 1);
            if (!c || (isLeadByte(static_cast<unsigned char>(b)) && *c != kNone))
                return;
            single_[std::size_t(b)] = *c;
        }
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (!isLeadByte(static_cast<unsigned char>(lead)))
                continue;
            for (int trail = 0; trail < 256; ++trail) {
                const char in[2] = {char(lead), char(trail)};
                const auto c = decodeOne(in, 2);
                if (!c)
                    return;
                pair_[std::size_t(lead) << 8 | std::size_t(trail)] = *c;
            }
        }
        for (int c = 0; c < 0x10000; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF)
                continue;
            const char in[2] = {char(c & 0xFF), char(c >> 8)};
            QByteArray out;
            if (enc.convert(in, 2, out) != 2)
                continue;
            if (out.size() == 1)
                code_[std::size_t(c)] = static_cast<unsigned char>(out[0]);
            else if (out.size() == 2 && isLeadByte(static_cast<unsigned char>(out[0])))
                code_[std::size_t(c)] = std::uint16_t(static_cast<unsigned char>(out[0]) << 8 | static_cast<unsigned char>(out[1]));
            else
                return;
        }
        // The code page holds no character beyond the first plane.
        const char astral[4] = {'\x42', '\xD8', '\x9F', '\xDF'};   // U+20B9F
        QByteArray out;
        if (enc.convert(astral, 4, out) != 0)
            return;
        ok_ = true;
    }

    std::array<char16_t, 256> single_{};
    std::vector<char16_t> pair_;
    std::vector<std::uint16_t> code_;
    bool ok_ = false;
};

} // namespace

namespace Cp932 {

QByteArray encode(const QString& text)
{
    if (const Tables* t = Tables::get()) {
        const qsizetype n = text.size();
        QByteArray out(n * 2, Qt::Uninitialized);
        char* o = out.data();
        const QChar* in = text.constData();
        for (qsizetype i = 0; i < n; ++i) {
            const QChar ch = in[i];
            if (ch.isSurrogate()) {
                // A character beyond the first plane (one "?" for both halves), or a lone half.
                if (ch.isHighSurrogate() && i + 1 < n && in[i + 1].isLowSurrogate())
                    ++i;
                *o++ = '?';
                continue;
            }
            const std::uint16_t code = t->code(ch.unicode());
            if (code == Tables::kNoCode) {
                *o++ = '?';
            } else if (code < 0x100) {
                *o++ = char(code);
            } else {
                *o++ = char(code >> 8);
                *o++ = char(code & 0xFF);
            }
        }
        out.truncate(o - out.constData());
        return out;
    }
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    Converter& c = encoder();
    if (!c.valid())
        return text.toLatin1();
    const char* p = utf8.constData();
    size_t left = static_cast<size_t>(utf8.size());
    while (left > 0) {
        const size_t used = c.convert(p, left, out);
        p += used;
        left -= used;
        if (left > 0) {
            // Not representable: one "?" for the whole character.
            const size_t skip = std::min<size_t>(left, utf8SequenceLength(static_cast<unsigned char>(*p)));
            out.append('?');
            p += skip;
            left -= skip;
        }
    }
    return out;
}

QString decode(const QByteArray& bytes)
{
    return decode(bytes.constData(), bytes.size());
}

QString decode(const char* data, qsizetype size)
{
    if (const Tables* t = Tables::get()) {
        QString out(size, Qt::Uninitialized);
        QChar* o = out.data();
        const auto* u = reinterpret_cast<const unsigned char*>(data);
        qsizetype i = 0;
        while (i < size) {
            const unsigned char b = u[i];
            if (!isLeadByte(b)) {
                const char16_t c = t->single(b);
                *o++ = QChar(c == Tables::kNone ? char16_t(0x30FB) : c);
                ++i;
                continue;
            }
            if (i + 1 >= size) {   // a lead byte at the end
                *o++ = QChar(char16_t(0x30FB));
                ++i;
                continue;
            }
            const char16_t c = t->pair(b, u[i + 1]);
            if (c != Tables::kNone) {
                *o++ = QChar(c);
                i += 2;
            } else {
                // Invalid here: a lead byte swallows its trail byte.
                *o++ = QChar(char16_t(0x30FB));
                i += isTrailByte(u[i + 1]) ? 2 : 1;
            }
        }
        out.truncate(o - out.constData());
        return out;
    }
    // On the stack for the short texts (a stop name's two-byte pieces) decoded by the thousand.
    QVarLengthArray<char, 256> utf8;
    utf8.reserve(size * 2);
    Converter& c = decoder();
    if (!c.valid())
        return QString::fromLatin1(data, size);
    const char* p = data;
    size_t left = static_cast<size_t>(size);
    while (left > 0) {
        const size_t used = c.convert(p, left, utf8);
        p += used;
        left -= used;
        if (left > 0) {
            // Invalid here: a lead byte swallows its trail byte unless it is the last one.
            const auto* u = reinterpret_cast<const unsigned char*>(p);
            const size_t skip = (left >= 2 && isLeadByte(u[0]) && isTrailByte(u[1])) ? 2 : 1;
            utf8.append(kDefaultCharUtf8, sizeof kDefaultCharUtf8 - 1);
            p += skip;
            left -= skip;
        }
    }
    return QString::fromUtf8(utf8.constData(), utf8.size());
}

bool canEncode(const QString& text)
{
    // toUtf8() turns a lone surrogate into "?", which would pass for a character the code page holds.
    if (!text.isValidUtf16())
        return false;
    if (const Tables* t = Tables::get()) {
        for (QChar ch : text)
            if (ch.isSurrogate() || t->code(ch.unicode()) == Tables::kNoCode)
                return false;
        return true;
    }
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    return encoder().convert(utf8.constData(), static_cast<size_t>(utf8.size()), out)
        == static_cast<size_t>(utf8.size());
}

QStringList unencodable(const QString& text)
{
    QStringList found;
    if (canEncode(text))
        return found;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QString ch = text.mid(i, len);
        if (!canEncode(ch) && !found.contains(ch))
            found << ch;
        i += len;
    }
    return found;
}

} // namespace Cp932
