#pragma once
// The console's keyboard: each key presses one of its buttons, by the button's
// own click, so the input gate and the buttons' enabled states rule keys exactly
// as they rule clicks. Installed on the console and every control on it, since
// key events go to whichever control has the focus.
#include <QObject>
#include <QString>
#include <Qt>

class QKeyEvent;
class QPushButton;
class frmCtl;

class ConsoleKeys : public QObject {
    Q_OBJECT
public:
    // What a key stands for; KeypadDigit carries the digit.
    enum class Button {
        None,
        KeypadDigit, KeypadRoute, KeypadSection,   // only with the keypad in front
        Reset,                                     // "リセット" of the frame in front
        StepForward, StepBack,                     // "データ送り", "データ戻し"
        TapeNext, TapeBack, TapeStop,              // announcement "送り", "戻し", "■"
    };
    struct Mapping {
        Button button = Button::None;
        int digit = -1;
    };

    static Mapping map(int key, Qt::KeyboardModifiers modifiers);

    // Installs itself on the console and its controls and writes the keys into their tooltips.
    explicit ConsoleKeys(frmCtl& console);

    // The button a key press would click now, or nullptr.
    QPushButton* buttonFor(const QKeyEvent& event) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool keypadInFront() const;
    void addTooltip(QPushButton* button, const QString& keys);

    frmCtl& console_;
};
