#pragma once
// Plays a script on the simulator's own windows on a virtual clock and writes
// what the panel shows and what the mixer plays, frame by frame, into a video.
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>

#include "record/RecordRequest.h"
#include "record/RecordScript.h"

class GifPaletteBuilder;

class ScriptRecorder {
public:
    struct Progress {
        qint64 frame = 0;       // frames done
        qint64 frames = 0;      // frames in all
        int fps = 0;            // of the video
    };
    using ProgressFn = std::function<void(const Progress&)>;
    // Asked once a frame: true ends the run, and nothing is written.
    using StopFn = std::function<bool()>;

    struct Result {
        int exit = 0;           // 0 written, 1 the data cannot be used, 2 usage or I/O
        QString error;
        bool stopped = false;   // by the StopFn; nothing written
        QStringList notes;      // worth telling; the file is good
        qint64 frames = 0;
    };

    // Needs a QApplication. Nothing is left at the output path on failure.
    static Result record(const RecordRequest& request, const RecordScript& script, ProgressFn progress = {},
                         StopFn stop = {});

    // Frames of a script at a rate: one at every 1/fps s from 0 up to its end.
    static qint64 frameCount(qint64 endMs, int fps);
    // The picture size: the panel (and the console) at the scale.
    static QSize frameSize(QSize panel, QSize console, RecordRequest::ConsoleView view, int scale);

private:
    // One run of the script: into the file, or, with `collect`, only the colours of its frames.
    static Result pass(const RecordRequest& request, const RecordScript& script, const ProgressFn& progress,
                       const StopFn& stop, const QList<QRgb>* palette, GifPaletteBuilder* collect);
};
