#include <QApplication>
#include <gtest/gtest.h>

// Every test binary gets a QApplication (offscreen under ctest) so that
// GUI and event-loop code can run.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A window with maps must never reach the public tile and geocoding
    // services from a test: unless a test says otherwise, point them at a
    // closed port on this machine.
    for (const char *name : {"TAVELIN_TILES_STANDARD", "TAVELIN_TILES_SATELLITE", "TAVELIN_TILES_LABELS"})
        if (!qEnvironmentVariableIsSet(name))
            qputenv(name, "http://127.0.0.1:9/{z}/{x}/{y}.png");
    if (!qEnvironmentVariableIsSet("TAVELIN_GEOCODER_URL"))
        qputenv("TAVELIN_GEOCODER_URL", "http://127.0.0.1:9/");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
