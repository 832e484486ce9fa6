/*
 * Feeds fixes to the RouteProgress rule and checks which stop it puts on the display. The rides in
 * the table run through one parameterised test, where fixes and the driver's own steps reach the
 * same rule object in order and the steps it returns are collected. The separate tests cover a
 * stop's own radius, status and offset, a way back beside the way out, and stops without a
 * position. The last two hold the distances against Qt Positioning, so the metres used in the
 * rides mean the same as Qt's.
 */
#include <gtest/gtest.h>

#include <QGeoCoordinate>

#include "RouteFixture.h"
#include "gps/RouteProgress.h"

using namespace route_fixture;
using Kind = RouteProgress::Step::Kind;

namespace {

// One thing that happens on the ride: a fix (metres along the northbound line,
// metres east of it) or the driver putting a stop on the display.
struct Event {
    double north = 0;
    double east = 0;
    int driver = 0;   // > 0: the driver's own step to this stop
};

Event fixAt(double north, double east = 0)
{
    return {north, east, 0};
}
Event driver(int stop)
{
    return {0, 0, stop};
}

// A step reduced to what the rides compare. The defaulted equality lets EXPECT_EQ compare whole
// vectors of them.
struct Said {
    Kind kind;
    int stop;
    bool operator==(const Said&) const = default;
};

struct RideCase {
    const char* name;
    std::vector<Event> ride;
    std::vector<Said> steps;   // what the fixes caused, in order
};

// GoogleTest finds this by argument-dependent lookup and prints the ride's name for the parameter
// instead of its raw bytes.
void PrintTo(const RideCase& c, std::ostream* os)
{
    *os << c.name;
}

// Used by GoogleTest when a ride fails, to print expected and actual steps in readable form.
std::ostream& operator<<(std::ostream& os, const Said& s)
{
    return os << (s.kind == Kind::Next ? "next" : s.kind == Kind::GoTo ? "goto " : "none ") << ' ' << s.stop;
}

// Stops at 0, 400, 800, 1200 m, then 3000 and 3400 m (a stretch longer than a jump).
const std::vector<double> kStops{0, 400, 800, 1200, 3000, 3400};

std::vector<Event> repeat(int times, Event e)
{
    return std::vector<Event>(std::size_t(times), e);
}

// Takes the left side by value, so the table can chain single fixes and repeated ones without
// changing an operand.
std::vector<Event> operator+(std::vector<Event> a, const std::vector<Event>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class RideCases : public ::testing::TestWithParam<RideCase> {};

} // namespace

TEST_P(RideCases, StepsAsTheBusGoes)
{
    const RideCase& c = GetParam();
    RouteProgress rule(northbound(kStops));
    // One rule lives through the whole ride, since each step depends on the fixes and the shown
    // stop before it.
    rule.setShownStop(1);
    std::vector<Said> said;
    for (const Event& e : c.ride) {
        // A driver's step only tells the rule what is now on the display. It is no fix and adds
        // nothing to the expected steps.
        if (e.driver) {
            rule.setShownStop(e.driver);
            continue;
        }
        // The step is not reported back through setShownStop, so the rule has to count its own
        // steps as shown. Otherwise Next 2 could not be followed by Next 3.
        const auto step = rule.fix(at(e.north, e.east));
        if (step.kind != Kind::None)
            said.push_back({step.kind, step.stop});
    }
    EXPECT_EQ(said, c.steps);
}

// Without a radius a stop counts as left about 30 m past it: 29 m gives nothing, 31 m gives Next
// 2. A fix 190 m beside the line still counts, one at 201 m does not. From stop 2, a fix at 850 m
// has passed stop 3 at 800 m, so the result is GoTo 4. The leap from 1100 to 2500 m gives GoTo 5
// although 5 directly follows 4, because it is longer than a kilometre. After the last stop
// nothing more is reported.
INSTANTIATE_TEST_SUITE_P(
    Rides, RideCases,
    ::testing::Values(
        RideCase{"LeavesEachStopByTheDepartureDistance",
                 {fixAt(0), fixAt(10), fixAt(29), fixAt(31), fixAt(200), fixAt(429), fixAt(431), fixAt(830), fixAt(831)},
                 {{Kind::Next, 2}, {Kind::Next, 3}, {Kind::Next, 4}}},
        RideCase{"JitterAtAStopNeverStepsBackNorTwice",
                 {fixAt(400), fixAt(420, 15), fixAt(385, -18), fixAt(419), fixAt(432), fixAt(412), fixAt(440, 20),
                  fixAt(425), fixAt(445)},
                 {{Kind::Next, 2}, {Kind::Next, 3}}},
        RideCase{"StandingAtARedLight", std::vector<Event>{fixAt(100)} + repeat(120, fixAt(600, 3)) + std::vector<Event>{fixAt(700)},
                 {{Kind::Next, 2}, {Kind::Next, 3}}},
        RideCase{"AGapPastTwoStopsGoesStraightToTheStopAhead",
                 {fixAt(40), fixAt(850)},
                 {{Kind::Next, 2}, {Kind::GoTo, 4}}},
        RideCase{"AJumpOfMoreThanAKilometre",
                 {fixAt(10), fixAt(1100), fixAt(2500), fixAt(3031)},
                 {{Kind::GoTo, 4}, {Kind::GoTo, 5}, {Kind::Next, 6}}},
        RideCase{"OffRouteFixesAreIgnored",
                 {fixAt(10), fixAt(300, 250), fixAt(500, -201), fixAt(380, 150), fixAt(431, 190)},
                 {{Kind::Next, 2}, {Kind::Next, 3}}},
        RideCase{"AReturnAlongTheRouteIsNotAStepBack",
                 {fixAt(900), fixAt(600), fixAt(100), fixAt(500), fixAt(1231)},
                 {{Kind::GoTo, 4}, {Kind::Next, 5}}},
        RideCase{"TheDriversStepForwardIsNotRepeated",
                 {fixAt(300), driver(3), fixAt(431), fixAt(700), fixAt(831)},
                 {{Kind::Next, 2}, {Kind::Next, 4}}},
        RideCase{"TheDriversStepBackHoldsUntilTheNextStopIsLeft",
                 {fixAt(500), driver(2), fixAt(600), fixAt(700), fixAt(831)},
                 {{Kind::GoTo, 3}, {Kind::GoTo, 4}}},
        RideCase{"NothingPastTheLastStop",
                 {fixAt(3300), fixAt(3390), fixAt(3431), fixAt(3600, 100), fixAt(5000)},
                 {{Kind::GoTo, 6}}},
        RideCase{"AFirstFixPastTheShownStop", {fixAt(210)}, {{Kind::Next, 2}}}));

TEST(RouteProgress, ARadiusIsTheDepartureDistance)
{
    auto stops = northbound(kStops);
    stops[0].radius = 60;
    RouteProgress rule(stops);
    // 45 m would be enough without a radius, but the 60 m set on stop 1 replaces the usual
    // distance. No shown stop was set, so the rule starts from stop 1.
    EXPECT_EQ(rule.fix(at(45, 0)).kind, Kind::None);
    EXPECT_EQ(rule.fix(at(61, 0)), (RouteProgress::Step{Kind::Next, 2}));
}

TEST(RouteProgress, StatusAndOffset)
{
    RouteProgress rule(northbound(kStops));
    EXPECT_EQ(rule.status(), RouteProgress::Status::NoFix);
    rule.fix(at(100, 120));
    EXPECT_EQ(rule.status(), RouteProgress::Status::OnRoute);
    EXPECT_NEAR(rule.offset(), 120, 0.5);
    EXPECT_NEAR(*rule.progress(), 100, 0.5);
    // 300 m beside the line is off the route. The status changes, but progress keeps the 100 m of
    // the last fix that was accepted.
    rule.fix(at(150, 300));
    EXPECT_EQ(rule.status(), RouteProgress::Status::OffRoute);
    EXPECT_NEAR(*rule.progress(), 100, 0.5);

    // A single stop gives no line to measure along, so the status is NoRoute even before a fix,
    // and fixes cause no step.
    RouteProgress none(northbound({0}));
    EXPECT_EQ(none.status(), RouteProgress::Status::NoRoute);
    EXPECT_EQ(none.fix(at(0, 0)).kind, Kind::None);
}

// A route out along one road and back along another 120 m away: at the start the
// bus is as near the way back as the way out, and follows the way out.
TEST(RouteProgress, AWayBackBesideTheWayOutIsNotTakenForIt)
{
    std::vector<StopPosition> stops{{at(0, 0), 0}, {at(500, 0), 0}, {at(1000, 0), 0},
                                    {at(1000, 120), 0}, {at(500, 120), 0}, {at(0, 120), 0}};
    RouteProgress rule(stops);
    std::vector<int> shown;
    // 60 m east is exactly halfway between the two roads, so distance alone cannot decide which
    // one the bus is on.
    for (double north = 0; north <= 1000; north += 25) {
        const auto step = rule.fix(at(north, 60));
        if (step.kind != Kind::None)
            shown.push_back(step.stop);
    }
    // On the way back the bus is 70 m from the way out and 50 m from its own road. North now falls
    // while the distance along the route must go on rising.
    for (double north = 1000; north >= 0; north -= 25) {
        const auto step = rule.fix(at(north, 70));
        if (step.kind != Kind::None)
            shown.push_back(step.stop);
    }
    EXPECT_EQ(shown, (std::vector<int>{2, 3, 4, 5, 6}));
}

TEST(RouteProgress, StopsWithoutAPositionLieBetweenTheirNeighbours)
{
    auto stops = northbound({0, 0, 900, 1200});
    // The 0 given for stop 2 was only a placeholder, and clearing the point leaves the stop
    // without a position.
    stops[1].point.reset();
    RouteProgress rule(stops);
    EXPECT_DOUBLE_EQ(rule.along(2), rule.along(3) / 2);
    // Stop 2 is taken to lie at 450 m, halfway to stop 3 at 900 m. A fix at 470 m is only 20 m
    // past it, so the stop ahead is still 2 and not 3.
    EXPECT_EQ(rule.fix(at(470, 0)), (RouteProgress::Step{Kind::Next, 2}));
}

TEST(GeoDistance, AsQtPositioningMeasures)
{
    // Besides ordinary distances, the pairs cover places where a formula easily breaks: 0.001
    // degrees across the date line, two points on opposite sides of the pole, and identical
    // points, which must give 0.
    const GeoPoint pairs[][2] = {
        {{35.681, 139.767}, {35.682, 139.767}},      // 111 m north
        {{35.681, 139.767}, {35.681, 139.768}},      // 90 m east
        {{35.681, 139.767}, {34.702, 135.495}},      // Tokyo to Osaka
        {{43.06, 141.35}, {26.21, 127.68}},          // Sapporo to Naha
        {{0.0, 179.9995}, {0.0, -179.9995}},         // across the date line
        {{-33.9, 18.4}, {51.5, -0.1}},
        {{89.9, 0}, {89.9, 180}},
        {{35.0, 139.0}, {35.0, 139.0}},
    };
    for (const auto& p : pairs) {
        const double qt = QGeoCoordinate(p[0].lat, p[0].lon).distanceTo(QGeoCoordinate(p[1].lat, p[1].lon));
        // The tolerance is one millionth of the distance, but not less than a millionth of a
        // metre, so that short and zero distances can pass too.
        EXPECT_NEAR(GeoDistance::metres(p[0], p[1]), qt, 1e-6 * std::max(1.0, qt)) << p[0].lat << ',' << p[0].lon;
    }
}

// The line's lengths are those Qt Positioning measures between the stops.
TEST(RouteProgress, AlongTheLineAsQtPositioningMeasures)
{
    std::vector<StopPosition> stops{{GeoPoint{35.681, 139.767}, 0}, {GeoPoint{35.690, 139.700}, 0},
                                    {GeoPoint{35.658, 139.701}, 0}};
    RouteProgress rule(stops);
    double qt = 0;
    for (int k = 1; k < 3; ++k) {
        const auto& a = *stops[std::size_t(k - 1)].point;
        const auto& b = *stops[std::size_t(k)].point;
        qt += QGeoCoordinate(a.lat, a.lon).distanceTo(QGeoCoordinate(b.lat, b.lon));
        // along() counts stops from 1 and the vector from 0, so index k belongs to stop k + 1. The
        // sum of the legs up to there is what it must return.
        EXPECT_NEAR(rule.along(k + 1), qt, 1e-6);
    }
}
