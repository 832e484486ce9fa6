// Arbitrary bytes as the two files the editor opens together: a .hy3 and its tp.csv
// (the first two bytes say where the one ends). The document takes what it can,
// lists its problems, and while nothing has changed writes back the very bytes read.
#include <QCoreApplication>

#include "FuzzSupport.h"
#include "editor/RouteDocument.h"
#include "sound/TapeCsvReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::startQt<QCoreApplication>();
    if (size < 2)
        return 0;
    const std::size_t split = std::min<std::size_t>(size - 2, std::size_t(data[0]) | std::size_t(data[1]) << 8);
    const QByteArray fare(reinterpret_cast<const char*>(data + 2), qsizetype(split));
    const QByteArray tape(reinterpret_cast<const char*>(data + 2 + split), qsizetype(size - 2 - split));

    RouteDocument doc;
    QStringList problems;
    doc.loadFare(fare, &problems);
    FD_FUZZ_CHECK(doc.stopCount() >= 0 && doc.stopCount() <= RouteDocument::kMaxStops);
    const TapeCsvResult r = TapeCsvReader::read(tape);
    doc.setAnnouncements(r.items, r.ok() ? tape : QByteArray());
    FD_FUZZ_CHECK(!doc.fareModified() && !doc.tapeModified());

    for (const RouteProblem& p : doc.problems())
        FD_FUZZ_CHECK(p.stop >= -1 && p.stop < doc.stopCount() && !p.text.isEmpty());
    doc.hasErrors();
    for (int row = 0; row < doc.stopCount() && row < 8; ++row) {
        doc.stopProblems(row);
        for (int column = 0; column < 4; ++column)
            doc.cellText(row, column);
    }
    QByteArray out;
    if (doc.fareBytes(out) && !fare.isEmpty() && problems.isEmpty())
        FD_FUZZ_CHECK(out == fare);
    if (r.ok() && doc.tapeBytes(out))
        FD_FUZZ_CHECK(out == tape);
    return 0;
}
