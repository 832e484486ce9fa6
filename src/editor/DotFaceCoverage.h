#pragma once
// Which characters of a stop name the 16-dot bitmap faces of the stop-name display lack (they
// hold JIS X 0208 and the half-width characters); such characters are drawn from an outline
// face instead and look different from their neighbours.
#include <QString>
#include <QStringList>

namespace DotFaceCoverage {

// Each character once, in order of appearance. "ー" is not reported: the display always draws
// it as a replacement stroke.
QStringList missing(const QString& name);

} // namespace DotFaceCoverage
