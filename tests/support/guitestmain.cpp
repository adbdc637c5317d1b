// main() of the GUI test programs: a private environment, the program's application, then
// GoogleTest.
#include "app/kalvoapplication.h"
#include "testenv.h"

#include <gtest/gtest.h>

namespace {
QtMessageHandler g_qtDefault = nullptr;

// The offscreen platform reports every window it cannot size by hints; that is no finding.
void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("does not support propagateSizeHints")))
        return;
    g_qtDefault(type, context, message);
}
} // namespace

int main(int argc, char** argv) {
    kalvo::test::SetUpTestEnvironment();
    ::testing::InitGoogleTest(&argc, argv);
    g_qtDefault = qInstallMessageHandler(quietHandler);
    kalvo::KalvoApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
