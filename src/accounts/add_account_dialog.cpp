#include "add_account_dialog.h"

#include "ui/app_context.h"

Dialog::Dialog(AppContext& app, QWidget* parent) : QWidget(parent), m_app(app)
{
    setObjectName(QStringLiteral("Dialog"));
}
