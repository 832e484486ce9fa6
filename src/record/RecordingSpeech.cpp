/*
 * Speaks announcements on the mixer's speech voice and notes when each one is heard. speak() ends
 * the announcement before, takes the sound from the cache or from Open JTalk, and opens a cue in
 * playing_. closeCue() moves that cue to over_, cut short by stop() or whole once takeCues() finds
 * the mixer past its end. Positions are the mixer's rendered frames.
 */
#include "record/RecordingSpeech.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "sound/OpenJTalkEngine.h"

std::unique_ptr<RecordingSpeech> RecordingSpeech::create(AudioEngine& mixer, const QString& settingsDir)
{
    std::unique_ptr<OpenJTalkEngine> voice = OpenJTalkEngine::create(mixer, settingsDir, QStringLiteral("FD-630"));
    if (!voice)
        return nullptr;
    return std::unique_ptr<RecordingSpeech>(new RecordingSpeech(mixer, std::move(voice), false));
}

// Builds the voice through create() all the same, so this too gives nullptr when that fails.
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
    closeCue(mixer_.framesRendered());
    mixer_.stop(AudioEngine::kSpeechVoice);
}

void RecordingSpeech::closeCue(std::int64_t at)
{
    if (!playing_)
        return;
    Cue cue = std::move(*playing_);
    playing_.reset();
    // A cue from 48000 to 96000 stopped at 60000 ends at 60000; stopped at 40000, it is dropped.
    cue.endSample = std::min(cue.endSample, at);
    if (cue.endSample > cue.firstSample)   // cut off before a sound was heard: none
        over_.push_back(std::move(cue));
}

std::vector<RecordingSpeech::Cue> RecordingSpeech::takeCues()
{
    if (playing_ && playing_->endSample <= mixer_.framesRendered())
        closeCue(playing_->endSample);
    return std::exchange(over_, {});
}

void RecordingSpeech::speak(const QString& text)
{
    // Comes before the test for blank text, so a blank announcement still silences the one before.
    stop();
    if (silent_ || text.trimmed().isEmpty())
        return;
    PcmPtr pcm = synthesise(text);
    if (!pcm) {
        ++failures_;
        return;
    }
    const std::vector<float>& s = pcm->samples;
    const auto heard = [](float v) { return std::fabs(v) > 1.0f / 32768; };
    const auto first = std::find_if(s.begin(), s.end(), heard);
    if (first != s.end()) {
        const auto last = std::find_if(s.rbegin(), s.rend(), heard);
        const std::int64_t now = mixer_.framesRendered();
        Cue cue;
        cue.firstSample = now + (first - s.begin()) / AudioEngine::kChannels;
        // Sample indexes become frames: with two channels, sound at indexes 10 to 21 covers frames
        // 5 to 10, so the end is 11.
        cue.endSample = now + (s.rend() - last - 1) / AudioEngine::kChannels + 1;
        cue.text = shown_ ? shown_() : text;
        playing_ = std::move(cue);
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
    // The cache is emptied whole once it holds kCached texts; failures are not kept, so they are
    // tried again.
    if (cache_.size() >= kCached)
        cache_.clear();
    cache_.insert(text, pcm);
    return pcm;
}
