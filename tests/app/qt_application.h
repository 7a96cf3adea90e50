// The one Qt application object of the app tests, without a display. It
// stays to the end: Qt's own globals are gone before static objects are
// destroyed.
#pragma once

#include <QApplication>
#include <cstdlib>

namespace tessil {

inline QApplication& Application() {
  static int argc = 1;
  static char name[] = "tessil_app_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* application = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return new QApplication(argc, argv);
  }();
  return *application;
}

}  // namespace tessil
