#pragma once
// A horizontal scroll bar whose left end is its maximum. Qt's inverted
// appearance moves the thumb and turns the arrow keys, but the arrows and the
// track still add toward the maximum, which then lies to the left. Here every
// step goes the way the user points: left (◀, track left of the thumb, Left
// key) raises the value, right lowers it. While it has the focus (a click gives it)
// it takes ← and →, and a frame shows it.
#include <QScrollBar>

class ReversedScrollBar : public QScrollBar {
    Q_OBJECT
public:
    explicit ReversedScrollBar(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void reverse(int action);

    bool keying_ = false;   // the keys already step the way they point
};
