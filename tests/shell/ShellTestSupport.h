// Events the view gets from a real pointer, built by hand so a test says exactly which buttons
// are held, and where the shell's screenshots go.
#pragma once

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

inline void SendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}
inline void Press(QWidget* w, QPoint at, Qt::MouseButton b = Qt::LeftButton)
{
    SendMouse(w, QEvent::MouseButtonPress, at, b, b);
}
inline void Release(QWidget* w, QPoint at, Qt::MouseButton b = Qt::LeftButton)
{
    SendMouse(w, QEvent::MouseButtonRelease, at, b, Qt::NoButton);
}
inline void Move(QWidget* w, QPoint at, Qt::MouseButtons held = Qt::LeftButton)
{
    SendMouse(w, QEvent::MouseMove, at, Qt::NoButton, held);
}
inline void DoubleClick(QWidget* w, QPoint at)
{
    SendMouse(w, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
}
inline void Wheel(QWidget* w, QPoint at, int angleY, int angleX = 0)
{
    QWheelEvent event(QPointF(at), w->mapToGlobal(QPointF(at)), QPoint(), QPoint(angleX, angleY), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
}

// build/test-artifacts (ctest sets SONVALE_ARTIFACTS), made when missing.
inline QString ArtifactPath(const QString& name)
{
    QString folder = qEnvironmentVariable("SONVALE_ARTIFACTS", QDir::tempPath() + "/sonvale-test-artifacts");
    QDir().mkpath(folder);
    return folder + '/' + name;
}
