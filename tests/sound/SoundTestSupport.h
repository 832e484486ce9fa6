#pragma once
// Small helpers for the sound tests: sound files made on the spot, and running
// the mixer by hand.
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QThread>
#include <sndfile.h>

#include <functional>
#include <vector>

#include "sound/AudioEngine.h"

namespace soundtest {

// A constant-level mono WAV at the mixer's rate, so frames map one to one.
inline bool writeLevelWav(const QString& path, int frames, float level = 0.25f, int rate = AudioEngine::kSampleRate)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    std::vector<float> samples(std::size_t(frames), level);
    sf_writef_float(file, samples.data(), frames);
    return sf_close(file) == 0;
}

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Mixes frames and returns them (interleaved stereo).
inline std::vector<float> render(AudioEngine& engine, int frames)
{
    std::vector<float> out(std::size_t(frames) * 2);
    engine.render(out.data(), frames);
    return out;
}

// Delivers the completions the mixer queued for the GUI thread.
inline void deliverPosted()
{
    QCoreApplication::sendPostedEvents();
}

// Runs the event loop until pred holds or ms pass (child processes, timers).
inline bool waitUntil(const std::function<bool()>& pred, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

} // namespace soundtest
