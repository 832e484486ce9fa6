/*
 * Loads a picture in two stages: the size from the header is checked against a memory limit, and
 * only then are the pixels decoded, with Qt's own limit set to the same value. Failures come back
 * as error numbers in Result, which the errorMessage functions turn into the text of an error box.
 */
#include "panel/PanelPicture.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace PanelPicture {

namespace {

// Qt's allocation limit is process-wide; it is raised for this one read only.
class AllocationLimit {
public:
    explicit AllocationLimit(int megabytes) : saved_(QImageReader::allocationLimit())
    {
        QImageReader::setAllocationLimit(megabytes);
    }
    ~AllocationLimit() { QImageReader::setAllocationLimit(saved_); }
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;

private:
    int saved_;
};

// What the picture takes once decoded. Qt reports a GIF's first frame, but
// decodes onto the whole logical screen, so the screen counts.
QSize decodedSize(QIODevice& device, const QSize& readerSize)
{
    QSize size = readerSize;
    // peek leaves the device where it is, but the caller must first have moved it back to the
    // picture's start.
    const QByteArray head = device.peek(10);
    if (head.size() == 10 && head.startsWith("GIF8")) {
        // The GIF header holds the screen's width at byte 6 and its height at byte 8, low byte
        // first: 0x40 0x01 is 0x40 + 0x01 * 256 = 320.
        const auto u16 = [&](int at) { return int(std::uint8_t(head[at])) | int(std::uint8_t(head[at + 1])) << 8; };
        const QSize screen(u16(6), u16(8));
        size = size.isValid() ? size.expandedTo(screen) : screen;
    }
    return size;
}

} // namespace

bool tooLarge(const QSize& size, int maxMegabytes)
{
    // An unknown size is let through here; the allocation limit set around the read still applies
    // to it.
    if (!size.isValid())
        return false;
    // Counted in 64 bits, since the product can overflow an int. The limit itself is allowed: 8192
    // x 8192 x 4 is exactly 256 MB and passes.
    return qint64(size.width()) * qint64(size.height()) * 4 > qint64(maxMegabytes) * 1024 * 1024;
}

Result load(QIODevice& device, int maxMegabytes)
{
    const qint64 start = device.pos();
    QImageReader reader(&device);
    reader.setDecideFormatFromContent(true);
    // The header tells the size before anything is decoded.
    const QSize readerSize = reader.size();
    // The GIF screen is read at the start; the reader goes on where it was.
    const qint64 readerAt = device.pos();
    // reader.size() may have moved the device, so it goes back to the start for the peek and then
    // to where the reader left it, or the decoding would go on from the wrong byte.
    device.seek(start);
    const QSize size = decodedSize(device, readerSize);
    device.seek(readerAt);
    if (tooLarge(size, maxMegabytes))
        return {{}, kTooLargeError, size};
    QImage image;
    {
        const AllocationLimit limit(maxMegabytes);
        image = reader.read();
    }
    if (!image.isNull())
        return {image, 0, image.size()};
    // Errors other than a missing file or a failing device, such as an unknown format or damaged
    // data, become 481.
    switch (reader.error()) {
    case QImageReader::FileNotFoundError: return {{}, 53, size};
    case QImageReader::DeviceError: return {{}, 75, size};
    default: break;
    }
    return {{}, 481, size};
}

Result load(const QString& path)
{
    // A folder counts as not found (53); a file that exists but can't be opened gives 75.
    if (!QFileInfo(path).isFile())
        return {{}, 53, {}};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, 75, {}};
    return load(file);
}

QString errorMessage(int error)
{
    QString suffix;
    switch (error) {
    case 7: case 28: case 51:
        suffix = QStringLiteral("　内部的なエラーです。開発元へ報告してください。エラー場所：frmCtl.Option4_Click()");
        break;
    case 53: case 75: case 76:
        suffix = QStringLiteral("　画像ファイルが見つからないか、指定している場所が不正です。");
        break;
    case 57: case 68:
        suffix = QStringLiteral("　デバイスエラーもしくは準備が出来ていません。");
        break;
    case 481:
        suffix = QStringLiteral("　指定した画像の内容が不正です。この部分では扱えません。");
        break;
    default:
        break;
    }
    return QStringLiteral("エラーです。\r\n\r\nエラーコード：") + QString::number(error) + suffix;
}

QString errorMessage(const Result& result)
{
    // Without a valid size there is nothing to fill into the longer text, so the plain message for
    // the number is used.
    if (result.error != kTooLargeError || !result.size.isValid())
        return errorMessage(result.error);
    return QStringLiteral("エラーです。\r\n\r\nエラーコード：%1　画像が大きすぎます（%2 × %3 ピクセル）。"
                          "扱える画像は %4 MB（約 8000 × 8000 ピクセル）までです。")
        .arg(kTooLargeError)
        .arg(result.size.width())
        .arg(result.size.height())
        .arg(kMaxMegabytes);
}

} // namespace PanelPicture
