#pragma once
// Where the speech engine writes its temporary WAV files: one folder per process
// under one per-user runtime folder ($XDG_RUNTIME_DIR/FD-630, else FD-630-<uid>
// in the temporary folder, mode 0700 and owned by the user), so that nothing is
// left scattered when the program is killed: the folders of processes that have
// gone are removed when the next one starts.
#include <QString>

class SpeechRuntimeDir {
public:
    // base empty: the per-user folder described above.
    explicit SpeechRuntimeDir(const QString& base = {});
    ~SpeechRuntimeDir();
    SpeechRuntimeDir(const SpeechRuntimeDir&) = delete;
    SpeechRuntimeDir& operator=(const SpeechRuntimeDir&) = delete;

    bool isValid() const { return !path_.isEmpty(); }
    QString path() const { return path_; }  // this engine's folder, speech-<pid>-XXXXXX
    QString filePath(const QString& name) const;

    // The per-user folder: made with mode 0700 when missing; empty when it exists but
    // is not a folder of this user's that only they can enter.
    static QString userFolder(const QString& base = {});
    // Removes the folders of processes that no longer run; returns how many.
    static int removeStale(const QString& userFolder);

private:
    QString path_;
};
