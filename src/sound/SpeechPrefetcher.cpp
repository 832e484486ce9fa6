#include "sound/SpeechPrefetcher.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

SpeechPrefetcher::SpeechPrefetcher(Synthesise synthesise) : synthesise_(std::move(synthesise))
{
    thread_ = std::thread([this] {
        // The lowest ordinary priority, for this thread and the processes it starts: it
        // yields to the panel but still gets on when the machine is busy (an idle-only
        // class could starve and leave the announcements unready).
        setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 19);
        run();
    });
}

SpeechPrefetcher::~SpeechPrefetcher()
{
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        pending_.clear();
        cancelled_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void SpeechPrefetcher::prefetch(const QStringList& lines, const VoiceSettings& voice)
{
    {
        std::lock_guard lock(mutex_);
        pending_ = lines;
        voice_ = voice;
        cancelled_ = true;  // the line in progress belongs to the old list
    }
    wake_.notify_all();
}

bool SpeechPrefetcher::idle() const
{
    std::lock_guard lock(mutex_);
    return pending_.isEmpty() && !busy_;
}

void SpeechPrefetcher::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return quit_ || !pending_.isEmpty(); });
        if (quit_)
            return;
        const QString line = pending_.takeFirst();
        const VoiceSettings voice = voice_;
        cancelled_ = false;
        busy_ = true;
        lock.unlock();
        synthesise_(line, voice, cancelled_);
        lock.lock();
        busy_ = false;
    }
}
