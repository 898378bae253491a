#include "panel/widgets/WidgetSupport.h"

#include "panel/object/ParamModel.h"
#include "panel/widgets/ScreenPainter.h"

intptr_t Ui_Paint(int msg, int code, intptr_t b, intptr_t c) { return ScreenPainter_Send(msg, code, b, c); }

UiObject* Ui_ModelNotifyTarget(UiObject* model)
{
    // Models are ParamModel records, possibly with a page's procedure over the class.
    if (model == nullptr || (model->proc != &ParamModel_Proc && model->baseProc != &ParamModel_Proc)) {
        return nullptr;
    }
    return UiObject_As<ParamModel>(model)->notifyTarget;
}
