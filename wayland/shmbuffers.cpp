// ==== Workaround: varnok-shm, frames on Qt 6.4's Wayland without EGL ===========================
// Why: every window of the game is a raster one and draws into shared memory, which Qt's Wayland
// plugin does itself; but Qt Wayland 6.4 gives a window its title bar and frame only when a client
// buffer integration is loaded and says it can have them, and its default one, wayland-egl,
// brings up Mesa's EGL and its LLVM (some 50 MiB resident) for that. This one is valid, says yes
// to decorations, and makes no EGL window and no GL context.
// Serves: Qt Wayland 6.4.2 (Debian 12); Qt 6.8 (Debian 13) loads a client buffer integration only
// for a GL window and frames the others without one. Qt's bug: none found in Qt's tracker.
// Guard: at build time wayland/CMakeLists.txt builds it only for a Qt Wayland version on its list
// (whose private layout wayland/qt64abi.h was checked against); at run time
// window::preferSharedMemoryBuffers (src/window/launch.cpp) asks for it only on Qt's plain
// wayland platform, with the QtWaylandClient library of that version loaded and no
// QT_WAYLAND_CLIENT_BUFFER_INTEGRATION of the player's.
// Test: tests/launch/wayland-window.sh (ctest wayland_window): the prompts framed with no Mesa
// or LLVM library in the process.
// Until when: until the oldest Qt the game builds with frames a window without a client buffer
// integration; then wayland/ and preferSharedMemoryBuffers go.
// The parts: this file, wayland/qt64abi.h, wayland/varnok-shm.json, wayland/CMakeLists.txt and
// the marked block in src/window/launch.cpp.
// ================================================================================================
#include "qt64abi.h"

namespace {

using namespace QtWaylandClient;

class SharedMemoryOnly final : public QWaylandClientBufferIntegration
{
public:
    void initialize(QWaylandDisplay *) override {}
    bool isValid() const override { return true; }
    bool supportsThreadedOpenGL() const override { return false; }
    bool supportsWindowDecoration() const override { return true; }
    QWaylandWindow *createEglWindow(QWindow *) override { return nullptr; }
    QPlatformOpenGLContext *createPlatformOpenGLContext(const QSurfaceFormat &,
                                                        QPlatformOpenGLContext *) const override
    {
        return nullptr;
    }
    void *nativeResource(NativeResource) override { return nullptr; }
    void *nativeResourceForContext(NativeResource, QPlatformOpenGLContext *) override
    {
        return nullptr;
    }
};

} // namespace

class VarnokSharedMemoryPlugin : public QtWaylandClient::QWaylandClientBufferIntegrationPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VARNOK_CLIENT_BUFFER_INTEGRATION_IID FILE "varnok-shm.json")
public:
    QtWaylandClient::QWaylandClientBufferIntegration *create(const QString &key,
                                                             const QStringList &) override
    {
        if (key != QLatin1String("varnok-shm"))
            return nullptr;
        return new SharedMemoryOnly;
    }
};

#include "shmbuffers.moc"
