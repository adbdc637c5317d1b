// The editor's entry point.
#include "app/application.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    return kalvo::RunKalvo();
}
