// The editor's entry point; a process started by the fatal error handler only shows its report.
#include "app/application.h"
#include "app/commandline.h"
#include "app/kalvoapplication.h"
#include "desktop/faulthandler.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (kalvo::IsFaultReportRequest(argc, argv)) {
        return kalvo::RunFaultReport([&](const kalvo::MessageRequest& request) {
            return kalvo::ShowFaultBox(argc, argv, request);
        });
    }
    // Answered before Qt starts: no display is needed, and no running instance is asked to
    // open a file named "--help".
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const kalvo::StartRequest request = kalvo::ReadStartRequest(arguments);
    if (request != kalvo::StartRequest::Run) {
        const std::string text = request == kalvo::StartRequest::Help
                                     ? kalvo::UsageText(kalvo::ProgramReadme())
                                     : kalvo::VersionText();
        const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
        return std::fflush(stdout) == 0 && written ? 0 : 1;
    }
    kalvo::KalvoApplication app(argc, argv);
    return kalvo::RunKalvo();
}
