#include "sound/mdlSndAPI.h"

#include <QCoreApplication>
#include <QTimer>

#include "sound/AudioEngine.h"
#include "sound/SoundDecoder.h"
#include "sound/mdlM_Tape.h"

namespace {

constexpr int kSlotCount = 4;

} // namespace

mdlSndAPI::mdlSndAPI(const QString& modelName, AudioEngine& engine, QObject* parent)
    : QObject(parent), modelName_(modelName), engine_(engine), decoder_(std::make_unique<SoundDecoder>())
{
}

mdlSndAPI::~mdlSndAPI()
{
    alive_.reset();
    SndCloseAll();
}

int mdlSndAPI::voiceOf(const QString& slot) const
{
    for (int i = 0; i < kSlotCount; ++i)
        if (slot.compare(QStringLiteral("S%1").arg(i + 1), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void mdlSndAPI::closeSlot(int voice)
{
    engine_.stop(voice);
}

bool mdlSndAPI::isSlotPlaying(const QString& slot) const
{
    const int voice = voiceOf(slot);
    return voice >= 0 && engine_.isPlaying(voice);
}

void mdlSndAPI::SndPlay(const QString& path, const QString& slot, std::int16_t sync, std::int16_t sleepMs,
                        std::function<void()> done)
{
    auto finishNow = [&done] {
        if (done)
            done();
    };
    const int voice = voiceOf(slot);
    if (path.isEmpty() || !FileExists(path) || voice < 0) {
        finishNow();
        return;
    }
    // Closing first silences the slot even when the new file turns out unplayable.
    closeSlot(voice);
    const SoundDeviceType type = soundDeviceTypeOf(path);
    if (type == SoundDeviceType::None) {
        finishNow();
        return;
    }
    PcmPtr pcm = decoder_->decode(path, type);
    if (!pcm) {
        finishNow();
        return;
    }
    if (sync == 0) {
        engine_.play(voice, std::move(pcm));
        finishNow();
        return;
    }

    // The mixer reports the end on its own thread; the caller hears of it from
    // the event loop, after the pause it asked for.
    std::weak_ptr<int> alive = alive_;
    mdlSndAPI* self = this;
    const int pause = std::max<int>(0, sleepMs);
    // `done` moves on with the queued call, so nothing of the caller's is
    // copied or destroyed on the mixing thread.
    engine_.play(voice, std::move(pcm), [alive, self, pause, done = std::move(done)](bool) mutable {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app,
            [alive, self, pause, done = std::move(done)]() mutable {
                if (alive.expired() || !done)
                    return;
                if (pause == 0) {
                    done();
                    return;
                }
                QTimer::singleShot(pause, self, std::move(done));
            },
            Qt::QueuedConnection);
    });
}

void mdlSndAPI::SndCloseAll()
{
    for (int i = 0; i < kSlotCount; ++i)
        closeSlot(i);
}
