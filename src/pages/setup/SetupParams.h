// The descriptor rows of the Setup page's values: id, display offset, range and lock class. The
// page's objects are made from them, and SetupProxy listens to their ids.
#pragma once

#include "panel/object/ParamModel.h"

extern const ParamDescriptor SetupParamDescriptors[];
