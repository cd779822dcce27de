// Helpers for tests that open the real wall in real Mesa rendering contexts,
// on the X display named by DISPLAY.
#pragma once

#include <GL/freeglut.h>

#include <array>
#include <cstdint>
#include <vector>

#include "tiles/tiles.h"
#include "wall/wall.h"

// Runs the wall's real start-up code once per test program: toolkit, the six
// windows with their callbacks and fixed state, the idle callback. The main
// loop is not entered; tests call the callbacks or glutMainLoopEvent.
inline void OpenTestWall() {
    static bool open = false;
    if (!open) {
        int argc = 1;
        char name[] = "tilewall-test";
        char *argv[] = {name, nullptr};
        OpenWall(&argc, argv);
        open = true;
    }
}

// A window beside the six tiles, for the tests' own use. The toolkit insists on
// a display callback; this one draws nothing.
inline int OpenExtraWindow(const char *title, int width = 250, int height = 250) {
    glutInitWindowSize(width, height);
    const int window = glutCreateWindow(title);
    glutDisplayFunc([] {});
    return window;
}

using Matrix = std::array<GLdouble, 16>;

inline Matrix ReadMatrix(GLenum which) {
    Matrix m;
    glGetDoublev(which, m.data());
    return m;
}

// One RGB pixel per element, rows from the bottom, as glReadPixels gives them.
struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    const std::uint8_t *at(int x, int y) const { return &rgb[3 * (y * width + x)]; }
};

// The current window's last frame. The back buffer is read: after a swap it
// still holds the frame, and it does not depend on what covers the window.
inline Image ReadFrame(int width, int height) {
    Image image;
    image.width = width;
    image.height = height;
    image.rgb.resize(3 * width * height);
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, image.rgb.data());
    return image;
}

inline bool IsWhite(const std::uint8_t *p) {
    return p[0] == 255 && p[1] == 255 && p[2] == 255;
}
