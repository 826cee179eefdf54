/*
 * Keeps the one side-form factory that the forms library installs and makes forms with it, giving
 * nullptr until one is installed.
 */
#include "project/ProjectInfoForm.h"

namespace {

TProjectInfoFormFactory& FormFactory()
{
    static TProjectInfoFormFactory Factory;
    return Factory;
}

} // namespace

void SetProjectInfoFormFactory(TProjectInfoFormFactory AFactory)
{
    FormFactory() = std::move(AFactory);
}

std::unique_ptr<TProjectInfoSideForm> NewProjectInfoForm(QWidget* DockSite)
{
    return FormFactory() ? FormFactory()(DockSite) : nullptr;
}
