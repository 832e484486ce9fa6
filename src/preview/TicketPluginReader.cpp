/*
 * Turns the JSON of a plug-in into a TicketPlugin, or into one message saying why it cannot.
 * readFile() checks and opens the path, read() gathers the bytes up to the limit, and parse()
 * decodes them and passes the root object to readPlugin(), which takes the keys through Node. The
 * first broken rule throws Reject, which parse() turns into the result's error, so no half-read
 * plug-in gets out. Order matters: the picture size must be known before any box is read, and the
 * barcode declaration before any barcode item.
 */
#include "preview/TicketPluginReader.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <algorithm>
#include <cmath>

#include "preview/Nw7Barcode.h"
#include "preview/TicketDrawBudget.h"

namespace {

const QString kFormatName = QStringLiteral("seiriken-plugin");

// Thrown inside the reader only; read() turns it into an error value.
struct Reject {
    QString reason;
};

// Being noreturn, it may stand at the end of choice(), where there is no value to return.
[[noreturn]] void reject(const QString& reason)
{
    throw Reject{reason};
}

// One JSON object with the path that names it in messages ("items[3]").
class Node {
public:
    Node(QJsonObject o, QString where) : o_(std::move(o)), where_(std::move(where)) {}

    // Without this a misspelt optional key would quietly give way to its fallback: a line with
    // "widht" would be drawn one pixel wide and nobody told.
    void allowOnly(std::initializer_list<const char*> keys) const
    {
        for (auto it = o_.begin(); it != o_.end(); ++it) {
            bool known = false;
            for (const char* k : keys)
                known = known || it.key() == QLatin1String(k);
            // Both values go into one arg() call on purpose. Chained calls would search the
            // inserted text again, and a key from the file may itself contain %1 or %2.
            if (!known)
                reject(QStringLiteral("%1 に不明な項目「%2」があります").arg(where_, it.key()));
        }
    }

    // A key set to null counts as present, so it does not get the fallback but fails the type
    // check of whichever method reads it.
    bool has(const char* key) const { return o_.contains(QLatin1String(key)); }

    QJsonValue need(const char* key) const
    {
        if (!has(key))
            reject(QStringLiteral("%1 に必須の項目「%2」がありません").arg(where_, QLatin1String(key)));
        return o_.value(QLatin1String(key));
    }

    // The root has an empty path, so its key reads "width", while the same key of the fourth item
    // reads "items[3].width".
    QString name(const char* key) const
    {
        return where_.isEmpty() ? QLatin1String(key) : where_ + QLatin1Char('.') + QLatin1String(key);
    }

    int integer(const char* key, int lo, int hi) const { return toInt(need(key), name(key), lo, hi); }
    // The fallback is returned as it is, without the range check, so the caller has to pass one
    // that makes sense.
    int integer(const char* key, int lo, int hi, int fallback) const
    {
        return has(key) ? integer(key, lo, hi) : fallback;
    }

    bool boolean(const char* key) const
    {
        const QJsonValue v = need(key);
        if (!v.isBool())
            reject(QStringLiteral("%1 は true か false で書いてください").arg(name(key)));
        return v.toBool();
    }
    bool boolean(const char* key, bool fallback) const { return has(key) ? boolean(key) : fallback; }

    QString string(const char* key, int maxChars) const { return toString(need(key), name(key), maxChars); }
    QString string(const char* key, int maxChars, const QString& fallback) const
    {
        return has(key) ? string(key, maxChars) : fallback;
    }

    // One of the given words; returns its index.
    int choice(const char* key, std::initializer_list<const char*> words, int fallback) const
    {
        // A fallback outside the list tells the caller that the key is missing: readPlugin()
        // passes -1 for "type". An unknown word does not get the fallback but is rejected below.
        if (!has(key))
            return fallback;
        const QString s = string(key, 40);
        int i = 0;
        // The match is exact, case included, and the position in the list is the result.
        // Reordering a caller's words therefore changes their meaning.
        for (const char* w : words) {
            if (s == QLatin1String(w))
                return i;
            ++i;
        }
        QStringList all;
        for (const char* w : words)
            all << QLatin1String(w);
        reject(QStringLiteral("%1 は %2 のいずれかです（「%3」）").arg(name(key), all.join(QStringLiteral(", ")), s));
    }

    QColor colour(const char* key, const QColor& fallback) const
    {
        if (!has(key))
            return fallback;
        const QString s = string(key, 7);
        static const QString hex = QStringLiteral("0123456789abcdefABCDEF");
        // Tested by hand because QColor also takes names and short forms: "red" and "#fff" are
        // refused here. The ok in the loop's condition also keeps a short string from being read
        // past its end.
        bool ok = s.size() == 7 && s[0] == QLatin1Char('#');
        for (int i = 1; ok && i < 7; ++i)
            ok = hex.contains(s[i]);
        if (!ok)
            reject(QStringLiteral("%1 は #RRGGBB の形で書いてください（「%2」）").arg(name(key), s));
        return QColor(s);
    }

    Node object(const char* key) const
    {
        const QJsonValue v = need(key);
        if (!v.isObject())
            reject(QStringLiteral("%1 はオブジェクト { … } で書いてください").arg(name(key)));
        return Node(v.toObject(), name(key));
    }

    QJsonArray array(const char* key) const
    {
        const QJsonValue v = need(key);
        if (!v.isArray())
            reject(QStringLiteral("%1 は配列 [ … ] で書いてください").arg(name(key)));
        return v.toArray();
    }

    const QString& where() const { return where_; }

    // JSON knows no separate integer type, so 12.0 passes as 12 and 12.5 is refused. Both bounds
    // are allowed values.
    static int toInt(const QJsonValue& v, const QString& name, int lo, int hi)
    {
        if (!v.isDouble())
            reject(QStringLiteral("%1 は数値で書いてください").arg(name));
        const double d = v.toDouble();
        if (d != std::floor(d))
            reject(QStringLiteral("%1 は整数で書いてください").arg(name));
        // Must come before the cast: converting a double that int cannot hold is undefined
        // behaviour.
        if (d < lo || d > hi)
            reject(QStringLiteral("%1 は %2 ～ %3 の範囲です（%4）").arg(name).arg(lo).arg(hi).arg(d, 0, 'g', 12));
        return int(d);
    }

    // Static, like toInt(), so that array elements, which have no key of their own, can be checked
    // under a name the caller makes up.
    static QString toString(const QJsonValue& v, const QString& name, int maxChars)
    {
        if (!v.isString())
            reject(QStringLiteral("%1 は文字列 \"…\" で書いてください").arg(name));
        QString s = v.toString();
        // Counts UTF-16 units, so a character outside the basic plane, such as most emoji, takes
        // two.
        if (s.size() > maxChars)
            reject(QStringLiteral("%1 が長すぎます（%2 文字まで）").arg(name).arg(maxChars));
        return s;
    }

private:
    QJsonObject o_;
    QString where_;
};

// Each size is limited by the position read before it, so the box cannot leave the picture. In a
// picture 220 wide, x may be 0 to 219, and x = 200 leaves a w of 1 to 20. Even at the last pixel a
// width of 1 remains.
QRect readBox(const Node& n, const QSize& picture)
{
    const int x = n.integer("x", 0, picture.width() - 1);
    const int y = n.integer("y", 0, picture.height() - 1);
    const int w = n.integer("w", 1, picture.width() - x);
    const int h = n.integer("h", 1, picture.height() - y);
    return QRect(x, y, w, h);
}

TicketTemplate readTemplate(const Node& n)
{
    const QString text = n.string("text", TicketPluginReader::kMaxTextChars);
    QString why;
    std::optional<TicketTemplate> t = TicketTemplate::parse(text, &why);
    // The parser's reason is put behind the key's full name, so the message leads to the item at
    // fault.
    if (!t)
        reject(QStringLiteral("%1: %2").arg(n.name("text"), why));
    return *t;
}

void readText(const Node& n, TicketPlugin& p)
{
    n.allowOnly({"type", "x", "y", "w", "h", "text", "font", "size", "weight", "align", "frame", "color", "fill"});
    TicketTextItem t;
    t.box = readBox(n, p.size);
    t.text = readTemplate(n);
    t.face = n.choice("font", {"gothic", "mincho"}, 0) == 0 ? TicketFace::Gothic : TicketFace::Mincho;
    t.pixelSize = n.integer("size", 4, TicketPluginReader::kMaxPixelSize);
    t.bold = n.choice("weight", {"normal", "bold"}, 0) == 1;
    // The cast relies on the words standing in the order of TicketAlign: left 0, center 1, right
    // 2.
    t.align = TicketAlign(n.choice("align", {"left", "center", "right"}, 0));
    t.frame = n.boolean("frame", false);
    t.color = n.colour("color", QColor(0, 0, 0));
    // A missing fill becomes an invalid QColor, which the drawing and the cost count take as
    // transparent.
    t.fill = n.colour("fill", QColor());
    // The index is the vector's size before the item is added, so this line must stay ahead of the
    // push_back below. The other item readers do the same. order is what keeps the file's sequence
    // across the four vectors.
    p.order.push_back({TicketPlugin::Item::Text, int(p.texts.size())});
    p.texts.push_back(t);
}

void readLine(const Node& n, TicketPlugin& p)
{
    n.allowOnly({"type", "x1", "y1", "x2", "y2", "width", "style", "color"});
    TicketLineItem l;
    // End points may equal the width or height, one step past what a box's corner may take: 220 is
    // allowed in a picture 220 wide.
    l.from = QPoint(n.integer("x1", 0, p.size.width()), n.integer("y1", 0, p.size.height()));
    l.to = QPoint(n.integer("x2", 0, p.size.width()), n.integer("y2", 0, p.size.height()));
    l.width = n.integer("width", 1, TicketPluginReader::kMaxLineWidth, 1);
    l.dashed = n.choice("style", {"solid", "dashed"}, 0) == 1;
    l.color = n.colour("color", QColor(0, 0, 0));
    p.order.push_back({TicketPlugin::Item::Line, int(p.lines.size())});
    p.lines.push_back(l);
}

void readFrame(const Node& n, TicketPlugin& p)
{
    n.allowOnly({"type", "x", "y", "w", "h", "width", "color", "fill"});
    TicketFrameItem f;
    f.box = readBox(n, p.size);
    f.width = n.integer("width", 1, TicketPluginReader::kMaxLineWidth, 1);
    f.color = n.colour("color", QColor(0, 0, 0));
    f.fill = n.colour("fill", QColor());
    p.order.push_back({TicketPlugin::Item::Frame, int(p.frames.size())});
    p.frames.push_back(f);
}

void readBarcodeItem(const Node& n, TicketPlugin& p)
{
    // The declaration also supplies the digits and the start and stop characters from which the
    // longest symbol is worked out below.
    if (!p.hasBarcode)
        reject(QStringLiteral("%1: バーコードを置くには「barcode」の宣言が必要です").arg(n.where()));
    n.allowOnly({"type", "x", "y", "w", "h", "narrow", "wide"});
    TicketBarcodeItem b;
    b.box = readBox(n, p.size);
    b.narrow = n.integer("narrow", 1, 10, 1);
    // Two to three times the narrow width: narrow 2 allows 4 to 6 and defaults to 6.
    b.wide = n.integer("wide", 2 * b.narrow, 3 * b.narrow, 3 * b.narrow);
    // Quiet zones of ten narrow elements on both sides belong to the box.
    const int need = Nw7Barcode::width(Nw7Barcode::longestSymbol(p.barcode), b.narrow, b.wide) + 20 * b.narrow;
    // Tested with the longest symbol rather than a sample, so that a plug-in is refused at loading
    // and not found too narrow at some later stop. With narrow 1 the quiet zones alone take 20
    // pixels.
    if (need > b.box.width())
        reject(QStringLiteral("%1: バーコードが枠に収まりません（幅 %2 ピクセルが必要です）").arg(n.where()).arg(need));
    p.order.push_back({TicketPlugin::Item::Barcode, int(p.barcodes.size())});
    p.barcodes.push_back(b);
}

QChar readStartStop(const Node& n, const char* key)
{
    const QString s = n.string(key, 1, QStringLiteral("A"));
    // An empty string passes the length limit above, so the size is tested before s[0] is touched.
    if (s.size() != 1 || !QStringLiteral("ABCD").contains(s[0]))
        reject(QStringLiteral("%1 は A, B, C, D のいずれかです").arg(n.name(key)));
    return s[0];
}

// power10(3) is 1000, and no digits give 1. The largest request is 7 digits, from six route digits
// and the direction, and 10000000 still fits an int.
int power10(int digits)
{
    int v = 1;
    while (digits-- > 0)
        v *= 10;
    return v;
}

void readBarcodeSpec(const Node& n, TicketPlugin& p)
{
    n.allowOnly({"symbology", "scheme", "routeDigits", "stopDigits", "checkDigit", "start", "stop",
                 "routeMax", "firstStop", "lastStop"});
    const QString symbology = n.string("symbology", 20);
    if (symbology != QLatin1String("NW-7"))
        reject(QStringLiteral("%1: 対応していないバーコード方式「%2」です（NW-7 のみ）").arg(n.name("symbology"), symbology));
    TicketBarcodeSpec& b = p.barcode;
    b.scheme = n.choice("scheme", {"serial", "routeAndDirection"}, 0) == 0 ? BarcodeRouteScheme::Serial
                                                                           : BarcodeRouteScheme::RouteAndDirection;
    b.routeDigits = n.integer("routeDigits", 1, 6);
    b.stopDigits = n.integer("stopDigits", 1, 4);
    b.checkDigit = n.boolean("checkDigit", true);
    b.startChar = readStartStop(n, "start");
    b.stopChar = readStartStop(n, "stop");
    // The scheme with a direction allows one digit more: three route digits give up to 999 for
    // serial and up to 9999 for routeAndDirection.
    const int routeLimit = power10(b.routeDigits + (b.scheme == BarcodeRouteScheme::Serial ? 0 : 1)) - 1;
    p.maxRoute = n.integer("routeMax", 1, routeLimit);
    p.firstStop = n.integer("firstStop", 0, power10(b.stopDigits) - 1);
    // Starts at firstStop, so the range holds at least one stop.
    p.lastStop = n.integer("lastStop", p.firstStop, power10(b.stopDigits) - 1);
    // Allows barcode items from here on. A plug-in without the declaration keeps the struct's
    // defaults for routes and stops.
    p.hasBarcode = true;
}

QString readNotes(const Node& root)
{
    if (!root.has("notes"))
        return {};
    const QJsonValue v = root.need("notes");
    QString notes;
    if (v.isString()) {
        notes = v.toString();
    } else if (v.isArray()) {
        // JSON strings cannot run over several lines, so an array gives one line of notes per
        // element.
        QStringList lines;
        for (const QJsonValue& line : v.toArray())
            lines << Node::toString(line, QStringLiteral("notes の行"), TicketPluginReader::kMaxNotesChars);
        notes = lines.join(QLatin1Char('\n'));
    } else {
        reject(QStringLiteral("notes は文字列か文字列の配列で書いてください"));
    }
    // Needed on top of the check of each line: many short lines can exceed the limit together, and
    // the joining newlines count too.
    if (notes.size() > TicketPluginReader::kMaxNotesChars)
        reject(QStringLiteral("notes が長すぎます（%1 文字まで）").arg(TicketPluginReader::kMaxNotesChars));
    return notes;
}

// What the layout prints must match what the plug-in says it prints.
void checkDeclarations(const TicketPlugin& p)
{
    bool date = false, time = false, route = false, stop = false, company = false;
    for (const TicketTextItem& t : p.texts) {
        date = date || t.text.usesDate();
        time = time || t.text.usesTime();
        route = route || t.text.uses(TicketTemplate::Field::Route);
        stop = stop || t.text.uses(TicketTemplate::Field::Stop);
        company = company || t.text.uses(TicketTemplate::Field::Company);
    }
    // Compares both ways, so a flag set without a matching text is refused just like a text whose
    // flag is false.
    auto check = [](bool declared, bool used, const char* key) {
        if (declared && !used)
            reject(QStringLiteral("prints.%1 が true ですが、レイアウトに印字する項目がありません").arg(QLatin1String(key)));
        if (!declared && used)
            reject(QStringLiteral("prints.%1 が false ですが、レイアウトが印字しています").arg(QLatin1String(key)));
    };
    check(p.printsDate, date, "date");
    check(p.printsTime, time, "time");
    check(p.printsRoute, route, "route");
    check(p.printsStopName, stop, "stopName");
    if (company && p.companies.isEmpty() && p.company.isEmpty())
        reject(QStringLiteral("{company} を印字するには companies か company が必要です"));
    // Together with the check in readBarcodeItem() this means that a barcode is declared exactly
    // when one is placed.
    if (p.hasBarcode && p.barcodes.empty())
        reject(QStringLiteral("barcode を宣言していますが、レイアウトにバーコードがありません"));
}

TicketPlugin readPlugin(const QJsonObject& object)
{
    const Node root(object, QString());
    root.allowOnly({"format", "version", "name", "notes", "width", "height", "paper", "prints", "barcode",
                    "companies", "company", "items"});
    if (root.string("format", 40) != kFormatName)
        reject(QStringLiteral("format が「%1」ではありません").arg(kFormatName));
    TicketPlugin p;
    // The range is far wider than the supported version so that a newer file gets the message
    // below, which names both versions, instead of a complaint about a range.
    p.version = root.integer("version", 1, 1000000);
    if (p.version != TicketPlugin::kFormatVersion)
        reject(QStringLiteral("対応していない版です（version %1、対応は %2）").arg(p.version).arg(TicketPlugin::kFormatVersion));
    p.name = root.string("name", TicketPluginReader::kMaxTextChars, QString());
    p.notes = readNotes(root);
    // Read ahead of the items, since their boxes and line ends are checked against it.
    p.size = QSize(root.integer("width", 1, TicketPluginReader::kMaxPictureSide),
                   root.integer("height", 1, TicketPluginReader::kMaxPictureSide));
    p.paper = root.colour("paper", QColor(255, 255, 255));

    const Node prints = root.object("prints");
    prints.allowOnly({"date", "time", "route", "stopName"});
    // These four have no fallback: a plug-in must state each one, even when it is false.
    p.printsDate = prints.boolean("date");
    p.printsTime = prints.boolean("time");
    p.printsRoute = prints.boolean("route");
    p.printsStopName = prints.boolean("stopName");

    // Before the items whatever the order of keys in the file, because readBarcodeItem() looks at
    // the result.
    if (root.has("barcode"))
        readBarcodeSpec(root.object("barcode"), p);

    if (root.has("companies")) {
        const QJsonArray list = root.array("companies");
        if (list.size() > TicketPluginReader::kMaxCompanies)
            reject(QStringLiteral("companies は %1 社までです").arg(TicketPluginReader::kMaxCompanies));
        for (qsizetype i = 0; i < list.size(); ++i) {
            const QString name = Node::toString(list[i], QStringLiteral("companies[%1]").arg(i), 40);
            // Trimming serves the test alone; the name is kept with its spaces as written.
            if (name.trimmed().isEmpty())
                reject(QStringLiteral("companies[%1] が空です").arg(i));
            p.companies << name;
        }
    }
    p.company = root.string("company", 40, QString());

    const QJsonArray items = root.array("items");
    if (items.isEmpty())
        reject(QStringLiteral("items が空です"));
    if (items.size() > TicketPluginReader::kMaxItems)
        reject(QStringLiteral("items は %1 個までです").arg(TicketPluginReader::kMaxItems));
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString where = QStringLiteral("items[%1]").arg(i);
        if (!items[i].isObject())
            reject(QStringLiteral("%1 はオブジェクト { … } で書いてください").arg(where));
        const Node item(items[i].toObject(), where);
        switch (item.choice("type", {"text", "line", "frame", "barcode"}, -1)) {
        case 0: readText(item, p); break;
        case 1: readLine(item, p); break;
        case 2: readFrame(item, p); break;
        case 3: readBarcodeItem(item, p); break;
        default: reject(QStringLiteral("%1 に必須の項目「type」がありません").arg(where));
        }
    }
    // Has to wait for the last item, because it looks through the texts and barcodes gathered
    // above.
    checkDeclarations(p);
    // Also needs the whole layout: items that each keep their own limits can still cost too much
    // together.
    if (const QString why = TicketDrawBudget::overBudget(p); !why.isEmpty())
        reject(why);
    return p;
}

// Counts the newlines before offset and starts at 1, so an error on the first line reports 1. The
// offset must belong to these same bytes, which is why parse() passes the copy without the byte
// order mark.
int lineOf(const QByteArray& bytes, int offset)
{
    return int(bytes.left(offset).count('\n')) + 1;
}

} // namespace

TicketPluginReadResult TicketPluginReader::parse(const QByteArray& raw)
{
    TicketPluginReadResult result;
    // read() has its own limit, but bytes can also be handed to parse() directly.
    if (raw.size() > kMaxFileBytes) {
        result.error = QStringLiteral("ファイルが大きすぎます（%1 バイトまで）").arg(kMaxFileBytes);
        return result;
    }
    QByteArray bytes = raw;
    // Drops the UTF-8 byte order mark that some editors write at the start. It holds no newline,
    // so line numbers are unaffected.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        result.error = QStringLiteral("JSON として読めません（%1 行目: %2）")
                           .arg(lineOf(bytes, parseError.offset))
                           .arg(parseError.errorString());
        return result;
    }
    if (!doc.isObject()) {
        result.error = QStringLiteral("ファイル全体が JSON のオブジェクト { … } ではありません");
        return result;
    }
    try {
        // When readPlugin() throws, the assignment does not happen and plugin stays as the result
        // was made, with error filled in instead.
        result.plugin = readPlugin(doc.object());
    } catch (const Reject& r) {
        result.error = r.reason;
    }
    return result;
}

TicketPluginReadResult TicketPluginReader::read(QIODevice& device)
{
    // Read as the bytes come, not into room set aside for the largest file: at most one
    // byte past the limit is ever held.
    QByteArray bytes;
    // Runs once more when exactly the limit is held, asking for a single byte: if none comes the
    // file just fits, and if one comes it is too large.
    while (bytes.size() <= kMaxFileBytes) {
        char chunk[16 * 1024];
        const qint64 got = device.read(chunk, std::min<qint64>(sizeof chunk, kMaxFileBytes + 1 - bytes.size()));
        if (got < 0)
            bytes.clear();   // read as nothing, as an empty file
        // Covers the end of the data and the failure above. After a failure the empty bytes go on
        // to parse(), which reports them as unreadable JSON.
        if (got <= 0)
            break;
        bytes.append(chunk, qsizetype(got));
    }
    if (bytes.size() > kMaxFileBytes) {
        TicketPluginReadResult result;
        result.error = QStringLiteral("ファイルが大きすぎます（%1 バイトまで）").arg(kMaxFileBytes);
        return result;
    }
    return parse(bytes);
}

TicketPluginReadResult TicketPluginReader::readFile(const QString& path)
{
    TicketPluginReadResult result;
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        result.error = QStringLiteral("ファイルがありません");
        return result;
    }
    // A folder exists as well, so it passes the test above and is stopped here with a message of
    // its own.
    if (!info.isFile()) {
        result.error = QStringLiteral("通常のファイルではありません");
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("ファイルを開けません（%1）").arg(file.errorString());
        return result;
    }
    return read(file);
}
