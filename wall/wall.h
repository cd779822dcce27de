// The single-process wall: one process opens all six tile windows on one
// display and keeps them redrawing from the toolkit's idle callback.
#pragma once

void OpenWall(int *argc, char **argv); // toolkit, six windows, callbacks, idle
void InitCallbacks();                  // per-window callbacks of the current window
void RefreshAll();                     // idle pass: reload every tile, post redraws
