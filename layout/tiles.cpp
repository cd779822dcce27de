#include "layout/tiles.h"

// Written once each at start-up, right after the window is created.
int jan1, jan2, jan3, jan4, jan5, jan6;

int *const Tiles[6] = {&jan1, &jan2, &jan3, &jan4, &jan5, &jan6};
