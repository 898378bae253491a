// The build hooks of the pages made here: the Channel page, the Setup and Utility pages, the Global
// and Local views, the EQ reset dialog and the copy and paste box. The Channel page needs the pages' status model and EQ parameter
// store (Pages_FillBuildHooks) in the same record. A program fills the UI build's record
// with these, beside the hooks of the other page families, before UiRoot_Build.
#pragma once

#include "panel/root/UiBuild.h"

void ViewsBuildHooks_Fill(UiBuildHooks* hooks);
