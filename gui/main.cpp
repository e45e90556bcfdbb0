// TarnwickGui: the settings window of one wrapping job and the run of the
// console program Tarnwick on it.
#include <QApplication>

#include "gui/wrapper_gui.h"

int main(int argc, char* argv[]) {
    // Scale for high-DPI screens unless the user chose a scaling already.
    if (!qEnvironmentVariableIsSet("QT_DEVICE_PIXEL_RATIO") && !qEnvironmentVariableIsSet("QT_AUTO_SCREEN_SCALE_FACTOR") &&
        !qEnvironmentVariableIsSet("QT_SCALE_FACTOR") && !qEnvironmentVariableIsSet("QT_SCREEN_SCALE_FACTORS"))
        QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication application(argc, argv);
    WrapperGui window;
    window.show();
    return application.exec();
}
