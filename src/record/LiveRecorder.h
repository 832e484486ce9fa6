#pragma once
// Records pictures as they are shown and what the mixer plays, in real time, into
// a video file; the encoding runs on a thread of its own.
#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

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

    std::function<QImage()> picture_;
    AudioEngine& mixer_;
    QTimer* timer_ = nullptr;
    QElapsedTimer clock_;
    QString path_;
    QString error_;
    bool running_ = false;
    bool withSound_ = false;
    int fps_ = 30;
    std::int64_t framesQueued_ = 0;
    std::int64_t samplesQueued_ = 0;

    // From the mixing thread.
    std::mutex soundMutex_;
    std::vector<float> heard_;

    // To the encoding thread.
    std::unique_ptr<MediaEncoder> encoder_;
    std::thread worker_;
    std::mutex jobMutex_;
    std::condition_variable jobReady_;
    std::deque<Job> jobs_;
    bool finishing_ = false;
    QString workerError_;
};
