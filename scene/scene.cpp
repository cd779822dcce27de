// Frame rendering, lighting and material.
//
// The frame first loads its tile's projection and the observer; the light is
// placed under the observer's matrix, so it stands at (-3, -3, 0) in the
// world, before the frame loads the observer once more for the cubes.
//
// A model's head light is placed under no matrix at all: it stands in the
// eye's coordinates, so that it comes from the viewer whatever the model's
// distance, pan or turn, and the same in every tile (they share the eye).
// A room's screens do not share their axes: there it stands in the head's.
//
// The cubes have no normals: every vertex carries the initial normal (0, 0, 1),
// turned with its cube, so faces differ in shading only by colour and position.
#include "scene/scene.h"

#include <GL/gl.h>

#include <algorithm>

#include "camera/camera.h"
#include "camera/frustum.h"
#include "camera/screen_view.h"
#include "view/setting.h"
#include "view/user_view.h"

namespace {

const GLfloat light_ambient[] = {0.24725f, 0.1995f, 0.07f, 1.0f};
const GLfloat light_diffuse[] = {0.75164f, 0.60648f, 0.22648f, 1.0f};
const GLfloat light_specular[] = {0.626281f, 0.555802f, 0.366065f, 1.0f};
// The same light in white: each of its parts as bright as the gold one's
// strongest channel, so a surface facing it shows its own colour as bright.
const GLfloat white_ambient[] = {0.24725f, 0.24725f, 0.24725f, 1.0f};
const GLfloat white_diffuse[] = {0.75164f, 0.75164f, 0.75164f, 1.0f};
const GLfloat white_specular[] = {0.626281f, 0.626281f, 0.626281f, 1.0f};
const GLfloat light_position[] = {-3.0f, -3.0f, 0.0f, 1.0f}; // w = 1: positional
const GLfloat mat_specular[] = {1.0f, 1.0f, 1.0f, 1.0f};
const GLint mat_shininess = 20;
// The head light: white from the eye along the view (w = 0: directional),
// a fill of a third of it from above and a little toward the viewer, so
// that faces turned up are told from faces turned down, and a modest
// ambient for faces that neither reaches. Facing both, a light grey
// surface stays short of white, the background.
const GLfloat head_ambient[] = {0.12f, 0.12f, 0.12f, 1.0f};
const GLfloat head_diffuse[] = {0.62f, 0.62f, 0.62f, 1.0f};
const GLfloat head_specular[] = {0.12f, 0.12f, 0.12f, 1.0f};
const GLfloat head_position[] = {0.0f, 0.0f, 1.0f, 0.0f};
const GLfloat fill_diffuse[] = {0.2f, 0.2f, 0.2f, 1.0f};
const GLfloat fill_position[] = {0.0f, 1.0f, 0.5f, 0.0f};
const GLfloat no_light[] = {0.0f, 0.0f, 0.0f, 1.0f};
// Whether this process has set the head light in a context: then the other
// lights undo what only it sets, which a run that never shows a model in it
// (the cubes) leaves out, so that their calls stay as they always were.
bool headSet = false;

struct Face {
    GLfloat colour[3];
    GLfloat corners[4][3]; // counter-clockwise seen from outside
};

const Face CubeFaces[6] = {
    {{1, 1, 0}, {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}}},     // z = 1, yellow
    {{0, 0, 1}, {{-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}}}, // z = -1, blue
    {{1, 0, 1}, {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}}},     // y = 1, magenta
    {{1, 1, 1}, {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}}}, // y = -1, white
    {{0, 0.4f, 0}, {{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}}},  // x = 1, dark green
    {{1, 0, 0}, {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}}}, // x = -1, red
};

} // namespace

void SetFixedState(std::uint32_t background) {
    glShadeModel(GL_SMOOTH);
    SetBackground(background);
    glEnable(GL_DEPTH_TEST);
}

void SetBackground(std::uint32_t rgb) {
    glClearColor(static_cast<GLfloat>((rgb >> 16) & 0xFF) / 255.0f,
                 static_cast<GLfloat>((rgb >> 8) & 0xFF) / 255.0f, static_cast<GLfloat>(rgb & 0xFF) / 255.0f,
                 0.0f);
}

void SetLights(Light light, const double *head) {
    if (light == Light::Head) {
        headSet = true;
        glEnable(GL_LIGHTING);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, head_ambient);
        // The inside of an open mesh (a scan, a cut part) lit as its outside.
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
        glLightfv(GL_LIGHT0, GL_AMBIENT, no_light);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, head_diffuse);
        glLightfv(GL_LIGHT0, GL_SPECULAR, head_specular);
        glLightfv(GL_LIGHT1, GL_AMBIENT, no_light);
        glLightfv(GL_LIGHT1, GL_DIFFUSE, fill_diffuse);
        glLightfv(GL_LIGHT1, GL_SPECULAR, no_light);
        glPushMatrix();
        if (head != nullptr) {
            glLoadMatrixd(head);
        } else {
            glLoadIdentity();
        }
        glLightfv(GL_LIGHT0, GL_POSITION, head_position);
        glLightfv(GL_LIGHT1, GL_POSITION, fill_position);
        glPopMatrix();
        glEnable(GL_LIGHT0);
        glEnable(GL_LIGHT1);
        glEnable(GL_COLOR_MATERIAL);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, mat_specular);
        glMateriali(GL_FRONT_AND_BACK, GL_SHININESS, mat_shininess);
        return;
    }
    if (headSet) {
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
        glDisable(GL_LIGHT1);
    }
    const bool white = light == Light::White;
    glEnable(GL_LIGHTING);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, white ? white_ambient : light_ambient);
    glLightfv(GL_LIGHT0, GL_AMBIENT, white ? white_ambient : light_ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white ? white_diffuse : light_diffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, white ? white_specular : light_specular);
    glLightfv(GL_LIGHT0, GL_POSITION, light_position);
    glEnable(GL_LIGHT0);
    glEnable(GL_COLOR_MATERIAL);
    glMaterialfv(GL_FRONT, GL_SPECULAR, mat_specular);
    glMateriali(GL_FRONT, GL_SHININESS, mat_shininess);
}

void DrawCube() {
    glBegin(GL_QUADS);
    for (const Face &face : CubeFaces) {
        glColor3f(face.colour[0], face.colour[1], face.colour[2]);
        for (const GLfloat *v : face.corners) {
            glVertex3f(v[0], v[1], v[2]);
        }
    }
    glEnd();
}

namespace {

// A point wider than a pixel whose centre lies beyond the viewport is
// dropped whole, though part of it would be seen: the tile's viewport and
// frustum are widened by the pixels that half a point spans, so that a point
// on a border is drawn on both sides, as one frustum over the wall draws it.
// Returns the margin, in pixels.
int WidenForPoints(const Model &model, const ViewState &state, const Grid &grid, int n) {
    const int margin = model.mesh.Points() && model.pointSize > 1 ? (model.pointSize + 1) / 2 : 0;
    if (margin == 0 || n == 0) {
        return 0;
    }
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    const Frustum f = Widened(TileFrustum(state.ViewAngle, grid, n), viewport[2], viewport[3], margin);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(f.left, f.right, f.bottom, f.top, f.zNear, f.zFar);
    glMatrixMode(GL_MODELVIEW);
    glViewport(viewport[0] - margin, viewport[1] - margin, viewport[2] + 2 * margin,
               viewport[3] + 2 * margin);
    return margin;
}

} // namespace

void ChooseForPass(const Model *model, const ViewState &state, const Grid &grid, double magnification,
                   PassLevels *pass, const Room *room) {
    pass->model = model;
    pass->pixelScale = (room != nullptr ? RoomPixelScale(state, *room) : WallPixelScale(state.ViewAngle, grid)) *
                       magnification;
    pass->walked = false;
}

namespace {

// The scene under the modelview that holds the eye: the user's hold on it,
// then the cubes, or the model at the world's point centre (null: the flat
// wall's (0, 0, -5), by its own calls).
void DrawScene(const ViewState &state, Model *model, double pixelScale, PassLevels *pass,
               const double *centre) {
    if (UserMoved(state)) {
        // The user's pan, distance and turn, before every call of the scene.
        double user[16];
        if (centre != nullptr) {
            RoomUserMatrix(state, centre, user);
        } else {
            UserMatrix(state, user);
        }
        glMultMatrixd(user);
    }

    if (model != nullptr) {
        // In place of the cubes, turning about its centre, their midpoint.
        glPushMatrix();
        if (centre != nullptr) {
            glTranslated(centre[0], centre[1], centre[2]);
        } else {
            glTranslatef(0.0f, 0.0f, -5.0f);
        }
        glRotatef(state.xrot, 1.0f, 0.0f, 0.0f);
        glRotatef(state.yrot, 0.0f, 1.0f, 0.0f);
        glRotatef(state.zrot, 0.0f, 0.0f, 1.0f);
        // The model's own up first: the turntable turns it about the wall's
        // vertical. (About its centre: its bounding sphere, which framed it,
        // is the same turned.)
        const UpTurn up = TurnOf(model->up);
        if (up.degrees != 0) {
            glRotatef(up.degrees, up.x, up.y, up.z);
        }
        if (pass != nullptr && pass->model == model) {
            DrawModel(*model, pixelScale != 0 ? pass->pixelScale : 0, pass);
        } else {
            DrawModel(*model, pixelScale);
        }
        glPopMatrix();
        return;
    }

    glPushMatrix();
    glTranslatef(-1.0f, 0.0f, -5.0f);
    glRotatef(state.xrot, 1.0f, 0.0f, 0.0f);
    glRotatef(state.yrot, 0.0f, 1.0f, 0.0f);
    glRotatef(state.zrot, 0.0f, 0.0f, 1.0f);
    DrawCube();
    glPopMatrix();

    glPushMatrix();
    glTranslatef(1.0f, 0.0f, -5.0f);
    glRotatef(state.xrot, 1.0f, 0.0f, 0.0f);
    glRotatef(state.yrot, 0.0f, 1.0f, 0.0f);
    glRotatef(-state.zrot, 0.0f, 0.0f, 1.0f);
    DrawCube();
    glPopMatrix();
}

// The head's axes in the current screen's: the modelview's turn (without its
// translation) after the head's own turn, column by column.
void HeadAxes(const ViewState &state, double m[16]) {
    double view[16], r[9];
    glGetDoublev(GL_MODELVIEW_MATRIX, view);
    HeadRotation(state, r);
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            double v = row == column ? 1.0 : 0.0;
            if (row < 3 && column < 3) {
                v = 0;
                for (int k = 0; k < 3; ++k) {
                    v += view[4 * k + row] * r[3 * k + column];
                }
            }
            m[4 * column + row] = v;
        }
    }
}

// Whether every screen of the room has the first one's axes: then the
// viewer far along their normal sees the same highlights on all of them.
bool OneFacing(const Room &room) {
    double first[9];
    for (std::size_t k = 0; k < room.screens.size(); ++k) {
        const RoomScreen &s = room.screens[k];
        double axes[9];
        ScreenAxes(s.bottomLeft.data(), s.bottomRight.data(), s.topLeft.data(), axes, axes + 3, axes + 6);
        if (k == 0) {
            std::copy(axes, axes + 9, first);
        } else if (!std::equal(axes, axes + 9, first)) {
            return false;
        }
    }
    return true;
}

// One eye's part of a room's frame, in the viewport given: the screen's
// view from that eye (nothing but the background when the eye cannot see
// it), a point cloud's wide points widened into the parts beyond it.
void DrawEye(const ViewState &state, Model *model, const Room &room, int n, int side, const GLint viewport[4],
             double pixelScale, PassLevels *pass) {
    const int margin = model != nullptr && model->mesh.Points() && model->pointSize > 1 ? (model->pointSize + 1) / 2 : 0;
    glViewport(viewport[0] - margin, viewport[1] - margin, viewport[2] + 2 * margin, viewport[3] + 2 * margin);
    if (!SetScreenView(state, room, n, side, viewport[2], viewport[3], margin)) {
        return;
    }
    // The head light comes from the head, not from each screen's axes: a
    // face across two screens at an angle is lit alike on both.
    double head[16];
    HeadAxes(state, head);
    SetLights(model != nullptr ? model->light : Light::Scene, head);
    // So do the highlights, seen from the eye itself where the screens face
    // different ways; screens in one plane keep the flat wall's viewer.
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, OneFacing(room) ? GL_FALSE : GL_TRUE);
    // The model where the room places it; the cubes where they always stand.
    const double centre[3] = {model != nullptr ? room.modelCentre[0] : 0.0,
                              model != nullptr ? room.modelCentre[1] : 0.0,
                              model != nullptr ? room.modelCentre[2] + RoomOrigin : -5.0};
    DrawScene(state, model, pixelScale, pass, centre);
}

// A room's frame: one eye, or the two of the stereo mode, each in its part
// of the window or its colours, every part scissored to itself.
void DrawRoomFrame(const ViewState &state, Model *model, const Room &room, int n, double magnification,
                   PassLevels *pass) {
    GLint whole[4];
    glGetIntegerv(GL_VIEWPORT, whole);
    const double pixelScale =
        n != 0 ? (pass != nullptr && pass->model == model ? pass->pixelScale
                                                          : RoomPixelScale(state, room) * magnification)
               : 0;
    if (state.stereo == Stereo::Quad) {
        for (const int side : {-1, 1}) {
            glDrawBuffer(side < 0 ? GL_BACK_LEFT : GL_BACK_RIGHT);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            DrawEye(state, model, room, n, side, whole, pixelScale, pass);
        }
        glDrawBuffer(GL_BACK);
    } else if (state.stereo == Stereo::Anaglyph) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glColorMask(GL_TRUE, GL_FALSE, GL_FALSE, GL_TRUE);
        DrawEye(state, model, room, n, -1, whole, pixelScale, pass);
        glClear(GL_DEPTH_BUFFER_BIT);
        glColorMask(GL_FALSE, GL_TRUE, GL_TRUE, GL_TRUE);
        DrawEye(state, model, room, n, 1, whole, pixelScale, pass);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    } else if (state.stereo == Stereo::SideBySide || state.stereo == Stereo::TopBottom) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        for (const int side : {-1, 1}) {
            GLint part[4] = {whole[0], whole[1], whole[2], whole[3]};
            if (state.stereo == Stereo::SideBySide) {
                const GLint left = whole[2] / 2;
                part[2] = side < 0 ? left : whole[2] - left;
                part[0] = side < 0 ? whole[0] : whole[0] + left;
            } else {
                // The top rows the left eye's: OpenGL counts rows from the bottom.
                const GLint top = whole[3] / 2;
                part[3] = side < 0 ? top : whole[3] - top;
                part[1] = side < 0 ? whole[1] + whole[3] - top : whole[1];
            }
            glScissor(part[0], part[1], part[2], part[3]);
            DrawEye(state, model, room, n, side, part, pixelScale, pass);
        }
        glDisable(GL_SCISSOR_TEST);
    } else {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        DrawEye(state, model, room, n, 0, whole, pixelScale, pass);
    }
    glViewport(whole[0], whole[1], whole[2], whole[3]);
}

} // namespace

void DrawFrame(const ViewState &state, Model *model, const Grid &grid, int n, double magnification,
               PassLevels *pass, const Room *room) {
    if (room != nullptr && n != 0) {
        DrawRoomFrame(state, model, *room, n, magnification, pass);
        return;
    }
    SetViewFrustum(state, grid, n);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const int margin = model != nullptr ? WidenForPoints(*model, state, grid, n) : 0;
    SetLights(model != nullptr ? model->light : Light::Scene);
    glLoadIdentity();
    SetObs(state);
    DrawScene(state, model, n != 0 ? WallPixelScale(state.ViewAngle, grid) * magnification : 0, pass, nullptr);
    if (margin > 0) {
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        glViewport(viewport[0] + margin, viewport[1] + margin, viewport[2] - 2 * margin, viewport[3] - 2 * margin);
    }
}
