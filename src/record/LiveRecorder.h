#pragma once
// Records pictures as they are shown and what the mixer plays, in real time, into
// a video file; the encoding runs on a thread of its own.
#include <QImage>
#include <QObject>
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <optional>
#include <vector>

#include "record/SubtitleFile.h"

class AudioEngine;
class MediaEncoder;
class QTimer;

class LiveRecorder : public QObject {
    Q_OBJECT
public:
    // picture: what is shown now; its size at the start is the video's.
    LiveRecorder(std::function<QImage()> picture, AudioEngine& mixer, QObject* parent = nullptr);
    ~LiveRecorder() override;   // a recording still running is finished

    // The container comes from the file name's extension (.webm, .mp4, .gif, .png).
    bool start(const QString& path, int fps = 30);
    // Finishes the file; false (and errorString) when it could not be written.
    bool stop();
    bool isRecording() const { return running_; }
    QString errorString() const { return error_; }
    QString path() const { return path_; }

    // The frame for the time passed, once per display frame; public for tests.
    void tick();
    // Microseconds on a steady clock; tests move one by hand. Set before start().
    void setClock(std::function<std::int64_t()> micros) { clock_ = std::move(micros); }
    // Elapsed recording time.
    std::int64_t elapsedMs() const { return running_ ? (clock_() - startUs_) / 1000 : 0; }

    // The announcement heard now (none: nothing is spoken), asked at every frame:
    // each one heard becomes a cue of the subtitles written beside the video
    // (subtitlesFor) when the recording stops. Unset: no subtitles.
    void setSpoken(std::function<std::optional<QString>()> spoken) { spoken_ = std::move(spoken); }
    // The same name with .srt.
    static QString subtitlesFor(const QString& videoPath);
    // The cues of the recording so far (the last one still open ends now).
    std::vector<SubtitleCue> cues() const;

Q_SIGNALS:
    void recordingChanged(bool recording);
    // Encoding failed on the way; the recording has stopped.
    void failed(const QString& error);

private:
    struct Job {
        QImage frame;                 // null: sound only
        std::vector<float> sound;
    };
    void work();
    void push(Job job);
    // From the mixer: a buffer just mixed, placed at the moment it was mixed.
    void hear(const float* samples, int frames);
    // Silence up to `sample` when nothing was heard until then.
    void fillSilenceTo(std::int64_t sample);
    std::int64_t nowSample() const;
    void hearSpeech(std::int64_t ms);

    std::function<QImage()> picture_;
    AudioEngine& mixer_;
    QTimer* timer_ = nullptr;
    std::function<std::int64_t()> clock_;
    std::int64_t startUs_ = 0;
    QString path_;
    QString error_;
    bool running_ = false;
    bool withSound_ = false;
    int fps_ = 30;
    std::int64_t framesQueued_ = 0;

    std::function<std::optional<QString>()> spoken_;
    std::vector<SubtitleCue> cues_;
    bool speaking_ = false;   // the last cue is still heard

    // From the mixing thread.
    std::mutex soundMutex_;
    std::vector<float> heard_;
    std::int64_t samplesPlaced_ = 0;   // the sound track's length

    // To the encoding thread.
    std::unique_ptr<MediaEncoder> encoder_;
    std::thread worker_;
    std::mutex jobMutex_;
    std::condition_variable jobReady_;
    std::deque<Job> jobs_;
    bool finishing_ = false;
    QString workerError_;
};
