// The main window shown on an X server (the program runs under with-xvfb.sh), for the cases that
// need the server's fonts or its real input.
#pragma once

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QtTest/QTest>

#include <memory>

#include "main_window.h"
#include "ui_mainwindow.h"

class XWindowCase {
 protected:
  void ShowWindow() {
    ASSERT_EQ(QGuiApplication::platformName(), QString("xcb")) << "run under an X server (with-xvfb.sh)";
    window = std::make_unique<MainWindow>();
    ui = window->form();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }

  std::unique_ptr<MainWindow> window;
  Ui::MainWindow* ui = nullptr;
};
