#pragma once

#include <map>
#include <string>

#include "IKoCoreControllerCallback.h"

// Names and parameters of the events the page receives for the controller's reports.

constexpr char kGlueProgressEventName[] = "korvex_ev_progress";

// The event of a status or error report; null for a value the page does not know.
const std::string* GlueStatusEventName(IKoCoreControllerCallback::CoreStatus status);
const std::string* GlueErrorEventName(IKoCoreControllerCallback::CoreError error);

// The parameters of the progress event; the progress's name is not passed on.
std::map<std::string, std::string>
GlueProgressParameters(const IKoCoreControllerCallback::CoreDLProgress& progress);
