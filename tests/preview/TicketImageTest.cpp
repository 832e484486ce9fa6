/*
 * Renders the sample plug-ins into images and checks the pixels against the item boxes the plug-in
 * files declare. Most tests follow one path: load reads the layout, draw paints a Stop with
 * Zorb_DrawSeiriken, and the pixel helpers find ink or differences to compare with a box. Barcodes
 * are read back by a small decoder that shares no code with the encoder, so the two cannot agree
 * on the same mistake. Symbol building, broken files and targets of the wrong size are tested
 * separately.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <map>

#include "PluginFixture.h"
#include "preview/Nw7Barcode.h"
#include "preview/TicketPluginReader.h"
#include "preview/TicketRenderer.h"
#include "preview/Zorb.h"

namespace {

// The stop every image test draws.
struct Stop {
    QString chimei = QStringLiteral("市民病院前");
    QString date = QStringLiteral("03-14-2024");
    QString time = QStringLiteral("08:05:09");
    std::int32_t route = 12;
    std::int16_t seiriNum = 7;
    // Goes into the barcode, while seiriNum is the number printed as text; they are equal here but
    // can be changed separately.
    std::int16_t stopNo = 7;
    // A value of -1 means that no company is chosen.
    std::int16_t corpIndex = 1;
};

// Starts from white and expects success. The default size is that of the barcode sample; tests
// that compare boxes pass the plug-in's own size so that its boxes lie within the image.
QImage draw(const QString& plugin, const Stop& s, QSize size = QSize(230, 112))
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    EXPECT_EQ(Zorb_DrawSeiriken(plugin, img, s.chimei, s.date, s.time, s.route, s.seiriNum, s.stopNo, s.corpIndex), 1);
    return img;
}

TicketPlugin load(const QString& path)
{
    TicketPluginReadResult r = TicketPluginReader::readFile(path);
    EXPECT_TRUE(r.ok()) << r.error.toStdString();
    // A failed read is recorded and an empty plug-in returned, so the calling test carries on
    // without touching a missing value.
    return r.plugin.value_or(TicketPlugin{});
}

// Adds up the distances of the three channels, so faint edge smoothing does not count as ink. On
// white, grey 225 gives 90 and is ignored, while grey 224 gives 93 and counts.
bool isInk(QRgb pixel, QColor background)
{
    const QColor c(pixel);
    return std::abs(c.red() - background.red()) + std::abs(c.green() - background.green())
               + std::abs(c.blue() - background.blue()) > 90;
}

// Grows a rectangle around the ink pixels. Without ink it stays empty, which callers use as the
// sign that nothing was drawn. The area must lie within the image.
QRect inkBounds(const QImage& img, QRect area, QColor background)
{
    QRect bounds;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (isInk(img.pixel(x, y), background))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// The box of the first text item that prints field.
QRect boxOf(const TicketPlugin& p, TicketTemplate::Field field)
{
    for (const TicketTextItem& t : p.texts)
        if (t.text.uses(field))
            return t.box;
    // The empty box returned after this makes the caller's containment checks fail as well.
    ADD_FAILURE() << "no item prints the field";
    return {};
}

// Returns the smallest rectangle around all differences, so if a box contains it, no pixel outside
// that box has changed. Both images must have the same size.
QRect differingPixels(const QImage& a, const QImage& b)
{
    QRect bounds;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// --- NW-7 read back by the symbology's rules, independent of the encoder ---

// Bars as 1, spaces as 0, a wide element two modules.
const std::map<QString, QChar> kCodabar = {
    {QStringLiteral("101010011"), u'0'},  {QStringLiteral("101011001"), u'1'},  {QStringLiteral("101001011"), u'2'},
    {QStringLiteral("110010101"), u'3'},  {QStringLiteral("101101001"), u'4'},  {QStringLiteral("110101001"), u'5'},
    {QStringLiteral("100101011"), u'6'},  {QStringLiteral("100101101"), u'7'},  {QStringLiteral("100110101"), u'8'},
    {QStringLiteral("110100101"), u'9'},  {QStringLiteral("101001101"), u'-'},  {QStringLiteral("101100101"), u'$'},
    {QStringLiteral("1101011011"), u':'}, {QStringLiteral("1101101011"), u'/'}, {QStringLiteral("1101101101"), u'.'},
    {QStringLiteral("1011011011"), u'+'}, {QStringLiteral("1011001001"), u'A'}, {QStringLiteral("1001001011"), u'B'},
    {QStringLiteral("1010010011"), u'C'}, {QStringLiteral("1010011001"), u'D'},
};

// The value is the position in this string: digits count as themselves, '-' is 10, '+' is 15 and A
// to D are 16 to 19.
int checkValue(QChar c)
{
    static const QString order = QStringLiteral("0123456789-$:/.+ABCD");
    return int(order.indexOf(c));
}

struct Decoded {
    QString symbol;      // empty when the row does not read
    QString problem;
};

// Reads one pixel row in three steps: it turns the row into run lengths of light and dark, checks
// the proportions, then looks up seven elements at a time. The first broken rule ends the reading
// with an empty symbol and a reason.
Decoded decodeRow(const QImage& img, int y, QRect box)
{
    std::vector<int> runs;
    std::vector<bool> dark;
    for (int x = box.left(); x <= box.right(); ++x) {
        const bool d = qGray(img.pixel(x, y)) < 128;
        // A colour change opens a new run, so light and dark strictly alternate and the position
        // alone tells bars from spaces later on.
        if (dark.empty() || dark.back() != d) {
            dark.push_back(d);
            runs.push_back(0);
        }
        ++runs.back();
    }
    // The row must begin and end light with at least one bar between; this also ensures that
    // stripping both end runs leaves something to measure.
    if (dark.size() < 3 || dark.front() || dark.back())
        return {{}, QStringLiteral("no bars between quiet zones")};
    const int leadingQuiet = runs.front();
    const int trailingQuiet = runs.back();
    std::vector<int> elements(runs.begin() + 1, runs.end() - 1);
    const auto [mn, mx] = std::minmax_element(elements.begin(), elements.end());
    // Halfway between the narrowest and the widest element: with widths of 2 and 5 pixels,
    // anything above 3.5 is wide.
    const double threshold = (*mn + *mx) / 2.0;
    if (*mx < 2 * *mn || *mx > 3 * *mn)
        return {{}, QStringLiteral("wide to narrow ratio outside 2..3")};
    // Each quiet zone must be at least ten narrow elements wide, and it is measured inside the
    // box, so the box has to include it.
    if (leadingQuiet < 10 * *mn || trailingQuiet < 10 * *mn)
        return {{}, QStringLiteral("quiet zone too small")};
    // A character has four bars and three spaces, followed by a gap except after the last one.
    // Nine characters therefore give 9 * 8 - 1 = 71 elements, and adding one makes the count
    // divisible by 8.
    if ((elements.size() + 1) % 8 != 0)
        return {{}, QStringLiteral("element count is not 8 per character")};
    Decoded out;
    for (std::size_t c = 0; c < (elements.size() + 1) / 8; ++c) {
        QString modules;
        for (std::size_t k = 0; k < 7; ++k) {
            const bool wide = elements[c * 8 + k] > threshold;
            // Even positions are bars and odd ones spaces. A wide element is written as two
            // modules whatever its real ratio, so the text matches the table's keys.
            const char m = k % 2 == 0 ? '1' : '0';
            modules += QLatin1Char(m);
            if (wide)
                modules += QLatin1Char(m);
        }
        // The last character has no gap after it, so the index is tested before the element is
        // read.
        if (c * 8 + 7 < elements.size() && elements[c * 8 + 7] > threshold)
            return {{}, QStringLiteral("wide gap between characters")};
        const auto it = kCodabar.find(modules);
        if (it == kCodabar.end())
            return {{}, QStringLiteral("unknown character ") + modules};
        out.symbol += it->second;
    }
    const QString startStop = QStringLiteral("ABCD");
    // Three characters are the minimum: start, stop and at least one between them.
    if (out.symbol.size() < 3 || !startStop.contains(out.symbol.front()) || !startStop.contains(out.symbol.back()))
        return {{}, QStringLiteral("no start and stop characters")};
    for (qsizetype i = 1; i + 1 < out.symbol.size(); ++i)
        if (startStop.contains(out.symbol[i]))
            return {{}, QStringLiteral("start/stop character inside the data")};
    return out;
}

// Start, stop and check characters all count. For A0120076A the sum is 16+0+1+2+0+0+7+6+16 = 48,
// which 16 divides.
bool checkSumHolds(const QString& symbol)
{
    int sum = 0;
    for (QChar c : symbol)
        sum += checkValue(c);
    return sum % 16 == 0;
}

// --- Tests ---

TEST(TicketImage, EveryTextIsDrawnInsideItsBox)
{
    for (const QString& path : {basicSample(), barcodeSample()}) {
        SCOPED_TRACE(path.toStdString());
        const TicketPlugin p = load(path);
        const QImage img = draw(path, Stop{}, p.size);
        for (const TicketTextItem& t : p.texts) {
            // An item with its own fill is compared with that colour, since against the paper the
            // fill itself would pass for ink.
            const QColor background = t.fill.isValid() ? t.fill : p.paper;
            // The frame of a framed item is ink too; look inside it.
            const QRect inside = t.frame ? t.box.adjusted(1, 1, -1, -1) : t.box;
            const QRect ink = inkBounds(img, inside, background);
            EXPECT_FALSE(ink.isEmpty()) << "nothing drawn in " << t.box.x() << "," << t.box.y();
        }
    }
}

TEST(TicketImage, NothingIsDrawnOutsideTheDeclaredItems)
{
    for (const QString& path : {basicSample(), barcodeSample()}) {
        SCOPED_TRACE(path.toStdString());
        const TicketPlugin p = load(path);
        const QImage img = draw(path, Stop{}, p.size);
        // A one-bit mask of the same size as the ticket: 1 where some item may draw, 0 where the
        // paper must show.
        QImage declared(p.size, QImage::Format_Mono);
        declared.fill(0);
        auto mark = [&](QRect r) {
            // Items may reach past the edge, and setPixel needs coordinates inside the mask.
            r = r.intersected(img.rect());
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    declared.setPixel(x, y, 1);
        };
        for (const TicketTextItem& t : p.texts)
            mark(t.box);
        for (const TicketBarcodeItem& b : p.barcodes)
            mark(b.box);
        // Widens the line by its full width on all sides, as a margin for how the stroke is
        // placed. A line from (10,20) to (50,20) of width 2 marks x 8..52 and y 18..22.
        for (const TicketLineItem& l : p.lines)
            mark(QRect(l.from, l.to).normalized().adjusted(-l.width, -l.width, l.width, l.width));
        // Only the four edges are marked, so ink inside a frame still counts as stray unless
        // another item covers it. The + 1 is needed because bottom() and right() are inclusive:
        // with bottom 19 and width 2, the lower edge starts at 18.
        for (const TicketFrameItem& f : p.frames) {
            const int w = f.width;
            mark(QRect(f.box.left(), f.box.top(), f.box.width(), w));
            mark(QRect(f.box.left(), f.box.bottom() - w + 1, f.box.width(), w));
            mark(QRect(f.box.left(), f.box.top(), w, f.box.height()));
            mark(QRect(f.box.right() - w + 1, f.box.top(), w, f.box.height()));
        }
        // Counted rather than asserted per pixel, so a misplaced item gives one failure with its
        // extent instead of thousands.
        int stray = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (!declared.pixelIndex(x, y) && img.pixel(x, y) != p.paper.rgb())
                    ++stray;
        EXPECT_EQ(stray, 0);
    }
}

// One changed value of the stop, together with the field whose box may then look different. The
// name becomes part of the test's name, so it may hold only letters, digits and underscores.
struct Variation {
    const char* name;
    std::function<void(Stop&)> change;
    TicketTemplate::Field field;
};

// By name in test listings, not as a byte dump.
void PrintTo(const Variation& v, std::ostream* os)
{
    *os << v.name;
}

class TicketValueChange : public ::testing::TestWithParam<Variation> {};

// Changing one value of the stop changes the picture only in the box that prints it.
TEST_P(TicketValueChange, RedrawsOnlyItsOwnBox)
{
    const QString path = barcodeSample();
    const TicketPlugin p = load(path);
    Stop other;
    GetParam().change(other);
    const QRect changed = differingPixels(draw(path, Stop{}, p.size), draw(path, other, p.size));
    // Without this, a value that is never drawn would pass, since an unchanged picture has nothing
    // outside the box.
    ASSERT_FALSE(changed.isEmpty());
    const QRect box = boxOf(p, GetParam().field);
    EXPECT_TRUE(box.contains(changed)) << "changed " << changed.x() << "," << changed.y() << " " << changed.width()
                                       << "x" << changed.height();
}

// The route and stop number are not among these values, since they feed the barcode and not a text
// field; the barcode tests cover them.
INSTANTIATE_TEST_SUITE_P(
    Fields, TicketValueChange,
    ::testing::Values(
        Variation{"StopName", [](Stop& s) { s.chimei = QStringLiteral("駅前"); }, TicketTemplate::Field::Stop},
        Variation{"TicketNumber", [](Stop& s) { s.seiriNum = 23; }, TicketTemplate::Field::Number},
        Variation{"Date", [](Stop& s) { s.date = QStringLiteral("2009/02/08"); }, TicketTemplate::Field::Date},
        Variation{"Time", [](Stop& s) { s.time = QStringLiteral("17:42:00"); }, TicketTemplate::Field::Time},
        Variation{"Company", [](Stop& s) { s.corpIndex = 2; }, TicketTemplate::Field::Company},
        Variation{"NoCompanyChosen", [](Stop& s) { s.corpIndex = -1; }, TicketTemplate::Field::Company}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TicketImage, TicketNumberIsLargeAndCentredInItsBox)
{
    const QString path = basicSample();
    const TicketPlugin p = load(path);
    const QRect box = boxOf(p, TicketTemplate::Field::Number);
    // One, two and three digits, so both the height and the centring must hold as the text gets
    // wider.
    for (std::int16_t number : {std::int16_t(7), std::int16_t(88), std::int16_t(301)}) {
        Stop s;
        s.seiriNum = number;
        // The box is shrunk by one pixel so that a border along its edge is not taken for part of
        // the number.
        const QRect ink = inkBounds(draw(path, s, p.size), box.adjusted(1, 1, -1, -1), p.paper);
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_GE(ink.height(), box.height() / 2) << number;
        EXPECT_NEAR(ink.center().x(), box.center().x(), 3) << number;
        EXPECT_TRUE(box.adjusted(1, 1, -1, -1).contains(ink)) << number;
    }
}

TEST(TicketImage, LongStopNameIsCondensedIntoItsBox)
{
    const QString path = basicSample();
    const TicketPlugin p = load(path);
    const QRect box = boxOf(p, TicketTemplate::Field::Stop);
    Stop s;
    s.chimei = QStringLiteral("県立総合運動公園北口第二駐車場前");
    const QRect ink = inkBounds(draw(path, s, p.size), box, p.paper);
    EXPECT_TRUE(box.contains(ink));
    // Sixteen characters have to be squeezed to fit, but the result should still use the width: a
    // box 200 pixels wide needs ink across at least 180.
    EXPECT_GE(ink.width(), box.width() * 9 / 10);
}

TEST(TicketImage, BarcodeReadsBackAsRouteAndStop)
{
    const QString path = barcodeSample();
    const TicketPlugin p = load(path);
    ASSERT_EQ(p.barcodes.size(), 1u);
    const QRect box = p.barcodes[0].box;
    // Route and stop are each padded to three digits, so 12 and 7 give 012007. The other two pairs
    // are the upper and lower ends of the ranges the sample accepts.
    for (auto [route, stopNo, data] : {std::tuple{12, 7, "012007"}, std::tuple{999, 301, "999301"},
                                       std::tuple{1, 1, "001001"}}) {
        Stop s;
        s.route = route;
        s.stopNo = std::int16_t(stopNo);
        const QImage img = draw(path, s, p.size);
        // Reads the first, middle and last row of the box, so the bars must run its full height.
        for (int y : {box.top(), box.center().y(), box.bottom()}) {
            const Decoded d = decodeRow(img, y, box);
            ASSERT_FALSE(d.symbol.isEmpty()) << d.problem.toStdString();
            EXPECT_EQ(d.symbol.front(), QLatin1Char('A'));
            EXPECT_EQ(d.symbol.back(), QLatin1Char('A'));
            EXPECT_EQ(d.symbol.mid(1, 6), QLatin1String(data));
            EXPECT_EQ(d.symbol.size(), 9) << "start, six digits, check, stop";
            EXPECT_TRUE(checkSumHolds(d.symbol)) << d.symbol.toStdString();
        }
        // Crisp bars: only black and paper in the barcode's box.
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) {
                // An exact colour match rules out smoothed edges, whose grey pixels would shift
                // the measured widths of bars and spaces.
                const QRgb px = img.pixel(x, y);
                ASSERT_TRUE(px == qRgb(0, 0, 0) || px == p.paper.rgb()) << x << "," << y;
            }
    }
}

TEST(TicketImage, BarcodeIsLeftOutForRoutesAndStopsThePluginDoesNotKnow)
{
    const QString path = barcodeSample();
    const TicketPlugin p = load(path);
    const QRect box = p.barcodes[0].box;
    // These lie one step outside the accepted routes 1..999 and stops 1..301. The ticket is still
    // drawn with a result of 1; only the barcode's box stays blank.
    for (auto [route, stopNo] : {std::pair{0, 7}, std::pair{1000, 7}, std::pair{12, 0}, std::pair{12, 302}}) {
        Stop s;
        s.route = route;
        s.stopNo = std::int16_t(stopNo);
        EXPECT_TRUE(inkBounds(draw(path, s, p.size), box, p.paper).isEmpty()) << route << "/" << stopNo;
    }
}

TEST(Nw7Barcode, SymbolOfEachRouteScheme)
{
    TicketPlugin p;
    p.hasBarcode = true;
    p.maxRoute = 999;
    p.firstStop = 1;
    p.lastStop = 301;
    p.barcode.routeDigits = 2;
    p.barcode.stopDigits = 3;
    p.barcode.startChar = QLatin1Char('C');
    p.barcode.stopChar = QLatin1Char('D');

    p.barcode.scheme = BarcodeRouteScheme::Serial;
    p.barcode.checkDigit = false;
    EXPECT_EQ(Nw7Barcode::symbolFor(p, 42, 5), QStringLiteral("C42005D"));
    // Route 420 is within maxRoute, yet it gives no symbol: a number too long for its digits is
    // refused, not cut down to a different route.
    EXPECT_EQ(Nw7Barcode::symbolFor(p, 420, 5), std::nullopt) << "three digits do not fit two";

    // The last digit is now a direction flag and routeDigits covers the rest, so 121 splits into
    // route 12 and flag 1, and three digits fit although routeDigits is 2.
    p.barcode.scheme = BarcodeRouteScheme::RouteAndDirection;
    EXPECT_EQ(Nw7Barcode::symbolFor(p, 121, 5), QStringLiteral("C121005D")) << "route 12, return trip";
    EXPECT_EQ(Nw7Barcode::symbolFor(p, 120, 5), QStringLiteral("C120005D")) << "route 12, outbound";
    EXPECT_EQ(Nw7Barcode::symbolFor(p, 125, 5), std::nullopt) << "flag is 0 or 1";

    p.barcode.checkDigit = true;
    const std::optional<QString> checked = Nw7Barcode::symbolFor(p, 121, 5);
    ASSERT_TRUE(checked);
    // The check adds one character to the eight. C121005D sums to 18+1+2+1+0+0+5+19 = 46, so a
    // character worth 2 brings it to 48.
    EXPECT_EQ(checked->size(), 9);
    EXPECT_TRUE(checkSumHolds(*checked)) << checked->toStdString();
}

TEST(TicketImage, InvalidPluginLeavesThePictureAlone)
{
    PluginFiles files;
    const QString broken = files.write(QStringLiteral("broken.4SP"), QByteArray("{\"format\":"));
    QImage img(50, 20, QImage::Format_RGB32);
    img.fill(Qt::white);
    // A QImage copy shares its pixels until one side is drawn on, so this keeps the old picture
    // even if the calls below paint into img.
    const QImage before = img;
    EXPECT_EQ(Zorb_DrawSeiriken(broken, img, QStringLiteral("駅"), {}, {}, 1, 1, 1, -1), 0);
    EXPECT_EQ(Zorb_DrawSeiriken(files.path(QStringLiteral("missing.4SP")), img, {}, {}, {}, 1, 1, 1, -1), 0);
    EXPECT_EQ(img, before);
}

TEST(TicketImage, TargetOfAnotherSizeIsClippedNotOverrun)
{
    // A path typed by hand may name a plug-in of another size than the picture.
    const QString path = barcodeSample();
    QImage small = draw(path, Stop{}, QSize(40, 30));
    EXPECT_EQ(small.size(), QSize(40, 30));
    QImage big = draw(path, Stop{}, QSize(400, 300));
    EXPECT_EQ(big.pixel(300, 200), qRgb(255, 255, 255)) << "outside the ticket stays as it was";
    // Inside the 230 x 112 ticket the plug-in's paper colour replaces the white, which shows that
    // the ticket is placed at the top left and not scaled up.
    EXPECT_EQ(big.pixel(100, 90), load(path).paper.rgb());
    QImage null;
    // The result tells whether the plug-in could be used, not whether pixels were written, so a
    // null image still gives 1.
    EXPECT_EQ(Zorb_DrawSeiriken(path, null, {}, {}, {}, 1, 1, 1, -1), 1);
}

} // namespace
