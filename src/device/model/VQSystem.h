// The device parameter model as one include: the model, its value functions and its system
// tables. Older includers use this name; new code includes the part it needs.
#pragma once

#include "device/model/GlobValue.h"
#include "device/model/Model.h"
#include "device/model/Sys.h"
