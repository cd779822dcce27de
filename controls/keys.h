// The character keys and the key rule. The keyboard callback is registered for
// every tile window, so a key acts the same in whichever window has the focus;
// it only changes the view state, which the next refresh pass carries to all
// six. No window system here: the cluster, the tests and --help use it alone.
#pragma once

#include <string>

void keyboard(unsigned char key, int x, int y); // character keys; x, y ignored

const unsigned char Escape = 27;  // the key that ends the wall
void ApplyKey(unsigned char key); // a character key's change to the view state (none for Escape)
void PrintViewAngle();            // the line "Viewing angle %f", flushed at once

// Every key of the wall, special keys included, one line each ("  KEY     what
// it does"), made from the key rule's own steps and limits; --help prints it
// and the manual pages say the same.
std::string KeyLines();
