#pragma once

// Part of the varnok-shm workaround (see shmbuffers.cpp): Qt Wayland 6.4.2 only.
// The two classes of QtWaylandClient's private API that a client buffer integration plugin
// derives from, declared here because Debian 12 ships no private headers for Qt Wayland. Their
// layout is that of Qt Wayland 6.4.2 as its library has it: the virtual functions in this order
// (the vtables of libQt6WaylandClient.so.6.4.2 hold 8 and, after QObject's, 1 of their own), an
// object of one pointer, and the IID its plugin factory loads by. wayland/CMakeLists.txt builds
// the plugin only against a Qt Wayland whose layout was checked so; a new version is to be
// checked and added there, not assumed.

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

QT_BEGIN_NAMESPACE

class QWindow;
class QPlatformOpenGLContext;
class QSurfaceFormat;

namespace QtWaylandClient {

class QWaylandWindow;
class QWaylandDisplay;

class Q_DECL_IMPORT QWaylandClientBufferIntegration
{
public:
    QWaylandClientBufferIntegration();
    virtual ~QWaylandClientBufferIntegration();

    virtual void initialize(QWaylandDisplay *display) = 0;
    virtual bool isValid() const;
    virtual bool supportsThreadedOpenGL() const;
    virtual bool supportsWindowDecoration() const;
    virtual QWaylandWindow *createEglWindow(QWindow *window) = 0;
    virtual QPlatformOpenGLContext *
    createPlatformOpenGLContext(const QSurfaceFormat &format,
                                QPlatformOpenGLContext *share) const = 0;

    enum NativeResource { EglDisplay, EglConfig, EglContext };
    virtual void *nativeResource(NativeResource resource);
    virtual void *nativeResourceForContext(NativeResource resource,
                                           QPlatformOpenGLContext *context);
};

// What Q_OBJECT declares, written out: moc must not define this class's meta-object, which is
// the library's.
class Q_DECL_IMPORT QWaylandClientBufferIntegrationPlugin : public QObject
{
public:
    static const QMetaObject staticMetaObject;
    const QMetaObject *metaObject() const override;
    void *qt_metacast(const char *name) override;
    int qt_metacall(QMetaObject::Call call, int id, void **arguments) override;

    explicit QWaylandClientBufferIntegrationPlugin(QObject *parent = nullptr);
    ~QWaylandClientBufferIntegrationPlugin() override;

    virtual QWaylandClientBufferIntegration *create(const QString &key,
                                                    const QStringList &parameters) = 0;
};

} // namespace QtWaylandClient

QT_END_NAMESPACE

#define VARNOK_CLIENT_BUFFER_INTEGRATION_IID                                                       \
    "org.qt-project.Qt.WaylandClient.QWaylandClientBufferIntegrationFactoryInterface.5.3"
