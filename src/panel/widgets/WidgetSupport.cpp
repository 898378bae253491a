#include "panel/widgets/WidgetSupport.h"

#include "panel/object/ParamModel.h"

UiObject* Ui_ModelNotifyTarget(UiObject* model)
{
    // Models are ParamModel records, possibly with a page's procedure over the class.
    if (model == nullptr || (model->proc != &ParamModel_Proc && model->baseProc != &ParamModel_Proc)) {
        return nullptr;
    }
    return ParamModel_Of(model)->notifyTarget;
}
