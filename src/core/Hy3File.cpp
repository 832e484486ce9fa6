/*
 * Converts stop records to and from two forms, the packed binary fare file and editable CSV text.
 * The binary reader works through a device record by record and marks where a short file stops;
 * the binary writer builds the whole image in memory before the device sees a byte. The CSV reader
 * takes rows from CsvReader and applies the same name limits as the binary writer, so names it
 * accepts can also be stored in the binary form.
 */
#include "core/Hy3File.h"

#include <QIODevice>
#include <QtEndian>
#include <algorithm>
#include <charconv>
#include <limits>

#include "core/Cp932.h"
#include "core/CsvReader.h"

namespace {

constexpr int kColumns = FareTable::kColumns;
constexpr int kFieldCount = 2 + kColumns;               // name, ticket, d1..d150
constexpr qint64 kNumbersBytes = 2 + 2 * kColumns;      // SeiriNum + Data, after the name

// Reads up to n bytes, looping over short reads. Returns the bytes read (less than n at the end of
// the data) or -1 when the device reports an error.
qint64 readUpTo(QIODevice& in, char* dst, qint64 n)
{
    qint64 got = 0;
    while (got < n) {
        const qint64 r = in.read(dst + got, n - got);
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        got += r;
    }
    return got;
}

std::int16_t int16At(const char* p)
{
    return qFromLittleEndian<std::int16_t>(p);
}

void appendInt16(QByteArray& out, std::int16_t v)
{
    char b[2];
    qToLittleEndian<std::int16_t>(v, b);
    out.append(b, 2);
}

QString readError(const QIODevice& in)
{
    const QString why = in.errorString();
    return why.isEmpty() ? QStringLiteral("運賃データの読み込み中にエラーが発生しました。")
                         : QStringLiteral("運賃データの読み込み中にエラーが発生しました：%1").arg(why);
}

// The first character (a whole code point) of text that code page 932 cannot hold, or empty.
QString firstUnencodable(const QString& text)
{
    // One conversion for the whole name; only a name that fails is searched a character at a time.
    if (Cp932::canEncode(text))
        return {};
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair is tested as one character, since half of it alone is not a valid one;
        // a high surrogate at the very end is tested by itself.
        const qsizetype len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QString ch = text.mid(i, len);
        if (!Cp932::canEncode(ch))
            return ch;
        i += len;
    }
    return {};
}

} // namespace

bool Hy3File::read(QIODevice& in, Hy3Contents& out, int maxRecords, QString* error)
{
    // Only the outputs are reset; keepRawNames and onlyAsRead are the caller's settings and must
    // survive.
    out.count = 0;
    out.records.clear();
    out.rawNames.clear();
    out.truncated = false;
    out.completeRecords = 0;

    if (!in.isReadable()) {
        if (error)
            *error = QStringLiteral("運賃データを読み込めません（ファイルが開かれていません）。");
        return false;
    }

    char head[2];
    const qint64 headGot = readUpTo(in, head, 2);
    if (headGot < 0) {
        if (error)
            *error = readError(in);
        return false;
    }
    if (headGot < 2) {
        // An empty file simply has no stops; a lone byte is a count cut short and is not trusted.
        out.truncated = headGot == 1;
        return true;
    }
    out.count = int16At(head);

    // A negative count gives no records and a count above maxRecords is capped: 400 with a limit
    // of 301 reads 301, while out.count still says 400.
    const int wanted = std::clamp<int>(out.count, 0, std::max(0, maxRecords));
    // Sized up front, so the stops a short file lacks are already there as empty names and zeros
    // when the loop returns early.
    if (!out.onlyAsRead) {
        out.records.resize(std::size_t(wanted));
        if (out.keepRawNames)
            out.rawNames.resize(std::size_t(wanted));
    }

    char numbers[kNumbersBytes];
    for (int r = 0; r < wanted; ++r) {
        if (out.onlyAsRead) {
            out.records.emplace_back();
            if (out.keepRawNames)
                out.rawNames.emplace_back();
        }
        StopRecord& rec = out.records[std::size_t(r)];

        char lenBytes[2];
        qint64 got = readUpTo(in, lenBytes, 2);
        if (got < 0)
            break;
        if (got < 2) {
            out.truncated = true;
            return true;
        }
        const int nameLen = qFromLittleEndian<std::uint16_t>(lenBytes);

        // At most 65535 bytes, and no room set aside past the end of a file that claims more.
        qint64 room = nameLen;
        // A sequential device cannot tell its full size, so there the stored length alone sets the
        // room.
        if (!in.isSequential())
            room = std::min<qint64>(room, std::max<qint64>(0, in.size() - in.pos()));
        QByteArray name(qsizetype(room), Qt::Uninitialized);
        got = readUpTo(in, name.data(), room);
        if (got < 0)
            break;
        // Kept before the length test, so a name cut short still leaves its raw bytes.
        if (out.keepRawNames)
            out.rawNames[std::size_t(r)] = name.left(got);
        // Compared with the stored length, not with room: when 5 bytes are left for a name of 8, 5
        // are read, the file counts as cut short and Chimei stays empty.
        if (got < nameLen) {
            out.truncated = true;
            return true;
        }
        rec.Chimei = Cp932::decode(name);

        got = readUpTo(in, numbers, kNumbersBytes);
        if (got < 0)
            break;
        if (got >= 2)
            rec.SeiriNum = int16At(numbers);
        // Whole columns only: 7 bytes are the ticket number and two columns, (7 - 2) / 2 = 2, and
        // the odd byte is dropped. With 0 or 1 byte the difference is negative, and max keeps the
        // count at 0.
        const qint64 columnsRead = std::max<qint64>(0, (got - 2) / 2);
        for (qint64 k = 1; k <= columnsRead; ++k)
            rec.Data[std::size_t(k)] = int16At(numbers + 2 * k);
        if (got < kNumbersBytes) {
            out.truncated = true;
            return true;
        }
        ++out.completeRecords;
    }
    // The breaks above mean a device error and leave completeRecords below wanted; running out of
    // data has already returned true.
    if (in.isReadable() && out.completeRecords == wanted)
        return true;

    if (error)
        *error = readError(in);
    return false;
}

bool Hy3File::write(QIODevice& out, const std::vector<StopRecord>& records, QString* error)
{
    return write(out, records, {}, error);
}

bool Hy3File::write(QIODevice& out, const std::vector<StopRecord>& records,
                    const std::function<QByteArray(std::size_t)>& nameBytes, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // The count is stored in a signed 16-bit field, where 32768 would read back as -32768.
    if (records.size() > std::size_t(std::numeric_limits<std::int16_t>::max()))
        return fail(QStringLiteral("too many stops (%1): a fare data file holds at most 32767")
                        .arg(records.size()));

    QByteArray bytes;
    bytes.reserve(qsizetype(2 + records.size() * (kFixedRecordBytes + 24)));
    appendInt16(bytes, std::int16_t(records.size()));
    for (std::size_t i = 0; i < records.size(); ++i) {
        const StopRecord& rec = records[i];
        QByteArray name = nameBytes ? nameBytes(i) : QByteArray();
        // A null array means there are no stored bytes for this name; an empty but non-null one is
        // written as a zero-length name. Bytes from the callback skip the encoding test.
        if (name.isNull()) {
            const QString bad = firstUnencodable(rec.Chimei);
            if (!bad.isEmpty())
                return fail(QStringLiteral("stop %1: the name \"%2\" has a character that Shift_JIS cannot hold: \"%3\"")
                                .arg(i + 1).arg(rec.Chimei, bad));
            name = Cp932::encode(rec.Chimei);
        }
        if (name.size() > std::numeric_limits<std::uint16_t>::max())
            return fail(QStringLiteral("stop %1: the name is longer than 65535 bytes").arg(i + 1));

        char len[2];
        qToLittleEndian<std::uint16_t>(std::uint16_t(name.size()), len);
        bytes.append(len, 2);
        bytes.append(name);
        // The numbers in one piece, not 151 appends.
        const qsizetype at = bytes.size();
        bytes.resize(at + kNumbersBytes);
        // Taken only after the resize, which may move the buffer and would leave an earlier
        // pointer dangling.
        char* numbers = bytes.data() + at;
        qToLittleEndian<std::int16_t>(rec.SeiriNum, numbers);
        // Starts at Data[1], because Data[0] has no place in the file.
        qToLittleEndian<std::int16_t>(rec.Data.data() + 1, kColumns, numbers + 2);
    }

    if (!out.isWritable())
        return fail(QStringLiteral("the output is not open for writing"));
    qint64 done = 0;
    // A device may take fewer bytes than offered, so go on from where it stopped; 0 counts as
    // failure, or the loop might never end.
    while (done < bytes.size()) {
        const qint64 w = out.write(bytes.constData() + done, bytes.size() - done);
        if (w <= 0)
            return fail(QStringLiteral("write error: %1").arg(out.errorString()));
        done += w;
    }
    return true;
}

bool Hy3File::nameRoundTrips(const QByteArray& raw)
{
    return Cp932::encode(Cp932::decode(raw)) == raw;
}

// ---------------------------------------------------------------------------------------------
// CSV form

namespace {

bool needsQuotes(const QString& field)
{
    for (QChar c : field)
        if (c == u',' || c == u'"' || c == u'\r' || c == u'\n')
            return true;
    return false;
}

void appendField(QByteArray& line, const QString& field)
{
    if (!needsQuotes(field)) {
        line += field.toUtf8();
        return;
    }
    QString quoted;
    quoted.reserve(field.size() + 2);
    quoted += u'"';
    for (QChar c : field) {
        if (c == u'"')
            quoted += u'"';
        quoted += c;
    }
    quoted += u'"';
    line += quoted.toUtf8();
}

// A number written straight into the line: the table has 151 of them per stop.
void appendNumber(QByteArray& line, int value)
{
    // Room for the longest int, -2147483648 with 11 characters, so the conversion cannot fail;
    // to_chars adds no terminator, hence the explicit length.
    char digits[12];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    line.append(digits, qsizetype(end - digits));
}

// An optional sign and decimal digits, with white space around; empty is 0. By hand: a table has
// 151 numbers a stop, and the library's conversion goes through the locale for each.
bool parseInt16(QStringView field, std::int16_t& value)
{
    const QStringView t = field.trimmed();
    if (t.isEmpty()) {
        value = 0;
        return true;
    }
    qsizetype i = 0;
    const bool negative = t[0] == u'-';
    if (negative || t[0] == u'+')
        ++i;
    if (i == t.size())
        return false;
    int v = 0;
    for (; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c - u'0');
        // Stops long before v can overflow, yet lets 32768 through, which only a minus sign makes
        // valid: -32768 passes the range test below, 32768 does not.
        if (v > 32768)
            return false;
    }
    if (negative)
        v = -v;
    if (v < std::numeric_limits<std::int16_t>::min() || v > std::numeric_limits<std::int16_t>::max())
        return false;
    value = std::int16_t(v);
    return true;
}

QString columnName(int fieldIndex)
{
    // Field 2 is d1 and field 151 is d150, so messages name the columns as the header row does.
    return fieldIndex == 1 ? QStringLiteral("ticket") : QStringLiteral("d%1").arg(fieldIndex - 1);
}

} // namespace

QByteArray Hy3Csv::write(const std::vector<StopRecord>& records)
{
    QByteArray text;
    text.reserve(qsizetype(records.size() + 1) * (kFieldCount * 4 + 16));
    text += "name,ticket";
    for (int k = 1; k <= kColumns; ++k) {
        text += ",d";
        appendNumber(text, k);
    }
    text += '\n';
    for (const StopRecord& rec : records) {
        appendField(text, rec.Chimei);
        text += ',';
        appendNumber(text, rec.SeiriNum);
        for (int k = 1; k <= kColumns; ++k) {
            text += ',';
            appendNumber(text, rec.Data[std::size_t(k)]);
        }
        text += '\n';
    }
    return text;
}

bool Hy3Csv::read(const QByteArray& csv, std::vector<StopRecord>& out, int maxStops, QString* error)
{
    out.clear();
    // Each failure empties out, so the caller does not see the rows parsed before the bad one.
    auto fail = [error, &out](const QString& why) {
        out.clear();
        if (error)
            *error = why;
        return false;
    };

    QString text;
    QString why;
    if (!CsvReader::decodeUtf8(csv, text, why))
        return fail(why);

    // The reader keeps a reference to text, so text must outlive it and stay unchanged.
    CsvReader reader(text);
    CsvRow row;
    bool first = true;
    while (reader.next(row, why)) {
        if (!why.isEmpty())
            return fail(why);
        if (row.blank)
            continue;
        // Only the first row that is not blank can be the header; if its two fields do not match,
        // it is parsed as a stop.
        if (first) {
            first = false;
            if (row.size() >= 2 && row.field(0).trimmed() == u"name" && row.field(1).trimmed() == u"ticket")
                continue;
        }
        if (row.size() > kFieldCount)
            return fail(QStringLiteral("line %1: %2 fields; a row holds at most %3 (name, ticket, d1 to d150)")
                            .arg(row.line).arg(row.size()).arg(kFieldCount));
        if (int(out.size()) >= maxStops)
            return fail(QStringLiteral("line %1: more than %2 stops").arg(row.line).arg(maxStops));

        StopRecord rec;
        // The row's fields are views that the next read invalidates, so the name is copied.
        rec.Chimei = row.field(0).toString();
        const QString bad = firstUnencodable(rec.Chimei);
        if (!bad.isEmpty())
            return fail(QStringLiteral("line %1: the name \"%2\" has a character that Shift_JIS cannot hold: \"%3\"")
                            .arg(row.line).arg(rec.Chimei, bad));
        if (Cp932::encode(rec.Chimei).size() > std::numeric_limits<std::uint16_t>::max())
            return fail(QStringLiteral("line %1: the name is longer than 65535 bytes").arg(row.line));

        // Missing trailing fields are not visited and keep the zeros rec starts with.
        for (int f = 1; f < row.size(); ++f) {
            std::int16_t v = 0;
            if (!parseInt16(row.field(f), v))
                return fail(QStringLiteral("line %1, %2: \"%3\" is not an integer from -32768 to 32767")
                                .arg(row.line).arg(columnName(f), row.field(f).toString()));
            // Field f goes to Data[f - 1], so field 2 fills Data[1] and field 151 fills Data[150];
            // the row size test above keeps the index in range.
            if (f == 1)
                rec.SeiriNum = v;
            else
                rec.Data[std::size_t(f - 1)] = v;
        }
        out.push_back(std::move(rec));
    }
    return true;
}
