// The wall drawing a model in place of the cubes, in real Mesa contexts: the
// six tiles, each drawing only the chunks its frustum can see, stitched
// together equal one rendering of the whole frustum, and together they draw
// the model about once a pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <GL/glu.h>
#include <memory>

#include "camera/camera.h"
#include "camera/frustum.h"
#include "gl_wall.h"
#include "model/draw.h"
#include "scene/scene.h"
#include "screen/contexts.h"
#include "view/view_state.h"
#include "wall/wall.h"

namespace {

// A torus of 2 * around * across triangles, coloured by where it is.
Mesh Torus(int around, int across) {
    Mesh m;
    const double pi = std::acos(-1.0);
    for (int i = 0; i < around; ++i) {
        for (int j = 0; j < across; ++j) {
            const double u = 2 * pi * i / around, v = 2 * pi * j / across;
            const double x = (3 + std::cos(v)) * std::cos(u), y = std::sin(v),
                         z = (3 + std::cos(v)) * std::sin(u);
            m.positions.insert(m.positions.end(), {float(x), float(y), float(z)});
            m.normals.insert(m.normals.end(), {float(std::cos(v) * std::cos(u)), float(std::sin(v)),
                                               float(std::cos(v) * std::sin(u))});
            m.colours.insert(m.colours.end(),
                             {std::uint8_t(255 * i / around), std::uint8_t(255 * j / across), 128});
            const std::uint32_t a = i * across + j, b = ((i + 1) % around) * across + j,
                                c = ((i + 1) % around) * across + (j + 1) % across,
                                d = i * across + (j + 1) % across;
            m.indices.insert(m.indices.end(), {a, b, c, a, c, d});
        }
    }
    return m;
}

class ModelWall : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        TestWall().models.shown = std::make_unique<Model>(MakeModel(Torus(500, 200)));
        OpenTestWall();
        stitching::WholeWindow(TestWall().setup.grid);
        // The windows' first exposures, which draw the model too, before any is counted.
        SettleWall();
    }
    void SetUp() override { wall.pass.state = ViewState{}; }
    WallContext &wall = TestWall();
};

TEST_F(ModelWall, SixTilesStitchIntoTheWholeFrustumAndDrawTheModelAboutOnce) {
    Model &model = *wall.models.shown;
    const double triangles = static_cast<double>(model.mesh.Triangles());
    using stitching::View;
    // Turned and moved, the model crosses every border of the tiles.
    for (const View v : {View{90, 0, 60}, View{40, 0.5f, 10}, View{60, -1.5f, 75}, View{24, 1.0f, 120}}) {
        SCOPED_TRACE(testing::Message() << "ViewAngle " << v.angle << ", ObsX " << v.obsX);
        const long before = model.trianglesDrawn;
        // One pass: every tile draws the same angles.
        const Image tiles = stitching::StitchedTiles(wall, v.State());
        const double perPass = (model.trianglesDrawn - before) / triangles;
        const Image reference = stitching::WholeFrustum(wall, v.State());

        const stitching::Difference d = stitching::Compare(tiles, reference, 12);
        std::printf(
            "[   seam   ] %d model pixels; %d differ in coverage, %d in colour; %.3f models drawn a pass\n",
            d.drawn, d.coverage, d.colour, perPass);
        EXPECT_GT(d.drawn, d.all / 50);
        EXPECT_LE(d.coverage, d.all / 10000) << "a tile left out part of the model that is on screen";
        EXPECT_LE(d.colour, d.all / 10000);
        // Without culling it would be 6; what is left is the chunks that a
        // border between tiles crosses, drawn by the tiles on both sides.
        EXPECT_LE(perPass, 1.6) << "the tiles drew what they cannot see";
        EXPECT_GE(perPass, 0.5);
    }
}

// The pass draws the model, not the cubes, from one state in every tile.
TEST_F(ModelWall, EveryTileOfAPassDrawsOneStateOfTheModel) {
    ExpectPassDrawsOneStateThenSteps(wall, stitching::View{40, 0.5f, 10}.State());
}

TEST_F(ModelWall, TheFrameDrawsFromVertexArraysAndLeavesThemOff) {
    glutSetWindow(wall.setup.windows[2]);
    DrawFrame(wall.pass.state, wall.models.shown.get(), wall.setup.grid, 2);
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
    GLint depth = -1;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Every level of the current GL_TEXTURE_2D, level 0 first: RGB, unpadded.
std::vector<std::vector<std::uint8_t>> Levels2D() {
    std::vector<std::vector<std::uint8_t>> levels;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (GLint level = 0;; ++level) {
        GLint width = 0, height = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
        if (width == 0 || height == 0) {
            break;
        }
        levels.emplace_back(3 * std::size_t(width) * height);
        glGetTexImage(GL_TEXTURE_2D, level, GL_RGB, GL_UNSIGNED_BYTE, levels.back().data());
        if (width == 1 && height == 1) {
            break;
        }
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return levels;
}

// The light from the eye stands in the eye's coordinates whatever the view:
// the observer, the model's distance, pan and turn, in every tile; the cubes
// drawn after it in the same window have their own light back, light 0 at
// (-3, -3, 0) under the observer, and light 1 and two-sided lighting off.
TEST_F(ModelWall, TheHeadLightStandsAtTheEyeWhateverTheView) {
    wall.models.shown->light = Light::Head;
    ViewState moved;
    moved.ObsX = 1.5f;
    moved.distance = 17;
    moved.panX = -2;
    moved.panY = 0.75;
    const double turned[4] = {0.5, 0.5, -0.5, 0.5};
    std::copy(turned, turned + 4, moved.orientation);
    moved.yrot = 33;
    for (const ViewState &state : {ViewState{}, moved}) {
        for (int n = 1; n <= 6; ++n) {
            SCOPED_TRACE(testing::Message() << "tile " << n << ", distance " << state.distance);
            UseWindow(wall.setup.windows[n]);
            DrawFrame(state, wall.models.shown.get(), wall.setup.grid, n);
            auto expectAt = [](GLenum light, std::array<GLfloat, 4> at) {
                GLfloat p[4];
                glGetLightfv(light, GL_POSITION, p);
                for (int i = 0; i < 4; ++i) {
                    EXPECT_FLOAT_EQ(p[i], at[i]) << "light " << light - GL_LIGHT0 << ", coordinate " << i;
                }
            };
            expectAt(GL_LIGHT0, {0, 0, 1, 0});
            expectAt(GL_LIGHT1, {0, 1, 0.5f, 0});
            GLint twoSided = 0;
            glGetIntegerv(GL_LIGHT_MODEL_TWO_SIDE, &twoSided);
            EXPECT_TRUE(twoSided);
            EXPECT_TRUE(glIsEnabled(GL_LIGHT0) && glIsEnabled(GL_LIGHT1));

            DrawFrame(state, nullptr, wall.setup.grid, n);
            expectAt(GL_LIGHT0, {-3 - state.ObsX, -3, -5, 1});
            glGetIntegerv(GL_LIGHT_MODEL_TWO_SIDE, &twoSided);
            EXPECT_FALSE(twoSided);
            EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
        }
    }
    wall.models.shown->light = Light::White;
}

// Textures made a band at a time, however small the bands, are the very
// textures that GLU makes of the images at once, level for level: of sides
// that are powers of two (the bands' own levels), of a row or a column, of
// sides that are not (which GLU scales first), and one large enough that its
// room's memory is touched ahead in calls of its own; each image freed once made.
TEST_F(ModelWall, TexturesMadeInBandsAreGlusMipmapsLevelForLevel) {
    UseWindow(wall.setup.windows[1]);
    const struct {
        std::uint32_t width, height;
    } sizes[] = {{64, 64}, {128, 32}, {16, 256}, {32, 1}, {1, 16}, {1, 1}, {48, 20}, {2048, 2048}};
    unsigned seed = 7;
    for (const std::size_t bytes : {std::size_t(1), std::size_t(3 * 64 * 5), std::size_t(1) << 20}) {
        Mesh mesh = Torus(8, 4);
        for (const auto &size : sizes) {
            Texture texture;
            texture.width = size.width;
            texture.height = size.height;
            for (std::size_t i = 0; i < 3 * std::size_t(size.width) * size.height; ++i) {
                seed = seed * 1103515245 + 12345;
                texture.rgb.push_back(static_cast<std::uint8_t>(seed >> 16));
            }
            mesh.textures.push_back(std::move(texture));
        }
        const std::vector<Texture> images = mesh.textures;
        Model model = MakeModel(std::move(mesh));
        int calls = 0;
        while (!MakeTexturesInBands(model, bytes)) {
            ++calls;
            ASSERT_LT(calls, 100000);
            EXPECT_FALSE(model.texturesMade);
        }
        EXPECT_TRUE(model.texturesMade);
        if (bytes == 1) {
            EXPECT_GT(calls, 200) << "bands of a row or two";
        }
        ASSERT_EQ(model.textureNames.size(), images.size());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        for (std::size_t t = 0; t < images.size(); ++t) {
            SCOPED_TRACE(std::to_string(images[t].width) + "x" + std::to_string(images[t].height) +
                         " in bands of " + std::to_string(bytes) + " bytes");
            EXPECT_TRUE(model.mesh.textures[t].rgb.empty());
            GLuint glu = 0;
            glGenTextures(1, &glu);
            glBindTexture(GL_TEXTURE_2D, glu);
            gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGB, static_cast<GLint>(images[t].width),
                              static_cast<GLint>(images[t].height), GL_RGB, GL_UNSIGNED_BYTE,
                              images[t].rgb.data());
            const auto want = Levels2D();
            glBindTexture(GL_TEXTURE_2D, model.textureNames[t]);
            const auto made = Levels2D();
            ASSERT_GT(want.size(), 0u);
            ASSERT_EQ(made.size(), want.size());
            for (std::size_t level = 0; level < want.size(); ++level) {
                EXPECT_TRUE(made[level] == want[level]) << "level " << level;
            }
            glDeleteTextures(1, &glu);
        }
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glBindTexture(GL_TEXTURE_2D, 0);
        ForgetTextures(model);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST(Framing, AModelIsFramedAndOneTooSmallForTheFrustumMadeLargerFirst) {
    // The torus, placed, reaches 2 from its centre: at 90 degrees it fits the
    // frustum only nearer than the near plane allows, so it is made larger.
    WallContext small;
    small.models.shown = std::make_unique<Model>(MakeModel(Torus(60, 24), 64));
    const double placed = small.models.shown->radius;
    StartView(small.setup, small.models.shown.get(), &small.pass, -12.5f);
    const double least = LeastFramedRadius(90, small.setup.grid);
    ASSERT_LT(placed, least);
    EXPECT_NEAR(small.models.shown->radius, least, 1e-9);
    EXPECT_NEAR(small.pass.state.distance, NearestDistance(least), 1e-9);
    EXPECT_TRUE(small.pass.state == small.pass.setting.start);
    EXPECT_TRUE(small.pass.setting.turntable);
    EXPECT_EQ(small.pass.setting.spin, -12.5f);
    EXPECT_EQ(small.pass.setting.radius, small.models.shown->radius);
    // Every vertex lies within the new radius and in its chunk's new box.
    const Mesh &m = small.models.shown->mesh;
    for (const Chunk &chunk : small.models.shown->chunks) {
        for (std::size_t i = 3 * chunk.first; i < 3 * (chunk.first + chunk.count); ++i) {
            const float *v = &m.positions[3 * m.indices[i]];
            EXPECT_LE(std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]),
                      small.models.shown->radius * (1 + 1e-6));
            for (int a = 0; a < 3; ++a) {
                ASSERT_GE(v[a], chunk.box.low[a]);
                ASSERT_LE(v[a], chunk.box.high[a]);
            }
        }
    }

    // A model that reaches farther is only moved: its sphere touches the frustum's sides.
    WallContext large;
    Mesh box = Torus(60, 24);
    for (std::size_t i = 1; i < box.positions.size(); i += 3) {
        box.positions[i] *= 4; // as high as it is wide: its tube reaches past 2
    }
    large.models.shown = std::make_unique<Model>(MakeModel(box, 64));
    const double reach = large.models.shown->radius;
    StartView(large.setup, large.models.shown.get(), &large.pass, 20);
    ASSERT_GT(reach, least);
    EXPECT_EQ(large.models.shown->radius, reach);
    EXPECT_EQ(large.pass.state.distance, FramingDistance(reach, 90, large.setup.grid));
    EXPECT_GT(large.pass.state.distance, NearestDistance(reach));

    // The cubes stand where they always do.
    WallContext cubes;
    StartView(cubes.setup, cubes.models.shown.get(), &cubes.pass, 20);
    EXPECT_TRUE(cubes.pass.state == ViewState{});
    EXPECT_FALSE(cubes.pass.setting.turntable);
}

} // namespace

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
