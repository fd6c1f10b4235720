#include "qt/qt_application.h"

int main(int argc, char** argv) { return zuvek::RunApplication(argc, argv); }
