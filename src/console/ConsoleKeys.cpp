/*
 * Turns key events on the console into clicks of its buttons. The event filter hands each key
 * press or release to buttonFor(), which looks the key up with map() and then picks the real
 * button; digits, R, S and Enter also depend on which frame is in front. That is read from the
 * widget order at each event, so nothing has to be kept in step when the frames switch. The
 * console's controls must exist before the constructor runs, since it visits them once.
 */
#include "console/ConsoleKeys.h"

#include <QAbstractSlider>
#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>

#include "console/frmCtl.h"

ConsoleKeys::Mapping ConsoleKeys::map(int key, Qt::KeyboardModifiers modifiers)
{
    // The number pad's keys count as the plain ones; Shift only for letters (R, S).
    const Qt::KeyboardModifiers rest = modifiers & ~Qt::KeypadModifier;
    // Qt numbers these key codes consecutively, so Key_7 - Key_0 gives digit 7. With Shift or Ctrl
    // held the digit maps to no button.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return rest == Qt::NoModifier ? Mapping{Button::KeypadDigit, key - Qt::Key_0} : Mapping{};
    if (key == Qt::Key_R || key == Qt::Key_S) {
        if (rest != Qt::NoModifier && rest != Qt::ShiftModifier)
            return {};
        return {key == Qt::Key_R ? Button::KeypadRoute : Button::KeypadSection};
    }
    // From here on a modifier rules the key out: Ctrl+Right or Shift+Space gives Button::None and
    // stays with the focused control.
    if (rest != Qt::NoModifier)
        return {};
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return {Button::Reset};
    case Qt::Key_PageDown:
    case Qt::Key_Right:
        return {Button::StepForward};
    case Qt::Key_PageUp:
    case Qt::Key_Left:
        return {Button::StepBack};
    case Qt::Key_Space:
        return {Button::TapeNext};
    case Qt::Key_Backspace:
        return {Button::TapeBack};
    case Qt::Key_Escape:
        return {Button::TapeStop};
    default:
        return {};
    }
}

// The console is the QObject parent, so it deletes this filter along with itself.
ConsoleKeys::ConsoleKeys(frmCtl& console) : QObject(&console), console_(console)
{
    console.installEventFilter(this);
    // findChildren() descends through all levels, so controls inside the frames are covered too. A
    // control created after this loop gets no filter, and keys pressed while it has the focus skip
    // this mapping at first.
    for (QWidget* w : console.findChildren<QWidget*>())
        w->installEventFilter(this);

    for (int d = 0; d <= 9; ++d)
        addTooltip(console.CommandButton1[std::size_t(d)], QString::number(d));
    addTooltip(console.CommandButton1[10], QStringLiteral("R"));
    addTooltip(console.CommandButton1[11], QStringLiteral("S"));
    addTooltip(console.Command1[0], QStringLiteral("Enter"));
    addTooltip(console.Command1[1], QStringLiteral("Enter"));
    addTooltip(console.Command2[1], QStringLiteral("PageDown、→"));
    addTooltip(console.Command2[0], QStringLiteral("PageUp、←"));
    addTooltip(console.cmdTapeNext, QStringLiteral("Space"));
    addTooltip(console.cmdTapeBack, QStringLiteral("BackSpace"));
    addTooltip(console.cmdTapeStop, QStringLiteral("Esc"));
}

void ConsoleKeys::addTooltip(QPushButton* button, const QString& keys)
{
    if (button)
        button->setToolTip(QStringLiteral("キー：") + keys);
}

bool ConsoleKeys::keypadInFront() const
{
    // The frame raised last stands in front; lowering one is how the console switches.
    QWidget* lists = console_.Frame1[0];
    // Both frames must be direct children of the console: indexOf() gives -1 for any other widget,
    // and the comparison would then say nothing about which is on top.
    QWidget* keypad = console_.Frame1[1];
    const QObjectList& order = console_.children();
    return order.indexOf(keypad) > order.indexOf(lists);
}

// A null result means the key is not taken. Digits, R and S give that while the lists are in
// front, whereas Enter has a button in either frame.
QPushButton* ConsoleKeys::buttonFor(const QKeyEvent& event) const
{
    const Mapping m = map(event.key(), event.modifiers());
    switch (m.button) {
    case Button::None:
        return nullptr;
    case Button::KeypadDigit:
        return keypadInFront() ? console_.CommandButton1[std::size_t(m.digit)] : nullptr;
    case Button::KeypadRoute:
        return keypadInFront() ? console_.CommandButton1[10] : nullptr;
    case Button::KeypadSection:
        return keypadInFront() ? console_.CommandButton1[11] : nullptr;
    case Button::Reset:
        return console_.Command1[keypadInFront() ? 1 : 0];
    case Button::StepForward:
        return console_.Command2[1];
    case Button::StepBack:
        return console_.Command2[0];
    case Button::TapeNext:
        return console_.cmdTapeNext;
    case Button::TapeBack:
        return console_.cmdTapeBack;
    case Button::TapeStop:
        return console_.cmdTapeStop;
    }
    return nullptr;
}

bool ConsoleKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Looked up for releases and auto-repeats as well, because those must be swallowed together
    // with their press.
    QPushButton* button = buttonFor(*key);
    if (!button)
        return QObject::eventFilter(watched, event);
    // A scroll bar the user has put the focus on keeps its arrow keys.
    if ((key->key() == Qt::Key_Left || key->key() == Qt::Key_Right) && qobject_cast<QAbstractSlider*>(watched))
        return QObject::eventFilter(watched, event);
    // One press, one click: a held key does not repeat the button. click() does
    // nothing for a disabled button (the display cleared, nothing loaded yet).
    if (event->type() == QEvent::KeyPress && !key->isAutoRepeat())
        button->click();
    // The focused control never sees the key; otherwise Space would also press a focused button or
    // toggle a focused check box.
    return true;
}
