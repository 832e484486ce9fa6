// The route data editor on a full route (301 stops x 150 columns). Goals: opening the file
// in the window at most 50 ms; a cell edit until the preview has repainted at most 16 ms;
// undoing a 1,000-cell paste (with the table and preview brought up to date) at most 16 ms.
// The largest names the format holds (301 stops of 65,535 bytes each): opening at most 300 ms,
// a name edit or its undo (checks, table, problem list and preview brought up to date) at most 20 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QListWidget>
#include <QTableView>
#include <QTemporaryDir>

#include "core/Hy3File.h"
#include "editor/EditorWindow.h"
#include "editor/PanelPreview.h"
#include "editor/RouteDocument.h"
#include "panel/Form1.h"

namespace {

QByteArray fullRoute()
{
    std::vector<StopRecord> records(FareTable::kRows);
    for (int i = 0; i < FareTable::kRows; ++i) {
        StopRecord& r = records[std::size_t(i)];
        r.Chimei = QStringLiteral("国際展示場正門前ロータリー%1").arg(i + 1);
        r.SeiriNum = std::int16_t(i + 1);
        for (int k = 1; k <= FareTable::kColumns; ++k)
            r.Data[std::size_t(k)] = std::int16_t(160 + 10 * ((i + k) % 47));
    }
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    Hy3File::write(buf, records);
    return bytes;
}

// 65,535 bytes: one ASCII letter, then 32,767 double-byte characters, every one on an odd byte
// (the display's two-byte pieces split them all), a few outside the 16-dot faces.
QString hugeName(int variant)
{
    static const QString pieces = QStringLiteral("国際展示場正門前髙﨑ロータリー停留所");
    QString name(1, QChar(u'A' + variant % 26));
    name.reserve(32768);
    for (int i = 0; i < 32767; ++i)
        name += pieces.at((i + variant) % pieces.size());
    return name;
}

QByteArray hugeNamesRoute()
{
    std::vector<StopRecord> records(FareTable::kRows);
    for (int i = 0; i < FareTable::kRows; ++i) {
        records[std::size_t(i)].Chimei = hugeName(i);
        records[std::size_t(i)].SeiriNum = std::int16_t(i + 1);
    }
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    if (!Hy3File::write(buf, records))
        return {};
    return bytes;
}

QString writeTemp(const QTemporaryDir& dir, const QByteArray& bytes)
{
    const QString path = dir.filePath(QStringLiteral("301.hy3"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

EditorWindow::Options options()
{
    EditorWindow::Options o;
    o.rememberRecent = false;
    return o;
}

void BM_OpenFullRoute(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("301.hy3"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(fullRoute());
    f.close();
    EditorWindow window(options());
    window.show();
    for (auto _ : state) {
        if (!window.openFile(path))
            state.SkipWithError("open failed");
        window.table().repaint();
        window.preview().panel().repaint();
    }
}
BENCHMARK(BM_OpenFullRoute)->Unit(benchmark::kMillisecond);

void BM_CellEditToRepaintedPreview(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("301.hy3"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(fullRoute());
    f.close();
    EditorWindow window(options());
    window.show();
    window.openFile(path);
    window.table().setCurrentIndex(window.table().model()->index(150, RouteDocument::kFirstDataColumn));
    int v = 0;
    for (auto _ : state) {
        window.document().setCell(150, RouteDocument::kFirstDataColumn, QString::number(100 + (v++ % 500)));
        window.preview().panel().repaint();
    }
}
BENCHMARK(BM_CellEditToRepaintedPreview)->Unit(benchmark::kMillisecond);

void BM_UndoThousandCellPaste(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("301.hy3"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(fullRoute());
    f.close();
    EditorWindow window(options());
    window.show();
    window.openFile(path);
    window.table().setCurrentIndex(window.table().model()->index(10, RouteDocument::kFirstDataColumn));
    // 20 stops x 50 columns.
    QString block;
    for (int r = 0; r < 20; ++r) {
        QStringList cells;
        for (int c = 0; c < 50; ++c)
            cells << QString::number(r * 50 + c);
        block += cells.join(u'\t') + u'\n';
    }
    RouteDocument& doc = window.document();
    for (auto _ : state) {
        state.PauseTiming();
        doc.pasteBlock(10, RouteDocument::kFirstDataColumn, block);
        state.ResumeTiming();
        doc.fareUndo().undo();
        window.table().repaint();
        window.preview().panel().repaint();
    }
}
BENCHMARK(BM_UndoThousandCellPaste)->Unit(benchmark::kMillisecond);

// The editor on the huge-names route, the current cell on a name.
struct HugeNamesWindow {
    HugeNamesWindow() : path(writeTemp(dir, hugeNamesRoute())), window(options())
    {
        window.show();
        window.openFile(path);
        window.table().setCurrentIndex(cell());
    }
    QModelIndex cell() { return window.table().model()->index(5, RouteDocument::kNameColumn); }
    // Everything a user sees brought up to date.
    void repaint()
    {
        window.table().repaint();
        window.problemList().repaint();
        window.preview().panel().repaint();
    }

    QTemporaryDir dir;
    QString path;
    EditorWindow window;
};

void BM_OpenHugeNames(benchmark::State& state)
{
    HugeNamesWindow w;
    for (auto _ : state) {
        if (!w.window.openFile(w.path))
            state.SkipWithError("open failed");
        w.repaint();
    }
}
BENCHMARK(BM_OpenHugeNames)->Unit(benchmark::kMillisecond);

void BM_EditHugeName(benchmark::State& state)
{
    HugeNamesWindow w;
    const QString names[2] = {hugeName(1000), hugeName(1001)};
    int v = 0;
    for (auto _ : state) {
        w.window.table().model()->setData(w.cell(), names[v++ % 2]);
        w.repaint();
    }
}
BENCHMARK(BM_EditHugeName)->Unit(benchmark::kMillisecond);

void BM_UndoHugeNameEdit(benchmark::State& state)
{
    HugeNamesWindow w;
    const QString edited = hugeName(1000);
    for (auto _ : state) {
        state.PauseTiming();
        w.window.table().model()->setData(w.cell(), edited);
        state.ResumeTiming();
        w.window.document().fareUndo().undo();
        w.repaint();
    }
}
BENCHMARK(BM_UndoHugeNameEdit)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
