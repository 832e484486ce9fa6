// The sound slots: which files play, what a new sound does to the old one, and
// when a synchronous play completes. The mixer is driven by hand.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "SoundTestSupport.h"
#include "sound/SampleSounds.h"
#include "sound/SoundDeviceType.h"
#include "sound/mdlSndAPI.h"

namespace {

// Plays generated sound files on the slots of mdlSndAPI and moves time on by mixing a chosen
// number of frames, so the end of a sound is checked to the frame. SndPlay's third argument
// chooses the kind of play: with 0 the done callback runs before SndPlay returns, with -1 or 1
// once the sound has ended or been cut off. That later call travels through the event loop, so the
// tests mix first, then call soundtest::deliverPosted, and then look at the counter.
constexpr int kLong = 48000;  // one second

class SndPlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(soundtest::writeLevelWav(wav, kLong));
        ASSERT_TRUE(soundtest::writeLevelWav(shortWav, 1000, 0.5f));
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    // Copies the long WAV's bytes under another name.
    QString copyAs(const QString& name)
    {
        const QString target = path(name);
        // QFile::copy does not overwrite, so each name must be new within a test.
        QFile::copy(wav, target);
        return target;
    }

    // dir must stay first: the two paths below are initialised through path(), which reads it.
    // Likewise snd comes after the engine it plays on, and is destroyed before it.
    QTemporaryDir dir;
    QString wav = path(QStringLiteral("long.wav"));
    QString shortWav = path(QStringLiteral("short.wav"));
    AudioEngine engine;
    mdlSndAPI snd{QStringLiteral("FD-630"), engine};
};

// The callback holds a pointer to this counter, so the counter has to stay in place until the last
// posted completion is delivered.
struct DoneCounter {
    int calls = 0;
    std::function<void()> callback()
    {
        return [this] { ++calls; };
    }
};

} // namespace

TEST(SoundDeviceType, ChosenByTheLastThreeCharactersInAnyCase)
{
    struct Row { const char* path; SoundDeviceType type; };
    // Just the last three characters count: melody.midi ends in "idi" and a trailing space shifts
    // the ending to "av ", so neither matches, and a path of two characters cannot.
    const Row rows[] = {
        {"/s/chime.wav", SoundDeviceType::WaveAudio},
        {"/s/CHIME.WAV", SoundDeviceType::WaveAudio},
        {"/s/chime.Wav", SoundDeviceType::WaveAudio},
        {"/s/chime.mp3", SoundDeviceType::MpegVideo},
        {"/s/chime.Mp3", SoundDeviceType::MpegVideo},
        {"/s/melody.mid", SoundDeviceType::Sequencer},
        {"/s/melody.MID", SoundDeviceType::Sequencer},
        {"/s/melody.midi", SoundDeviceType::None},
        {"/s/chime.ogg", SoundDeviceType::None},
        {"/s/chimewav", SoundDeviceType::WaveAudio},  // no dot needed: only the ending counts
        {"/s/chime.wav ", SoundDeviceType::None},
        {"wav", SoundDeviceType::WaveAudio},
        {"av", SoundDeviceType::None},
        {"", SoundDeviceType::None},
    };
    for (const Row& row : rows)
        EXPECT_EQ(soundDeviceTypeOf(QString::fromUtf8(row.path)), row.type) << '"' << row.path << '"';
}

TEST_F(SndPlayTest, AliasIsTheModelNameAndTheSlot)
{
    EXPECT_EQ(snd.alias(QStringLiteral("S1")), QStringLiteral("FD-630S1"));
    EXPECT_EQ(snd.alias(QStringLiteral("S4")), QStringLiteral("FD-630S4"));
}

TEST_F(SndPlayTest, WhatANewFileDoesToTheSoundOnItsSlot)
{
    const QString midi = path(QStringLiteral("melody.mid"));
    ASSERT_TRUE(soundtest::writeBytes(midi, SampleSounds::melodyMidi()));
    ASSERT_TRUE(soundtest::writeBytes(path(QStringLiteral("broken.wav")), "RIFF, but no more"));
    struct Row {
        QString file;
        bool newPlays;  // the slot holds the new sound afterwards
        bool oldPlays;  // the earlier sound on the slot goes on
    };
    const Row rows[] = {
        {copyAs(QStringLiteral("a.WAV")), true, false},
        {copyAs(QStringLiteral("a.Wav")), true, false},
        {midi, true, false},
        {copyAs(QStringLiteral("a.midi")), false, false},     // unsupported ending closes the slot
        {copyAs(QStringLiteral("a.ogg")), false, false},
        {path(QStringLiteral("broken.wav")), false, false},   // undecodable: the slot stays closed
        {path(QStringLiteral("missing.wav")), false, true},   // missing: nothing happens at all
        {QString(), false, true},                             // empty setting: nothing happens at all
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file.toStdString());
        snd.SndPlay(shortWav, QStringLiteral("S2"), 0, 0);
        soundtest::render(engine, 10);
        DoneCounter done;
        snd.SndPlay(row.file, QStringLiteral("S2"), 0, 0, done.callback());
        EXPECT_EQ(done.calls, 1) << "done before SndPlay returns";
        // Right after the call either sound counts as playing; which of the two it was shows only
        // after the next mixing.
        EXPECT_EQ(snd.isSlotPlaying(QStringLiteral("S2")), row.newPlays || row.oldPlays);
        // The short sound ends 990 frames on; a new sound is longer.
        soundtest::render(engine, 995);
        EXPECT_EQ(snd.isSlotPlaying(QStringLiteral("S2")), row.newPlays);
        snd.SndCloseAll();
    }
}

TEST_F(SndPlayTest, PathsWithSpacesAndJapaneseNamesPlay)
{
    for (const QString& name : {QStringLiteral("chime with spaces.wav"), QStringLiteral("次は 市役所前.wav"),
                                QStringLiteral("ピンポン.WAV")}) {
        const QString file = copyAs(name);
        snd.SndPlay(file, QStringLiteral("S1"), 0, 0);
        EXPECT_TRUE(snd.isSlotPlaying(QStringLiteral("S1"))) << name.toStdString();
        snd.SndCloseAll();
    }
}

TEST_F(SndPlayTest, NewSoundRestartsItsSlotAndLeavesTheOthersPlaying)
{
    snd.SndPlay(wav, QStringLiteral("S2"), 0, 0);
    snd.SndPlay(wav, QStringLiteral("S1"), 0, 0);
    soundtest::render(engine, kLong - 100);
    snd.SndPlay(wav, QStringLiteral("S1"), 0, 0);  // from the start again
    // S2 has now been mixed for 47900 + 200 = 48100 frames, past its 48000, while the restarted S1
    // stands at 200. The next call takes S1 to 47999, and the single frame after that to its end.
    soundtest::render(engine, 200);
    EXPECT_FALSE(snd.isSlotPlaying(QStringLiteral("S2"))) << "S2 ran to its end undisturbed";
    EXPECT_TRUE(snd.isSlotPlaying(QStringLiteral("S1")));
    soundtest::render(engine, kLong - 200 - 1);
    EXPECT_TRUE(snd.isSlotPlaying(QStringLiteral("S1")));
    soundtest::render(engine, 1);
    EXPECT_FALSE(snd.isSlotPlaying(QStringLiteral("S1")));
}

TEST_F(SndPlayTest, SynchronousPlayCompletesAfterItsLastFrame)
{
    DoneCounter done;
    snd.SndPlay(shortWav, QStringLiteral("S3"), -1, 0, done.callback());
    EXPECT_EQ(done.calls, 0);
    soundtest::render(engine, 999);
    soundtest::deliverPosted();
    EXPECT_EQ(done.calls, 0);
    // The 1000th frame ends the sound. Mixing only posts the completion, so the counter moves with
    // the delivery that follows.
    soundtest::render(engine, 1);
    EXPECT_EQ(done.calls, 0) << "the caller hears of it from the event loop, not the mixing thread";
    soundtest::deliverPosted();
    EXPECT_EQ(done.calls, 1);
    soundtest::render(engine, 1000);
    soundtest::deliverPosted();
    EXPECT_EQ(done.calls, 1);
}

TEST_F(SndPlayTest, SynchronousPlayWaitsTheSleepAfterTheSound)
{
    DoneCounter done;
    snd.SndPlay(shortWav, QStringLiteral("S3"), 1, 30, done.callback());
    soundtest::render(engine, 1000);
    // The end of the sound arrives here and starts the 30 ms wait, so done must not have run yet;
    // waitUntil then lets the timer fire.
    soundtest::deliverPosted();
    EXPECT_EQ(done.calls, 0);
    EXPECT_TRUE(soundtest::waitUntil([&] { return done.calls == 1; }, 2000));
}

TEST_F(SndPlayTest, SynchronousPlayOfNothingCompletesAtOnce)
{
    for (const QString& file : {QString(), path(QStringLiteral("missing.wav")), copyAs(QStringLiteral("x.ogg"))}) {
        DoneCounter done;
        // With no sound there is no end to wait for, so the callback must run inside SndPlay
        // itself; a caller waiting for it would otherwise never go on.
        snd.SndPlay(file, QStringLiteral("S3"), -1, 0, done.callback());
        EXPECT_EQ(done.calls, 1) << file.toStdString();
    }
    DoneCounter unknownSlot;
    // The file is playable but the slot is not one of S1 to S4, and the callback is still owed.
    snd.SndPlay(wav, QStringLiteral("S5"), -1, 0, unknownSlot.callback());
    EXPECT_EQ(unknownSlot.calls, 1);
}

TEST_F(SndPlayTest, CutOffSynchronousSoundStillCompletesOnce)
{
    DoneCounter replaced;
    snd.SndPlay(wav, QStringLiteral("S2"), -1, 0, replaced.callback());
    snd.SndPlay(shortWav, QStringLiteral("S2"), 0, 0);
    // Nothing was mixed: cutting the sound off posts the completion by itself.
    soundtest::deliverPosted();
    EXPECT_EQ(replaced.calls, 1);

    DoneCounter closed;
    snd.SndPlay(wav, QStringLiteral("S4"), -1, 0, closed.callback());
    snd.SndCloseAll();
    soundtest::deliverPosted();
    EXPECT_EQ(closed.calls, 1);
    soundtest::render(engine, kLong);
    soundtest::deliverPosted();
    EXPECT_EQ(replaced.calls, 1);
    EXPECT_EQ(closed.calls, 1);
}

TEST_F(SndPlayTest, CloseAllSilencesEverySlotAndIsHarmlessWhenNothingPlays)
{
    snd.SndCloseAll();
    for (const char* slot : {"S1", "S2", "S3", "S4"})
        snd.SndPlay(wav, QString::fromLatin1(slot), 0, 0);
    snd.SndCloseAll();
    const auto out = soundtest::render(engine, 100);
    // Exact zeros: closing leaves no fade or tail. ASSERT stops at the first sample that differs.
    for (float s : out)
        ASSERT_EQ(s, 0.0f);
}

TEST_F(SndPlayTest, CompletionAfterThePlayerIsGoneIsDropped)
{
    DoneCounter done;
    {
        // The player is destroyed with its sound unfinished. Neither that nor the 2000 frames
        // mixed later, twice the sound's length, may run the callback, whose owner may be gone by
        // then.
        mdlSndAPI local(QStringLiteral("FD-630"), engine);
        local.SndPlay(shortWav, QStringLiteral("S1"), -1, 0, done.callback());
    }
    soundtest::render(engine, 2000);
    soundtest::deliverPosted();
    EXPECT_EQ(done.calls, 0);
}
