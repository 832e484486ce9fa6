/*
 * Passes speech through to another engine and reports each audible text by signals, while a quiet
 * path uses the same engine unreported. The wrapper holds at most one text as being spoken; end()
 * clears it before reporting, so a text is not reported twice. The tap only points to the engine
 * wrap() made last, and the caller owns it, so either may be destroyed first.
 */
#include "mqtt/AnnouncementTap.h"

#include <optional>

class AnnouncementTap::Engine final : public SpeechEngine {
public:
    Engine(AnnouncementTap& tap, std::unique_ptr<SpeechEngine> inner) : tap_(&tap), inner_(std::move(inner))
    {
        tap.engine_ = this;
        inner_->setOnEnded([this](bool spoken) { end(spoken ? End::Finished : End::Failed); });
    }
    ~Engine() override
    {
        // The callback captures this and must not outlive it. engine_ is reset only if it still
        // points here, as a later wrap() may have replaced it.
        inner_->setOnEnded({});
        if (tap_ && tap_->engine_ == this)
            tap_->engine_ = nullptr;
    }
    void stop() override
    {
        inner_->stop();
        end(End::CutOff);
    }
    void speak(const QString& text) override
    {
        end(End::CutOff);
        // Told before the engine runs, so that an end it tells at once comes after.
        speaking_ = {text, !quiet_};
        if (tap_ && !quiet_)
            Q_EMIT tap_->started(text);
        inner_->speak(text);
    }
    bool query() override { return inner_->query(); }
    void adjust(QWidget* owner, const QString& title) override
    {
        // The dialog's test speech is not an announcement.
        end(End::CutOff);
        inner_->adjust(owner, title);
    }
    void prepare(const QStringList& texts) override { inner_->prepare(texts); }

    // quiet_ covers just this call, but speaking_ remembers whether its own text was reported. A
    // reported text cut off here therefore still gets its ended signal, while the quiet one gets
    // none however late it ends.
    void speakQuietly(const QString& text)
    {
        quiet_ = true;
        stop();
        speak(text);
        quiet_ = false;
    }
    void stopQuietly()
    {
        quiet_ = true;
        stop();
        quiet_ = false;
    }

private:
    void end(End how)
    {
        if (!speaking_)
            return;
        // Copied and cleared first, because a receiver of ended() may call speak() or stop()
        // again.
        const Speaking s = *speaking_;
        speaking_.reset();
        if (tap_ && s.heard)
            Q_EMIT tap_->ended(s.text, how);
    }

    struct Speaking {
        QString text;
        bool heard = true;   // reported (not a follower's quiet voice)
    };
    QPointer<AnnouncementTap> tap_;
    std::unique_ptr<SpeechEngine> inner_;
    std::optional<Speaking> speaking_;
    bool quiet_ = false;
};

QString AnnouncementTap::nameOf(End end)
{
    switch (end) {
    case End::Finished:
        return QStringLiteral("finished");
    case End::CutOff:
        return QStringLiteral("cut_off");
    case End::Failed:
        return QStringLiteral("failed");
    }
    return {};
}

std::unique_ptr<SpeechEngine> AnnouncementTap::wrap(std::unique_ptr<SpeechEngine> inner)
{
    if (!inner)
        return nullptr;
    return std::make_unique<Engine>(*this, std::move(inner));
}

bool AnnouncementTap::speak(const QString& text)
{
    if (!engine_)
        return false;
    engine_->speakQuietly(text);
    return true;
}

void AnnouncementTap::stop()
{
    if (engine_)
        engine_->stopQuietly();
}
