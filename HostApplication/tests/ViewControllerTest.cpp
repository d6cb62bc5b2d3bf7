/*
 * Checks the text AppNameLabel returns once viewDidLoad has run on a fresh ViewController.
 */
#include <gtest/gtest.h>

#include "ViewController.h"

namespace {

TEST(ViewControllerTest, TheWindowsLabelNamesTheApplication) {
    ViewController window;
    window.viewDidLoad();
    EXPECT_EQ(window.AppNameLabel(), "VexaDownloader");
}

} // namespace
