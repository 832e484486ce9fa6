#pragma once
// The route's announcements: the table loaded from <folder><route>tp.csv,
// stepping through it with "送り"/"戻し", the before-announcement sounds and speech.
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "sound/SpeechEngine.h"
#include "sound/SpeechReadings.h"
#include "sound/TapeItem.h"

class SettingsStore;
class mdlSndAPI;
class QWidget;

// The settings the announcement steps read, taken at the moment of use.
struct TapeSoundSettings {
    bool alwaysSound = false;          // Option2[2] "常に右記のサウンドを鳴らす"
    QString alwaysFile;                // txtSelectSound[3]
    std::array<QString, 3> flagFiles;  // txtSelectSound[4..6] for sound flags 1..3
    bool sync = true;                  // Option7[0]: the sound ends before the speech starts

    static TapeSoundSettings from(const SettingsStore& settings);
};

class TapeView {  // the console's grpM_Tape frame
public:
    virtual ~TapeView();
    virtual void setTapeFrameEnabled(bool enabled) = 0;
    virtual void setTapeCaption(const QString& caption) = 0;
    virtual void setTapeButtonsEnabled(bool enabled) = 0;
};

class mdlM_Tape {
public:
    // engineFactory makes the speech engine at TapeInit (nullptr result = speech unavailable).
    mdlM_Tape(const SettingsStore& settings, mdlSndAPI& snd, TapeView& view,
              std::function<std::unique_ptr<SpeechEngine>()> engineFactory);
    // The same over any source of the sound settings.
    mdlM_Tape(std::function<TapeSoundSettings()> soundSettings, mdlSndAPI& snd, TapeView& view,
              std::function<std::unique_ptr<SpeechEngine>()> engineFactory);
    ~mdlM_Tape();

    void TapeInit();
    // folder with its trailing "/"; its readings.csv, when there, changes what is spoken.
    void TapeLoad(const QString& folder, const QString& route);
    // done is called after the speak request (after a synchronous sound ends).
    void TapeForward(std::function<void()> done);
    void TapeRewind(std::function<void()> done);
    void TapeSpeak(std::int32_t index);
    std::int16_t TapeStepFlag(std::int32_t index) const;
    std::int16_t TapeSoundFlag(std::int32_t index) const;
    std::int32_t TapeCurrent() const { return current_; }
    // An announcement's text as written in the file (not as read out); empty when none.
    QString TapeText(std::int32_t index) const;
    std::int32_t TapeCount() const { return count_; }
    void TapeStopSpeech();
    void TapeAdjust(QWidget* owner);
    void TapeRelease();
    bool SpeechAvailable() const { return speechAvailable_; }

private:
    static QString flagSound(const TapeSoundSettings& sounds, std::int16_t soundFlag);
    void step(const QString& sound, bool sync, const QString& slot, std::function<void()> done);
    const TapeItem* item(std::int32_t index) const;

    std::function<TapeSoundSettings()> soundSettings_;
    mdlSndAPI& snd_;
    TapeView& view_;
    std::function<std::unique_ptr<SpeechEngine>()> engineFactory_;
    std::unique_ptr<SpeechEngine> engine_;
    std::vector<TapeItem> items_;  // entry n at items_[n - 1]
    SpeechReadings readings_;      // the announcement folder's readings.csv, for speech only
    std::int32_t count_ = 0;
    std::int32_t current_ = 0;
    bool speechAvailable_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// True when path names an existing file.
bool FileExists(const QString& path);
