#include "texture_surface.h"

#include <QGuiApplication>
#include <QOpenGLWidget>
#include <QStringList>

namespace {

// The platforms whose windows Qt draws through a GPU surface when they hold a texture widget. Qt says so
// only in its private platform API; on the others (offscreen, minimal, linuxfb, vnc) a window marked for
// textures would have nothing to draw it with.
bool PlatformDrawsTextures()
{
    static const QStringList platforms = {QStringLiteral("xcb"), QStringLiteral("wayland"),
                                          QStringLiteral("windows"), QStringLiteral("cocoa"),
                                          QStringLiteral("eglfs")};
    return platforms.contains(QGuiApplication::platformName());
}

} // namespace

void MakeReadyForTextureViews(QWidget* window)
{
    if (!PlatformDrawsTextures())
        return;
    // Qt chooses a window's surface from the widgets in it when it makes the native window: a texture
    // widget among them, even a hidden one that never draws (and so never makes a GL context of its own),
    // gives the window the surface and the texture-based flushing the view needs. Qt offers no other
    // public way to choose that surface.
    auto* marker = new QOpenGLWidget(window);
    marker->setObjectName(QStringLiteral("textureSurface"));
    marker->setFocusPolicy(Qt::NoFocus);
    marker->setAttribute(Qt::WA_TransparentForMouseEvents);
    marker->hide();
}
