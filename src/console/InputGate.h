#pragma once
// Holds back user input to the console and the panel while a sequence waits; the
// windows keep repainting. Refusing (the lamp test) drops the input; queuing (a
// synchronous sound) keeps copies of it and delivers them in order when the gate
// opens, as a blocked thread would have found them waiting.
#include <QObject>
#include <QPointer>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QEvent;
class QWidget;

class InputGate : public QObject {
    Q_OBJECT
public:
    enum class Mode { Refuse, Queue };
    enum class Outcome { Done, Queued, Refused };

    explicit InputGate(QObject* parent = nullptr);
    ~InputGate() override;

    void guard(QWidget* window);

    // Closings nest; each close is paired with an open of the same mode. While any
    // refusing closing is held, input is dropped, otherwise queued.
    void close(Mode mode = Mode::Refuse);
    void open(Mode mode = Mode::Refuse);
    bool isClosed() const { return refusing_ + queuing_ > 0; }
    bool isRefusing() const { return refusing_ > 0; }

    // Runs a programmatic action now, keeps it in line with the queued input, or
    // refuses it, as the gate would treat a click.
    Outcome submit(std::function<void()> action);

    // Input and actions waiting for the gate to open; past the limit more input
    // is dropped and more actions refused, so a flood cannot grow without end.
    static constexpr std::size_t kMaxWaiting = 1000;
    std::size_t queuedCount() const { return queue_.size(); }
    bool isFull() const { return queue_.size() >= kMaxWaiting; }

Q_SIGNALS:
    void closedChanged(bool closed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Pending {
        QPointer<QObject> target;
        std::unique_ptr<QEvent> event;
        std::function<void()> action;
    };

    bool isGuarded(QObject* o) const;
    void changed(bool wasClosed);
    void replay();

    std::vector<QPointer<QWidget>> windows_;
    std::deque<Pending> queue_;
    int refusing_ = 0;
    int queuing_ = 0;
    bool replayPosted_ = false;
};
