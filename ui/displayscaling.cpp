#include "displayscaling.h"

#include <QGuiApplication>

void setUpDisplayScaling()
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Qt 5 scales only when asked to; Qt 6 always does, and has dropped the
    // two attributes.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
#endif
    // 125 % and 150 % stay what they are instead of becoming 100 % or 200 %:
    // a rounded factor gives text that no longer fits the fixed sizes.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
}
