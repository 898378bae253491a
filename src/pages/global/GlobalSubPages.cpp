/*
 * Puts a page with one EXIT field, a channel bar and the shared channel grid into the Global view.
 * Init clears the static record and registers the page procedure; the widgets are made later, when
 * the build message arrives. Activation runs through the routine shared with the other sub-pages,
 * and an update ends by sending the page a paint.
 */
#include "pages/channel/ChannelStatus.h"
#include "pages/global/GlobalView.h"
#include "panel/object/NotifyHub.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/WidgetSupport.h"

namespace {

struct SubPage {
    PageRecord page;
    Panel fields;
    ValueField exit;
    ChannelBar bar;
};

SubPage g_config;

const char* const kExitTexts[] = {"EXIT", nullptr};
const LayoutRow kConfigRows[] = {
    {kIdChannelConfigExit, 251, 131, 58, 14, kExitTexts, nullptr, 0, 0, PaintReq_Text, nullptr},
    {kTableEnd, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0, nullptr},
};
FrameStyle g_panelStyle{0, 0, 0, 0xBDF7, 0, 0, 0, 0, 0};
FrameStyle g_fieldStyle{0, 2, 0, 0xFFFE, 0, 0, 0x07E0, 0, 0};

SubPage& Of(UiObject*) { return g_config; }

intptr_t SubPage_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    SubPage& s = Of(object);
    switch (msg) {
    case UiMsg_Activate:
        return GlobalSubPage_Activate(object, a, b);
    case UiMsg_Update:
        PageBase_Proc(object, msg, a, b, c);
        return Ui_Send(object, UiMsg_Paint, 0, 0, 0);
    case UiMsg_Build: {
        // The field panel has to be the page's first child: the group's OK routing and focus
        // lookup both take page->firstChild as the panel that holds the fields.
        Panel_Create(&s.fields, nullptr, nullptr, object);
        Ui_Send(&s.fields.head, UiMsg_Set, UiProp_Style, 0, Ui_Word(&g_panelStyle));
        Ui_Send(object, UiMsg_Append, 0, 0, Ui_Word(&s.fields.head));
        ValueField_Create(&s.exit, &GlobalExitField_Proc, &ValueField_Proc, &s.fields.head);
        const LayoutRow* rows = kConfigRows;
        Ui_Send(&s.exit.head, UiMsg_Set, UiProp_Layout, rows[0].id, Ui_Word(rows));
        Ui_Send(&s.exit.head, UiMsg_Set, UiProp_Style, 0, Ui_Word(&g_fieldStyle));
        Ui_Send(&s.fields.head, UiMsg_Append, 0, 0, Ui_Word(&s.exit.head));
        ChannelBar_Create(&s.bar, nullptr, nullptr, object);
        GlobalChannelGrid_AppendTo(object);
        return 1;
    }
    default:
        return PageBase_Proc(object, msg, a, b, c);
    }
}

}  // namespace

UiObject* ChannelConfigPage_Object() { return &g_config.page.head; }
void ChannelConfigPage_Init(UiObject* owner)
{
    // Clearing comes first, because it would wipe the procedure and owner registered on the next
    // line.
    g_config = SubPage{};
    PageRecord_InitStatic(&g_config.page, &SubPage_Proc, owner, kImageGlobal2);
}
const LayoutRow* ChannelConfigPage_Rows() { return kConfigRows; }
