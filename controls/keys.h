// The character keys and the key rule. A key acts the same in whichever
// window has the focus: it becomes an event of the pass, and the pass's step
// (pass/step.h) changes the state that the next pass carries to every tile.
// No window system here: the cluster, the tests and --help use it alone.
#pragma once

#include <string>

#include "view/view_state.h"

const unsigned char Escape = 27; // the key that ends the wall

// A character key's change to the view state (none for Escape).
ViewState ApplyKey(ViewState state, unsigned char key);
// The line a character key prints: "Viewing angle %f\n".
std::string AngleLine(float viewAngle);

// Every key of the wall, special keys included, one line each ("  KEY     what
// it does"), made from the key rule's own steps and limits; --help prints it
// and the manual pages say the same.
std::string KeyLines();
