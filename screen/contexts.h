// One set of textures for all of a process's windows: each window draws with
// a rendering context of ours, made beside the toolkit's, in one share group,
// so that a texture made in one window is there in every other. (One context
// for all the windows would do as much, but a software renderer drops a
// window's back buffer when its context moves to another window.)
#pragma once

// Gives the current window, just created, a context of ours in the group of
// the first window that got one; false, and nothing changed, if the display
// cannot make one.
bool ShareTextures(int window);
// Makes the window the toolkit's current one, and its context of ours, if it
// has one, current for drawing in it. Every drawing, reading back and
// finishing of a window that shares goes through this.
void UseWindow(int window);
// Whether the window draws with a context of ours (whose state, such as the
// viewport, only what is drawn through UseWindow sets).
bool SharesTextures(int window);
// Lets every context of ours go, the windows about to close.
void ForgetSharedContexts();
