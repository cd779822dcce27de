// The room of a large texture level, made without a stall. A software
// renderer (Mesa's llvmpipe) takes a level's memory, the whole mipmap's at
// level 0, from malloc and writes it all as it makes room for it: for fresh
// pages the kernel's faults, a tenth of a second for 8192 x 8192 pixels,
// which the pass would stand still for; for memory the process has touched
// already a few milliseconds. So the memory is touched first, a band a call,
// in the heap that the renderer's malloc then takes it from.
#pragma once

#include <cstdint>

// Whether level `level` of the bound texture, width x height RGB, has its
// room (a glTexImage2D without pixels): for a large level, after the calls
// that touch its memory, about 32 MiB each; a small level's at once. The
// caller makes one level's room at a time, and calls again until it is made.
bool LevelRoomMade(int level, std::uint32_t width, std::uint32_t height);

// Gives back the memory being touched for a level whose texture will not be
// made after all (a model dropped before its textures were).
void ForgetLevelRoom();
