/*
 * Checks which route text the console offers for editing. The text starts empty, then follows the
 * shared data's RouteText, and digits keyed on the pad take over once there are some.
 */
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TestSimulator.h"
#include "console/RouteEntry.h"
#include "console/frmCtl.h"
#include "core/DataIo.h"

// The console's "運賃データを編集..." opens the route typed in, else the route set last.
TEST(EditorEntryTest, RouteTypedInElseTheRouteSetLast)
{
    QTemporaryDir dir;
    auto sim = startTestSimulator(dir.path());
    frmCtl& c = sim->console();
    c.EntryMode = 0;
    EXPECT_TRUE(c.enteredRouteText().isEmpty());
    sim->data().RouteText = QStringLiteral("00007");
    EXPECT_EQ(c.enteredRouteText(), QStringLiteral("00007"));
    c.CommandButton1_Click(Keypad::kRouteButton);
    c.CommandButton1_Click(1);
    c.CommandButton1_Click(2);
    // routeNumber strips leading zeros, so this compares the number alone.
    EXPECT_EQ(RouteEntry::routeNumber(c.enteredRouteText()), QStringLiteral("12"));
}
