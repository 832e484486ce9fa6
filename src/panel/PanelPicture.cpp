#include "panel/PanelPicture.h"

#include <QFileInfo>
#include <QImageReader>

namespace PanelPicture {

Result load(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return {{}, 53};
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    QImage image = reader.read();
    if (!image.isNull())
        return {image, 0};
    switch (reader.error()) {
    case QImageReader::FileNotFoundError: return {{}, 53};
    case QImageReader::DeviceError: return {{}, 75};
    default: return {{}, 481};
    }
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

} // namespace PanelPicture
