// varnok-shm: a client buffer integration for Qt's Wayland plugin that has no buffers of its own.
// Every window of the game is a raster one and draws into shared memory, which Qt's Wayland
// plugin does itself; but Qt 6.4 gives a window its title bar and frame only when a client
// buffer integration is loaded and says it can have them, and its default one, wayland-egl,
// brings up Mesa's EGL and its LLVM for that. This one is valid, says yes to decorations, and
// makes no EGL window and no GL context. The game asks for it only on Wayland (window::launch).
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
