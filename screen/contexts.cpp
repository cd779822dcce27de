// The share group of the windows' contexts, by GLX beside the toolkit's own.
#include "screen/contexts.h"

#include <GL/freeglut.h>
#include <GL/glx.h>

#include <map>

namespace {

// What it takes to make a window's context current again and, at the end, to destroy it.
// ShareTextures fills one entry per window, UseWindow reads it back, and ForgetSharedContexts
// empties the map.
struct Shared {
    Display *display;
    GLXDrawable drawable;
    GLXContext context;
};
std::map<int, Shared> Windows; // by the toolkit's window number
// The context that later ones share textures with. While it is null, the next context created
// starts a group of its own.
GLXContext First = nullptr;

} // namespace

bool ShareTextures(int window) {
    Display *display = glXGetCurrentDisplay();
    const GLXDrawable drawable = glXGetCurrentDrawable();
    const GLXContext own = glXGetCurrentContext();
    int id = 0, found = 0;
    if (display == nullptr || own == nullptr ||
        glXQueryContext(display, own, GLX_FBCONFIG_ID, &id) != Success) {
        return false;
    }
    // The toolkit's configuration for the window, for a context that can draw in it.
    const int wanted[] = {GLX_FBCONFIG_ID, id, None};
    GLXFBConfig *configs = glXChooseFBConfig(display, DefaultScreen(display), wanted, &found);
    if (configs == nullptr || found < 1) {
        return false;
    }
    const GLXContext context = glXCreateNewContext(display, configs[0], GLX_RGBA_TYPE, First, True);
    XFree(configs);
    if (context == nullptr) {
        return false;
    }
    // Set only once a context exists, so if the first window fails, the next one that succeeds
    // founds the group.
    if (First == nullptr) {
        First = context;
    }
    Windows[window] = {display, drawable, context};
    glXMakeContextCurrent(display, drawable, drawable, context);
    return true;
}

void UseWindow(int window) {
    // The toolkit's call makes its own context current, so ours has to be bound after it; in the
    // other order drawing would go to the toolkit's context.
    glutSetWindow(window);
    const auto shared = Windows.find(window);
    if (shared != Windows.end()) {
        const Shared &s = shared->second;
        glXMakeContextCurrent(s.display, s.drawable, s.drawable, s.context);
    }
}

bool SharesTextures(int window) {
    return Windows.count(window) > 0;
}

void ForgetSharedContexts() {
    if (Windows.empty()) {
        return;
    }
    Display *display = Windows.begin()->second.display;
    // A context that is still current is not destroyed until it is released, so the binding is
    // dropped before the loop.
    glXMakeContextCurrent(display, None, None, nullptr);
    for (const auto &[window, s] : Windows) {
        glXDestroyContext(s.display, s.context);
    }
    Windows.clear();
    // Without this a later ShareTextures would ask to share with a destroyed context.
    First = nullptr;
}
