// The editor's entry point.
#include "app/application.h"
#include "app/kalvoapplication.h"

int main(int argc, char** argv) {
    kalvo::KalvoApplication app(argc, argv);
    return kalvo::RunKalvo();
}
