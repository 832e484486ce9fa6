#pragma once
// The sound player: one sound at a time on each of the slots "S1".."S4".
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class AudioEngine;
class SoundDecoder;

class mdlSndAPI : public QObject {
    Q_OBJECT
public:
    // modelName prefixes the slot aliases ("FD-630S1" ...).
    mdlSndAPI(const QString& modelName, AudioEngine& engine, QObject* parent = nullptr);
    ~mdlSndAPI() override;

    // Plays path on slot "S1".."S4". `done` is called exactly once: before SndPlay
    // returns when sync is 0 or nothing plays (empty/missing/unsupported/undecodable),
    // otherwise from the GUI thread's event loop after the last sample has been
    // mixed plus sleepMs. A synchronous sound cut off by a later play or close on
    // its slot completes then; nothing is called once the player is destroyed.
    void SndPlay(const QString& path, const QString& slot, std::int16_t sync, std::int16_t sleepMs,
                 std::function<void()> done = {});
    void SndCloseAll();

    // The alias of a slot: the model name followed by the slot name.
    QString alias(const QString& slot) const { return modelName_ + slot; }
    // True while a sound is open and playing on the slot.
    bool isSlotPlaying(const QString& slot) const;

private:
    int voiceOf(const QString& slot) const;
    void closeSlot(int voice);

    QString modelName_;
    AudioEngine& engine_;
    std::unique_ptr<SoundDecoder> decoder_;
    // Expires with this object, so late completions from the mixer go nowhere.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
