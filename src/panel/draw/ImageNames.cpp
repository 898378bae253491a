/*
 * Maps image numbers and font indexes to fixed names, and tells which images have no resource
 * behind them. Image numbers start at 1 and font indexes at 0, and a number outside its table
 * gives null. Image_HasNoResource combines a number range with a list of names looked up through
 * Image_Name. The strings are literals, so callers may keep the pointers and must not free them.
 */
#include "panel/draw/ImageNames.h"

#include <algorithm>
#include <string_view>

namespace {

// Position is meaning: entry i belongs to image number i + 1, so inserting a name renumbers those
// after it. Icon000 stands at index 81 and is therefore image 82. Too many names fail to compile,
// but too few would leave null entries at the end.
constexpr const char* kImageNames[kImageCount] = {
    "Channel",   "Par_eq",   "Gra_eq",    "Dyn_eq",   "Full_eq",   "Local0",   "Local1",   "Global0",   "Recall",
    "Store",     "Setup",    "Utility",   "All",      "Group",     "Global1",  "Global2",  "Confirm",   "KbSel",
    "KbMin",     "KbMaj",    "KbNum",     "KbIMin",   "KbIMaj",    "KbFSel",   "KbFMin",   "KbFMaj",    "KbFNum",
    "KbFIMin",   "KbFIMaj",  "KbBSel",    "KbBMin",   "KbBMaj",    "KbBNum",   "KbBIMin",  "KbBIMaj",   "KbBack",
    "GothBig",   "GothSm",   "GothSmF",   "ChSlash",  "Folder",    "Lock",     "Overflow", "LEDLim",    "ArrDown",
    "ArrRight",  "ArrR",     "ArrRG",     "GBar",     "GBarCur",   "GCur",     "ParEQBnd", "ParEQTp0",  "ParEQTp1",
    "ParEQTp1a", "ParEQTp2", "ParEQTp2a", "ParEQTp3", "ParEQTp3a", "ParEQPt",  "ParEQPtF", "ParEQCur",  "Dot",
    "DotFoc",    "DynGrBk0", "DynGrBk1",  "DynGrBk2", "LocalA",    "LocalD",   "GainMark", "Glob",      "GlobCh",
    "GlobChS",   "PressOK",  "GlobWarn",  "Exit",     "ExitS",     "GroupNoG", "GroupNoB", "GroupNoGF", "GroupNoBF",
    "Icon000",   "Icon001",  "Icon002",   "Icon003",  "Icon004",   "Icon005",  "Icon006",  "Icon007",   "Icon008",
    "Icon009",   "Icon010",  "Icon011",   "Icon012",  "Icon013",   "Icon014",  "Icon015",  "Icon016",   "Icon017",
    "Icon018",   "Icon019",  "Icon020",   "Icon021",  "Icon022",   "Icon023",  "Icon024",  "Icon025",   "Icon026",
    "Icon027",   "Icon028",  "Icon029",   "Icon030",  "Icon031",   "Icon032",  "Icon033",  "Icon034",   "Icon035",
    "Icon036",   "Icon037",  "Icon038",   "Icon039",  "Icon040",   "Icon041",  "Icon042",  "Icon043",   "Icon044",
    "Icon045",   "Icon046",  "Icon047",   "Icon048",  "Icon049",   "Icon050",  "Icon051",  "Icon052",   "Icon053",
    "Icon054",   "Icon055",  "Icon056",   "Icon057",  "Icon058",   "Icon059",  "Icon060",  "Icon061",   "Icon062",
    "Icon063",   "Icon064",  "Icon065",   "Icon066",  "Icon067",   "Icon068",  "Icon069",  "Icon070",   "Icon071",
    "Icon072",   "Icon073",  "Icon074",   "Icon075",  "Icon076",   "Icon077",  "Icon078",  "Icon079",   "Icon080",
    "Icon081",   "Icon082",  "Icon083",   "Icon084",  "Icon085",   "Icon086",  "Icon087",  "Icon088",   "Icon089",
    "Icon090",
};

// The order fixes the index that Font_Path takes, 0 to 5.
constexpr const char* kFontPaths[kFontCount] = {
    "\\Sonvale\\FNT\\Arial8.fnt",  "\\Sonvale\\FNT\\ArialN8.fnt",  "\\Sonvale\\FNT\\ArialB8.fnt",
    "\\Sonvale\\FNT\\Arial10.fnt", "\\Sonvale\\FNT\\ArialB10.fnt", "\\Sonvale\\FNT\\Arial12.fnt",
};

// Entries are compared whole and by case, so ParEQTp2a is listed without affecting ParEQTp2. They
// must be spelt as in kImageNames to match.
constexpr std::string_view kMissing[] = {"Overflow", "LEDLim",    "LocalA",    "LocalD",  "KbFIMin",
                                         "KbBIMin",  "ParEQTp2a", "ParEQTp3a", "ParEQCur"};

}  // namespace

const char* Image_Name(int imageNumber)
{
    if (imageNumber < 1 || imageNumber > kImageCount) {
        return nullptr;
    }
    return kImageNames[imageNumber - 1];
}

const char* Font_Path(int fontIndex)
{
    if (fontIndex < 0 || fontIndex >= kFontCount) {
        return nullptr;
    }
    return kFontPaths[fontIndex];
}

bool Image_HasNoResource(int imageNumber)
{
    // This range is tied to the table's order and has to move if names are inserted before
    // Icon069; 150, Icon068, still goes on to the name search.
    if (imageNumber >= 151 && imageNumber <= kImageCount) {
        return true;  // Icon069..Icon090
    }
    const char* name = Image_Name(imageNumber);
    // The null test must come first, since a string_view cannot be compared with a null pointer;
    // numbers such as 0 thus count as having no resource. The string_view entries make the search
    // compare characters, not addresses.
    return name == nullptr || std::find(std::begin(kMissing), std::end(kMissing), name) != std::end(kMissing);
}
