/*
 * Tests the digit display widget through the picture it paints. Helpers build the expected image
 * of a cell from SegmentFont and compare it with the widget's own, which turns the picture back
 * into text such as " 12". The tests then follow values, sizes, colours and settings into that
 * picture, and check which setters redraw, which only store, and what the host is told. The last
 * ones open the settings dialog, which blocks, so its answers are arranged beforehand.
 */
#include "WhenModal.h"
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "controls/digit/DegitLimits.h"
#include "controls/digit/M_Degit.h"
#include "controls/digit/SegmentFont.h"

namespace {

// Three different colours, so that background, unlit and lit pixels can be counted apart.
constexpr OleColor kBack = 0x101010;
constexpr OleColor kBase = 0x404040;
constexpr OleColor kLit = 0x72D2F8;

QSize cellOf(const M_Degit& d) { return DegitLimits::cellSize(d.DegitSize()); }

// Cells lie side by side from the left: with 19-pixel cells, cell 2 starts at x = 38.
QImage cellImage(const M_Degit& d, int i)
{
    const QSize cell = cellOf(d);
    return d.image().copy(i * cell.width(), 0, cell.width(), cell.height());
}

// One cell as it should look with `c` lit over the unlit pattern.
QImage expectedCell(const M_Degit& d, QChar c)
{
    const QSize cell = cellOf(d);
    const SegmentStyle style = SegmentFont::styleFor(d.DegitStyle());
    QImage img(cell, QImage::Format_RGB32);
    img.fill(toQColor(d.BackColor()));
    QPainter p(&img);
    // The order matters: the unlit pattern covers all segments, and the lit ones must be painted
    // over it.
    p.drawImage(0, 0, SegmentFont::render(SegmentFont::AllSegments, cell, style, toQColor(d.BaseForeColor()), true));
    p.drawImage(0, 0, SegmentFont::render(SegmentFont::segmentsFor(c), cell, style, toQColor(d.DegitForeColor()), true));
    return img;
}

// Reads the picture back: each cell as the character whose glyph it shows,
// ' ' for a dark cell and '?' for anything else.
QString shown(const M_Degit& d)
{
    QString out;
    for (int i = 0; i < d.Keta(); ++i) {
        const QImage cell = cellImage(d, i);
        QChar found = QLatin1Char('?');
        // A space lights nothing, so it matches a cell with the unlit pattern alone. A cell counts
        // as a character only if each pixel is equal.
        for (QChar c : QStringLiteral(" 0123456789-")) {
            if (cell == expectedCell(d, c)) {
                found = c;
                break;
            }
        }
        // A '?' keeps the text as long as the number of cells, so a mismatch shows at which cell
        // it happened.
        out.append(found);
    }
    return out;
}

int countColour(const QImage& img, OleColor c)
{
    const QRgb want = toQColor(c).rgb();
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += (img.pixel(x, y) | 0xFF000000u) == want;
    // The top byte of an RGB32 pixel has no meaning as colour, so it is set to opaque, as in the
    // wanted value, before comparing.
    return n;
}

// A display with test colours and size 2, which gives cells of 19 x 29 pixels. Zero mode, shift
// and fill keep their defaults.
std::unique_ptr<M_Degit> fareDigit(int keta = 3)
{
    auto d = std::make_unique<M_Degit>();
    // The setters take 16-bit values, hence the casts from int.
    d->setKeta(std::int16_t(keta));
    d->setDegitSize(2);
    d->setDegitStyle(1);
    d->setBackColor(kBack);
    d->setBaseForeColor(kBase);
    d->setDegitForeColor(kLit);
    return d;
}

TEST(M_Degit, StartsClearedWithDefaults)
{
    M_Degit d;
    EXPECT_EQ(d.size(), QSize(52, 20));
    EXPECT_EQ(d.image().size(), QSize(52, 20));
    // A new display is plain background: not even the unlit pattern is painted until something
    // makes it draw. 52 x 20 is four cells of 13 x 20.
    EXPECT_EQ(countColour(d.image(), 0x808080), 52 * 20);
    EXPECT_EQ(d.BaseForeColor(), 9868950u);
    EXPECT_EQ(d.DegitForeColor(), 7525112u);
    // 8421504 is 0x808080, the grey counted above.
    EXPECT_EQ(d.BackColor(), 8421504u);
    EXPECT_EQ(d.Keta(), 4);
    EXPECT_EQ(d.DegitSize(), 0);
    EXPECT_EQ(d.DegitStyle(), 0);
    EXPECT_EQ(d.FillZero(), 0);
    EXPECT_EQ(d.ZeroMode(), 0);
    EXPECT_EQ(d.Shift(), 0);
    EXPECT_TRUE(d.UserSet());
    EXPECT_EQ(d.Value().typeId(), QMetaType::Int);
    EXPECT_EQ(d.Value().toInt(), 0);
}

TEST(M_Degit, SizesFollowKetaAndDegitSize)
{
    struct Row {
        int size;
        QSize cell;
    };
    // Size 7 is out of range and falls back to 0, so it gets the 13 x 20 cell.
    for (const Row& r : {Row{0, {13, 20}}, Row{1, {17, 26}}, Row{2, {19, 29}}, Row{3, {11, 15}}, Row{7, {13, 20}}}) {
        M_Degit d;
        d.setKeta(3);
        d.setDegitSize(std::int16_t(r.size));
        const QSize want(3 * r.cell.width(), r.cell.height());
        EXPECT_EQ(d.size(), want) << r.size;
        EXPECT_EQ(d.image().size(), want) << r.size;
        // Equal minimum and maximum sizes keep a layout from stretching the display away from its
        // picture.
        EXPECT_EQ(d.minimumSize(), want);
        EXPECT_EQ(d.maximumSize(), want);
        EXPECT_EQ(d.DegitSize(), r.size == 7 ? 0 : r.size);
        // Three unlit cells in the default colours.
        EXPECT_EQ(shown(d), QStringLiteral("   ")) << r.size;
    }
    M_Degit d;
    d.setDegitSize(2);
    d.setKeta(16);
    EXPECT_EQ(d.Keta(), 4);
    // The refused 16 leaves four places: 4 x 19 = 76 pixels wide.
    EXPECT_EQ(d.size(), QSize(76, 29));
}

TEST(M_Degit, SettersFitTheirValues)
{
    M_Degit d;
    d.setKeta(0);
    EXPECT_EQ(d.Keta(), 4);
    d.setKeta(16);
    EXPECT_EQ(d.Keta(), 4);
    d.setKeta(15);
    EXPECT_EQ(d.Keta(), 15);
    // Three places from here on, which set the limits below: a shift of 5 becomes 2, and a fill of
    // 9 becomes 3.
    d.setKeta(3);
    d.setDegitSize(7);
    EXPECT_EQ(d.DegitSize(), 0);
    d.setZeroMode(5);
    EXPECT_EQ(d.ZeroMode(), 0);
    d.setZeroMode(-3);
    EXPECT_EQ(d.ZeroMode(), -3);
    d.setShift(5);
    EXPECT_EQ(d.Shift(), 2);
    d.setShift(-1);
    EXPECT_EQ(d.Shift(), 0);
    d.setFillZero(9);
    EXPECT_EQ(d.FillZero(), 3);
    d.setFillZero(-2);
    EXPECT_EQ(d.FillZero(), -2);
    d.setDegitStyle(42);
    // The style is stored as given, unlike the size, which falls back to 0.
    EXPECT_EQ(d.DegitStyle(), 42);
}

// A setter reports its name exactly once per write, also when the value is corrected on the way,
// as with setZeroMode(9) and setKeta(0).
TEST(M_Degit, EverySetterTellsTheHost)
{
    M_Degit d;
    std::vector<QByteArray> names;
    // Copies the name into a QByteArray, so the list does not depend on how long the pointer stays
    // valid.
    QObject::connect(&d, &M_Degit::propertyChanged, [&](const char* n) { names.emplace_back(n); });
    const std::vector<std::pair<QByteArray, std::function<void()>>> writes = {
        {"BaseForeColor", [&] { d.setBaseForeColor(1); }},
        {"DegitForeColor", [&] { d.setDegitForeColor(2); }},
        {"FillZero", [&] { d.setFillZero(1); }},
        {"ZeroMode", [&] { d.setZeroMode(9); }},
        {"Shift", [&] { d.setShift(1); }},
        {"Keta", [&] { d.setKeta(0); }},
        {"DegitSize", [&] { d.setDegitSize(1); }},
        {"DegitStyle", [&] { d.setDegitStyle(2); }},
        {"Value", [&] { d.setValue(5); }},
        {"BackColor", [&] { d.setBackColor(3); }},
    };
    for (const auto& [name, write] : writes) {
        // Cleared for each write, so a second notice from the same setter would be caught.
        names.clear();
        write();
        ASSERT_EQ(names.size(), 1u) << name.constData();
        EXPECT_EQ(names[0], name);
    }
}

struct ShowCase {
    const char* name;
    int keta, zeroMode, shift, fillZero;
    QVariant value;
    // One character per cell, with a space for a dark one, so its length must equal keta; the test
    // indexes it by cell.
    const char* expected;
};

void PrintTo(const ShowCase& c, std::ostream* os) { *os << c.name; }

// Repeats the main text rules on the painted widget, where places left over at the left show as
// dark cells.
class M_DegitShows : public ::testing::TestWithParam<ShowCase> {};

TEST_P(M_DegitShows, LitCellsMatchTheValue)
{
    const ShowCase& c = GetParam();
    auto d = fareDigit(c.keta);
    d->setZeroMode(std::int16_t(c.zeroMode));
    d->setShift(std::int16_t(c.shift));
    // The number of places is set before this, because the fill is limited to it: 9 is stored as
    // 3, and 7 shows as "007".
    d->setFillZero(std::int16_t(c.fillZero));
    d->setValue(c.value);
    const QString want = QString::fromUtf8(c.expected);
    // Both sides of this comparison use SegmentFont, so a wrong glyph shape alone would not show
    // here. The colour counts below don't depend on it.
    EXPECT_EQ(shown(*d), want);
    // Independently of the glyph shapes: lit colour appears exactly in the lit cells,
    // and the unlit pattern shows in every cell that is not a full 8.
    for (int i = 0; i < c.keta; ++i) {
        const QImage cell = cellImage(*d, i);
        EXPECT_EQ(countColour(cell, kLit) > 0, want[i] != QLatin1Char(' ')) << "cell " << i;
        // An 8 lights all seven segments and covers the unlit pattern completely, so it is the one
        // character that leaves no base colour.
        EXPECT_EQ(countColour(cell, kBase) > 0, want[i] != QLatin1Char('8')) << "cell " << i;
    }
}

// A letter lights no segment but still takes its cell: "A1" reads "  1", with a blank cell, then
// the dark cell of the A, then the 1.
const ShowCase kShowCases[] = {
    {"RightmostCells", 3, 0, 0, 0, 1230, "230"},
    {"ShiftOneOfTwelve", 3, 0, 1, 0, 12, "12 "},
    {"ShiftOneOfHundredTwenty", 3, 0, 1, 0, 120, "20 "},
    {"Mode0Zero", 3, 0, 0, 0, 0, "   "},
    {"Mode0Empty", 3, 0, 0, 0, QString(), "   "},
    {"Mode0MinusOne", 3, 0, 0, 0, -1, " -1"},
    {"Mode1Zero", 3, 1, 0, 0, 0, "  0"},
    {"Mode1Empty", 3, 1, 0, 0, QString(), "  0"},
    {"Mode2MinusOne", 3, 2, 0, 0, -1, "  0"},
    {"Mode2Zero", 3, 2, 0, 0, 0, "   "},
    {"Mode3MinusOne", 3, 3, 0, 0, -1, "  0"},
    {"Mode3Empty", 3, 3, 0, 0, QVariant(), "  0"},
    {"FillZeroThree", 3, 0, 0, 3, 5, "005"},
    {"FillZeroMinus", 4, 0, 0, 3, -5, "-005"},
    {"FillZeroAboveKetaStoredAsKeta", 3, 0, 0, 9, 7, "007"},
    {"OneSpaceAllDark", 3, 3, 0, 3, QStringLiteral(" "), "   "},
    {"LetterDrawsNothing", 3, 0, 0, 0, QStringLiteral("A1"), "  1"},
    {"DoubleLikeNine", 2, 0, 0, 0, 9.0, " 9"},
    {"TextWithZeros", 3, 0, 0, 0, QStringLiteral("012"), "012"},
    {"FullWidth", 3, 0, 0, 0, 888, "888"},
};

INSTANTIATE_TEST_SUITE_P(Values, M_DegitShows, ::testing::ValuesIn(kShowCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Style and size change the shape of a cell, not where a character goes: -47 in four places leaves
// the first cell dark.
TEST(M_Degit, OtherStylesAndSizesPlaceDigitsTheSameWay)
{
    for (int style : {0, 2}) {
        for (int size : {0, 1, 3}) {
            M_Degit d;
            d.setKeta(4);
            d.setDegitSize(std::int16_t(size));
            d.setDegitStyle(std::int16_t(style));
            d.setValue(-47);
            EXPECT_EQ(shown(d), QStringLiteral(" -47")) << style << " " << size;
        }
    }
}

TEST(M_Degit, SettingsWithoutRedrawShowAtTheNextDrawingWrite)
{
    auto d = fareDigit();
    d->setValue(12);
    const QImage before = d->image();
    d->setFillZero(3);
    d->setZeroMode(1);
    d->setShift(1);
    // Like the three writes above, this only stores its value and leaves the picture alone.
    d->setUserSet(false);
    EXPECT_EQ(d->image(), before);
    EXPECT_EQ(shown(*d), QStringLiteral(" 12"));
    // Puts fill and mode back, so that from here on the shift is the only setting that changes the
    // picture.
    d->setFillZero(0);
    d->setZeroMode(0);

    // Each writes the value the display already has. Only a redraw can then change the picture,
    // and it must happen even though the value is the same.
    const std::vector<std::pair<const char*, std::function<void()>>> redrawers = {
        {"Value", [&] { d->setValue(12); }},
        {"BaseForeColor", [&] { d->setBaseForeColor(kBase); }},
        {"DegitForeColor", [&] { d->setDegitForeColor(kLit); }},
        {"DegitStyle", [&] { d->setDegitStyle(1); }},
        {"Keta", [&] { d->setKeta(3); }},
        {"DegitSize", [&] { d->setDegitSize(2); }},
        {"BackColor", [&] { d->setBackColor(kBack); }},
    };
    for (const auto& [name, write] : redrawers) {
        d->setShift(0);
        // Drawn while the shift is 0; the shift stored next must not show until the tested write.
        d->setValue(12); // picture " 12"
        d->setShift(1);
        ASSERT_EQ(shown(*d), QStringLiteral(" 12"));
        write();
        // The pending shift of 1 moves 12 one place to the left.
        EXPECT_EQ(shown(*d), QStringLiteral("12 ")) << name;
    }
}

TEST(M_Degit, ColoursReachThePicture)
{
    auto d = fareDigit();
    d->setValue(5);
    d->setBackColor(0x0000FF);
    // An OleColor keeps red in its lowest byte, so 0x0000FF is red, not blue. The corner pixel is
    // outside the segments and shows the background.
    EXPECT_EQ(d->image().pixelColor(0, 0), QColor(255, 0, 0));
    d->setDegitForeColor(0x00FF00);
    // The 5 stands in the last of three cells, so the lit colour belongs in cell 2 and not in cell
    // 1.
    EXPECT_GT(countColour(cellImage(*d, 2), 0x00FF00), 0);
    EXPECT_EQ(countColour(cellImage(*d, 1), 0x00FF00), 0);
    d->setBaseForeColor(0xFF0000);
    EXPECT_GT(countColour(cellImage(*d, 1), 0xFF0000), 0);
    // The expected cells take the display's current colours, so the digit still reads correctly
    // after the three changes.
    EXPECT_EQ(shown(*d), QStringLiteral("  5"));
}

TEST(M_Degit, ResetDegitLightsOrDarkensEverythingAndKeepsSettings)
{
    auto d = fareDigit(4);
    d->setZeroMode(2);
    d->setShift(2);
    d->setFillZero(3);
    // Lights each cell regardless of the settings: a shift of 2 alone would have left two dark
    // cells at the right.
    d->ResetDegit(true);
    EXPECT_EQ(shown(*d), QStringLiteral("8888"));
    EXPECT_EQ(countColour(d->image(), kBase), 0);
    // The lamp pattern also replaces the value. What was shown before is not kept, so the caller
    // has to write it again.
    EXPECT_EQ(d->Value().toString(), QStringLiteral("8888"));
    EXPECT_EQ(d->ZeroMode(), 2);
    EXPECT_EQ(d->Shift(), 2);
    EXPECT_EQ(d->FillZero(), 3);

    d->ResetDegit(false);
    EXPECT_EQ(shown(*d), QStringLiteral("    "));
    EXPECT_EQ(countColour(d->image(), kLit), 0);
    // The value is now an empty text, not the integer 0 a new display starts with.
    EXPECT_EQ(d->Value().typeId(), QMetaType::QString);
    EXPECT_TRUE(d->Value().toString().isEmpty());
    EXPECT_EQ(d->ZeroMode(), 2);
    EXPECT_EQ(d->Shift(), 2);
    EXPECT_EQ(d->FillZero(), 3);

    // The restored settings take effect at the next write.
    d->setValue(QString());
    EXPECT_EQ(shown(*d), QStringLiteral("    "));
    d->setValue(-1);
    // Mode 2 turns -1 into "0", the fill of 3 makes it "000", the shift of 2 gives "000  ", and
    // the four rightmost characters are "00  ".
    EXPECT_EQ(shown(*d), QStringLiteral("00  "));
}

TEST(M_Degit, DoubleClickRaisesDblClick)
{
    auto d = fareDigit();
    int clicks = 0;
    QObject::connect(d.get(), &M_Degit::DblClick, [&] { ++clicks; });
    const QPointF at(5, 5);
    QMouseEvent ev(QEvent::MouseButtonDblClick, at, d->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                   Qt::NoModifier);
    // Sent straight to the widget, so it need not be visible and no first click is needed.
    QApplication::sendEvent(d.get(), &ev);
    EXPECT_EQ(clicks, 1);
}

TEST(M_Degit, ShowSetDlgStoresWhatTheDialogLeaves)
{
    auto d = fareDigit();
    d->setValue(5);
    // Connected after the first setValue, so that write is not counted.
    int notices = 0;
    QObject::connect(d.get(), &M_Degit::propertyChanged, [&] { ++notices; });
    QWidget* owner = nullptr;
    // ShowSetDlg does not return until the dialog is closed, so the answers must be waiting before
    // the call. The handler runs while the dialog is open and ends it by clicking OK.
    whenModal<QDialog>([&](QDialog* dlg) {
        owner = dlg->parentWidget();
        dlg->findChild<QRadioButton*>(QStringLiteral("optZeroMode3"))->setChecked(true);
        dlg->findChild<QSpinBox*>(QStringLiteral("spnShift"))->setValue(1);
        dlg->findChild<QSpinBox*>(QStringLiteral("spnFillZero"))->setValue(2);
        dlg->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
    });
    // 1 stands for OK; the cancel test below expects 0.
    EXPECT_EQ(d->ShowSetDlg(), 1);
    EXPECT_EQ(owner, d.get());
    EXPECT_EQ(d->ZeroMode(), 3);
    EXPECT_EQ(d->Shift(), 1);
    EXPECT_EQ(d->FillZero(), 2);
    // Unlike the setters, the dialog stores its settings without sending propertyChanged, so a
    // host has to go by the return value.
    EXPECT_EQ(notices, 0);
    // The new settings show without another write: 5 is filled to "05" and shifted by one place.
    EXPECT_EQ(shown(*d), QStringLiteral("05 "));
}

TEST(M_Degit, ShowSetDlgCancelKeepsSettings)
{
    auto d = fareDigit();
    d->setZeroMode(1);
    d->setValue(0);
    whenModal<QDialog>([](QDialog* dlg) {
        // Changed in the dialog only, so the test can tell a dropped edit from no edit.
        dlg->findChild<QSpinBox*>(QStringLiteral("spnShift"))->setValue(2);
        dlg->findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
    });
    EXPECT_EQ(d->ShowSetDlg(), 0);
    EXPECT_EQ(d->ZeroMode(), 1);
    EXPECT_EQ(d->Shift(), 0);
    EXPECT_EQ(d->FillZero(), 0);
    // Mode 1 shows the zero, which confirms that the mode set before the dialog still applies.
    EXPECT_EQ(shown(*d), QStringLiteral("  0"));
}

} // namespace
