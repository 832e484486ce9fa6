#include "mqtt/AnnouncementTap.h"

class AnnouncementTap::Engine final : public SpeechEngine {
public:
    Engine(AnnouncementTap& tap, std::unique_ptr<SpeechEngine> inner) : tap_(&tap), inner_(std::move(inner))
    {
        tap.engine_ = this;
    }
    ~Engine() override
    {
        if (tap_ && tap_->engine_ == this)
            tap_->engine_ = nullptr;
    }
    void stop() override
    {
        inner_->stop();
        if (tap_ && !quiet_)
            Q_EMIT tap_->stopped();
    }
    void speak(const QString& text) override
    {
        inner_->speak(text);
        if (tap_ && !quiet_)
            Q_EMIT tap_->started(text);
    }
    bool query() override { return inner_->query(); }
    void adjust(QWidget* owner, const QString& title) override { inner_->adjust(owner, title); }
    void prepare(const QStringList& texts) override { inner_->prepare(texts); }

    void speakQuietly(const QString& text)
    {
        quiet_ = true;
        inner_->stop();
        inner_->speak(text);
        quiet_ = false;
    }
    void stopQuietly() { inner_->stop(); }

private:
    QPointer<AnnouncementTap> tap_;
    std::unique_ptr<SpeechEngine> inner_;
    bool quiet_ = false;
};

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
