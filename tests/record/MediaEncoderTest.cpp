/*
 * Encodes small synthetic videos with MediaEncoder and checks what comes back through probe() and
 * decodeAll(). Most of the encoding goes through encodeSample(), which opens an encoder, adds each
 * picture followed by its share of sound, and finishes the file. Its moving bar and late tone let
 * a test tell which picture or moment it is looking at. Other tests drive the encoder by hand for
 * unfinished files, refused paths and GIF colours, and one checks GifPalette without any file.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <cmath>
#include <vector>

#include "record/GifPalette.h"
#include "record/MediaEncoder.h"

#include "MediaProbe.h"


namespace {

// Two seconds (or more): a moving bar, and a tone from the second second on.
bool encodeSample(MediaEncoder::Container container, const QString& path, QSize size, int fps, QString* error,
                  int threads = 1, int seconds = 2)
{
    // Returning early on an error destroys the encoder without finish(), which also removes the
    // partial file.
    MediaEncoder e;
    MediaEncoder::Settings s;
    s.path = path;
    s.container = container;
    s.width = size.width();
    s.height = size.height();
    s.fps = fps;
    s.threads = threads;
    if (!e.open(s)) {
        *error = e.errorString();
        return false;
    }
    // Whole samples per picture, so sound and picture stay level only if the rate divides evenly.
    // At 48000 samples a second, 10, 25 and 30 fps give 4800, 1920 and 1600.
    const int samplesPerFrame = MediaEncoder::kSampleRate / fps;
    std::vector<float> sound(std::size_t(samplesPerFrame) * 2);
    for (int n = 0; n < seconds * fps; ++n) {
        QImage frame(size, QImage::Format_RGB32);
        frame.fill(Qt::black);
        // The painter is a temporary, so painting has ended before the picture is handed to the
        // encoder. The bar starts at x = n modulo the width and is clipped at the right edge.
        QPainter(&frame).fillRect(n % size.width(), 0, 4, size.height(), QColor(255, 160, 0));
        for (int i = 0; i < samplesPerFrame; ++i) {
            // The phase runs on from picture to picture, so the tone has no clicks at the joins.
            // At n = fps one second has passed and the tone begins.
            const float v = n >= fps ? 0.5f * std::sin(float(n * samplesPerFrame + i) * 0.06f) : 0.0f;
            sound[std::size_t(i) * 2] = sound[std::size_t(i) * 2 + 1] = v;
        }
        // Sound is offered to GIF and APNG as well, and addAudio() has to accept it there although
        // the file gets no sound track.
        if (!e.addFrame(frame) || !e.addAudio(sound.data(), samplesPerFrame)) {
            *error = e.errorString();
            return false;
        }
    }
    if (!e.finish()) {
        *error = e.errorString();
        return false;
    }
    return true;
}

} // namespace

TEST(MediaEncoder, ContainerByExtension)
{
    using C = MediaEncoder::Container;
    // Case does not matter, a dot in a folder's name is not an extension, and a bare "webm" has
    // none.
    const std::vector<std::pair<QString, std::optional<C>>> cases{
        {"a.webm", C::WebM}, {"b.MP4", C::Mp4}, {"dir.x/c.gif", C::Gif}, {"d.png", C::Apng},
        {"e.apng", C::Apng}, {"f.avi", std::nullopt}, {"webm", std::nullopt}};
    for (const auto& [path, container] : cases)
        EXPECT_EQ(MediaEncoder::containerFor(path), container) << path.toStdString();
}

TEST(MediaEncoder, FilesReadBackWithTheirSizeRateDurationAndSound)
{
    struct Case {
        MediaEncoder::Container container;
        const char* name;
        QSize size;
        int fps;
        bool audio;
        QSize written;   // 4:2:0 wants even sizes
    };
    // Odd sizes are used on purpose: WebM and MP4 round 523 up to 524 and 241 up to 242, while GIF
    // and APNG keep 523.
    const std::vector<Case> cases{
        {MediaEncoder::Container::WebM, "a.webm", {523, 240}, 30, true, {524, 240}},
        {MediaEncoder::Container::Mp4, "a.mp4", {523, 241}, 25, true, {524, 242}},
        {MediaEncoder::Container::Mp4, "b.mp4", {1046, 480}, 30, true, {1046, 480}},
        {MediaEncoder::Container::Gif, "a.gif", {523, 240}, 10, false, {523, 240}},
        {MediaEncoder::Container::Apng, "a.png", {523, 240}, 10, false, {523, 240}},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        QString error;
        ASSERT_TRUE(encodeSample(c.container, path, c.size, c.fps, &error)) << error.toStdString();
        const Probe p = probe(path);
        ASSERT_TRUE(p.opened);
        EXPECT_EQ(QSize(p.width, p.height), c.written);
        // encodeSample() writes two seconds by default, so 30 fps must give exactly 60 pictures.
        EXPECT_EQ(p.videoFrames, 2 * c.fps);
        if (c.container != MediaEncoder::Container::Apng) {   // its reader gives no duration
            // 0.11 s is just over one picture at 10 fps, the slowest rate in the table.
            EXPECT_NEAR(p.seconds, 2.0, 0.11);
        }
        EXPECT_EQ(p.audio, c.audio);
        if (c.audio) {
            EXPECT_EQ(p.audioRate, 48000);
        }
        if (c.container != MediaEncoder::Container::Gif) {
            EXPECT_EQ(av_q2d(p.rate), double(c.fps));
        }
    }
}

TEST(MediaEncoder, AFileNotFinishedIsRemoved)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cut.webm"));
    {
        // The scope ends without finish(), so the destructor has to take the file away before the
        // check below.
        MediaEncoder e;
        MediaEncoder::Settings s;
        s.path = path;
        s.width = 64;
        s.height = 32;
        ASSERT_TRUE(e.open(s));
        QImage frame(64, 32, QImage::Format_RGB32);
        frame.fill(Qt::red);
        ASSERT_TRUE(e.addFrame(frame));
    }
    EXPECT_FALSE(QFile::exists(path));
}

TEST(MediaEncoder, RejectsAFolderItCannotWriteTo)
{
    MediaEncoder e;
    MediaEncoder::Settings s;
    // The folder does not exist, so open() itself must fail instead of a later addFrame().
    s.path = QStringLiteral("/nonexistent-folder/out.webm");
    s.width = 64;
    s.height = 32;
    EXPECT_FALSE(e.open(s));
    EXPECT_TRUE(e.errorString().contains(QStringLiteral("cannot write"))) << e.errorString().toStdString();
}

TEST(GifPalette, KeepsFewColoursExactlyAndCutsManyToTheLimit)
{
    QImage few(8, 1, QImage::Format_RGB32);
    for (int x = 0; x < 8; ++x)
        few.setPixel(x, 0, qRgb(x * 30, 255 - x, 7));
    GifPalette exact = GifPalette::fromImages({few});
    // Eight distinct colours fit the limit, so each must come back unchanged. The mask drops
    // alpha, which the comparison is not about.
    ASSERT_EQ(exact.colours().size(), 8);
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(exact.colours()[exact.indexOf(few.pixel(x, 0))] & 0xFFFFFF, few.pixel(x, 0) & 0xFFFFFF);

    QImage many(256, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x)
            many.setPixel(x, y, qRgb(x, y * 4, (x + y) & 255));
    // A large patch of one colour keeps that colour in the palette.
    QPainter(&many).fillRect(0, 0, 128, 64, QColor(255, 160, 0));
    // Half the picture is now orange and the other half holds 128 x 64 = 8192 different colours,
    // far over the 256 a GIF palette can hold.
    GifPalette cut = GifPalette::fromImages({many});
    EXPECT_LE(cut.colours().size(), 256);
    // The cut should use most of the room, not fall back to a handful of colours.
    EXPECT_GT(cut.colours().size(), 200);
    const QRgb orange = cut.colours()[cut.indexOf(qRgb(255, 160, 0))];
    // The differences of the three channels are added up, so 6 in all is a shade nobody would see.
    EXPECT_LE(std::abs(qRed(orange) - 255) + std::abs(qGreen(orange) - 160) + std::abs(qBlue(orange)), 6);
}

// Frames not known in advance (a live recording): colours that first show in a
// later frame keep their own colour, and the earlier frames keep theirs.
TEST(MediaEncoder, AGifWithoutAPaletteKeepsTheColoursOfLaterFrames)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("live.gif"));
    MediaEncoder e;
    MediaEncoder::Settings s;
    s.path = path;
    s.container = MediaEncoder::Container::Gif;
    s.width = 40;
    s.height = 20;
    s.fps = 10;
    ASSERT_TRUE(e.open(s)) << e.errorString().toStdString();
    const std::vector<QRgb> colours{qRgb(40, 40, 40), qRgb(255, 160, 0), qRgb(255, 255, 0), qRgb(0, 80, 255),
                                    qRgb(255, 40, 40)};
    std::vector<QImage> frames;
    // Picture n shows n colours: the grey ground and n - 1 bars, each 4 wide, starting at x = 8,
    // 16, 24 and 32. Each picture thus brings one colour that no earlier one had.
    for (std::size_t n = 1; n <= colours.size(); ++n) {
        QImage frame(40, 20, QImage::Format_RGB32);
        frame.fill(colours[0]);
        for (std::size_t k = 1; k < n; ++k)
            QPainter(&frame).fillRect(int(k) * 8, 4, 4, 12, QColor(colours[k]));
        frames.push_back(frame);
        ASSERT_TRUE(e.addFrame(frame));
    }
    // Bars 2 to 4 have to vanish again, so the ground must be painted back over them.
    ASSERT_TRUE(e.addFrame(frames[1]));   // back to fewer colours
    frames.push_back(frames[1]);
    ASSERT_TRUE(e.finish()) << e.errorString().toStdString();
    const Decoded d = decodeAll(path);
    ASSERT_EQ(d.frames.size(), frames.size());
    // Exact equality is possible because GIF stores palette colours without loss; one colour
    // shifted by a later palette would show here.
    for (std::size_t n = 0; n < frames.size(); ++n)
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ(d.frames[n].pixel(x, y) & 0xFFFFFF, frames[n].pixel(x, y) & 0xFFFFFF)
                    << "frame " << n << " at " << x << "," << y;
}

// A WebM on several threads is encoded segment by segment by encoders side by side:
// every frame is there, in its place, and the file is the same on every run.
TEST(MediaEncoder, AWebmOnSeveralThreadsHasEveryFrameInOrderAndTheSameBytes)
{
    QTemporaryDir dir;
    const QSize size(96, 48);
    QByteArray bytes[2];
    // The second run exists only to be compared with the first: output that depended on which
    // thread finished first would differ.
    for (int run = 0; run < 2; ++run) {
        const QString path = dir.filePath(QStringLiteral("lanes%1.webm").arg(run));
        QString error;
        // 5 segments of 2 s over 3 encoders: the first comes round again.
        ASSERT_TRUE(encodeSample(MediaEncoder::Container::WebM, path, size, 10, &error, 3, 10)) << error.toStdString();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        bytes[run] = f.readAll();
    }
    // Compared inside EXPECT_TRUE, so a mismatch does not print two whole files.
    EXPECT_TRUE(bytes[0] == bytes[1]);
    const QString path = dir.filePath(QStringLiteral("lanes0.webm"));
    const Probe p = probe(path);
    EXPECT_NEAR(p.seconds, 10.0, 0.11);
    EXPECT_EQ(p.videoFrames, 100);
    const Decoded d = decodeAll(path);
    ASSERT_EQ(d.frames.size(), 100u);
    // Samples one pixel inside the bar, held to the last column: at n = 95 the bar is clipped to x
    // = 95 alone. A swapped segment would put the bar 20 or more columns off.
    for (std::size_t n = 0; n < d.frames.size(); ++n) {
        // The bar stands at x = n.
        const QRgb bar = d.frames[n].pixel(std::min(int(n % std::size_t(size.width())) + 1, size.width() - 1), 24);
        EXPECT_GT(qRed(bar), 180) << n;
        // 40 columns further on, wrapping round, is always outside the 4-wide bar and must be
        // dark.
        EXPECT_LT(qRed(d.frames[n].pixel(int((n + 40) % std::size_t(size.width())), 24)), 60) << n;
    }
    ASSERT_FALSE(d.peakPerTenth.empty());
    // At 10 fps a tenth of a second is one picture, so index 50 is the sound given with picture
    // 50, in the third segment.
    EXPECT_GT(d.peakPerTenth[50], 0.2f);   // the tone, with its frames
}
