/*
 * Saves and loads the settings snapshot as one run of bytes. A single traversal, visitFields,
 * lists the fields in file order and is run with either a Writer, which appends each field to a
 * byte array, or a Reader, which overwrites each field in place. The order of calls in it is
 * therefore the file format, and both directions stay in step. The Reader shares one status across
 * the whole walk: after the first failure the remaining calls do nothing, so later fields keep the
 * caller's values. Saving to a path encodes everything in memory before the target file is handed
 * any bytes.
 */
#include "settings/IniFile.h"

#include <QBuffer>
#include <QIODevice>
#include <algorithm>

#include "core/Cp932.h"
#include "core/SafeFile.h"

namespace {

// The largest length a 16-bit count can hold. At 65536 bytes the count would be written as 0, and
// the text's own bytes would then be read as the fields that follow.
constexpr qsizetype kMaxTextBytes = 0xFFFF;

// Tells whether a byte opens a two-byte character. The gap between the two ranges matters: 0xA1 to
// 0xDF are half-width katakana, which take one byte each.
bool isLeadByte(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Cuts a code page 932 byte string to at most `limit` bytes without splitting a pair.
QByteArray cutAtCharacter(const QByteArray& bytes, qsizetype limit)
{
    if (bytes.size() <= limit)
        return bytes;
    qsizetype end = 0;
    // Walks from the start because a trail byte can have the same value as a lead byte, so the end
    // alone does not show where a pair begins. With bytes 41 82 A0 82 A2 and a limit of 4, end
    // goes 1, 3, and the next pair would reach 5, so 3 bytes are kept.
    while (end < bytes.size()) {
        const qsizetype len = isLeadByte(static_cast<unsigned char>(bytes[end])) ? 2 : 1;
        if (end + len > limit)
            break;
        end += len;
    }
    return bytes.left(end);
}

// Every field in file order. S is IniSnapshot or const IniSnapshot.
template <class S, class V>
void visitFields(S& s, V& v)
{
    auto& f = s.options.folders;
    v.text(f.Text2[0]);
    v.text(f.Text2[1]);

    auto& p = s.options.panel;
    v.i16(p.Check1);
    for (auto& c : p.Command5)
        v.u32(c);
    v.i16(p.Combo2);
    v.i16(p.Check2);
    // Reader and Writer see only a run of 16-bit values here, so a changed order would not be
    // detected; it would load one button's state into another.
    for (int i : {0, 1, 7, 6, 3, 2, 4, 5})
        v.i16(p.Option3[std::size_t(i)]);
    for (auto& t : p.txtSelectPanel)
        v.text(t);

    auto& d = s.options.digits;
    for (auto& c : d.Command8)
        v.u32(c);
    // Check3 and Combo4 are interleaved and not in ascending order; note Combo4[4] before
    // Combo4[3]. All are the same width, so a swap still reads without error but exchanges two
    // settings in existing files.
    v.i16(d.Check3[0]);
    v.i16(d.Combo4[0]);
    v.i16(d.Check3[4]);
    v.i16(d.Check3[1]);
    v.i16(d.Combo4[1]);
    v.i16(d.Check3[2]);
    v.i16(d.Combo4[2]);
    v.i16(d.Check3[3]);
    v.i16(d.Combo4[4]);
    v.i16(d.Combo4[3]);

    auto& n = s.options.stopName;
    v.u32(n.Command9[0]);
    v.u32(n.Command9[1]);
    v.i16(n.Combo3);
    v.i16(n.Check4);

    auto& snd = s.options.sound;
    v.text(snd.txtSelectSound[0]);
    v.text(snd.txtSelectSound[1]);
    v.i16(snd.Option2[0]);
    v.i16(snd.Option2[1]);
    v.i16(snd.Option6[0]);
    v.i16(snd.Option6[1]);
    v.text(snd.txtSelectSound[7]);
    v.i16(snd.Combo1);
    v.text(snd.txtSelectSound[8]);
    v.text(snd.txtSelectSound[9]);
    v.text(snd.txtSelectSound[10]);
    v.i16(snd.Option2[2]);
    v.i16(snd.Option2[3]);
    v.i16(snd.Option7[0]);
    v.i16(snd.Option7[1]);
    for (int i = 3; i <= 6; ++i)
        v.text(snd.txtSelectSound[std::size_t(i)]);

    auto& pr = s.options.preview;
    v.i16(pr.chkUseSeiriPrev);
    v.text(pr.txtSeiriPlgDir);
    for (auto& o : pr.Option4)
        v.i16(o);
    v.text(pr.Label10);

    auto& c = s.console;
    v.i16(c.EntryMode);
    v.i32(c.ScrollSpeed);
    v.i32(c.ScrollInterval);
    v.i16(c.LateNight);
    v.i16(c.PreviewOpen);
    v.i32(c.Left);
    v.i32(c.Top);

    v.i32(s.panel.Left);
    v.i32(s.panel.Top);

    for (auto& col : s.customColours)
        v.u32(col);

    // The number of digit records that follow. It takes its place in the file but does not steer
    // the loop below, which runs over the fixed array.
    v.count();

    for (auto& e : s.digits) {
        v.i16(e.Shift);
        v.i16(e.ZeroMode);
        v.i16(e.FillZero);
    }
}

class Writer {
public:
    QByteArray out;

    // Negative values are stored as two's complement: -1 becomes 65535 and is written as FF FF.
    void i16(std::int16_t x) { putLe(std::uint16_t(x), 2); }
    void i32(std::int32_t x) { putLe(std::uint32_t(x), 4); }
    void u32(std::uint32_t x) { putLe(x, 4); }
    void count() { i16(6); }
    void text(const QString& t)
    {
        // The limit applies to the encoded bytes, not to the QString's characters, so encoding has
        // to come before the cut.
        const QByteArray bytes = cutAtCharacter(Cp932::encode(t), kMaxTextBytes);
        putLe(std::uint32_t(bytes.size()), 2);
        out.append(bytes);
    }

private:
    // Writes the low n bytes of x, lowest first: 274 (0x0112) with n = 2 gives 12 01.
    void putLe(std::uint32_t x, int n)
    {
        for (int i = 0; i < n; ++i)
            out.append(char((x >> (8 * i)) & 0xFF));
    }
};

// Fills fields by reference, and a field is assigned only once its bytes have been read
// completely. That is what lets the snapshot's incoming values serve as defaults.
class Reader {
public:
    explicit Reader(QIODevice& d) : dev_(d) {}

    IniFile::Status status = IniFile::Status::Ok;
    QString error;

    // A field the file does not hold keeps the value it had.
    void i16(std::int16_t& x)
    {
        std::uint32_t v = 0;
        if (getLe(2, v))
            x = std::int16_t(std::uint16_t(v));
    }
    void i32(std::int32_t& x)
    {
        std::uint32_t v = 0;
        if (getLe(4, v))
            x = std::int32_t(v);
    }
    void u32(std::uint32_t& x)
    {
        std::uint32_t v = 0;
        if (getLe(4, v))
            x = v;
    }
    // Skips the stored number whatever it is, but the two bytes must be consumed or the digit
    // records would be read from the wrong offset.
    void count()
    {
        std::uint32_t ignored = 0;
        getLe(2, ignored);
    }
    void text(QString& t)
    {
        std::uint32_t n = 0;
        if (!getLe(2, n))
            return;
        QByteArray bytes;
        // A count of 0 skips the read and goes on to store an empty text, which replaces the
        // default; only a missing or broken text leaves it in place.
        if (n > 0 && !take(qsizetype(n), bytes))
            return;
        // Fewer bytes than promised means the count runs past the end. The partial text is
        // dropped, not decoded.
        if (bytes.size() < qsizetype(n)) {
            fail(IniFile::Status::BadText,
                 QStringLiteral("文字列の長さ %1 バイトがファイルの終わりを越えています").arg(n));
            return;
        }
        t = Cp932::decode(bytes);
    }

private:
    bool stopped() const { return status != IniFile::Status::Ok; }

    // Keeps the first failure, so a later one cannot replace its status or message.
    void fail(IniFile::Status s, const QString& e)
    {
        if (stopped())
            return;
        status = s;
        error = e;
    }

    // Reads up to n bytes into dst (fewer at the end); false on a device failure.
    bool readInto(char* dst, qsizetype n, qsizetype& got)
    {
        got = 0;
        // A device may deliver less than was asked, so reading continues until n bytes have
        // arrived or a read returns 0, which is taken as the end.
        while (got < n) {
            const qint64 r = dev_.read(dst + got, n - got);
            if (r < 0) {
                fail(IniFile::Status::IoError, dev_.errorString().isEmpty()
                                                   ? QStringLiteral("設定ファイルを読み込めません")
                                                   : dev_.errorString());
                return false;
            }
            if (r == 0)
                break;
            got += qsizetype(r);
        }
        return true;
    }

    // Reads up to n bytes (fewer at the end); false on a device failure. Room is set aside
    // only for what the file still holds, not for every byte a length claims.
    bool take(qsizetype n, QByteArray& bytes)
    {
        // With 10 bytes left and a count of 65535, only 10 are allocated; the caller sees the
        // short result and reports it. A sequential device has no usable size, so the full n is
        // set aside and trimmed afterwards.
        if (!dev_.isSequential())
            n = std::min(n, qsizetype(std::max<qint64>(dev_.size() - dev_.pos(), 0)));
        bytes.resize(n);
        qsizetype got = 0;
        if (!readInto(bytes.data(), n, got)) {
            bytes.clear();
            return false;
        }
        bytes.resize(got);
        return true;
    }

    // False when the file does not hold the n bytes (or reading stopped before).
    bool getLe(int n, std::uint32_t& x)
    {
        // The gate that makes a failure final. Text also starts here with its count, so no field
        // is read after status leaves Ok.
        if (stopped())
            return false;
        // Room for the widest number, so n must not exceed 4.
        unsigned char raw[4];
        qsizetype got = 0;
        if (!readInto(reinterpret_cast<char*>(raw), n, got))
            return false;
        if (got < n) {
            // Set directly, without a message, because a short file is not reported as an error. A
            // number cut in the middle, say 3 of 4 bytes, counts as absent.
            status = IniFile::Status::Truncated;
            return false;
        }
        x = 0;
        for (int i = 0; i < n; ++i)
            x |= std::uint32_t(raw[i]) << (8 * i);
        return true;
    }

    QIODevice& dev_;
};

} // namespace

QByteArray IniFile::encode(const IniSnapshot& snapshot)
{
    Writer w;
    visitFields(snapshot, w);
    return w.out;
}

bool IniFile::write(QIODevice& device, const IniSnapshot& snapshot, QString* error)
{
    const QByteArray bytes = encode(snapshot);
    qsizetype done = 0;
    // Repeats after partial writes. A result of 0 is treated as failure too, since otherwise the
    // loop would never end.
    while (done < bytes.size()) {
        const qint64 n = device.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            if (error)
                *error = device.errorString().isEmpty() ? QStringLiteral("設定ファイルに書き込めません")
                                                        : device.errorString();
            return false;
        }
        done += qsizetype(n);
    }
    return true;
}

IniFile::Status IniFile::read(QIODevice& device, IniSnapshot& snapshot, QString* error)
{
    Reader r(device);
    visitFields(snapshot, r);
    // For Ok and Truncated the caller's error string is left as it was.
    if (error && (r.status == Status::BadText || r.status == Status::IoError))
        *error = r.error;
    return r.status;
}

// Truncated gives 0 just like Ok: a file that ends early counts as loaded, with the remaining
// fields at their defaults.
int IniFile::errorNumber(Status status)
{
    switch (status) {
    case Status::Ok:
    case Status::Truncated:
        return 0;
    case Status::BadText:
        return 62;   // input past end of file
    case Status::IoError:
        return 57;   // device I/O error
    }
    return 0;
}

bool saveAtomically(const QString& path, const IniSnapshot& snapshot, QString* error)
{
    // The buffer collects the complete image first, so an encoding step that fails returns before
    // path is touched.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!IniFile::write(buffer, snapshot, error))
        return false;
    SafeFile::Error failure;
    if (SafeFile::write(path, buffer.data(), &failure))
        return true;
    if (error)
        *error = failure.text();
    return false;
}
