// The room file, read (a stand-in that checks little, until the full reader).
#include "room/room.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "camera/frustum.h"

namespace {
RoomPoint P(const nlohmann::json &j) { return {j[0].get<double>(), j[1].get<double>(), j[2].get<double>()}; }
}

bool ReadRoom(const std::string &text, Room *room, std::string *error) {
    try {
        const auto j = nlohmann::json::parse(text);
        Room r;
        for (const auto &s : j.at("screens")) {
            RoomScreen x;
            x.bottomLeft = P(s.at("bottom_left"));
            x.bottomRight = P(s.at("bottom_right"));
            x.topLeft = P(s.at("top_left"));
            x.width = s.at("pixels")[0];
            x.height = s.at("pixels")[1];
            if (s.contains("place")) { x.placed = true; x.x = s["place"][0]; x.y = s["place"][1]; }
            r.screens.push_back(x);
        }
        if (j.contains("observer")) r.observer = P(j["observer"]);
        if (j.contains("near")) r.zNear = j["near"];
        if (j.contains("far")) r.zFar = j["far"];
        RoomPoint lo = r.screens[0].bottomLeft, hi = lo;
        for (auto &s : r.screens) for (auto p : {s.bottomLeft, s.bottomRight, s.topLeft}) for (int k=0;k<3;++k) { lo[k]=std::min(lo[k],p[k]); hi[k]=std::max(hi[k],p[k]); }
        for (int k=0;k<3;++k) r.modelCentre[k]=(lo[k]+hi[k])/2;
        double least=1e300; for (int k=0;k<3;++k) if (hi[k]-lo[k]>0) least=std::min(least,hi[k]-lo[k]);
        r.modelSize=least/2;
        if (j.contains("model")) { r.modelCentre = P(j["model"]["centre"]); r.modelSize = j["model"]["size"]; }
        *room = r;
        return true;
    } catch (const std::exception &e) {
        *error = e.what();
        return false;
    }
}

std::string RoomText(const Room &room) {
    std::string t = "{\"screens\": [\n";
    char b[1024];
    for (std::size_t k = 0; k < room.screens.size(); ++k) {
        const auto &s = room.screens[k];
        std::snprintf(b, sizeof b, "  {\"bottom_left\": [%.17g, %.17g, %.17g], \"bottom_right\": [%.17g, %.17g, %.17g], \"top_left\": [%.17g, %.17g, %.17g], \"pixels\": [%d, %d], \"place\": [%d, %d]}%s\n",
            s.bottomLeft[0], s.bottomLeft[1], s.bottomLeft[2], s.bottomRight[0], s.bottomRight[1], s.bottomRight[2], s.topLeft[0], s.topLeft[1], s.topLeft[2], s.width, s.height, s.x, s.y, k + 1 < room.screens.size() ? "," : "");
        t += b;
    }
    std::snprintf(b, sizeof b, "], \"observer\": [%.17g, %.17g, %.17g], \"near\": %.17g, \"far\": %.17g}\n", room.observer[0], room.observer[1], room.observer[2], room.zNear, room.zFar);
    return t + b;
}

Room FlatRoom(const Grid &grid, float viewAngle, double screenWidth) {
    Room r;
    const Frustum one = TileFrustum(viewAngle, grid, 1);
    const double d = screenWidth > 0 ? screenWidth / (one.right - one.left) : 1;
    for (int n = 1; n <= TileCount(grid); ++n) {
        const Frustum f = TileFrustum(viewAngle, grid, n);
        RoomScreen s;
        s.bottomLeft = {d * f.left, d * f.bottom, -d};
        s.bottomRight = {d * f.right, d * f.bottom, -d};
        s.topLeft = {d * f.left, d * f.top, -d};
        s.width = grid.width; s.height = grid.height; s.placed = true; s.x = TileX(grid, n); s.y = TileY(grid, n);
        r.screens.push_back(s);
    }
    r.zNear = one.zNear; r.zFar = one.zFar;
    r.modelCentre = {0, 0, -10}; r.modelSize = 1;
    return r;
}

Grid RoomGrid(const Room &room) {
    Grid g;
    g.columns = static_cast<int>(room.screens.size());
    g.rows = 1;
    for (const auto &s : room.screens) g.sizes.push_back({s.width, s.height});
    g.width = g.shapeWidth = room.screens[0].width;
    g.height = g.shapeHeight = room.screens[0].height;
    return g;
}
