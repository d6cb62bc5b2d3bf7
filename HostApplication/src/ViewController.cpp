/*
 * Fills the application name label with a fixed text.
 */
#include "ViewController.h"

void ViewController::viewDidLoad() {
    appNameLabel = "VexaDownloader";
}
