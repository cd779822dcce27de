// The wall after its real start-up code, in real Mesa rendering contexts:
// each window's projection, observer, fixed state and viewport, read back.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>

#include <GL/glx.h>

#include "camera/camera.h"
#include "camera/frustum.h"
#include "gl_wall.h"
#include "view/view_state.h"

namespace {

// What start-up leaves behind, captured in main before any test runs.
struct {
    float viewAngle, obsX, xrot, yrot, zrot;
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

class Wall : public testing::Test {
  protected:
    void SetUp() override {
        OpenTestWall();
        ViewAngle = 90.0f;
        ObsX = 0.0f;
    }
};

TEST_F(Wall, StartUpWritesNoViewStateAndEndsInTileSix) {
    EXPECT_EQ(AfterStartUp.viewAngle, 90.0f);
    EXPECT_EQ(AfterStartUp.obsX, 0.0f);
    EXPECT_EQ(AfterStartUp.xrot, 0.0f);
    EXPECT_EQ(AfterStartUp.yrot, 0.0f);
    EXPECT_EQ(AfterStartUp.zrot, 0.0f);
    EXPECT_EQ(AfterStartUp.current, jan6);
}

TEST_F(Wall, CreatesSixDistinctTilesWithTheRequestedMode) {
    for (int n = 0; n < 6; ++n) {
        for (int m = n + 1; m < 6; ++m) {
            EXPECT_NE(TileWindow(n + 1), TileWindow(m + 1));
        }
        glutSetWindow(TileWindow(n + 1));
        EXPECT_TRUE(glutGet(GLUT_WINDOW_DOUBLEBUFFER)) << "tile " << n + 1;
        EXPECT_TRUE(glutGet(GLUT_WINDOW_RGBA)) << "tile " << n + 1;
        EXPECT_GT(glutGet(GLUT_WINDOW_DEPTH_SIZE), 0) << "tile " << n + 1;
    }
}

TEST_F(Wall, EveryTileHasTheFixedRenderingState) {
    for (int n = 0; n < 6; ++n) {
        SCOPED_TRACE(testing::Message() << "tile " << n + 1);
        glutSetWindow(TileWindow(n + 1));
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

TEST_F(Wall, RefreshPassLoadsEachTileItsOwnFrustum) {
    for (float angle : {90.0f, 3.0f, 178.0f}) {
        ViewAngle = angle;
        ObsX = angle == 3.0f ? -2.5f : 0.0f;
        // Start from a window in the middle, as after a key in tile 2.
        glutSetWindow(jan2);
        RefreshAll();
        EXPECT_EQ(glutGetWindow(), jan6);

        const std::array<Frustum, 6> rows = TileFrustums(angle);
        for (int n = 0; n < 6; ++n) {
            SCOPED_TRACE(testing::Message() << "ViewAngle " << angle << ", tile " << n + 1);
            const Matrix expected = FrustumMatrix(rows[n]);
            glutSetWindow(TileWindow(n + 1));
            EXPECT_EQ(ReadMatrix(GL_PROJECTION_MATRIX), expected);
            EXPECT_EQ(MatrixMode(), GL_MODELVIEW);
            ExpectObserver(ObsX);
        }
    }
}

TEST_F(Wall, RepeatedPassesDoNotBuildUp) {
    RefreshAll();
    glutSetWindow(jan4);
    const Matrix once = ReadMatrix(GL_PROJECTION_MATRIX);
    for (int i = 0; i < 5; ++i) {
        RefreshAll();
    }
    glutSetWindow(jan4);
    EXPECT_EQ(ReadMatrix(GL_PROJECTION_MATRIX), once);
    EXPECT_EQ(once, FrustumMatrix(TileFrustums(90.0f)[3]));
}

TEST_F(Wall, WindowThatIsNoTileGetsTheIdentityProjection) {
    static const int other = OpenExtraWindow("not a tile");
    glutSetWindow(other);
    glMatrixMode(GL_PROJECTION);
    glTranslatef(1, 2, 3); // something for the load to replace
    ObsX = 1.5f;
    SetViewFrustum();
    EXPECT_EQ(ReadMatrix(GL_PROJECTION_MATRIX), Identity);
    EXPECT_EQ(MatrixMode(), GL_MODELVIEW);
    ExpectObserver(1.5f);
}

TEST_F(Wall, ReshapeTakesHeightZeroAsOneAndKeepsTheTile) {
    glutSetWindow(jan5);
    const Matrix tile = FrustumMatrix(TileFrustums(90.0f)[4]);
    glMatrixMode(GL_PROJECTION); // reshape must not depend on the mode it finds
    reshape(300, 0);
    EXPECT_EQ(Viewport(), (std::array<GLint, 4>{0, 0, 300, 1}));
    EXPECT_EQ(ReadMatrix(GL_PROJECTION_MATRIX), tile);
    EXPECT_EQ(MatrixMode(), GL_MODELVIEW);
    ExpectObserver(0.0f);

    reshape(500, 250);
    EXPECT_EQ(Viewport(), (std::array<GLint, 4>{0, 0, 500, 250}));
    EXPECT_EQ(ReadMatrix(GL_PROJECTION_MATRIX), tile);
}

// A resize through the window system reaches each tile's reshape callback.
TEST_F(Wall, ToolkitResizeOfAnyTileReachesReshape) {
    for (int n = 0; n < 6; ++n) {
        glutSetWindow(TileWindow(n + 1));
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
            glutSetWindow(TileWindow(n + 1));
            reshaped += Viewport() == std::array<GLint, 4>{0, 0, 200 + 10 * n, 100 + 10 * n};
        }
    }
    EXPECT_EQ(reshaped, 6) << "tiles whose viewport took the new size";
    const std::array<Frustum, 6> rows = TileFrustums(90.0f);
    for (int n = 0; n < 6; ++n) {
        glutSetWindow(TileWindow(n + 1));
        EXPECT_EQ(ReadMatrix(GL_PROJECTION_MATRIX), FrustumMatrix(rows[n])) << "tile " << n + 1;
        glutReshapeWindow(250, 250);
    }
    glutMainLoopEvent();
}

} // namespace

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    OpenTestWall();
    AfterStartUp = {ViewAngle, ObsX, xrot, yrot, zrot, glutGetWindow()};
    std::printf("GL_RENDERER: %s\n", reinterpret_cast<const char *>(glGetString(GL_RENDERER)));
    return RUN_ALL_TESTS();
}
