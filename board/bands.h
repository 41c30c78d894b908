#pragma once

// The one table of measuring points: every point of the board (board::nodes()), the steps
// that ask for it and the band its reading should fall in, and what a good board shows at a
// point in any state. The check list, the live view, the fault finder, the marked board and
// the report all read it. Plain C++.

#include "board/limits.h"
#include "board/logic.h"
#include "board/nets.h"
#include "board/steps.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qor::board {

// Readings this far below zero are not a low line but the probes the wrong way round.
constexpr double kReversed = -0.5;
// A continuity check passes under this resistance.
constexpr double kContinuityOhms = 2.0;
// A logic line: a 1 from kLogicHigh up to kLineTop, a 0 up to kLogicLow, undefined between
// (where a latch input decides by its own threshold).
constexpr double kLogicHigh = 2.4;
constexpr double kLogicLow = 0.8;
constexpr double kLineTop = 5.5;
// A latch output's 0 lies under this.
constexpr double kOutputLowTop = 0.5;
// A transistor open reads under kOpenTop; closed, from kClosedShare of the supply.
constexpr double kOpenTop = 1.0;
constexpr double kClosedShare = 0.8;
// The latches' supply, and the drivers' within kSupplyShare of its nominal.
constexpr double kLogicSupplyLow = 4.75;
constexpr double kLogicSupplyHigh = 5.25;
constexpr double kSupplyShare = 0.05;

// The range a reading should fall in.
enum class Band {
    High,       // a logic 1 on a line: 2.4..5.5 V (0.8..2.4 undefined)
    Low,        // a logic 0 on a line: <= 0.8 V (0.8..2.4 undefined)
    OutputHigh, // a latch output holding 1: 2.4..5.5 V (0.5..2.4 undefined)
    OutputLow,  // a latch output holding 0: < 0.5 V (0.5..2.4 undefined)
    Open,       // a transistor open: emitter-collector < 1 V (1 V..0.8 x supply undefined)
    Closed,     // a transistor closed: emitter-collector >= 0.8 x supply (1 V.. undefined)
    Logic5V,    // the latches' supply: 4.75..5.25 V
    Supply,     // the drivers' supply: within 5 % of the session's supply
    Continuity, // a yes/no continuity check: under 2 Ω
    Turns,      // the motor turns (a yes/no check)
};

// The edges of a band, in volts. As expected from low to high (high included where
// high_included); undefined from grey_below up to low and from high up to grey_above (an edge
// equal to its neighbour: no undefined range on that side); wrong elsewhere.
struct BandEdges {
    double low;
    double high;
    bool high_included;
    double grey_below;
    double grey_above;
};

// A bench meter's tolerance on a reading: ±(1 % + 0,05 V). A reading this close to a band's
// edge may lie on either side of it.
double meter_tolerance(double volts);
// Whether volts lie within a band once the meter's tolerance is given to them.
bool within(Band band, double volts, double supply = kDefaultSupply);

// The range of a supply the board works with, whatever its band says: the latches down to
// 3,5 V, the drivers' supply as long as a closed driver still reads its band (0,8 of nominal)
// and the motors turn (0,6 of nominal). A supply in this range but outside its band is a
// note, no fault. nullopt for a point that is no supply.
struct Span {
    double low, high;
};
std::optional<Span> works_with(const Node& point, double supply = kDefaultSupply);

// nullopt for the yes/no bands.
std::optional<BandEdges> band_edges(Band band, double supply = kDefaultSupply);
bool yes_no(Band band);

// Where volts fall against a band. No band reaches below kReversed: such a reading is Out.
enum class Fit { Good, Grey, Out };
Fit fit(Band band, double volts, double supply = kDefaultSupply);

// The two bands a point reads in on a good board, its low state and its high one (a driver:
// open and closed). A supply, the ground and a motor have one, in high.
struct States {
    std::optional<Band> low;
    Band high;
};
States bands_of(const Node& point);

// The language a band is written in: the window's and the report's Russian, or the English of
// the lines for scripts.
enum class Language { Russian, English };

// "2,4…5,5 В", "≥ 9,6 В (0,8 × 12,0 В)", "вращается": the check list's text for a band; in
// English "2.4...5.5 V", ">= 9.6 V (0.8 x 12 V)", "turns".
std::string expected_text(Band band, double supply = kDefaultSupply,
                          Language language = Language::Russian);
// The same without the working, short enough to stand beside a point on the drawing.
std::string expected_short(Band band, double supply = kDefaultSupply,
                           Language language = Language::Russian);
// What a good board shows, as said beside a point: "ожидается: вращается",
// "ожидается: 2,4…5,5 В".
std::string expecting(std::string_view expected);
// Volts with a decimal comma and the given decimals: "11,6".
std::string volts(double v, int decimals = 1);
// Up to the given decimals, trailing zeros dropped: "2,4", "1", "4,75"; "2.4" in English.
std::string number(double v, int decimals = 2, Language language = Language::Russian);

// The points a step asks for, in the order its text names them, each with its band.
struct Ask {
    const Node* point;
    Band band;
};
const std::vector<Ask>& step_asks(int step);

// The band a good board's reading at a point falls in, in this state (on a board with faults,
// a good board after the same bytes). nullopt for the motors,
// the supplies and the ground, which no byte changes.
std::optional<Band> band_now(const BoardLogic& board, const Node& point);
// What the live view writes beside a point: the good board's band at the given supply (the
// session's, as the check list names it) where the board reads as a good board of its own
// supply would, else the volts a meter reads on it ("1,5 В" on a floating input).
std::string reading_now(const BoardLogic& board, const Node& point, double supply);
// Whether a transistor's reading now (VTn:EC, KT972:EC) is an open transistor's: how the live
// view colours it, so that its colour says what its reading says.
bool reads_open(const BoardLogic& board, const Node& point);
// A good board after the steps from the first up to this one, their bytes written in order.
BoardLogic board_at(int step);

// A point the step does not ask for but whose good-board reading the step's own bytes decide
// (the data lines, the latch inputs and enables and the spindle stage at every step that
// writes a byte; the latch outputs and drivers where the step opens their latch), with the
// band a good board shows there; or why a reading there cannot be judged.
struct Decided {
    std::optional<Band> band;
    std::string why_not; // empty when band is set
};
Decided decided(int step, const Node& point);

} // namespace qor::board
