#pragma once
// Loading a user panel picture (BMP, GIF, JPEG, ...) and the error box texts.
#include <QImage>
#include <QString>

namespace PanelPicture {

struct Result {
    QImage image;
    int error = 0;   // 0, or the run-time error number: 53, 75 or 481
};

Result load(const QString& path);

// "エラーです。" CR LF CR LF "エラーコード：" number and the suffix for that number.
QString errorMessage(int error);

} // namespace PanelPicture
