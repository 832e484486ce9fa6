/*
 * Holds a route's announcement table and a current position counted from 1, and turns each step
 * into an optional sound followed by speech. TapeInit belongs before TapeLoad, because loading
 * enables the buttons and prepares the texts only when an engine exists. TapeForward and
 * TapeRewind move the position and choose the sound; step then reaches TapeSpeak directly or
 * through the sound player's callback. Without an engine the stepping still works, silently as far
 * as speech goes.
 */
#include "sound/mdlM_Tape.h"

#include <QFileInfo>

#include "platform/QeltRes.h"
#include "settings/SettingsStore.h"
#include "sound/TapeCsvReader.h"
#include "sound/mdlSndAPI.h"

namespace {

// The one system on which the engine is known not to work; never reported here.
bool speechBarredByOs()
{
    return GetOsInfo() == QStringLiteral("Windows Vista");
}

} // namespace

TapeView::~TapeView() = default;
SpeechEngine::~SpeechEngine() = default;

bool FileExists(const QString& path)
{
    // isFile is false for a folder, so a path naming one counts as missing.
    return !path.isEmpty() && QFileInfo(path).isFile();
}

TapeSoundSettings TapeSoundSettings::from(const SettingsStore& settings)
{
    TapeSoundSettings s;
    s.alwaysSound = settings.Option2[2];
    s.alwaysFile = settings.txtSelectSound[3];
    s.flagFiles = {settings.txtSelectSound[4], settings.txtSelectSound[5], settings.txtSelectSound[6]};
    s.sync = settings.Option7[0];
    return s;
}

// The lambda keeps a reference, so settings must outlive this object; a changed setting takes
// effect at the next step.
mdlM_Tape::mdlM_Tape(const SettingsStore& settings, mdlSndAPI& snd, TapeView& view,
                     std::function<std::unique_ptr<SpeechEngine>()> engineFactory)
    : mdlM_Tape([&settings] { return TapeSoundSettings::from(settings); }, snd, view, std::move(engineFactory))
{
}

mdlM_Tape::mdlM_Tape(std::function<TapeSoundSettings()> soundSettings, mdlSndAPI& snd, TapeView& view,
                     std::function<std::unique_ptr<SpeechEngine>()> engineFactory)
    : soundSettings_(std::move(soundSettings)), snd_(snd), view_(view), engineFactory_(std::move(engineFactory))
{
}

mdlM_Tape::~mdlM_Tape() = default;

void mdlM_Tape::TapeInit()
{
    if (!speechBarredByOs() && engineFactory_)
        engine_ = engineFactory_();
    if (engine_) {
        view_.setTapeFrameEnabled(true);
        view_.setTapeCaption(QStringLiteral("音合使用可"));
        // The buttons stay off until TapeLoad has read a route without error.
        view_.setTapeButtonsEnabled(false);
        speechAvailable_ = true;
        return;
    }
    speechAvailable_ = false;
    view_.setTapeCaption(QStringLiteral("音合使用不可"));
    view_.setTapeFrameEnabled(false);
}

void mdlM_Tape::TapeLoad(const QString& folder, const QString& route)
{
    if (speechBarredByOs())
        return;
    // Cleared first: item() checks count_, so after a failed load the old rows left in items_
    // cannot be reached.
    count_ = 0;
    // Must come before the texts are prepared below, which go through these readings.
    readings_ = SpeechReadings::load(folder);
    if (engine_)
        engine_->prepare({});  // a new route: the last one's are not needed now
    const TapeCsvResult result = TapeCsvReader::readFile(folder + route + QStringLiteral("tp.csv"));
    if (result.status == TapeCsvResult::Status::ReadError || result.status == TapeCsvResult::Status::NoLines
        || result.status == TapeCsvResult::Status::TooLarge) {
        view_.setTapeFrameEnabled(false);
        return;
    }
    // A failed read keeps what it got so far, as a line-by-line load would.
    count_ = result.lineCount;
    items_ = result.items;
    current_ = 0;
    if (!result.ok()) {
        view_.setTapeFrameEnabled(false);
        return;
    }
    if (speechAvailable_) {
        view_.setTapeFrameEnabled(true);
        view_.setTapeButtonsEnabled(true);
    }
    current_ = 0;
    // The route's announcements get ready in the background, as they will be spoken.
    if (engine_) {
        QStringList texts;
        for (const TapeItem& entry : items_)
            texts << readings_.apply(entry.Text);
        // Prepared with the same readings that TapeSpeak applies, so both hand the engine the same
        // string.
        engine_->prepare(texts);
    }
}

QString mdlM_Tape::TapeText(std::int32_t index) const
{
    const TapeItem* entry = item(index);
    return entry ? entry->Text : QString();
}

// Maps the 1-based index to the vector and returns null outside the table. The pointer is good
// only until the next load replaces items_.
const TapeItem* mdlM_Tape::item(std::int32_t index) const
{
    if (index < 1 || index > count_ || std::size_t(index) > items_.size())
        return nullptr;
    return &items_[std::size_t(index - 1)];
}

std::int16_t mdlM_Tape::TapeStepFlag(std::int32_t index) const
{
    const TapeItem* entry = item(index);
    return entry ? entry->StepFlag : 0;
}

// An index outside the table gives 0, which flagSound turns into no sound.
std::int16_t mdlM_Tape::TapeSoundFlag(std::int32_t index) const
{
    const TapeItem* entry = item(index);
    return entry ? entry->SoundFlag : 0;
}

QString mdlM_Tape::flagSound(const TapeSoundSettings& sounds, std::int16_t soundFlag)
{
    // Flag 1 picks flagFiles[0] and flag 3 picks flagFiles[2]; other values give an empty path.
    if (soundFlag >= 1 && soundFlag <= 3)
        return sounds.flagFiles[std::size_t(soundFlag - 1)];
    return {};
}

// After a load the position is 0, so the first call reaches entry 1. Past the end, say from 3 of
// 3, it returns to 3 and calls done at once without sound or speech.
void mdlM_Tape::TapeForward(std::function<void()> done)
{
    ++current_;
    if (current_ > count_) {
        current_ = count_;
        if (done)
            done();
        return;
    }
    const TapeSoundSettings sounds = soundSettings_();
    const QString sound = sounds.alwaysSound ? sounds.alwaysFile : flagSound(sounds, TapeSoundFlag(current_));
    step(sound, sounds.sync, QStringLiteral("S3"), std::move(done));
}

void mdlM_Tape::TapeRewind(std::function<void()> done)
{
    // From entry 1 the position stays at 1, and done is called with nothing played or spoken.
    --current_;
    if (current_ < 1) {
        current_ = 1;
        if (done)
            done();
        return;
    }
    // The "always" choice is for "送り" only.
    const TapeSoundSettings sounds = soundSettings_();
    step(flagSound(sounds, TapeSoundFlag(current_)), sounds.sync, QStringLiteral("S2"), std::move(done));
}

void mdlM_Tape::step(const QString& sound, bool sync, const QString& slot, std::function<void()> done)
{
    // The index is copied because current_ may move on while a synchronous sound plays. The weak
    // pointer covers the callback arriving after this object is destroyed; then neither speech nor
    // done follows.
    const std::int32_t index = current_;
    auto speak = [this, alive = std::weak_ptr<bool>(alive_), index, done = std::move(done)] {
        if (alive.expired())
            return;
        TapeSpeak(index);
        if (done)
            done();
    };
    if (sound.isEmpty()) {
        speak();
        return;
    }
    // With -1 SndPlay holds the callback until the sound has ended; with 0 it calls back as soon
    // as playing has started. A missing or undecodable file calls back at once, so the speech is
    // not lost.
    snd_.SndPlay(sound, slot, sync ? -1 : 0, 0, std::move(speak));
}

void mdlM_Tape::TapeSpeak(std::int32_t index)
{
    const TapeItem* entry = item(index);
    // Returns quietly, so step still calls done when there is nothing to speak.
    if (!engine_ || !entry)
        return;
    // Stops the speech in progress before the new request.
    engine_->stop();
    engine_->speak(readings_.apply(entry->Text));
    if (engine_->query())
        engine_->stop();
}

void mdlM_Tape::TapeStopSpeech()
{
    if (engine_)
        engine_->stop();
}

void mdlM_Tape::TapeAdjust(QWidget* owner)
{
    if (engine_)
        engine_->adjust(owner, QStringLiteral("音声の調節"));
}

void mdlM_Tape::TapeRelease()
{
    // Later speech calls test engine_ first and so do nothing.
    engine_.reset();
}
