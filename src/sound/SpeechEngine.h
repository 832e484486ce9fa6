#pragma once
// A text-to-speech engine as the announcements use it.
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

class SpeechEngine {
public:
    virtual ~SpeechEngine();
    // Stops what is being spoken (and any synthesis still running).
    virtual void stop() = 0;
    // Speaks text; returns at once, a new speak cuts off the previous one.
    virtual void speak(const QString& text) = 0;
    // The query made right after speaking; true asks for an immediate stop.
    virtual bool query() = 0;
    // The voice adjustment dialog, modal over owner.
    virtual void adjust(QWidget* owner, const QString& title) = 0;
    // The texts likely to be spoken next (a route's announcements, as they will be handed
    // to speak): an engine may get them ready in the background. A new call replaces the last.
    virtual void prepare(const QStringList& texts) { (void)texts; }

    // Told on the engine's thread when the text last given to speak() has been heard to
    // its end (true) or could not be spoken (false); never for a text cut off by stop()
    // or the next speak(). An engine that cannot tell never calls it.
    using Ended = std::function<void(bool spoken)>;
    virtual void setOnEnded(Ended ended) { (void)ended; }
};
