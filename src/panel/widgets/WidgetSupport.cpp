#include "panel/widgets/WidgetSupport.h"

#include "panel/widgets/ScreenPainter.h"

intptr_t Ui_Paint(int msg, int code, intptr_t b, intptr_t c) { return ScreenPainter_Send(msg, code, b, c); }

UiObject* Ui_ModelNotifyTarget(UiObject* /*model*/) { return nullptr; }
