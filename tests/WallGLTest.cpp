// The wall after its real start-up code, in real Mesa rendering contexts:
// each window's projection, observer, fixed state and viewport, read back,
// after passes and after keys typed into the windows.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "camera/camera.h"
#include "camera/frustum.h"
#include "gl_wall.h"
#include "view/view_state.h"

namespace {

// What start-up leaves behind, captured in main before any test runs.
struct {
    ViewState state;
    long passes;
    int current;
} AfterStartUp;

// What glFrustum loads for a row, made by the renderer itself in a scratch window.
Matrix FrustumMatrix(const Frustum &f) {
    static const int scratch = OpenExtraWindow("scratch");
    const int previous = glutGetWindow();
    glutSetWindow(scratch);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(f.left, f.right, f.bottom, f.top, f.zNear, f.zFar);
    const Matrix m = ReadMatrix(GL_PROJECTION_MATRIX);
    glutSetWindow(previous);
    return m;
}

const Matrix Identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The observer transform: eye (x, 0, 5) looking down -z, so a pure translation.
void ExpectObserver(float x) {
    const Matrix m = ReadMatrix(GL_MODELVIEW_MATRIX);
    Matrix expected = Identity;
    expected[12] = -x;
    expected[14] = -5;
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(m[i], expected[i], 1e-6) << "modelview element " << i;
    }
}

GLint MatrixMode() {
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    return mode;
}

std::array<GLint, 4> Viewport() {
    std::array<GLint, 4> v;
    glGetIntegerv(GL_VIEWPORT, v.data());
    return v;
}

// Every tile's window holds the projection and observer of the view.
void ExpectEveryTileLoaded(const WallContext &wall, float angle, float obsX) {
    const std::array<Frustum, 6> rows = TileFrustums(angle);
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE(testing::Message() << "ViewAngle " << angle << ", tile " << n);
        const Matrix expected = FrustumMatrix(rows[n - 1]);
        glutSetWindow(wall.setup.windows[n]);
        EXPECT_EQ(ReadMatrix(GL_PROJECTION_MATRIX), expected);
        EXPECT_EQ(MatrixMode(), GL_MODELVIEW);
        ExpectObserver(obsX);
    }
}

// A key pressed in the window, as the X server sends it.
void PressKey(int window, KeySym symbol) {
    glutSetWindow(window);
    Display *display = glXGetCurrentDisplay();
    XKeyEvent key{};
    key.type = KeyPress;
    key.display = display;
    key.window = glXGetCurrentDrawable();
    key.root = DefaultRootWindow(display);
    key.subwindow = None;
    key.time = CurrentTime;
    key.x = key.y = 10;
    key.x_root = key.y_root = 10;
    key.state = 0;
    key.keycode = XKeysymToKeycode(display, symbol);
    key.same_screen = True;
    ASSERT_NE(key.keycode, 0) << "the server's keyboard has no key for " << XKeysymToString(symbol);
    XSendEvent(display, key.window, True, KeyPressMask, reinterpret_cast<XEvent *>(&key));
    XSync(display, False);
}

bool HasKey(const Events &events) {
    for (const Event &event : events) {
        if (event.kind == EventKind::Key) {
            return true;
        }
    }
    return false;
}

class Wall : public testing::Test {
  protected:
    void SetUp() override {
        OpenTestWall();
        wall.pass.state = ViewState{};
        wall.input.pending.clear();
        wall.pass.events.clear();
    }
    WallContext &wall = TestWall();
};

TEST_F(Wall, StartUpWritesNoViewStateRunsNoPassAndEndsInTileSix) {
    EXPECT_EQ(AfterStartUp.state, ViewState{});
    EXPECT_EQ(AfterStartUp.passes, 0);
    EXPECT_EQ(AfterStartUp.current, wall.setup.windows[6]);
}

TEST_F(Wall, CreatesSixDistinctTilesWithTheRequestedModeThatFindTheWall) {
    EXPECT_EQ(wall.setup.first, 1);
    EXPECT_EQ(wall.setup.last, 6);
    for (int n = 0; n < 6; ++n) {
        for (int m = n + 1; m < 6; ++m) {
            EXPECT_NE(wall.setup.windows[n + 1], wall.setup.windows[m + 1]);
        }
        glutSetWindow(wall.setup.windows[n + 1]);
        EXPECT_TRUE(glutGet(GLUT_WINDOW_DOUBLEBUFFER)) << "tile " << n + 1;
        EXPECT_TRUE(glutGet(GLUT_WINDOW_RGBA)) << "tile " << n + 1;
        EXPECT_GT(glutGet(GLUT_WINDOW_DEPTH_SIZE), 0) << "tile " << n + 1;
        // The callbacks find the wall, and their tile, from the window.
        EXPECT_EQ(glutGetWindowData(), &wall) << "tile " << n + 1;
        EXPECT_EQ(TileOf(wall.setup.windows, wall.setup.grid, glutGetWindow()), n + 1);
    }
}

TEST_F(Wall, EveryTileHasTheFixedRenderingState) {
    for (int n = 0; n < 6; ++n) {
        SCOPED_TRACE(testing::Message() << "tile " << n + 1);
        glutSetWindow(wall.setup.windows[n + 1]);
        GLint shade = 0;
        glGetIntegerv(GL_SHADE_MODEL, &shade);
        EXPECT_EQ(shade, GL_SMOOTH);
        GLfloat clear[4];
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        EXPECT_EQ(clear[0], 1.0f);
        EXPECT_EQ(clear[1], 1.0f);
        EXPECT_EQ(clear[2], 1.0f);
        EXPECT_EQ(clear[3], 0.0f);
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
        GLint depthFunc = 0;
        glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
        EXPECT_EQ(depthFunc, GL_LESS);
    }
}

TEST_F(Wall, PassLoadsEachTileItsOwnFrustum) {
    for (float angle : {90.0f, 3.0f, 178.0f}) {
        wall.pass.state.ViewAngle = angle;
        wall.pass.state.ObsX = angle == 3.0f ? -2.5f : 0.0f;
        // Start from a window in the middle, as after a key in tile 2.
        glutSetWindow(wall.setup.windows[2]);
        EXPECT_FALSE(TestPass(&wall));
        EXPECT_EQ(glutGetWindow(), wall.setup.windows[6]);
        ExpectEveryTileLoaded(wall, angle, wall.pass.state.ObsX);
    }
}

TEST_F(Wall, RepeatedPassesDoNotBuildUp) {
    TestPass(&wall);
    glutSetWindow(wall.setup.windows[4]);
    const Matrix once = ReadMatrix(GL_PROJECTION_MATRIX);
    for (int i = 0; i < 5; ++i) {
        TestPass(&wall);
    }
    glutSetWindow(wall.setup.windows[4]);
    EXPECT_EQ(ReadMatrix(GL_PROJECTION_MATRIX), once);
    EXPECT_EQ(once, FrustumMatrix(TileFrustums(90.0f)[3]));
}

TEST_F(Wall, WindowThatIsNoTileGetsTheIdentityProjection) {
    static const int other = OpenExtraWindow("not a tile");
    glutSetWindow(other);
    glMatrixMode(GL_PROJECTION);
    glTranslatef(1, 2, 3); // something for the load to replace
    wall.pass.state.ObsX = 1.5f;
    SetViewFrustum(wall.pass.state, wall.setup.grid, TileOf(wall.setup.windows, wall.setup.grid, other));
    EXPECT_EQ(ReadMatrix(GL_PROJECTION_MATRIX), Identity);
    EXPECT_EQ(MatrixMode(), GL_MODELVIEW);
    ExpectObserver(1.5f);
}

TEST_F(Wall, ReshapeTakesHeightZeroAsOneAndKeepsTheTile) {
    glutSetWindow(wall.setup.windows[5]);
    const Matrix tile = FrustumMatrix(TileFrustums(90.0f)[4]);
    glMatrixMode(GL_PROJECTION); // reshape must not depend on the mode it finds
    Reshape(wall.pass.state, wall.setup.grid, 5, 300, 0);
    EXPECT_EQ(Viewport(), (std::array<GLint, 4>{0, 0, 300, 1}));
    EXPECT_EQ(ReadMatrix(GL_PROJECTION_MATRIX), tile);
    EXPECT_EQ(MatrixMode(), GL_MODELVIEW);
    ExpectObserver(0.0f);

    Reshape(wall.pass.state, wall.setup.grid, 5, 500, 250);
    EXPECT_EQ(Viewport(), (std::array<GLint, 4>{0, 0, 500, 250}));
    EXPECT_EQ(ReadMatrix(GL_PROJECTION_MATRIX), tile);
}

// A resize through the window system reaches each tile's reshape callback.
TEST_F(Wall, ToolkitResizeOfAnyTileReachesReshape) {
    for (int n = 0; n < 6; ++n) {
        glutSetWindow(wall.setup.windows[n + 1]);
        glutReshapeWindow(200 + 10 * n, 100 + 10 * n);
    }
    // The toolkit sends the requests in its next dispatch, which also draws
    // every window's first frame. Under valgrind, with Mesa's shader cache
    // still empty, those frames alone can take longer than any fixed limit
    // (over 30 s on one loaded core), so the limit starts once the server has
    // carried out the requests and queued its answers, and counts only the
    // wait for the callbacks.
    const auto first = std::chrono::steady_clock::now();
    glutMainLoopEvent();
    XSync(glXGetCurrentDisplay(), False);
    const auto start = std::chrono::steady_clock::now();
    std::printf("[ resize ] first dispatch took %.0f ms\n",
                std::chrono::duration<double, std::milli>(start - first).count());
    const auto deadline = start + std::chrono::seconds(30);
    int reshaped = 0;
    while (reshaped < 6 && std::chrono::steady_clock::now() < deadline) {
        glutMainLoopEvent();
        reshaped = 0;
        for (int n = 0; n < 6; ++n) {
            glutSetWindow(wall.setup.windows[n + 1]);
            reshaped += Viewport() == std::array<GLint, 4>{0, 0, 200 + 10 * n, 100 + 10 * n};
        }
    }
    EXPECT_EQ(reshaped, 6) << "tiles whose viewport took the new size";
    const std::array<Frustum, 6> rows = TileFrustums(90.0f);
    for (int n = 0; n < 6; ++n) {
        glutSetWindow(wall.setup.windows[n + 1]);
        EXPECT_EQ(ReadMatrix(GL_PROJECTION_MATRIX), FrustumMatrix(rows[n])) << "tile " << n + 1;
        glutReshapeWindow(250, 250);
    }
    glutMainLoopEvent();
}

// A key typed into any tile's window is an event of the pass that reads it:
// that pass still draws the view from before it on every tile, prints the
// key's line, and every tile draws the key's view from the next pass on.
// Escape ends the wall at the end of its pass, with no step.
TEST_F(Wall, KeyInAnyTileReachesEveryTileInTheNextPass) {
    struct Case {
        int tile;
        KeySym key;
        float angle, obsX; // the view once the key is applied
        const char *line;  // what the key prints
        bool ends;
    };
    for (const Case c : {Case{2, XK_a, 92, 0, "Viewing angle 92.000000\n", false},
                         Case{6, XK_s, 88, 0, "Viewing angle 88.000000\n", false},
                         Case{4, XK_x, 90, 0.5f, "Viewing angle 90.000000\n", false},
                         Case{1, XK_z, 90, -0.5f, "Viewing angle 90.000000\n", false},
                         Case{3, XK_Escape, 90, 0, "", true}}) {
        SCOPED_TRACE(testing::Message() << "key " << XKeysymToString(c.key) << " in tile " << c.tile);
        wall.pass.state = ViewState{};
        PressKey(wall.setup.windows[c.tile], c.key);
        // The key arrives in the first pass once the server has sent it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        bool ended = false;
        std::string said;
        ViewState drawn;
        long passes = 0;
        do {
            drawn = wall.pass.state;
            passes = wall.pass.number;
            testing::internal::CaptureStdout();
            ended = TestPass(&wall);
            said = testing::internal::GetCapturedStdout();
        } while (!HasKey(wall.pass.events) && std::chrono::steady_clock::now() < deadline);
        ASSERT_TRUE(HasKey(wall.pass.events)) << "the key never reached a pass";
        EXPECT_EQ(drawn, ViewState{});
        ExpectEveryTileLoaded(wall, 90, 0);
        EXPECT_EQ(said, c.line);
        EXPECT_EQ(ended, c.ends);
        if (c.ends) {
            EXPECT_EQ(wall.pass.state, drawn) << "the last pass stepped";
            EXPECT_EQ(wall.pass.number, passes);
            continue;
        }
        EXPECT_EQ(wall.pass.state.ViewAngle, c.angle);
        EXPECT_EQ(wall.pass.state.ObsX, c.obsX);
        EXPECT_FALSE(TestPass(&wall));
        ExpectEveryTileLoaded(wall, c.angle, c.obsX);
    }
}

} // namespace

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    const WallContext &wall = OpenTestWall();
    AfterStartUp = {wall.pass.state, wall.pass.number, glutGetWindow()};
    std::printf("GL_RENDERER: %s\n", reinterpret_cast<const char *>(glGetString(GL_RENDERER)));
    return RUN_ALL_TESTS();
}
