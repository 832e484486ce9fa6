// How speech is cut into lines, where its temporary files go and how its cache is bounded.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "sound/SpeechCache.h"
#include "sound/SpeechRuntimeDir.h"
#include "sound/SpeechSentences.h"

using namespace Qt::StringLiterals;

namespace {

// The line limit is in encoded bytes, not characters. A kana or kanji takes three bytes, and an
// emoji takes four although it is two QChars, so QString::size() would understate both.
int utf8(const QString& s)
{
    return int(s.toUtf8().size());
}

// Lines joined without punctuation carry a space as a pause, so spaces are taken out before
// comparing. They are not taken out of the source text, so this check works just for texts that
// hold no spaces themselves.
QString joined(const QStringList& lines)
{
    QString all = lines.join(QString());
    all.remove(u' ');
    return all;
}



TEST(SpeechSentences, FirstSentenceAloneTheRestInLinesWithinTheLimit)
{
    struct Case { QString text; QStringList lines; };
    // Line ends cut sentences just as 。！？ do. From the second sentence on, the pieces share a line
    // while they fit, with a space where no punctuation separates them. Empty text and pure white
    // space give no lines at all, not one empty line.
    const std::vector<Case> cases{
        {u"次は、市役所前です。"_s, {u"次は、市役所前です。"_s}},
        {u"一です。二です！三ですか？四"_s, {u"一です。"_s, u"二です！三ですか？四"_s}},
        {u"一行目\r\n二行目\n\n三行目"_s, {u"一行目"_s, u"二行目 三行目"_s}},
        {u"  \r\n"_s, {}},
        {QString(), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpeechSentences::split(c.text), c.lines) << c.text.toStdString();
}

TEST(SpeechSentences, LongTextsAreCutAtPausesThenAnywhereAndLoseNothing)
{
    const QString sentence = u"次は、国際展示場正門前ロータリーです。"_s;  // 57 bytes
    QString manySentences;
    for (int i = 0; i < 60; ++i)
        manySentences += sentence;
    // There is no sentence end in 60 × 27 = 1620 bytes, so the commas are the best places to cut.
    QString onlyPauses;
    for (int i = 0; i < 60; ++i)
        onlyPauses += u"国際展示場正門前、"_s;
    // There is no pause either: 350 emoji of four bytes and 350 kana of three make 2450 bytes, so
    // a cut has to fall between two characters.
    QString noBreak;
    for (int i = 0; i < 700; ++i)
        noBreak += i % 2 ? u"あ"_s : u"😀"_s;  // surrogate pairs must stay whole
    for (const QString& text : {manySentences, onlyPauses, noBreak}) {
        const QStringList lines = SpeechSentences::split(text);
        ASSERT_GT(lines.size(), 1);
        for (const QString& line : lines) {
            EXPECT_LE(utf8(line), SpeechSentences::kMaxLineBytes);
            // Ending on a high surrogate would mean that an emoji was torn in two. back() also
            // needs each line to be non-empty.
            EXPECT_FALSE(line.back().isHighSurrogate());
        }
        EXPECT_EQ(joined(lines), text);
    }
    // The first sentence stays alone even though the following ones are joined into longer lines.
    EXPECT_EQ(SpeechSentences::split(manySentences).first(), sentence);
    // The pause kept between lines joined without punctuation counts against the limit too.
    EXPECT_EQ(SpeechSentences::split(u"aaaa\nbbbb\ncccc\ndddd"_s, 9),
              (QStringList{u"aaaa"_s, u"bbbb cccc"_s, u"dddd"_s}));
    // With the space, "bbbb cccc" is 9 bytes: it fits the limit of 9 above but not 8, although the
    // letters alone would.
    EXPECT_EQ(SpeechSentences::split(u"aaaa\nbbbb\ncccc"_s, 8), (QStringList{u"aaaa"_s, u"bbbb"_s, u"cccc"_s}));
    // The comma stays at the end of the line it closes and does not open the next one.
    EXPECT_TRUE(SpeechSentences::split(onlyPauses).first().endsWith(u'、'));
}

TEST(SpeechRuntimeDir, OnePrivateFolderPerEngineAndStaleOnesRemoved)
{
    QTemporaryDir base;
    // A folder left by a process that has gone, and one of a process still running.
    QProcess gone;
    gone.start(u"true"_s);
    ASSERT_TRUE(gone.waitForFinished());
    const QString user = SpeechRuntimeDir::userFolder(base.path());
    // An empty path means refusal. Going on would place the folders below in the current
    // directory.
    ASSERT_FALSE(user.isEmpty());
    const QString stale = QDir(user).filePath(u"speech-%1-AbCdEf"_s.arg(gone.processId()));
    // The number after "speech-" is a process id, and it decides whether the folder is still in
    // use.
    const QString alive = QDir(user).filePath(u"speech-1-AbCdEf"_s);  // init runs always
    ASSERT_TRUE(QDir().mkpath(stale));
    ASSERT_TRUE(QDir().mkpath(alive));
    // A file inside means that removing the stale folder has to be recursive, as a plain rmdir
    // fails on a folder with content.
    QFile(stale + u"/speech1.wav"_s).open(QIODevice::WriteOnly);

    QString mine;
    {
        const SpeechRuntimeDir a(base.path());
        // Both belong to the same process, so the process id alone cannot make the names differ.
        const SpeechRuntimeDir b(base.path());
        ASSERT_TRUE(a.isValid() && b.isValid());
        EXPECT_NE(a.path(), b.path());
        EXPECT_EQ(QFileInfo(a.path()).dir().path(), user);
        struct stat st;
        ASSERT_EQ(stat(QFile::encodeName(user).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_FALSE(QFileInfo::exists(stale));
        EXPECT_TRUE(QFileInfo::exists(alive));
        // The path is kept beyond the scope, because the check after it needs the destructors to
        // have run.
        mine = a.path();
    }
    EXPECT_FALSE(QFileInfo::exists(mine)) << "an engine's folder goes with it";

    // A per-user folder others may enter is not used.
    QTemporaryDir open;
    ASSERT_TRUE(QDir().mkpath(open.filePath(u"FD-630"_s)));
    // The mode is set outright since the one mkpath gives depends on the umask. Such a folder is
    // refused, not tightened, unlike the cache folder in the tests further down.
    chmod(QFile::encodeName(open.filePath(u"FD-630"_s)).constData(), 0755);
    EXPECT_TRUE(SpeechRuntimeDir::userFolder(open.path()).isEmpty());
    EXPECT_FALSE(SpeechRuntimeDir(open.path()).isValid());
}

TEST(SpeechCache, KeyedByTextAndEveryVoiceValue)
{
    VoiceSettings v;
    v.voiceFile = u"/a.htsvoice"_s;
    const QString base = SpeechCache::key(u"駅前"_s, v, u"/dic"_s);
    // Equal input has to give an equal key, or a stored line would not be found again.
    EXPECT_EQ(base, SpeechCache::key(u"駅前"_s, v, u"/dic"_s));
    EXPECT_NE(base, SpeechCache::key(u"駅前。"_s, v, u"/dic"_s));
    EXPECT_NE(base, SpeechCache::key(u"駅前"_s, v, u"/dic2"_s));
    // The unary plus turns each lambda into a plain function pointer, which gives the list a
    // single element type.
    for (auto change : {+[](VoiceSettings& s) { s.speed = 1.1; }, +[](VoiceSettings& s) { s.pitch = 1; },
                        +[](VoiceSettings& s) { s.volume = -1; }, +[](VoiceSettings& s) { s.voiceFile += u'x'; }}) {
        // Each change starts from a new copy, so one value at a time differs from the base.
        VoiceSettings other = v;
        change(other);
        EXPECT_NE(base, SpeechCache::key(u"駅前"_s, other, u"/dic"_s));
    }
}

TEST(SpeechCache, StaysWithinItsBoundDroppingTheLeastRecentlyUsed)
{
    QTemporaryDir dir;
    // The bound holds three entries of 1000 bytes. Storing k3 pushes out k0, and storing k4 pushes
    // out k1.
    SpeechCache cache(dir.filePath(u"cache"_s), 3000);
    for (int i = 0; i < 5; ++i) {
        const QString wav = dir.filePath(u"in%1.wav"_s.arg(i));
        QFile f(wav);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(1000, 'x'));
        f.close();
        // Distinct times, oldest first.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(cache.store(u"k%1"_s.arg(i), wav));
        QFile stored(dir.filePath(u"cache/k%1.wav"_s.arg(i)));
        ASSERT_TRUE(stored.open(QIODevice::ReadWrite));
        // The times run from 10 seconds ago for k0 to 6 for k4, so the order of dropping does not
        // hang on how finely the file system keeps time.
        stored.setFileTime(QDateTime::currentDateTime().addSecs(i - 10), QFileDevice::FileModificationTime);
        EXPECT_FALSE(QFileInfo::exists(wav)) << "moved into the cache";
    }
    EXPECT_LE(cache.sizeOnDisk(), 3000);
    EXPECT_FALSE(cache.contains(u"k0"_s));
    EXPECT_FALSE(cache.contains(u"k1"_s));
    EXPECT_TRUE(cache.contains(u"k4"_s));
    // This has to follow the contains() check above, since the failed load is what removes the
    // entry.
    EXPECT_FALSE(cache.load(u"k4"_s)) << "not a WAV: unreadable";
    EXPECT_FALSE(cache.contains(u"k4"_s)) << "an unreadable entry is dropped";
}

unsigned modeOf(const QString& path)
{
    struct stat st {};
    // 01000 lies outside the mask, so a file that cannot be examined matches no expected mode and
    // fails the test.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 01000;
}

TEST(SpeechCache, IsTheOwnersAloneAlsoWhereAnEarlierVersionLeftItOpen)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"speech"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString old = folder + u"/old.wav"_s;
    QFile(old).open(QIODevice::WriteOnly);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    ::chmod(QFile::encodeName(old).constData(), 0644);

    // Opening the cache narrows the folder and also the files already in it.
    SpeechCache cache(folder);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(old), 0600u);
    const QString wav = dir.filePath(u"new.wav"_s);
    QFile(wav).open(QIODevice::WriteOnly);
    ::chmod(QFile::encodeName(wav).constData(), 0644);
    // A renamed file keeps its mode, so store has to narrow the 0644 of the incoming file itself.
    ASSERT_TRUE(cache.store(u"k"_s, wav));
    EXPECT_EQ(modeOf(folder + u"/k.wav"_s), 0600u);

    // A fresh cache folder is made private too.
    const QString fresh = dir.filePath(u"cache/FD-630/speech"_s);
    SpeechCache second(fresh);
    EXPECT_EQ(modeOf(fresh), 0700u);
}

} // namespace
