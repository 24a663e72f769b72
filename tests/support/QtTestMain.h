// The main of a Qt test suite: Qt runs on the offscreen platform unless the
// environment names another (a person may look at the windows under X), the
// QApplication lives for the whole run, and GoogleTest runs every test.
// A suite's main.cpp is: int main(int argc, char** argv) { return RunQtTests(argc, argv); }
#pragma once

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

inline int RunQtTests(int argc, char** argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
