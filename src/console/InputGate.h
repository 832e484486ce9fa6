#pragma once
// Swallows user input to the console and the panel while a sequence waits
// (the lamp test, a synchronous sound); the windows keep repainting.
#include <QObject>
#include <QPointer>
#include <vector>

class QWidget;

class InputGate : public QObject {
    Q_OBJECT
public:
    explicit InputGate(QObject* parent = nullptr);
    ~InputGate() override;

    void guard(QWidget* window);
    void close();
    void open();
    bool isClosed() const { return depth_ > 0; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isGuarded(QObject* o) const;
    std::vector<QPointer<QWidget>> windows_;
    int depth_ = 0;
};
