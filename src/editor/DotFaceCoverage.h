#pragma once
// Which characters of a stop name the 16-dot bitmap faces of the stop-name display lack (they
// hold JIS X 0208 and the half-width characters); such characters are drawn from an outline
// face instead and look different from their neighbours.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class DotFaceCoverage {
public:
    DotFaceCoverage();
    ~DotFaceCoverage();
    DotFaceCoverage(const DotFaceCoverage&) = delete;
    DotFaceCoverage& operator=(const DotFaceCoverage&) = delete;

    // Each character once, in order of appearance. "ー" is not reported: the display always
    // draws it as a replacement stroke. Every character is looked up once per checker.
    QStringList missing(const QString& name);

private:
    bool inDotFaces(char32_t c);

    void* cd_;                          // iconv to EUC-JP
    std::vector<std::uint8_t> known_;   // per BMP character: 0 not yet asked, 1 in the faces, 2 not
};
