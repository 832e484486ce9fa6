/*
 * Paints the built-in panel picture with QPainter, with or without the row of station names. Both
 * variants come from drawArtwork, so they differ only where the names stand and one can be laid
 * over the other. PanelArtworkJob draws the pair one after the other on a single thread, started
 * by its constructor; take() waits for the result and moves it out, and the destructor waits if
 * nobody took it.
 */
#include "panel/PanelArtwork.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <array>

namespace {

// Left edges of the six segment windows; each window is kDigitW wide, room for three cells of 19
// pixels.
constexpr std::array<int, 6> kArtworkDigitX = {130, 193, 256, 318, 381, 444};
constexpr int kDigitY = 40;
constexpr int kDigitW = 57;
constexpr int kDigitH = 29;

QFont labelFont(int pixelSize, bool bold = false)
{
    QFont f(QStringLiteral("ＭＳ Ｐゴシック"));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    // Glyphs are drawn without smoothing, whatever the painter's own antialiasing hint says.
    f.setStyleStrategy(QFont::NoAntialias);
    return f;
}

// An unlit seven-segment "8" filling a cell: the look of a dark segment window.
void drawUnlitEight(QPainter& p, const QRect& cell, const QColor& colour)
{
    // Margin m and stroke t are in pixels. A 19 x 29 cell at (0, 0) leaves r from (3, 3) to (15,
    // 25) and midY 14: the top bar fills y 3 to 5, the middle one y 13 to 15 and the bottom one y
    // 23 to 25.
    const int m = 3;
    const int t = 3;
    const QRect r = cell.adjusted(m, m, -m, -m);
    const int midY = r.top() + r.height() / 2;
    // Without a pen, drawRect fills exactly the width and height given; a pen would add an outline
    // and make the bars thicker.
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRect(r.left() + t, r.top(), r.width() - 2 * t, t);                 // a
    p.drawRect(r.right() - t + 1, r.top() + t, t, midY - r.top() - t);       // b
    p.drawRect(r.right() - t + 1, midY + 1, t, r.bottom() - midY - t);       // c
    p.drawRect(r.left() + t, r.bottom() - t + 1, r.width() - 2 * t, t);      // d
    p.drawRect(r.left(), midY + 1, t, r.bottom() - midY - t);                // e
    p.drawRect(r.left(), r.top() + t, t, midY - r.top() - t);                // f
    p.drawRect(r.left() + t, midY - t / 2, r.width() - 2 * t, t);            // g
}

} // namespace

namespace {

QImage drawArtwork(bool stationNames)
{
    QImage img(522, 240, QImage::Format_RGB32);
    img.fill(QColor(200, 200, 200));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);

    // Light grey casing, black face.
    QPainterPath face;
    // The half-pixel offsets put the one-pixel outline on pixel centres, so its straight sides
    // stay crisp under antialiasing.
    face.addRoundedRect(QRectF(4.5, 4.5, 513, 231), 10, 10);
    p.setPen(QPen(QColor(150, 150, 150), 1));
    p.setBrush(QColor(12, 12, 12));
    p.drawPath(face);

    // Frame around the stop-name display, with captions above and below.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor(120, 120, 120), 1));
    p.setBrush(Qt::NoBrush);
    // Drawn with a pen, the outline reaches one pixel beyond the given size: x 36 to 78 and y 20
    // to 218.
    p.drawRect(36, 20, 42, 198);
    p.setPen(QColor(230, 230, 230));
    p.setFont(labelFont(11));
    p.drawText(QRect(30, 6, 54, 14), Qt::AlignCenter, QStringLiteral("次は"));
    p.drawText(QRect(30, 220, 54, 14), Qt::AlignCenter, QStringLiteral("停留所"));

    // Header row of station names, with the segment windows beneath.
    static const std::array<QString, 6> stations = {
        QStringLiteral("駅前"), QStringLiteral("本町"), QStringLiteral("市役所"),
        QStringLiteral("中央"), QStringLiteral("公園"), QStringLiteral("車庫前")};
    p.setFont(labelFont(14, true));
    for (int i = 0; i < 6; ++i) {
        const QRect name(kArtworkDigitX[std::size_t(i)] + 1, 18, 54, 21);
        if (stationNames) {
            p.setPen(QColor(165, 165, 165));
            p.drawText(name, Qt::AlignCenter, stations[std::size_t(i)]);
        }
        const QRect window(kArtworkDigitX[std::size_t(i)], kDigitY, kDigitW, kDigitH);
        // The border is two pixels wide and starts at y 38, the last row of the name's rectangle
        // (18 to 38), so it has to be painted after the name and before the window's own fill.
        p.fillRect(window.adjusted(-2, -2, 2, 2), QColor(70, 70, 70));
        p.fillRect(window, QColor(128, 128, 128));
        for (int c = 0; c < 3; ++c)
            drawUnlitEight(p, QRect(window.left() + 19 * c, window.top(), 19, kDigitH), QColor(150, 150, 150));
    }

    // Fare heading and the child-fare note.
    p.setPen(QColor(255, 210, 90));
    p.setFont(labelFont(18, true));
    p.drawText(QRect(120, 82, 390, 26), Qt::AlignCenter, QStringLiteral("運　賃　表　（円）"));
    p.setPen(QColor(200, 200, 200));
    p.drawLine(130, 112, 500, 112);
    p.setFont(labelFont(12));
    p.drawText(QRect(120, 122, 390, 18), Qt::AlignCenter,
               QStringLiteral("上の整理券番号の下に表示された金額をお支払いください"));
    p.drawText(QRect(120, 146, 390, 18), Qt::AlignCenter,
               QStringLiteral("小児・障がい者割引運賃は半額（10円未満切り上げ）"));
    p.setPen(QColor(150, 150, 150));
    p.setFont(labelFont(11));
    p.drawText(QRect(120, 196, 390, 16), Qt::AlignRight, QStringLiteral("両替は停車中にお願いします"));
    return img;
}

} // namespace

QImage builtInPanelArtwork()
{
    return drawArtwork(true);
}

QImage builtInPanelFace()
{
    return drawArtwork(false);
}

PanelArtworkJob::PanelArtworkJob()
{
    // The async policy below starts the drawing at once; a deferred one would put it off until
    // take() and gain nothing.
    const auto draw = [] { return std::pair{builtInPanelArtwork(), builtInPanelFace()}; };
    // Text drawn onto a QImage off the GUI thread is supported with fontconfig and FreeType.
    job_ = std::async(std::launch::async, draw);
}

PanelArtworkJob::~PanelArtworkJob()
{
    // After take() the future is no longer valid, and waiting on it would be undefined.
    if (job_.valid())
        job_.wait();
}

void PanelArtworkJob::take(QImage& artwork, QImage& face)
{
    // get() blocks until both pictures are drawn, passes on an exception from the drawing, and
    // empties the future, which is why take() works once.
    auto [a, f] = job_.get();
    artwork = std::move(a);
    face = std::move(f);
}
