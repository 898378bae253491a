// The build hooks of the pages made here: the Utility page, the EQ reset dialog and the copy and
// paste box (and the Channel page once it is registered). A program fills the UI build's record
// with these, beside the hooks of the other page families, before UiRoot_Build.
#pragma once

#include "panel/root/UiBuild.h"

void ViewsBuildHooks_Fill(UiBuildHooks* hooks);
