#include "core/Cp932.h"

#include <cerrno>
#include <iconv.h>

namespace {

constexpr char16_t kDefaultChar = u'\u30FB';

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
    size_t convert(const char* in, size_t len, QByteArray& out)
    {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in);
        size_t left = len;
        char buf[1024];
        while (left > 0) {
            char* dst = buf;
            size_t room = sizeof buf;
            const size_t r = iconv(cd_, &src, &left, &dst, &room);
            out.append(buf, static_cast<qsizetype>(dst - buf));
            if (r == static_cast<size_t>(-1) && errno != E2BIG)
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

} // namespace

namespace Cp932 {

QByteArray encode(const QString& text)
{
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
    QByteArray utf8;
    utf8.reserve(bytes.size() * 2);
    Converter& c = decoder();
    if (!c.valid())
        return QString::fromLatin1(bytes);
    const char* p = bytes.constData();
    size_t left = static_cast<size_t>(bytes.size());
    while (left > 0) {
        const size_t used = c.convert(p, left, utf8);
        p += used;
        left -= used;
        if (left > 0) {
            // Invalid here: a lead byte swallows its trail byte unless it is the last one.
            const auto* u = reinterpret_cast<const unsigned char*>(p);
            const size_t skip = (left >= 2 && isLeadByte(u[0]) && isTrailByte(u[1])) ? 2 : 1;
            utf8.append(QString(QChar(kDefaultChar)).toUtf8());
            p += skip;
            left -= skip;
        }
    }
    return QString::fromUtf8(utf8);
}

bool canEncode(const QString& text)
{
    // toUtf8() turns a lone surrogate into "?", which would pass for a character the code page holds.
    if (!text.isValidUtf16())
        return false;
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
