/*
 * Creates OpenGL 3.3 core contexts behind the GlContext interface in two ways: a headless one on
 * EGL's Mesa surfaceless platform, and one tied to an SDL window. Each factory builds the context
 * object and then opens it through OpenCounted, which hands zWorkClock a list of the threads that
 * existed before the open. The surfaceless contexts share one EGL display: the first opener
 * initializes it and the last destructor terminates it, tracked by a user count. A failed open
 * returns null with the reason in the optional error string, and destroying the half-built object
 * releases whatever it had acquired.
 */
#include "platform/GlContext.h"

#include <cstdio>
#include <cstring>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <SDL2/SDL.h>

#include "core/zWorkClock.h"
#include "platform/Window.h"

namespace zun {

namespace {

// The EGL display is process-wide; it is terminated when the last context
// made on it goes, so tests may open and close backends freely.
EGLDisplay gEglDisplay = EGL_NO_DISPLAY;
// Number of SurfacelessContext objects holding a share of gEglDisplay. Open creates the display
// only when this is 0, and the destructor that brings it back to 0 tears the display down.
int gEglUsers = 0;

std::string EglErrorText(const char* what) {
    char buf[96];
    // eglGetError is read right after the failed call so that the reported code belongs to that
    // call. The text is cut to fit the 96-byte buffer.
    std::snprintf(buf, sizeof buf, "%s failed (EGL error 0x%04X)", what, unsigned(eglGetError()));
    return buf;
}

// Matches name only as a whole space-separated token of list. For example, "EGL_KHR_no_config" is
// found inside "EGL_KHR_no_config_context", but endOk fails there, so the search resumes n bytes
// further on. A null list, as a failed query returns, means no extensions.
bool HasExtension(const char* list, const char* name) {
    if (!list) return false;
    size_t n = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
        bool startOk = p == list || p[-1] == ' ';
        bool endOk = p[n] == ' ' || p[n] == '\0';
        if (startOk && endOk) return true;
    }
    return false;
}

class SurfacelessContext final : public GlContext {
public:
    // Also runs after a failed Open, so context_ may still be unset. counted_ records whether this
    // object took a share of the display, so an Open that failed before counting never terminates
    // a display that other contexts use.
    ~SurfacelessContext() override {
        if (context_ != EGL_NO_CONTEXT) {
            // Unbinds first, and only when this context is current on the calling thread.
            if (eglGetCurrentContext() == context_)
                eglMakeCurrent(gEglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(gEglDisplay, context_);
        }
        if (counted_ && --gEglUsers == 0) {
            eglTerminate(gEglDisplay);
            // Once no context remains, also drops the calling thread's EGL state, including its
            // bound API.
            eglReleaseThread();
            gEglDisplay = EGL_NO_DISPLAY;
        }
    }

    // Order matters here. The client extension check comes before any use of the display, and only
    // the first user initializes the display. counted_ is set right after the increment, so the
    // destructor balances every later failure.
    bool Open(std::string* error) {
        auto fail = [&](std::string text) {
            if (error) *error = std::move(text);
            return false;
        };
        const char* clientExt = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        if (!HasExtension(clientExt, "EGL_MESA_platform_surfaceless"))
            return fail("EGL has no surfaceless platform (EGL_MESA_platform_surfaceless)");
        if (gEglUsers == 0) {
            gEglDisplay = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
            if (gEglDisplay == EGL_NO_DISPLAY) return fail(EglErrorText("eglGetPlatformDisplay"));
            EGLint major = 0, minor = 0;
            if (!eglInitialize(gEglDisplay, &major, &minor)) return fail(EglErrorText("eglInitialize"));
        }
        ++gEglUsers;
        counted_ = true;
        // Asks for desktop OpenGL rather than OpenGL ES. The API binding belongs to the thread, so
        // it is redone on every open.
        if (!eglBindAPI(EGL_OPENGL_API)) return fail(EglErrorText("eglBindAPI"));

        EGLConfig config = EGL_NO_CONFIG_KHR;
        const char* displayExt = eglQueryString(gEglDisplay, EGL_EXTENSIONS);
        // With either configless extension, config stays EGL_NO_CONFIG_KHR. Otherwise the first
        // config able to render OpenGL is taken.
        if (!HasExtension(displayExt, "EGL_KHR_no_config_context") &&
            !HasExtension(displayExt, "EGL_MESA_configless_context")) {
            const EGLint want[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
            EGLint found = 0;
            if (!eglChooseConfig(gEglDisplay, want, &config, 1, &found) || found < 1)
                return fail(EglErrorText("eglChooseConfig"));
        }
        // Required because MakeCurrent binds the context with EGL_NO_SURFACE for both draw and
        // read.
        if (!HasExtension(displayExt, "EGL_KHR_surfaceless_context"))
            return fail("EGL display cannot make a context current without a surface");
        const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                  EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
        context_ = eglCreateContext(gEglDisplay, config, EGL_NO_CONTEXT, attribs);
        if (context_ == EGL_NO_CONTEXT) return fail(EglErrorText("eglCreateContext (OpenGL 3.3 core)"));
        if (!MakeCurrent()) return fail(EglErrorText("eglMakeCurrent"));
        return true;
    }

    bool MakeCurrent() override {
        return eglMakeCurrent(gEglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
    }
    void* GetProc(const char* name) override { return reinterpret_cast<void*>(eglGetProcAddress(name)); }
    // Does nothing, since there is no surface to present, and the drawable size is reported as 0
    // by 0.
    void Swap() override {}
    bool HasWindow() const override { return false; }
    void DrawableSize(int32_t& w, int32_t& h) const override { w = h = 0; }

private:
    EGLContext context_ = EGL_NO_CONTEXT;
    bool counted_ = false;
};

class WindowContext final : public GlContext {
public:
    explicit WindowContext(Window& w) : window_(w) {}
    // Deletes the context only if Open managed to create it.
    ~WindowContext() override {
        if (context_) SDL_GL_DeleteContext(context_);
    }
    bool Open(std::string* error) {
        context_ = SDL_GL_CreateContext(window_.Sdl());
        if (!context_) {
            if (error) *error = std::string("SDL_GL_CreateContext failed: ") + SDL_GetError();
            return false;
        }
        // Interval 0 makes SDL_GL_SwapWindow not wait for vertical sync. A failure to set it is
        // ignored.
        SDL_GL_SetSwapInterval(0);
        return MakeCurrent();
    }
    bool MakeCurrent() override { return SDL_GL_MakeCurrent(window_.Sdl(), context_) == 0; }
    void* GetProc(const char* name) override { return SDL_GL_GetProcAddress(name); }
    void Swap() override { SDL_GL_SwapWindow(window_.Sdl()); }
    bool HasWindow() const override { return true; }
    // Size in pixels of the GL drawable, which SDL may report as larger than the window's size in
    // screen units on high-density displays.
    void DrawableSize(int32_t& w, int32_t& h) const override {
        int iw = 0, ih = 0;
        SDL_GL_GetDrawableSize(window_.Sdl(), &iw, &ih);
        w = iw;
        h = ih;
    }

private:
    // Referenced, not owned, so the Window must outlive this context.
    Window& window_;
    SDL_GLContext context_ = nullptr;
};

}  // namespace

namespace {
// The threads a driver starts to draw on the processor work for the frame:
// the scripts' clock counts them.
template <class C>
bool OpenCounted(C& iContext, std::string* error) {
    // The snapshot is taken before Open so that the threads started while the context is created
    // can be told apart. If Open fails, nothing is counted.
    const std::vector<pid_t> before = zWorkClockModule::ListThreads();
    if (!iContext.Open(error)) return false;
    zWorkClock.CountThreadsSince(before);
    return true;
}
}  // namespace

std::unique_ptr<GlContext> CreateSurfacelessContext(std::string* error) {
    auto c = std::make_unique<SurfacelessContext>();
    // On failure the unique_ptr destroys the partly opened context, which releases any display
    // share it took.
    if (!OpenCounted(*c, error)) return nullptr;
    return c;
}

std::unique_ptr<GlContext> CreateWindowContext(Window& window, std::string* error) {
    // Refused before any context object is made.
    if (!window.HasGLSurface()) {
        if (error) *error = "the window has no GL surface";
        return nullptr;
    }
    auto c = std::make_unique<WindowContext>(window);
    if (!OpenCounted(*c, error)) return nullptr;
    return c;
}

}  // namespace zun
