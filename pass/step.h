// What one pass of the wall does to its state: the rule that both programs
// apply, every process to the same events, so that all hold the same state.
// Pure: it reads nothing but its arguments.
#pragma once

#include <string>

#include "view/setting.h"
#include "view/view_state.h"

// The state for the next pass: the pass's events in order, up to the first
// Escape (character keys by the key rule, the mouse's by its rules, the
// clock turning a model's turntable), then, for the cubes, one animation
// step unless the pass went back to the start. said, if given, gets the line each character key prints.
ViewState Step(const ViewState &state, const Events &events, const Setting &setting,
               std::string *said = nullptr);

// Whether the pass's events end the wall: an Escape, a window closed, or the
// picture that --snapshot asked for.
bool Ends(const Events &events);
