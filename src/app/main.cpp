// The editor's entry point; a process started by the fatal error handler only shows its report.
#include "app/application.h"
#include "app/faulthandler.h"
#include "app/kalvoapplication.h"

int main(int argc, char** argv) {
    if (kalvo::IsFaultReportRequest(argc, argv)) {
        return kalvo::RunFaultReport([&](const kalvo::MessageRequest& request) {
            return kalvo::ShowFaultBox(argc, argv, request);
        });
    }
    kalvo::KalvoApplication app(argc, argv);
    return kalvo::RunKalvo();
}
