// The main of every GoogleTest program that needs widgets: one QApplication for the whole run
// (the tests run with QT_QPA_PLATFORM=offscreen).
#include <gtest/gtest.h>
#include <QApplication>

#if defined(__SANITIZE_THREAD__)
// Qt is not built with ThreadSanitizer: its raster painting thread pool and its own internal
// hand-offs look like races to an instrumented program. Only reports inside Qt are dropped.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libQt6Gui.so\n"
           "race:libQt6Core.so\n"
           "race:libQt6Widgets.so\n"
           "called_from_lib:libQt6Gui.so\n"
           "called_from_lib:libfontconfig.so\n";
}
#endif

int main(int argc, char** argv) {
    // Test discovery runs the program without the test environment: stay headless there too.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
