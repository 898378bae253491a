#include "PageSheet.h"

#include "VQKernel/VQDebug.h"
#include "device/model/FsPort.h"
#include "device/model/Model.h"
#include "device/model/Setting.h"
#include "device/presets/Preset.h"
#include "pages/PagesBuild.h"
#include "pages/PagesProgram.h"
#include "panel/draw/Font.h"
#include "panel/draw/ImageNames.h"
#include "panel/draw/Lcd.h"
#include "panel/root/PanelQueue.h"
#include "panel/root/UiBuild.h"
#include "panel/root/UiRoot.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/WidgetSupport.h"

#include <algorithm>
#include <string>

namespace {

constexpr int kColumns = 4;
constexpr int kGap = 12;
constexpr int kTitleHeight = 26;
constexpr int kLabelHeight = 20;
constexpr uint32_t kSheetBack = 0x2124;  // dark slate around the screens
constexpr uint32_t kLabelInk = 0xE71C;
constexpr uint32_t kKeyInk = 0x9CF3;
constexpr int kLabelFont = 4;  // bold 13-pixel face
constexpr int kKeyFont = 3;    // regular 13-pixel face

struct Page {
    int key;
    const char* name;
    const char* how;  // where the user finds it
};

// In the order the top-level indexes run.
constexpr Page kPages[UiPage_Count] = {
    {PanelKey_Page0 + 0, "Channel", "F5"},
    {PanelKey_Page0 + 1, "Local view", "View > Local view"},
    {PanelKey_Page0 + 2, "Global view", "Global"},
    {PanelKey_Page0 + 3, "Parametric EQ", "F6"},
    {PanelKey_Page0 + 4, "Graphic EQ", "F7"},
    {PanelKey_Page0 + 5, "Dynamic EQ", "F8"},
    {PanelKey_Page6 + 0, "Recall", "Recall"},
    {PanelKey_Page6 + 1, "Store", "Store"},
    {PanelKey_Page6 + 2, "Setup", "View > Setup page"},
    {PanelKey_Page6 + 3, "Utility", "Tools > Utility"},
    {PanelKey_Page10, "All channels", "All"},
    {PanelKey_Page11, "Group", "Group"},
};

int TextWidth(int font, const char* text)
{
    int sum = 0;
    int last = 0;
    int height = 0;
    Font_MeasureText(Font_Path(font), text, 1 << 20, &sum, 0, &last, &height);
    return sum;
}

void Put(PageSheet* sheet, int x, int y, uint32_t colour)
{
    if (x >= 0 && y >= 0 && x < sheet->width && y < sheet->height) {
        sheet->cells[size_t(y) * size_t(sheet->width) + size_t(x)] = colour;
    }
}

// Copies w x h of the frame buffer to (x, y) of the sheet.
void Take(PageSheet* sheet, int w, int h, int x, int y)
{
    for (int row = 0; row < h; ++row) {
        for (int col = 0; col < w; ++col) {
            Put(sheet, x + col, y + row, Lcd_GetPixel(col, row) & 0xFFFF);
        }
    }
}

// Text is drawn by the panel's own fonts into the frame buffer, then copied onto the sheet; a
// text wider than the frame buffer goes a few words at a time.
int Label(PageSheet* sheet, int font, const std::string& text, uint32_t ink, int x, int y)
{
    int done = 0;
    size_t from = 0;
    while (from < text.size()) {
        size_t to = text.size();
        while (TextWidth(font, text.substr(from, to - from).c_str()) + 2 > kLcdWidth) {
            const size_t space = text.rfind(' ', to - 1);
            if (space == std::string::npos || space <= from) {
                break;
            }
            to = space;
        }
        const std::string piece = text.substr(from, to - from);
        const int w = std::min(TextWidth(font, piece.c_str()) + 2, kLcdWidth);
        Lcd_FillRect(0, 0, kLcdWidth - 1, kLabelHeight - 1, kSheetBack);
        Font_DrawText(Font_Path(font), piece.c_str(), 0, 0, kLcdWidth, 0, ink, 0);
        Take(sheet, w, kLabelHeight - 2, x + done, y);
        done += w - 2;
        from = to;  // the space stays at the start of the next piece
    }
    return done + 2;
}

void Settle()
{
    UiPanel_Drain();
    ScreenPainter_Send(UiMsg_Flush, 0, 0, 0);
}

}  // namespace

bool PageSheet_Draw(const std::string& root, PageSheet* sheet, std::string* error)
{
    Trace_SetOutputFlags(0);
    Model_Clear();
    std::string folder = root;
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    if (FsPort_SetRoot(folder) != 0) {
        *error = "the root " + folder + " cannot be used";
        return false;
    }
    Preset_InitFolders(folder);
    // The values the station starts with on this root (the factory defaults on a fresh one), as
    // the Global node loads them before any page is drawn.
    Setting_Load();
    PagesProgram_InstallHooks();
    Lcd_Init(nullptr);
    UiObject* panel = UiRoot_Object();
    Ui_Send(panel, UiMsg_Build, 0, 0, 0);
    Ui_Send(panel, UiMsg_Activate, 0, 0, 0);
    Settle();

    const int rows = (UiPage_Count + kColumns - 1) / kColumns;
    sheet->width = kGap + kColumns * (kLcdWidth + kGap);
    sheet->height = kTitleHeight + rows * (kLabelHeight + kLcdHeight + kGap) + kGap / 2;
    sheet->cells.assign(size_t(sheet->width) * size_t(sheet->height), kSheetBack);
    auto place = [](int page, int* x, int* y) {
        *x = kGap + (page % kColumns) * (kLcdWidth + kGap);
        *y = kTitleHeight + (page / kColumns) * (kLabelHeight + kLcdHeight + kGap);
    };
    for (int page = 0; page < UiPage_Count; ++page) {
        Ui_Send(panel, UiMsg_Key, kPages[page].key, 0, 0);
        Settle();
        int x = 0;
        int y = 0;
        place(page, &x, &y);
        Take(sheet, kLcdWidth, kLcdHeight, x, y + kLabelHeight);
    }
    // The labels last: they are drawn through the frame buffer, which the pages no longer need.
    for (int page = 0; page < UiPage_Count; ++page) {
        int x = 0;
        int y = 0;
        place(page, &x, &y);
        const int w = Label(sheet, kLabelFont, kPages[page].name, kLabelInk, x, y);
        Label(sheet, kKeyFont, kPages[page].how, kKeyInk, x + w + 8, y);
    }
    const int w = Label(sheet, kLabelFont, "Every page of the station", kLabelInk, kGap, 5);
    Label(sheet, kKeyFont, "at its defaults, with no unit on the network; beside each name: where the window opens it",
          kKeyInk, kGap + w + 8, 5);
    // The panel is left on its first page, drawn whole again.
    Ui_Send(panel, UiMsg_Key, kPages[0].key, 0, 0);
    Lcd_AddDirtyRect(0, 0, kLcdWidth - 1, kLcdHeight - 1);
    Settle();
    return true;
}
