/*
 * Feeds short scripts to RecordScript::parse() and checks either the actions and times it returns
 * or the messages it gives. A result holds a script only when no line was wrong; otherwise the
 * errors name the lines. Times are written in seconds and come back as milliseconds, counted from
 * the start of the script.
 */
#include <gtest/gtest.h>

#include "record/RecordScript.h"

TEST(RecordScript, ReadsTimesCommandsCommentsAndTheEnd)
{
    // Mixes CR LF and LF on purpose, along with indents, blank lines and a comment after a
    // command.
    const RecordScript::Parsed p = RecordScript::parse(QStringLiteral(
        "# a route and two steps\r\n"
        "0 route 00012 3\r\n"
        "\r\n"
        "  4.5   next   # the second stop\r\n"
        "4.5 backlight on2\n"
        "10.25 tape-next\n"
        "12 end\n"
        "# nothing after this but comments\n"));
    ASSERT_TRUE(p.script) << p.errors.join(u'\n').toStdString();
    const RecordScript& s = *p.script;
    // "end" sets endMs and is not an action itself. Two actions may share a time, as the two at
    // 4.5 s do.
    ASSERT_EQ(s.actions.size(), 4u);
    EXPECT_EQ(s.actions[0].ms, 0);
    EXPECT_EQ(s.actions[0].command.kind, ConsoleCommand::Kind::Route);
    // Kept as text, since a number would lose the leading zeros.
    EXPECT_EQ(s.actions[0].command.route, QStringLiteral("00012"));
    EXPECT_EQ(s.actions[0].command.section, QStringLiteral("3"));
    EXPECT_EQ(s.actions[0].line, 2);
    EXPECT_EQ(s.actions[1].ms, 4500);
    // Comment and blank lines count too, so the number matches what an editor shows.
    EXPECT_EQ(s.actions[1].line, 4);
    EXPECT_EQ(s.actions[2].command.backlight, 2);
    EXPECT_EQ(s.actions[3].ms, 10250);
    EXPECT_EQ(s.endMs, 12000);
}

TEST(RecordScript, WithoutEndLastsUntilTheLastAction)
{
    // Also past a byte-order mark at the start.
    const RecordScript::Parsed p = RecordScript::parse(QString(QChar(0xFEFF)) + QStringLiteral("0 route 1\n7.5 next\n"));
    ASSERT_TRUE(p.script) << p.errors.join(u'\n').toStdString();
    EXPECT_EQ(p.script->endMs, 7500);
}

TEST(RecordScript, NamesEveryWrongLine)
{
    struct Case {
        const char* text;
        const char* error;   // the first error
    };
    const Case cases[] = {
        {"0 route 1\nsoon next\n", "line 2: 'soon' is not a time"},
        {"-1 next\n", "line 1: '-1' is not a time"},
        {"1.2345 next\n", "line 1: '1.2345' is not a time"},
        {"0 route 1\n3\n", "line 2: a command is needed after the time"},
        {"0 route 1\n3 jump\n", "line 2: "},
        {"0 route 1\n3 clear maybe\n", "line 2: "},
        {"0 route 1\n5 next\n4 back\n", "line 3: 4 s is before the line above (5 s)"},
        {"0 route 1\n5 end\n6 next\n", "line 3: nothing can follow 'end' (line 2)"},
        {"99999999 next\n", "line 1: "},
        {"# only a comment\n\n", "the script has no actions"},
        {"0 end\n", "the recording would last 0 s"},
        {"0 route 1\n2 start\n3 start\n5 end\n", "line 3: the video can start only once ('start' on line 2)"},
        {"0 route 1\n2 start now\n5 end\n", "line 2: 'start' takes nothing after it"},
        {"0 route 1\n5 start\n4 next\n6 end\n", "line 3: 4 s is before the line above (5 s)"},
        {"0 route 1\n5 end\n6 start\n", "line 3: nothing can follow 'end' (line 2)"},
        {"0 route 1\n5 start\n5 end\n", "the recording would last 0 s"},
    };
    for (const Case& c : cases) {
        const RecordScript::Parsed p = RecordScript::parse(QString::fromUtf8(c.text));
        EXPECT_FALSE(p.script) << c.text;
        ASSERT_FALSE(p.errors.isEmpty()) << c.text;
        EXPECT_TRUE(p.errors.first().startsWith(QString::fromUtf8(c.error)))
            << c.text << " gave " << p.errors.first().toStdString();
    }
    // Every wrong line is named, not only the first.
    const RecordScript::Parsed two = RecordScript::parse(QStringLiteral("x next\n1 next\n2 fly\n"));
    ASSERT_EQ(two.errors.size(), 2);
    EXPECT_TRUE(two.errors[1].startsWith(QStringLiteral("line 3: ")));
}

TEST(RecordScript, StartBeginsTheVideoLaterAndTheActionsBeforeItStay)
{
    const RecordScript::Parsed p = RecordScript::parse(QStringLiteral("0 route 1\n3 next\n12.5 start\n14 next\n20 end\n"));
    ASSERT_TRUE(p.script) << p.errors.join(u'\n').toStdString();
    // The video runs from 12.5 s to 20 s, so 7.5 s long.
    EXPECT_EQ(p.script->startMs, 12500);
    EXPECT_EQ(p.script->endMs, 20000);
    ASSERT_EQ(p.script->actions.size(), 3u);
    // Still counted from the start of the script: 14000, not the 1500 ms since the video began.
    EXPECT_EQ(p.script->actions[2].ms, 14000);
    // "start" is not among the actions, but its line still counts.
    EXPECT_EQ(p.script->actions[2].line, 4);
    EXPECT_EQ(RecordScript::parse(QStringLiteral("0 route 1\n2 end\n")).script->startMs, 0);
}
