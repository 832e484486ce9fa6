#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QTemporaryDir>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

#include <map>

#include "controls/digit/M_Degit.h"
#include "controls/stopname/ChimeiCtl_B.h"
#include "panel/ClockText.h"
#include "panel/Form1.h"
#include "panel/ModelModule.h"
#include "panel/PanelArtwork.h"
#include "panel/PanelPicture.h"

TEST(Panel, ControlsStandWhereTheLayoutPutsThem)
{
    Form1 panel;
    EXPECT_EQ(panel.size(), QSize(523, 240));
    EXPECT_EQ(panel.ChimeiCtl->geometry(), QRect(40, 23, 35, 192));
    const int xs[6] = {130, 193, 256, 318, 381, 444};
    const int lx[6] = {131, 194, 257, 319, 382, 445};
    for (int i = 1; i <= 6; ++i) {
        EXPECT_EQ(panel.Degit[std::size_t(i)]->geometry(), QRect(xs[i - 1], 40, 57, 29)) << i;
        EXPECT_EQ(panel.lblSeiriNum[std::size_t(i)]->geometry(), QRect(lx[i - 1], 18, 54, 21)) << i;
        EXPECT_EQ(panel.Degit[std::size_t(i)]->Keta(), 3);
        EXPECT_EQ(panel.Degit[std::size_t(i)]->DegitSize(), 2);
    }
    EXPECT_TRUE(panel.Degit[0]->isHidden());
    EXPECT_TRUE(panel.lblSeiriNum[0]->isHidden());
    EXPECT_TRUE(panel.TimeDegit[0]->isHidden());
    EXPECT_EQ(panel.TimeDegit[1]->geometry(), QRect(390, 2, 26, 20));
    EXPECT_FALSE(panel.Timer1->isActive());
    EXPECT_EQ(panel.Timer1->interval(), 1000);
}

TEST(Panel, ArtworkHasSegmentWindowsUnderTheDigits)
{
    const QImage art = builtInPanelArtwork();
    ASSERT_EQ(art.size(), QSize(522, 240));
    // Each segment window is grey with unlit segments, the face around it black.
    for (int x : {130, 193, 256, 318, 381, 444}) {
        EXPECT_EQ(QColor(art.pixel(x + 1, 41)), QColor(128, 128, 128)) << x;
        EXPECT_EQ(QColor(art.pixel(x + 9, 44)), QColor(150, 150, 150)) << x;   // segment a of the first 8
    }
    EXPECT_EQ(QColor(art.pixel(300, 230)), QColor(12, 12, 12));
    EXPECT_EQ(QColor(art.pixel(1, 1)), QColor(200, 200, 200));
}

// Drawn on a thread of their own, the pictures come out as drawn on the GUI thread, texts and all.
TEST(Panel, ArtworkDrawnOffTheGuiThreadIsTheSame)
{
    PanelArtworkJob job;
    QImage art, face;
    job.take(art, face);
    EXPECT_EQ(art, builtInPanelArtwork());
    EXPECT_EQ(face, builtInPanelFace());
    const auto namePixels = [](const QImage& img) {
        int n = 0;
        for (int y = 18; y < kStationNamesBottom; ++y)
            for (int x = 130; x < 500; ++x)
                n += QColor(img.pixel(x, y)) == QColor(165, 165, 165);
        return n;
    };
    EXPECT_GT(namePixels(art), 100);
    EXPECT_EQ(namePixels(face), 0);
    EXPECT_EQ(Form1().imgRes[0], art);
}

TEST(Panel, RegionCutsTheFourCornerPixels)
{
    Form1 panel;
    panel.applyWindowRegion();
    const QRegion mask = panel.mask();
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    EXPECT_FALSE(mask.contains(QPoint(522, 0)));
    EXPECT_FALSE(mask.contains(QPoint(0, 239)));
    EXPECT_FALSE(mask.contains(QPoint(522, 239)));
    EXPECT_TRUE(mask.contains(QPoint(1, 0)));
    EXPECT_TRUE(mask.contains(QPoint(261, 120)));
}

TEST(Panel, PositionIsKeptInTwips)
{
    Form1 panel;
    panel.SetFormInfo({1500, 3000});
    EXPECT_EQ(panel.pos(), QPoint(100, 200));
    const PanelPosition p = panel.GetFormInfo();
    EXPECT_EQ(p.Left, 1500);
    EXPECT_EQ(p.Top, 3000);
}

TEST(Panel, ClockShowsHourAndMinute)
{
    struct Row { const char* text; int hour, minute; } rows[] = {
        {"10:00:00", 10, 0}, {"09:05:59", 9, 5}, {"00:00:00", 0, 0}, {"23:59:01", 23, 59}};
    for (const Row& r : rows) {
        const ClockDigits c = ClockDigits::fromTimeText(QString::fromLatin1(r.text));
        EXPECT_EQ(c.hour, r.hour) << r.text;
        EXPECT_EQ(c.minute, r.minute) << r.text;
    }
    Form1 panel;
    panel.Timer1_Timer(QStringLiteral("09:05:00"));
    EXPECT_EQ(panel.TimeDegit[0]->Value().toDouble(), 9.0);
    EXPECT_EQ(panel.TimeDegit[1]->Value().toDouble(), 5.0);
}

TEST(Panel, InitDegitShowsOnlyUnlitSegmentsInStyleOne)
{
    Form1 panel;
    ModelModule::InitDegit(panel);
    for (int i = 1; i <= 6; ++i) {
        M_Degit* d = panel.Degit[std::size_t(i)];
        EXPECT_EQ(d->DegitStyle(), 1);
        const QImage img = d->image();
        const QRgb lit = toQColor(d->DegitForeColor()).rgb();
        bool anyLit = false;
        bool anyUnlit = false;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                anyLit |= (img.pixel(x, y) & 0xFFFFFF) == (lit & 0xFFFFFF);
                anyUnlit |= QColor(img.pixel(x, y)) == toQColor(d->BaseForeColor());
            }
        EXPECT_FALSE(anyLit) << i;
        EXPECT_TRUE(anyUnlit) << i;
    }
}

TEST(Panel, SeirikenNumSetSetsFontAndPlaceOfTheFirstLabel)
{
    Form1 panel;
    ModelModule::SeirikenNumSet(panel, 3, 0);
    EXPECT_EQ(panel.lblSeiriNum[1]->text(), QStringLiteral("な し"));
    EXPECT_EQ(panel.lblSeiriNum[1]->y(), 20);
    EXPECT_EQ(panel.lblSeiriNum[1]->font().pixelSize(), 17);
    EXPECT_EQ(panel.lblSeiriNum[6]->text(), QStringLiteral("６"));
    ModelModule::SeirikenNumSet(panel, 0, 0);
    EXPECT_EQ(panel.lblSeiriNum[1]->text(), QStringLiteral("１"));
    EXPECT_EQ(panel.lblSeiriNum[1]->y(), 18);
    EXPECT_EQ(panel.lblSeiriNum[1]->font().pixelSize(), 23);
}

TEST(PanelPicture, ErrorsCarryTheirNumberAndSuffix)
{
    QTemporaryDir dir;
    const QString notImage = dir.filePath(QStringLiteral("panel.bmp"));
    QFile f(notImage);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is not a picture");
    f.close();
    EXPECT_EQ(PanelPicture::load(notImage).error, 481);
    EXPECT_EQ(PanelPicture::load(dir.filePath(QStringLiteral("missing.gif"))).error, 53);

    const QString good = dir.filePath(QStringLiteral("ok.png"));
    QImage(10, 10, QImage::Format_RGB32).save(good);
    EXPECT_EQ(PanelPicture::load(good).error, 0);

    EXPECT_EQ(PanelPicture::errorMessage(481),
              QStringLiteral("エラーです。\r\n\r\nエラーコード：481　指定した画像の内容が不正です。この部分では扱えません。"));
    EXPECT_EQ(PanelPicture::errorMessage(68),
              QStringLiteral("エラーです。\r\n\r\nエラーコード：68　デバイスエラーもしくは準備が出来ていません。"));
    EXPECT_EQ(PanelPicture::errorMessage(5), QStringLiteral("エラーです。\r\n\r\nエラーコード：5"));
}

namespace {

// A GIF whose logical screen is w × h around one pixel: tiny on disk, and
// decoded by Qt into a full w × h picture of four bytes a pixel.
QByteArray screenGif(int w, int h)
{
    QByteArray b("GIF89a");
    b.append(char(w & 0xFF)).append(char(w >> 8)).append(char(h & 0xFF)).append(char(h >> 8));
    b.append("\x80\x00\x00", 3);                      // a global table of two colours
    b.append("\x00\x00\xFF\xFF\xFF\xFF", 6);
    b.append("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);  // one pixel at the corner
    b.append("\x02\x02\x44\x01\x00\x3B", 6);
    return b;
}

} // namespace

TEST(PanelPicture, LargeValidPicturesLoadAndTooLargeOnesSaySo)
{
    // 6000 × 6000 (144 MB decoded) was beyond Qt's default limit and called corrupt (481).
    QTemporaryDir dir;
    struct Row { int w, h; int error; };
    const Row rows[] = {{6000, 6000, 0}, {8193, 8193, PanelPicture::kTooLargeError},
                        {65535, 65535, PanelPicture::kTooLargeError}};
    for (const Row& row : rows) {
        const QString file = dir.filePath(QStringLiteral("big%1.gif").arg(row.w));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(screenGif(row.w, row.h));
        f.close();
        const PanelPicture::Result r = PanelPicture::load(file);
        EXPECT_EQ(r.error, row.error) << row.w;
        EXPECT_EQ(r.size, QSize(row.w, row.h)) << row.w;
        if (row.error == 0)
            EXPECT_EQ(r.image.size(), QSize(row.w, row.h)) << row.w;
        else
            EXPECT_EQ(PanelPicture::errorMessage(r),
                      QStringLiteral("エラーです。\r\n\r\nエラーコード：7　画像が大きすぎます（%1 × %1 ピクセル）。"
                                     "扱える画像は 256 MB（約 8000 × 8000 ピクセル）までです。")
                          .arg(row.w));
    }
    // The limit is raised for panel pictures only, not for the rest of the program.
    EXPECT_EQ(QImageReader::allocationLimit(), 128);
}

TEST(Panel, ZoomScalesEveryPixelSquare)
{
    Form1 panel;
    panel.setPicture(builtInPanelArtwork());
    panel.Degit[2]->setValue(QVariant(230));
    panel.show();
    const QImage one = panel.grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int z : {2, 3}) {
        panel.setZoom(z);
        EXPECT_EQ(panel.size(), QSize(523 * z, 240 * z));
        EXPECT_FALSE(panel.mask().contains(QPoint(z - 1, z - 1)));
        EXPECT_TRUE(panel.mask().contains(QPoint(z, 0)));
        const QImage big = panel.grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(big.size(), QSize(523 * z, 240 * z));
        // The picture and the digits are scaled by repeating pixels.
        // The labels' text is drawn anew at the larger size; everything else repeats pixels.
        const QRect labels(131, 18, 370, 21);
        int differing = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 523; ++x)
                if (!labels.contains(x, y))
                    differing += big.pixel(x * z + z / 2, y * z + z / 2) != one.pixel(x, y);
        EXPECT_EQ(differing, 0) << "zoom " << z;
        EXPECT_EQ(big.pixel(193 * z + 5, 40 * z + 5), one.pixel(193, 40));
    }
    panel.setZoom(1);
    EXPECT_EQ(panel.size(), QSize(523, 240));
    EXPECT_EQ(panel.Degit[2]->parentWidget(), panel.surface());
    EXPECT_EQ(panel.grab().toImage().convertToFormat(QImage::Format_RGB32), one);
}

TEST(Panel, ThePanelRendersAtAnyFactorAsTheScreenShowsIt)
{
    // Recording and the full-screen view draw the panel at a factor of their own,
    // whatever the zoom on screen: the same pixels as the panel shown at that zoom.
    Form1 panel;
    panel.setPicture(builtInPanelArtwork());
    panel.Degit[3]->setValue(QVariant(480));
    panel.lblSeiriNum[2]->setText(QStringLiteral("12"));
    panel.ChimeiCtl->setBackColor(0x404040);
    panel.ChimeiCtl->SetChimei(QStringLiteral("駅前"));
    panel.show();
    std::map<int, QImage> screen;
    for (int z : {1, 2, 4}) {
        panel.setZoom(z);
        screen[z] = panel.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The ticket number's text is white on the panel at every zoom.
        int white = 0;
        for (int y = 18 * z; y < 39 * z; ++y)
            for (int x = 194 * z; x < 248 * z; ++x)
                white += screen[z].pixel(x, y) == qRgb(255, 255, 255);
        EXPECT_GT(white, 20 * z * z) << "zoom " << z;
    }
    for (int onScreen : {1, 3}) {
        panel.setZoom(onScreen);
        for (int factor : {1, 2, 4}) {
            SCOPED_TRACE(testing::Message() << "zoom " << onScreen << ", factor " << factor);
            EXPECT_EQ(panel.panelImage(factor), screen[factor]);
        }
    }
    // A zoomed panel's controls take presses at their zoomed places.
    panel.setZoom(3);
    EXPECT_EQ(panel.surface()->childAt(QPoint(256 * 3 + 10, 40 * 3 + 10)), panel.Degit[3]);
    EXPECT_EQ(panel.surface()->childAt(QPoint(45 * 3, 100 * 3)), panel.ChimeiCtl);
}

namespace {

// Pixels of the grabbed panel that have the station names' grey.
int stationNameGreyIn(const QImage& img, const QRect& area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += QColor(img.pixel(x, y)) == QColor(165, 165, 165);
    return n;
}

} // namespace

// Over the built-in artwork the ticket numbers stand in place of its station names; over a
// user picture the labels stay transparent. In both, the column right of the 522-pixel
// artwork is the artwork's border, not the grey of an uncovered surface.
TEST(Panel, TicketNumbersCoverTheStationNamesOfTheBuiltInArtwork)
{
    Form1 panel;
    panel.setPicture(panel.imgRes[0]);
    panel.resize(Form1::kWidth, Form1::kHeight);
    const QRect nameRow(131, 18, 368, 20);
    ASSERT_GT(stationNameGreyIn(panel.imgRes[0], nameRow), 50);

    for (int i = 1; i <= 6; ++i)
        panel.lblSeiriNum[std::size_t(i)]->hide();
    QImage shown = panel.grab().toImage();
    EXPECT_GT(stationNameGreyIn(shown, nameRow), 50) << "a hidden row leaves the names";

    for (int i = 1; i <= 6; ++i)
        panel.lblSeiriNum[std::size_t(i)]->show();
    for (int zoom : {1, 2}) {
        SCOPED_TRACE(zoom);
        panel.setZoom(zoom);
        shown = panel.grab().toImage();
        const QRect scaledRow(nameRow.topLeft() * zoom, nameRow.size() * zoom);
        EXPECT_EQ(stationNameGreyIn(shown, scaledRow), 0);
        EXPECT_EQ(stationNameGreyIn(panel.panelImage(zoom), scaledRow), 0);
        // Column 522 continues the casing of column 521.
        for (int y : {10, 120, 230})
            EXPECT_EQ(QColor(shown.pixel(522 * zoom, y * zoom)), QColor(200, 200, 200)) << y;
    }
    panel.setZoom(1);

    // A picture of the user's: nothing is covered, and what it leaves uncovered is grey.
    QImage user(522, 240, QImage::Format_RGB32);
    user.fill(QColor(165, 165, 165));
    panel.setPicture(user);
    shown = panel.grab().toImage();
    const QRect label = panel.lblSeiriNum[3]->geometry();
    EXPECT_EQ(QColor(shown.pixel(label.left() + 1, label.top() + 1)), QColor(165, 165, 165));
    EXPECT_EQ(QColor(shown.pixel(522, 120)), QColor(128, 128, 128));
}
