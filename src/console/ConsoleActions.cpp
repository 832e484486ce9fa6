#include "console/ConsoleActions.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <memory>

#include "console/InputGate.h"
#include "console/frmCtl.h"
#include "core/DataIo.h"

namespace {

using Kind = ConsoleCommand::Kind;

ActionResult done()
{
    return {ActionResult::Status::Done, {}};
}

ActionResult refused(QString reason)
{
    return {ActionResult::Status::Refused, std::move(reason)};
}

// Why a console button cannot be pressed now, in the words a driver would see.
QString whyDisabled(frmCtl& c, const QString& button)
{
    if (c.Check1->isChecked())
        return QStringLiteral("表示消去中は「%1」を押せません").arg(button);
    if (!c.isEnabled())
        return QStringLiteral("設定の画面が開いています");
    if (!c.Command2[1]->isEnabled())
        return QStringLiteral("系統が設定されていません");
    return QStringLiteral("「%1」は今は押せません").arg(button);
}

// A press of the button, only when a driver could press it.
ActionResult press(frmCtl& c, QAbstractButton* b, const QString& name)
{
    if (!b->isEnabled())
        return refused(whyDisabled(c, name));
    b->click();
    return done();
}

// The announcement buttons, with the frame's own caption when speech is unavailable.
ActionResult pressTape(frmCtl& c, QPushButton* b, const QString& name)
{
    if (!c.Check1->isChecked() && !c.grpM_Tape->isEnabled())
        return refused(QStringLiteral("放送は使えません（%1）").arg(c.grpM_Tape->title()));
    if (!c.Check1->isChecked() && !b->isEnabled())
        return refused(QStringLiteral("放送用データがありません"));
    return press(c, b, name);
}

// A position is no press of a button: it is taken at once, and a step it causes
// goes through the gate as a click does.
ActionResult takePosition(frmCtl& c, const ConsoleCommand& cmd)
{
    if (!c.positionSink())
        return refused(QStringLiteral("位置で送る機能は使えません"));
    const QString why = c.positionSink()(cmd.lat, cmd.lon, cmd.timeMs);
    return why.isEmpty() ? done() : refused(why);
}

ActionResult performOn(frmCtl& c, const ConsoleCommand& cmd)
{
    if (cmd.kind == Kind::Position)
        return takePosition(c, cmd);
    // A message box of the console is open: the driver must answer it first.
    if (QApplication::activeModalWidget())
        return refused(QStringLiteral("画面にダイアログが開いています"));
    switch (cmd.kind) {
    case Kind::Route: {
        // Whichever entry frame is in front: the keypad's own handlers, as its keys run them.
        if (c.Check1->isChecked() || !c.isEnabled())
            return refused(whyDisabled(c, QStringLiteral("リセット")));
        // The keypad: "系統", the digits, "区間", the digits, then its "リセット".
        c.CommandButton1_Click(10);
        for (QChar d : cmd.route)
            c.CommandButton1_Click(d.unicode() - u'0');
        c.CommandButton1_Click(11);
        for (QChar d : cmd.section)
            c.CommandButton1_Click(d.unicode() - u'0');
        QString message;
        c.setMessageSink([&message](const QString& text) { message = text; });
        c.Command1_Click(1);
        c.setMessageSink({});
        return message.isEmpty() ? done() : refused(message);
    }
    case Kind::Next:
        return press(c, c.Command2[1], QStringLiteral("データ送り"));
    case Kind::Back:
        return press(c, c.Command2[0], QStringLiteral("データ戻し"));
    case Kind::GoTo: {
        // Where "データ送り" could be pressed, a jump can be made.
        if (!c.Command2[1]->isEnabled())
            return refused(whyDisabled(c, QStringLiteral("データ送り")));
        const int last = c.data().lastRow();
        if (cmd.stop < 1 || cmd.stop > last)
            return refused(QStringLiteral("停留所%1はありません（この系統は1〜%2）").arg(cmd.stop).arg(last));
        if (cmd.stop != c.data().CurrentIndex + 1)
            c.JumpTo(std::int16_t(cmd.stop));
        return done();
    }
    case Kind::Clear:
        if (c.Check1->isChecked() == cmd.on)
            return done();
        return press(c, c.Check1, c.Check1->text());
    case Kind::Backlight: {
        QRadioButton* b = c.Option4[std::size_t(cmd.backlight)];
        if (b->isChecked())
            return done();
        QString message;
        c.setMessageSink([&message](const QString& text) { message = text; });
        const ActionResult r = press(c, b, b->text());
        c.setMessageSink({});
        return message.isEmpty() ? r : refused(message);
    }
    case Kind::LateNight:
        if (c.Check2->isChecked() == cmd.on)
            return done();
        return press(c, c.Check2, c.Check2->text());
    case Kind::TapeNext:
        return pressTape(c, c.cmdTapeNext, QStringLiteral("送り"));
    case Kind::TapeBack:
        return pressTape(c, c.cmdTapeBack, QStringLiteral("戻し"));
    case Kind::TapeStop:
        return pressTape(c, c.cmdTapeStop, QStringLiteral("■"));
    case Kind::Position:
        return takePosition(c, cmd);
    case Kind::End:
        // Ends a script; nothing on the console.
        return done();
    }
    return done();
}

} // namespace

QString ConsoleActions::lampTestReason()
{
    return QStringLiteral("系統選別中です（ランプテストの間は操作できません）");
}

ActionResult ConsoleActions::perform(const ConsoleCommand& command)
{
    return performOn(console_, command);
}

ActionResult ConsoleActions::run(const ConsoleCommand& command, std::function<void(const ActionResult&)> whenRun)
{
    QPointer<frmCtl> console(&console_);
    auto report = std::make_shared<std::function<void(const ActionResult&)>>(std::move(whenRun));
    if (command.kind == Kind::Position) {
        const ActionResult r = takePosition(console_, command);
        if (*report)
            (*report)(r);
        return r;
    }
    auto now = std::make_shared<ActionResult>();
    const InputGate::Outcome outcome = console_.gate().submit([console, command, report, now] {
        if (!console)
            return;
        *now = performOn(*console, command);
        if (*report)
            (*report)(*now);
    });
    switch (outcome) {
    case InputGate::Outcome::Done:
        return *now;
    case InputGate::Outcome::Queued:
        return {ActionResult::Status::Queued, {}};
    case InputGate::Outcome::Refused:
        break;
    }
    const ActionResult r = refused(console_.gate().isRefusing()
                                       ? lampTestReason()
                                       : QStringLiteral("待っている操作が多すぎます（音の終わりを待ってください）"));
    if (*report)
        (*report)(r);
    return r;
}
