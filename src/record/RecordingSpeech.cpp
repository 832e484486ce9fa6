#include "record/RecordingSpeech.h"

#include "sound/OpenJTalkEngine.h"

std::unique_ptr<RecordingSpeech> RecordingSpeech::create(AudioEngine& mixer, const QString& settingsDir)
{
    std::unique_ptr<OpenJTalkEngine> voice = OpenJTalkEngine::create(mixer, settingsDir, QStringLiteral("FD-630"));
    if (!voice)
        return nullptr;
    return std::unique_ptr<RecordingSpeech>(new RecordingSpeech(mixer, std::move(voice), false));
}

std::unique_ptr<RecordingSpeech> RecordingSpeech::createSilent(AudioEngine& mixer, const QString& settingsDir)
{
    std::unique_ptr<RecordingSpeech> s = create(mixer, settingsDir);
    if (s)
        s->silent_ = true;
    return s;
}

RecordingSpeech::RecordingSpeech(AudioEngine& mixer, std::unique_ptr<OpenJTalkEngine> voice, bool silent)
    : mixer_(mixer), voice_(std::move(voice)), silent_(silent)
{
}

RecordingSpeech::~RecordingSpeech() = default;

void RecordingSpeech::stop()
{
    mixer_.stop(AudioEngine::kSpeechVoice);
}

void RecordingSpeech::speak(const QString& text)
{
    stop();
    if (silent_ || text.trimmed().isEmpty())
        return;
    PcmPtr pcm = synthesise(text);
    if (!pcm) {
        ++failures_;
        return;
    }
    mixer_.play(AudioEngine::kSpeechVoice, std::move(pcm));
}

PcmPtr RecordingSpeech::synthesise(const QString& text)
{
    const auto cached = cache_.constFind(text);
    if (cached != cache_.constEnd())
        return *cached;
    // The simulator's own synthesis: long texts line by line, as the bus speaks them.
    PcmPtr pcm = voice_->synthesise(text, voice_->voiceSettings());
    if (!pcm)
        return nullptr;
    if (cache_.size() >= kCached)
        cache_.clear();
    cache_.insert(text, pcm);
    return pcm;
}
