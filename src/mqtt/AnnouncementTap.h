#pragma once
// What the announcements speak, told as it happens: a speech engine that hands every
// text on to the real one and reports it, so that the bus hears which announcement
// started and when it ended (heard to its end, cut off, or unspoken), and a follower can
// speak the same text through its own voice.
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

#include "sound/SpeechEngine.h"

class AnnouncementTap : public QObject {
    Q_OBJECT
public:
    enum class End {
        Finished,   // heard to its end
        CutOff,     // stopped, or replaced by the next one
        Failed,     // the engine could not speak it
    };
    static QString nameOf(End end);   // "finished", "cut_off", "failed"

    // The engine the console will speak through: `inner` with the reports; none
    // (speech unavailable) stays none.
    std::unique_ptr<SpeechEngine> wrap(std::unique_ptr<SpeechEngine> inner);

    // Speaks through the console's engine, unheard by the reports (a follower's voice).
    // False when there is no speech.
    bool speak(const QString& text);
    void stop();

Q_SIGNALS:
    void started(const QString& text);
    // Once for every started text, when its sound is over.
    void ended(const QString& text, AnnouncementTap::End how);

private:
    class Engine;
    friend class Engine;
    Engine* engine_ = nullptr;
};
