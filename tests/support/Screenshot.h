// Saves a picture of a widget into the build tree for a person to look at
// (never compared): <suite's build folder>/screenshots/<name>.png.
#pragma once

#include <QDir>
#include <QPixmap>
#include <QString>
#include <QWidget>

#ifndef KORVANE_TEST_OUTPUT_DIR
#define KORVANE_TEST_OUTPUT_DIR "."
#endif

// The path written, or an empty string when the picture could not be saved.
inline QString SaveScreenshot(QWidget& widget, const QString& name)
{
    const QString folder = QStringLiteral(KORVANE_TEST_OUTPUT_DIR "/screenshots");
    if (!QDir().mkpath(folder))
        return QString();
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    return widget.grab().save(path, "PNG") ? path : QString();
}
