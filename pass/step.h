// What one pass of the wall does to its state: the rule that both programs
// apply, every process to the same events, so that all hold the same state.
// Pure: it reads nothing but its arguments.
#pragma once

#include <string>
#include <vector>

#include "view/setting.h"
#include "view/view_state.h"

// The state for the next pass: the pass's events in order, up to the first
// Escape (character keys by the key rule, the mouse's by its rules, the
// clock turning a model's turntable), then, for the cubes, one animation
// step unless the pass went back to the start. said, if given, gets the line each character key prints.
ViewState Step(const ViewState &state, const Events &events, const Setting &setting,
               std::string *said = nullptr);

// Whether the event is a person's hold on the view (a, s, x, z, Home, End,
// PageUp, PageDown, F1 to F8, the mouse, the console's view), which stops
// the tour where it is and the move to a kept view.
bool TakesOver(const Event &event);

// Whether the pass's events end the wall: an Escape, a window closed, or the
// picture that --snapshot asked for.
bool Ends(const Events &events);

// How many times larger a window of width by height pixels shows its tile
// than the wall's picture has it: the larger of the two ratios, never below
// 1 (a window made smaller shows its tile no coarser).
// (In a room each tile n has its own screen's pixels.)
double Magnification(int width, int height, const Grid &grid, int n = 1);

// What a window resized tells the wall: its tile and how much it magnifies it.
Event WindowEvent(int tile, double magnification);

// Every tile's magnification, as the Window events of the passes so far left
// it, and the largest of them: the levels of detail of the whole wall are
// chosen at the wall's pixel scale times that one, so that a window made
// full screen draws no facets, and a part across a tile border is drawn at
// one level on both sides.
struct Magnified {
    std::vector<double> byTile; // element n - 1 is tile n's; 1 until its window says otherwise
    double largest = 1;
};
// The magnifications after a pass's events, all of them in order, as every
// process applies them: a tile's Window event sets its own (a value that is
// no number, or below 1, as 1); events of tiles beyond the grid count for
// nothing. Pure, as Step is.
Magnified Magnify(Magnified magnified, const Events &events, const Grid &grid);
