#pragma once
// Loading a user panel picture (BMP, GIF, JPEG, ...) and the error box texts.
#include <QImage>
#include <QIODevice>
#include <QSize>
#include <QString>

namespace PanelPicture {

// The most a picture may take in memory once decoded (at four bytes a pixel):
// twice Qt's own default, so a 6000 × 6000 photograph still loads.
constexpr int kMaxMegabytes = 256;
// The run-time error of a picture beyond that: out of memory.
constexpr int kTooLargeError = 7;

struct Result {
    QImage image;
    int error = 0;   // 0, or the run-time error number: 7 (too large), 53, 75 or 481
    QSize size;      // the picture's size as its header gives it, when known
};

Result load(const QString& path);
// The same from an open device, with the size limit given (the fuzz target
// keeps it small so that every input stays fast).
Result load(QIODevice& device, int maxMegabytes = kMaxMegabytes);

// True when a picture of this size is beyond kMaxMegabytes.
bool tooLarge(const QSize& size, int maxMegabytes = kMaxMegabytes);

// "エラーです。" CR LF CR LF "エラーコード：" number and the suffix for that number.
QString errorMessage(int error);
// The same for a load's result; a picture too large says so with its size.
QString errorMessage(const Result& result);

} // namespace PanelPicture
