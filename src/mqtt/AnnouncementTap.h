#pragma once
// What the announcements speak, told as it happens: a speech engine that hands every
// text on to the real one and reports it, so that the bus hears which announcement
// started, and a follower can speak the same text through its own voice.
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

#include "sound/SpeechEngine.h"

class AnnouncementTap : public QObject {
    Q_OBJECT
public:
    // The engine the console will speak through: `inner` with the reports; none
    // (speech unavailable) stays none.
    std::unique_ptr<SpeechEngine> wrap(std::unique_ptr<SpeechEngine> inner);

    // Speaks through the console's engine, unheard by the reports (a follower's voice).
    // False when there is no speech.
    bool speak(const QString& text);
    void stop();

Q_SIGNALS:
    void started(const QString& text);
    void stopped();

private:
    class Engine;
    friend class Engine;
    Engine* engine_ = nullptr;
};
