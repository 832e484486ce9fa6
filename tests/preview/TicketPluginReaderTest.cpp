/*
 * Feeds plug-in JSON to the reader and checks that it comes back either as a plug-in or as a
 * refusal whose Japanese message names the cause. The first table edits a fresh copy of the
 * fixture's minimal plug-in, serialises it and parses the bytes, so a refusal can be traced to
 * that edit. A second table passes raw bytes instead, for input that is broken as JSON or too
 * large. The remaining tests go through files, a device, the shipped samples and the format
 * document, and end with damaged copies of a sample.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <functional>

#include "PluginFixture.h"
#include "preview/TicketPluginReader.h"

namespace {

using Edit = std::function<void(QJsonObject&)>;

// Qt's JSON containers hand out copies, so the item is taken out of the array, changed, and put
// back level by level; without the last two assignments the edit would be lost. The index must
// already exist in "items".
void setItem(QJsonObject& o, int index, const QString& key, const QJsonValue& v)
{
    QJsonArray items = o[QStringLiteral("items")].toArray();
    QJsonObject item = items[index].toObject();
    item[key] = v;
    items[index] = item;
    o[QStringLiteral("items")] = items;
}

// The new item gets the old item count as its index. The minimal plug-in has three items, so the
// first one appended is items[3], which is the index the expected messages and the layout test
// rely on.
void appendItem(QJsonObject& o, const QJsonObject& item)
{
    QJsonArray items = o[QStringLiteral("items")].toArray();
    items.append(item);
    o[QStringLiteral("items")] = items;
}

// Works while "prints" is still an object. A value of another type would be read as an empty
// object here and its flags replaced by this single one.
void setPrint(QJsonObject& o, const QString& key, bool v)
{
    QJsonObject prints = o[QStringLiteral("prints")].toObject();
    prints[key] = v;
    o[QStringLiteral("prints")] = prints;
}

// A declaration that is valid as it stands: three digits hold up to 999, so routeMax is at its
// limit and lastStop 301 is inside. The rejection cases change one side of such a pair, for
// example routeMax 1000, which no longer fits three digits.
QJsonObject barcodeSpec()
{
    return QJsonObject{{QStringLiteral("symbology"), QStringLiteral("NW-7")}, {QStringLiteral("routeDigits"), 3},
                       {QStringLiteral("stopDigits"), 3}, {QStringLiteral("routeMax"), 999},
                       {QStringLiteral("firstStop"), 1}, {QStringLiteral("lastStop"), 301}};
}

// The width is left to the caller because it decides the outcome: 300 holds the barcode of
// barcodeSpec(), 120 does not. With y 40 and h 20 the box ends at 60, exactly the height of the
// minimal picture.
QJsonObject barcodeItem(int w)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("barcode")}, {QStringLiteral("x"), 0},
                       {QStringLiteral("y"), 40}, {QStringLiteral("w"), w}, {QStringLiteral("h"), 20}};
}

// One change to the minimal plug-in and the outcome expected from it. The reason is compared as a
// part of the message, so it may stop before wording or numbers that the case does not care about.
struct EditCase {
    const char* name;
    Edit edit;
    const char* reason;   // nullptr: the file is valid
};

// By name in test listings, not as a byte dump.
void PrintTo(const EditCase& c, std::ostream* os)
{
    *os << c.name;
}


// The minimal plug-in is widened so a barcode fits when a case needs one.
QJsonObject wide(QJsonObject o)
{
    // The object came in by value, so the caller's plug-in stays 120 wide until it assigns the
    // result back, as the cases do with o = wide(o).
    o[QStringLiteral("width")] = 300;
    return o;
}

// A case should break one rule only, because the reader's message has to match the reason given
// here. Limits are tried from just outside: width 2001 against 2000, item width 121 in a picture
// 120 wide, 33 companies against 32, and an item list filled until it holds 201. The names become
// test names, so they must be unique and made of letters, digits or underscores.
const EditCase kEditCases[] = {
    {"Minimal", [](QJsonObject&) {}, nullptr},
    {"NotesAsLines", [](QJsonObject& o) { o[QStringLiteral("notes")] = QJsonArray{QStringLiteral("一"), QStringLiteral("二")}; }, nullptr},
    {"BarcodeWithItem", [](QJsonObject& o) { o = wide(o); o[QStringLiteral("barcode")] = barcodeSpec(); appendItem(o, barcodeItem(300)); }, nullptr},
    {"PictureAtLimit", [](QJsonObject& o) { o[QStringLiteral("width")] = 2000; o[QStringLiteral("height")] = 2000; }, nullptr},
    // Every count within its limit can still take seconds a stop to draw: the cost is budgeted as a whole.
    {"CachedSizeNumberWithinTheDrawingBudget", [](QJsonObject& o) { setItem(o, 2, QStringLiteral("size"), 64); }, nullptr},
    {"RejectsOutlineGlyphsBeyondTheDrawingBudget", [](QJsonObject& o) { setItem(o, 1, QStringLiteral("size"), 65); },
     "描画の負荷が大きすぎます: 文字の量が 53126 あります（8000 まで"},
    {"RejectsManyCachedGlyphsBeyondTheDrawingBudget",
     [](QJsonObject& o) { for (int i = 0; i < 4; ++i) appendItem(o, textItem(0, 0, 120, 60, QStringLiteral("{stop}{stop}"), 30)); },
     "描画の負荷が大きすぎます: 文字の量"},
    {"RejectsFilledAreaBeyondTheDrawingBudget",
     [](QJsonObject& o) {
         // The paper counts as filled area too: 2000 x 2000 gives 4000000 pixels and the 1000 x
         // 1000 frame adds 1000000, which makes the 5000000 in the message. The same paper without
         // the frame stays below 4500000 and is accepted by PictureAtLimit.
         o[QStringLiteral("width")] = 2000;
         o[QStringLiteral("height")] = 2000;
         appendItem(o, QJsonObject{{QStringLiteral("type"), QStringLiteral("frame")}, {QStringLiteral("x"), 0},
                                   {QStringLiteral("y"), 0}, {QStringLiteral("w"), 1000}, {QStringLiteral("h"), 1000},
                                   {QStringLiteral("fill"), QStringLiteral("#FF0000")}});
     },
     "描画の負荷が大きすぎます: 塗る面積が 5000000 ピクセルあります（4500000 ピクセルまで）"},

    {"RejectsMissingFormat", [](QJsonObject& o) { o.remove(QStringLiteral("format")); }, "必須の項目「format」"},
    {"RejectsOtherFormat", [](QJsonObject& o) { o[QStringLiteral("format")] = QStringLiteral("ticket"); }, "format が"},
    {"RejectsUnknownVersion", [](QJsonObject& o) { o[QStringLiteral("version")] = 2; }, "対応していない版です（version 2"},
    {"RejectsVersionAsText", [](QJsonObject& o) { o[QStringLiteral("version")] = QStringLiteral("1"); }, "version は数値"},
    {"RejectsMissingWidth", [](QJsonObject& o) { o.remove(QStringLiteral("width")); }, "必須の項目「width」"},
    {"RejectsZeroHeight", [](QJsonObject& o) { o[QStringLiteral("height")] = 0; }, "height は 1 ～ 2000"},
    {"RejectsHugeWidth", [](QJsonObject& o) { o[QStringLiteral("width")] = 2001; }, "width は 1 ～ 2000"},
    {"RejectsAstronomicWidth", [](QJsonObject& o) { o[QStringLiteral("width")] = 1e300; }, "width は 1 ～ 2000"},
    {"RejectsFractionalWidth", [](QJsonObject& o) { o[QStringLiteral("width")] = 120.5; }, "width は整数"},
    {"RejectsMissingPrints", [](QJsonObject& o) { o.remove(QStringLiteral("prints")); }, "必須の項目「prints」"},
    {"RejectsPrintsAsNumber", [](QJsonObject& o) { setPrint(o, QStringLiteral("date"), false); o[QStringLiteral("prints")] = 1; }, "prints はオブジェクト"},
    {"RejectsFlagAsText", [](QJsonObject& o) { QJsonObject p = o[QStringLiteral("prints")].toObject(); p[QStringLiteral("date")] = QStringLiteral("yes"); o[QStringLiteral("prints")] = p; }, "prints.date は true か false"},
    {"RejectsUnknownKey", [](QJsonObject& o) { o[QStringLiteral("widht")] = 1; }, "不明な項目「widht」"},
    {"RejectsUnknownItemKey", [](QJsonObject& o) { setItem(o, 0, QStringLiteral("script"), QStringLiteral("x")); }, "items[0] に不明な項目「script」"},
    {"RejectsBadColour", [](QJsonObject& o) { o[QStringLiteral("paper")] = QStringLiteral("white"); }, "#RRGGBB"},
    {"RejectsEmptyItems", [](QJsonObject& o) { o[QStringLiteral("items")] = QJsonArray(); }, "items が空"},
    {"RejectsTooManyItems", [](QJsonObject& o) { QJsonArray a = o[QStringLiteral("items")].toArray(); while (a.size() <= 200) a.append(textItem(0, 0, 1, 1, QStringLiteral("x"))); o[QStringLiteral("items")] = a; }, "items は 200 個まで"},
    {"RejectsItemNotObject", [](QJsonObject& o) { appendItem(o, {}); QJsonArray a = o[QStringLiteral("items")].toArray(); a[3] = 5; o[QStringLiteral("items")] = a; }, "items[3] はオブジェクト"},
    {"RejectsItemWithoutType", [](QJsonObject& o) { QJsonArray a = o[QStringLiteral("items")].toArray(); QJsonObject i = a[0].toObject(); i.remove(QStringLiteral("type")); a[0] = i; o[QStringLiteral("items")] = a; }, "items[0] に必須の項目「type」"},
    {"RejectsUnknownItemType", [](QJsonObject& o) { setItem(o, 0, QStringLiteral("type"), QStringLiteral("image")); }, "items[0].type は text, line, frame, barcode"},
    {"RejectsItemOutsidePicture", [](QJsonObject& o) { setItem(o, 1, QStringLiteral("w"), 121); }, "items[1].w は 1 ～ 120"},
    {"RejectsNegativePosition", [](QJsonObject& o) { setItem(o, 1, QStringLiteral("x"), -1); }, "items[1].x は 0 ～ 119"},
    {"RejectsHugeFont", [](QJsonObject& o) { setItem(o, 0, QStringLiteral("size"), 401); }, "items[0].size は 4 ～ 400"},
    {"RejectsLongText", [](QJsonObject& o) { setItem(o, 0, QStringLiteral("text"), QString(201, QLatin1Char('a'))); }, "items[0].text が長すぎます"},
    {"RejectsUnknownPlaceholder", [](QJsonObject& o) { setItem(o, 0, QStringLiteral("text"), QStringLiteral("{path}")); }, "不明な差し込み項目 {path}"},
    {"RejectsUnclosedPlaceholder", [](QJsonObject& o) { setItem(o, 0, QStringLiteral("text"), QStringLiteral("{stop")); }, "「{」が閉じていません"},
    {"RejectsPaddingOfText", [](QJsonObject& o) { setItem(o, 1, QStringLiteral("text"), QStringLiteral("{stop:3}")); }, "桁数指定が不正"},
    {"RejectsUndeclaredDate", [](QJsonObject& o) { setItem(o, 0, QStringLiteral("text"), QStringLiteral("{month}月")); }, "prints.date が false ですが"},
    {"RejectsDeclaredRouteNotPrinted", [](QJsonObject& o) { setPrint(o, QStringLiteral("route"), true); }, "prints.route が true ですが"},
    {"RejectsCompanyWithoutNames", [](QJsonObject& o) { setItem(o, 0, QStringLiteral("text"), QStringLiteral("{company}")); }, "{company} を印字するには"},
    {"RejectsCompaniesNotList", [](QJsonObject& o) { o[QStringLiteral("companies")] = QStringLiteral("A社"); }, "companies は配列"},
    {"RejectsCompanyNotText", [](QJsonObject& o) { o[QStringLiteral("companies")] = QJsonArray{QStringLiteral("A社"), 3}; }, "companies[1] は文字列"},
    {"RejectsTooManyCompanies", [](QJsonObject& o) { QJsonArray a; for (int i = 0; i < 33; ++i) a.append(QStringLiteral("社%1").arg(i)); o[QStringLiteral("companies")] = a; }, "companies は 32 社まで"},
    {"RejectsBarcodeWithoutDeclaration", [](QJsonObject& o) { o = wide(o); appendItem(o, barcodeItem(300)); }, "「barcode」の宣言が必要"},
    {"RejectsDeclaredBarcodeNotDrawn", [](QJsonObject& o) { o[QStringLiteral("barcode")] = barcodeSpec(); }, "レイアウトにバーコードがありません"},
    {"RejectsOtherSymbology", [](QJsonObject& o) { QJsonObject b = barcodeSpec(); b[QStringLiteral("symbology")] = QStringLiteral("QR"); o[QStringLiteral("barcode")] = b; }, "対応していないバーコード方式「QR」"},
    {"RejectsBarcodeTooWideForBox", [](QJsonObject& o) { o[QStringLiteral("barcode")] = barcodeSpec(); appendItem(o, barcodeItem(120)); }, "バーコードが枠に収まりません"},
    {"RejectsRouteRangeBeyondDigits", [](QJsonObject& o) { QJsonObject b = barcodeSpec(); b[QStringLiteral("routeMax")] = 1000; o[QStringLiteral("barcode")] = b; }, "barcode.routeMax は 1 ～ 999"},
    {"RejectsStopRangeReversed", [](QJsonObject& o) { QJsonObject b = barcodeSpec(); b[QStringLiteral("firstStop")] = 10; b[QStringLiteral("lastStop")] = 9; o[QStringLiteral("barcode")] = b; }, "barcode.lastStop は 10 ～ 999"},
    {"RejectsBadStartCharacter", [](QJsonObject& o) { QJsonObject b = barcodeSpec(); b[QStringLiteral("start")] = QStringLiteral("E"); o[QStringLiteral("barcode")] = b; }, "barcode.start は A, B, C, D"},
};

// Needs no set-up of its own; it exists to carry the EditCase parameter.
class EditedPlugin : public ::testing::TestWithParam<EditCase> {};

// Runs one edit through the same route as a real file's contents: JSON object, bytes, parser.
// Serialising first means that the reader sees bytes, not the QJsonObject the edit worked on.
TEST_P(EditedPlugin, IsAcceptedOrRejectedWithItsReason)
{
    const EditCase& c = GetParam();
    QJsonObject o = minimalPlugin();
    c.edit(o);
    const TicketPluginReadResult r = TicketPluginReader::parse(toBytes(o));
    if (!c.reason) {
        EXPECT_TRUE(r.ok()) << r.error.toStdString();
        // An accepted plug-in must not leave a message behind, since callers may look at the error
        // text alone.
        EXPECT_TRUE(r.error.isEmpty());
    } else {
        // Stops here if the plug-in was accepted, as there would be no reason to compare.
        ASSERT_FALSE(r.ok());
        EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.reason))) << r.error.toStdString();
    }
}

// The generator turns the name field into the test's suffix, so a failing case is listed as
// Json/EditedPlugin with its own name instead of a running number.
INSTANTIATE_TEST_SUITE_P(Json, EditedPlugin, ::testing::ValuesIn(kEditCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Unlike EditCase there is no accepted variant: the reason is converted and compared without a
// null check, so it has to be set.
struct BytesCase {
    const char* name;
    // A QByteArray keeps its own length, which the Binary case needs: its data contains zero
    // bytes, and a plain C string would end at the first of them.
    QByteArray bytes;
    const char* reason;
};

// By name in test listings, not as a byte dump.
void PrintTo(const BytesCase& c, std::ostream* os)
{
    *os << c.name;
}


class RawPlugin : public ::testing::TestWithParam<BytesCase> {};

// Hands the bytes to the parser untouched, so this is the place for input that a QJsonObject
// cannot express, such as a cut-off file or a doubled comma.
TEST_P(RawPlugin, IsRejectedWithItsReason)
{
    const TicketPluginReadResult r = TicketPluginReader::parse(GetParam().bytes);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error.contains(QString::fromUtf8(GetParam().reason))) << r.error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, RawPlugin,
    ::testing::Values(BytesCase{"Empty", QByteArray(), "JSON として読めません"},
                      BytesCase{"Truncated", toBytes(minimalPlugin()).left(80), "JSON として読めません"},
                      BytesCase{"ErrorLineNamed", QByteArray("{\n\"format\": \"seiriken-plugin\",\n\"version\": 1,,\n}"), "3 行目"},
                      BytesCase{"TopLevelArray", QByteArray("[1, 2]"), "オブジェクト { … } ではありません"},
                      BytesCase{"Binary", QByteArray("MZ\x90\x00\x03\x00\x00\x00", 8), "JSON として読めません"},
                      BytesCase{"HugeFile", QByteArray(TicketPluginReader::kMaxFileBytes + 1, ' '), "ファイルが大きすぎます"}),
    [](const auto& info) { return std::string(info.param.name); });

// The three bytes EF BB BF are the UTF-8 byte order mark that some text editors put in front; the
// same plug-in must be read with it.
TEST(TicketPluginReader, AcceptsByteOrderMark)
{
    const TicketPluginReadResult r = TicketPluginReader::parse(QByteArray("\xEF\xBB\xBF") + toBytes(minimalPlugin()));
    EXPECT_TRUE(r.ok()) << r.error.toStdString();
}

// Checks that the parsed plug-in keeps the drawing order across kinds of item. Texts and lines are
// stored in lists of their own, and "order" ties them together: the fourth entry is a line, yet it
// is lines[0].
TEST(TicketPluginReader, ReadsLayoutInFileOrder)
{
    QJsonObject o = minimalPlugin();
    // y 59 is the last pixel row of a picture 60 high, while x2 120 equals the width and is still
    // accepted for a line's end.
    appendItem(o, QJsonObject{{QStringLiteral("type"), QStringLiteral("line")}, {QStringLiteral("x1"), 0},
                              {QStringLiteral("y1"), 59}, {QStringLiteral("x2"), 120}, {QStringLiteral("y2"), 59},
                              {QStringLiteral("style"), QStringLiteral("dashed")}});
    // These four settings are put on the third item so that the checks below can tell values read
    // from the file from values left at their defaults.
    setItem(o, 2, QStringLiteral("font"), QStringLiteral("mincho"));
    setItem(o, 2, QStringLiteral("weight"), QStringLiteral("bold"));
    setItem(o, 2, QStringLiteral("align"), QStringLiteral("right"));
    setItem(o, 2, QStringLiteral("frame"), true);
    const TicketPluginReadResult r = TicketPluginReader::parse(toBytes(o));
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    const TicketPlugin& p = *r.plugin;
    EXPECT_EQ(p.size, QSize(120, 60));
    // Three items of the minimal plug-in and the appended line. The test has to stop on another
    // count, because order[3] is read next.
    ASSERT_EQ(p.order.size(), 4u);
    EXPECT_EQ(p.order[3].kind, TicketPlugin::Item::Line);
    EXPECT_TRUE(p.lines[0].dashed);
    const TicketTextItem& number = p.texts[2];
    EXPECT_EQ(number.box, QRect(60, 0, 60, 20));
    EXPECT_EQ(number.face, TicketFace::Mincho);
    EXPECT_TRUE(number.bold);
    EXPECT_EQ(number.align, TicketAlign::Right);
    EXPECT_TRUE(number.frame);
    // The size was not edited, so it must still be the fixture's own; changing the style settings
    // must not disturb it.
    EXPECT_EQ(number.pixelSize, 16);
}

// Covers what can go wrong before there is anything to parse. An empty path is reported like a
// missing file, and a path that exists but is a folder or a device gets a message of its own.
TEST(TicketPluginReader, FileErrorsAreReasons)
{
    PluginFiles files;
    EXPECT_EQ(TicketPluginReader::readFile(files.path(QStringLiteral("none.4SP"))).error, QStringLiteral("ファイルがありません"));
    EXPECT_EQ(TicketPluginReader::readFile(QString()).error, QStringLiteral("ファイルがありません"));
    QDir(files.path(QString())).mkdir(QStringLiteral("folder.4SP"));
    EXPECT_EQ(TicketPluginReader::readFile(files.path(QStringLiteral("folder.4SP"))).error,
              QStringLiteral("通常のファイルではありません"));
    // This device delivers zero bytes without end, so the kind of file has to be settled before
    // its contents are read.
    EXPECT_EQ(TicketPluginReader::readFile(QStringLiteral("/dev/zero")).error, QStringLiteral("通常のファイルではありません"));
    // The counterpart in the same directory: with a regular file under the same extension the read
    // succeeds, so the refusals above come from the paths and not from the fixture.
    const QString ok = files.write(QStringLiteral("ok.4SP"), toBytes(minimalPlugin()));
    EXPECT_TRUE(TicketPluginReader::readFile(ok).ok());
}

TEST(TicketPluginReader, ReadsNoMoreThanTheLimitFromADevice)
{
    // A device that never ends (a pipe, a huge file) is cut at the limit.
    QByteArray big = toBytes(minimalPlugin());
    // Spaces after the closing brace are legal JSON, so the contents alone would be accepted; the
    // plug-in plus a full limit of spaces is over the limit by the plug-in's own length.
    big.append(QByteArray(TicketPluginReader::kMaxFileBytes, ' '));
    // QBuffer works on the array itself, not on a copy, so "big" has to outlive it and stay
    // unchanged while it is open.
    QBuffer buffer(&big);
    buffer.open(QIODevice::ReadOnly);
    const TicketPluginReadResult r = TicketPluginReader::read(buffer);
    EXPECT_TRUE(r.error.contains(QStringLiteral("ファイルが大きすぎます")));
    // One byte beyond the limit is enough to tell a file that is exactly full from one that is too
    // large. A position further on would mean that the reader had taken in more than it needs.
    EXPECT_LE(buffer.pos(), TicketPluginReader::kMaxFileBytes + 1);
}

TEST(TicketPluginReader, ShippedSamplesAreValid)
{
    // Goes through readFile() rather than parse(), so the samples must also pass the checks on
    // file kind and size.
    for (const QString& path : {basicSample(), barcodeSample()}) {
        const TicketPluginReadResult r = TicketPluginReader::readFile(path);
        EXPECT_TRUE(r.ok()) << path.toStdString() << ": " << r.error.toStdString();
    }
}

} // namespace

namespace {

// Keeps the format document and the reader in step: the JSON block in its Example section is cut
// out and parsed as it is printed there. Renaming that heading or changing the block's opening
// fence makes this test fail.
TEST(TicketPluginReader, DocumentedExampleIsValid)
{
    QFile doc(QStringLiteral(FD_SOURCE_DIR "/docs/plugin-format.md"));
    ASSERT_TRUE(doc.open(QIODevice::ReadOnly));
    const QByteArray text = doc.readAll();
    const qsizetype section = text.indexOf("## Example");
    ASSERT_GE(section, 0);
    const qsizetype begin = text.indexOf("```json\n", section);
    // The opening fence with its line break is 8 characters long. The search for the closing fence
    // starts behind it, as it would otherwise find the opening one again; the same 8 are taken off
    // when the text between them is cut out.
    const qsizetype end = text.indexOf("```", begin + 8);
    ASSERT_GT(end, begin);
    const TicketPluginReadResult r = TicketPluginReader::parse(text.mid(begin + 8, end - begin - 8));
    EXPECT_TRUE(r.ok()) << r.error.toStdString();
}

} // namespace

namespace {

// Damaged copies of a real plug-in are rejected with a reason or read, never crash.
TEST(TicketPluginReader, DamagedSampleNeverCrashes)
{
    QFile f(barcodeSample());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray good = f.readAll();
    // Prefixes of 0, 5, 10 and so on, each lacking at least three bytes. The margin matters
    // because a sample without just its final line break would still be complete JSON, and the
    // test demands a refusal.
    for (qsizetype n = 0; n < good.size() - 2; n += 5) {
        const TicketPluginReadResult r = TicketPluginReader::parse(good.left(n));
        EXPECT_FALSE(r.ok()) << "prefix " << n;
        EXPECT_FALSE(r.error.isEmpty());
    }
    // Damages one byte at a time, at every third position, with values that hit different parts of
    // the parser: a zero byte, a byte that is invalid in UTF-8, a digit, a quote, a brace and a
    // minus sign.
    for (qsizetype i = 0; i < good.size(); i += 3) {
        for (char c : {'\0', '\xFF', '9', '"', '{', '-'}) {
            QByteArray bad = good;
            bad[i] = c;
            const TicketPluginReadResult r = TicketPluginReader::parse(bad);
            // Some damage leaves a valid plug-in, for example a 9 in place of another digit, so
            // neither outcome is demanded. What must hold is that success and an empty error go
            // together.
            EXPECT_EQ(r.ok(), r.error.isEmpty());
        }
    }
}

} // namespace
