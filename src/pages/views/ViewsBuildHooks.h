// The build hooks of the pages made here and below: the Channel page, the Utility page, the EQ
// reset dialog and the copy and paste box. The Channel page needs the pages' status model and EQ
// parameter store (Pages_FillBuildHooks) in the same record. The pages of the folders above
// (Setup, Global and Local views, the EQ families, presets) are registered by PagesProgram.
#pragma once

#include "panel/root/UiBuild.h"

void ViewsBuildHooks_Fill(UiBuildHooks* hooks);
